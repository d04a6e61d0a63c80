// The host and the window capture in this process, on the real desktop: a fixture editor that
// paints known colours in known places is opened and photographed.

#include "capture/change_mask.h"
#include "capture/window_capture.h"
#include "e2e/tool_runner.h"
#if JUCE_LINUX
 #include "e2e/x11_cover.h"
#endif
#include "example_layout.h"
#include "host/display_session.h"
#include "host/plugin_host.h"
#include "host/plugin_module.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

using namespace brelvana;

namespace
{
    // A plug-in hosted the way the tool hosts it, torn down in the tool's order.
    struct HostedEditor
    {
        juce::VST3PluginFormat format;
        juce::OwnedArray<juce::PluginDescription> descriptions;
        juce::String loadError;
        std::unique_ptr<juce::AudioPluginInstance> instance;
        std::unique_ptr<juce::AudioProcessorEditor> editor;
        void* window = nullptr;

        explicit HostedEditor (const juce::String& fixture)
        {
            if (loadFirstPlugin (format, fixtureBundle (fixture), descriptions, loadError, instance) == LoadOutcome::ready)
                openEditorWindow (*instance, editor, window);
        }

        ~HostedEditor()
        {
            editor.reset();
            instance.reset();
        }
    };

    juce::Colour colourAt (const juce::Image& image, int x, int y) { return image.getPixelAt (x, y); }

    // Wine's ntdll exports its version; Windows' own does not.
    bool runningUnderWine()
    {
       #if JUCE_WINDOWS
        juce::DynamicLibrary ntdll ("ntdll.dll");
        return ntdll.getFunction ("wine_get_version") != nullptr;
       #else
        return false;
       #endif
    }
}

class HostAndCapture : public ::testing::Test
{
protected:
    static void SetUpTestSuite() { openDisplaySession(); }
    static void TearDownTestSuite() { closeDisplaySession(); }

    juce::ScopedJuceInitialiser_GUI guiSupport;
};

TEST_F (HostAndCapture, CapturesTheEditorsOwnPixels)
{
    HostedEditor hosted ("fixture-pattern");
    ASSERT_NE (hosted.window, nullptr);
    EXPECT_EQ (hosted.descriptions.size(), 1);

    const auto image = captureWindow (hosted.window);
    ASSERT_TRUE (image.isValid());
    EXPECT_EQ (image.getFormat(), juce::Image::RGB);
    ASSERT_EQ (image.getWidth(), 301);
    ASSERT_EQ (image.getHeight(), 200);

    struct Spot { int x, y; juce::Colour colour; };
    const Spot spots[] = {
        { 0, 0, juce::Colour::fromRGB (30, 20, 10) },      // the top row is on top
        { 150, 0, juce::Colour::fromRGB (30, 20, 10) },
        { 0, 1, juce::Colour::fromRGB (200, 100, 50) },
        { 100, 50, juce::Colour::fromRGB (0, 255, 0) },    // the block's corners
        { 109, 59, juce::Colour::fromRGB (0, 255, 0) },
        { 110, 59, juce::Colour::fromRGB (200, 100, 50) },
        { 99, 50, juce::Colour::fromRGB (200, 100, 50) },
        { 300, 100, juce::Colour::fromRGB (0, 0, 255) },   // the last column is the window's last
        { 299, 199, juce::Colour::fromRGB (200, 100, 50) },
    };

    for (const auto& spot : spots)
        EXPECT_EQ (colourAt (image, spot.x, spot.y), spot.colour) << spot.x << "," << spot.y;
}

// Larger than the test screen (1280 x 1024): the capture still holds the whole editor.
TEST_F (HostAndCapture, CapturesAnEditorLargerThanTheScreen)
{
    HostedEditor hosted ("fixture-large");
    ASSERT_NE (hosted.window, nullptr);

    const auto image = captureWindow (hosted.window);
    ASSERT_TRUE (image.isValid());
    ASSERT_EQ (image.getWidth(), 1500);
    ASSERT_EQ (image.getHeight(), 1100);

    // Every spot below lies beyond the screen.
    if (runningUnderWine())
        GTEST_SKIP() << "under wine, PrintWindow leaves what lies beyond wine's desktop black; Windows itself draws it all";

    EXPECT_EQ (colourAt (image, 1479, 1090), juce::Colour::fromRGB (255, 0, 255)); // the corner block
    EXPECT_EQ (colourAt (image, 1498, 1099), juce::Colour::fromRGB (255, 0, 255));
    EXPECT_EQ (colourAt (image, 1478, 1099), juce::Colour::fromRGB (200, 100, 50));
    EXPECT_EQ (colourAt (image, 1499, 1099), juce::Colour::fromRGB (0, 0, 255));   // the last column
    EXPECT_EQ (colourAt (image, 1499, 1), juce::Colour::fromRGB (0, 0, 255));
}

// A window of another program over the editor, raised again and again, is not photographed.
TEST_F (HostAndCapture, AWindowLyingOverTheEditorIsNotPhotographed)
{
   #if ! JUCE_LINUX
    GTEST_SKIP() << "the covering window is an X11 one (e2e/x11_cover)";
   #else
    HostedEditor hosted ("fixture-pattern");
    ASSERT_NE (hosted.window, nullptr);

    const auto uncovered = captureWindow (hosted.window);
    ASSERT_TRUE (uncovered.isValid());

    auto* cover = x11_cover::cover (hosted.window, 60, 30, 150, 100, 0xff0000);
    ASSERT_NE (cover, nullptr);

    for (int i = 0; i < 5; ++i)
    {
        x11_cover::raise (cover);
        settle (50);
        const auto covered = captureWindow (hosted.window);
        ASSERT_TRUE (covered.isValid());

        auto mask = makeMask (uncovered.getWidth(), uncovered.getHeight());
        accumulateChanges (uncovered, covered, mask);
        EXPECT_EQ (std::count (mask.begin(), mask.end(), 1), 0) << "capture " << i;
    }

    x11_cover::remove (cover);
   #endif
}

TEST_F (HostAndCapture, AWindowThatIsGoneGivesTheNullImage)
{
    void* window = nullptr;

    {
        HostedEditor hosted ("fixture-pattern");
        window = hosted.window;
        ASSERT_TRUE (captureWindow (window).isValid());
    }

    settle (100);
    EXPECT_FALSE (captureWindow (window).isValid());
    EXPECT_FALSE (captureWindow (nullptr).isValid());
}

TEST_F (HostAndCapture, TheExampleEditorChangesOnlyInItsMeterWhenLeftAlone)
{
    HostedEditor hosted ("BrelvanaExample");
    ASSERT_NE (hosted.window, nullptr);

    const auto base = captureWindow (hosted.window);
    ASSERT_EQ (base.getWidth(), example_layout::editorWidth);
    ASSERT_EQ (base.getHeight(), example_layout::editorHeight);

    auto mask = makeMask (base.getWidth(), base.getHeight());

    for (int i = 0; i < 5; ++i)
    {
        settle (100);
        accumulateChanges (base, captureWindow (hosted.window), mask);
    }

    const auto meter = juce::Rectangle<int> (example_layout::meter.x, example_layout::meter.y,
                                             example_layout::meter.w, example_layout::meter.h);
    int inMeter = 0, elsewhere = 0;

    for (int y = 0; y < base.getHeight(); ++y)
        for (int x = 0; x < base.getWidth(); ++x)
            if (mask[(size_t) (y * base.getWidth() + x)] != 0)
                ++(meter.contains (x, y) ? inMeter : elsewhere);

    EXPECT_GT (inMeter, 0);
    EXPECT_EQ (elsewhere, 0);
}

TEST_F (HostAndCapture, ResetBringsEveryAutomatableParameterBackToItsDefault)
{
    HostedEditor hosted ("BrelvanaExample");
    ASSERT_NE (hosted.instance, nullptr);

    for (auto* parameter : hosted.instance->getParameters())
        parameter->setValueNotifyingHost (parameter->getDefaultValue() > 0.5f ? 0.0f : 1.0f);

    resetParametersToDefaults (*hosted.instance);

    // Parameters that cannot be automated (the example's Preset) are the plug-in's: left alone.
    int untouched = 0;

    for (auto* parameter : hosted.instance->getParameters())
    {
        if (parameter->isAutomatable())
        {
            EXPECT_NEAR (parameter->getValue(), parameter->getDefaultValue(), 1.0e-6f) << parameter->getName (64);
        }
        else
        {
            EXPECT_GT (std::abs (parameter->getValue() - parameter->getDefaultValue()), 0.5f) << parameter->getName (64);
            ++untouched;
        }
    }

    EXPECT_EQ (untouched, 1);
}

// An instrument of two units flags a program change in each (tests/fixtures/units); unit B starts on
// its second program. The reset brings the levels back and leaves both programs where they are: one
// would load a program of the plug-in's behind the host's back.
TEST_F (HostAndCapture, ResetLeavesEveryProgramChangeAlone)
{
   #if JUCE_WINDOWS
    GTEST_SKIP() << "the fixture with two units draws its editor with Xlib: Linux only";
   #else
    juce::VST3PluginFormat format;
    juce::OwnedArray<juce::PluginDescription> descriptions;
    juce::String loadError;
    std::unique_ptr<juce::AudioPluginInstance> instance;
    AudioClassFacts facts;
    ASSERT_EQ (loadFirstPlugin (format, fixtureBundle ("fixture-units"), descriptions, loadError, instance, &facts),
               LoadOutcome::ready) << loadError;
    const auto programChanges = findProgramChangeParameters (*instance, facts);
    ASSERT_EQ (programChanges.size(), 2);
    EXPECT_NEAR (programChanges[1]->getValue(), 0.5f, 1.0e-6f) << "unit B starts on its second program";

    // Programs first: each loads its unit's level, which is then moved on.
    for (const bool programs : { true, false })
        for (auto* parameter : instance->getParameters())
            if (programChanges.contains (parameter) == programs)
                parameter->setValueNotifyingHost (1.0f);

    resetParametersToDefaults (*instance, programChanges);

    for (auto* parameter : instance->getParameters())
    {
        const float expected = programChanges.contains (parameter) ? 1.0f : parameter->getDefaultValue();
        EXPECT_NEAR (parameter->getValue(), expected, 1.0e-6f) << parameter->getName (64);
    }
   #endif
}

// What the module says of its first class is asked before the framework creates it: whether it
// can be created (JUCE 8.0.4 crashes cleaning up after a class that refuses), and which parameters
// its controller flags as program changes. The framework's own host knows the first at most, and
// sets it for a program.
TEST_F (HostAndCapture, TheModuleSaysWhetherItsFirstClassCanBeCreatedAndWhichParametersChangePrograms)
{
    struct Case { const char* fixture; ClassCheck creation; bool parametersRead; int programChanges; };
    std::vector<Case> cases { { "fixture-refusing", ClassCheck::refused, false, 0 },
                              { "fixture-pattern", ClassCheck::creatable, true, 0 },
                              { "fixture-programs", ClassCheck::creatable, true, 1 } };
   #if ! JUCE_WINDOWS
    cases.push_back ({ "fixture-units", ClassCheck::creatable, true, 2 }); // its editor is drawn with Xlib
   #endif

    for (const auto& c : cases)
    {
        const auto module = fixtureBundle (c.fixture).getChildFile ("Contents")
                                .findChildFiles (juce::File::findFiles, true, juce::String (c.fixture) + ".*")[0];

        // The framework lists a bundle on Linux, the module file itself on Windows.
        juce::VST3PluginFormat format;
        juce::OwnedArray<juce::PluginDescription> descriptions;
       #if JUCE_WINDOWS
        format.findAllTypesForFile (descriptions, module.getFullPathName());
       #else
        format.findAllTypesForFile (descriptions, fixtureBundle (c.fixture).getFullPathName());
       #endif
        ASSERT_EQ (descriptions.size(), 1) << c.fixture;
        const auto facts = inspectFirstAudioClass (module.getFullPathName().toRawUTF8(), descriptions[0]->name.toRawUTF8());
        EXPECT_EQ (facts.creation, c.creation) << c.fixture;
        EXPECT_EQ (facts.parametersRead, c.parametersRead) << c.fixture;
        EXPECT_EQ ((int) facts.programChangeIds.size(), c.programChanges) << c.fixture;
        EXPECT_EQ (inspectFirstAudioClass (module.getFullPathName().toRawUTF8(), "another name").creation, ClassCheck::unknown);

        if (c.creation != ClassCheck::creatable)
            continue;

        // The flagged parameters, found through the facts, and the framework's own choice.
        AudioClassFacts loadedFacts;
        std::unique_ptr<juce::AudioPluginInstance> instance;
        juce::String loadError;
        ASSERT_EQ (loadFirstPlugin (format, fixtureBundle (c.fixture), descriptions, loadError, instance, &loadedFacts),
                   LoadOutcome::ready) << c.fixture;
        EXPECT_EQ (loadedFacts.programChangeIds, facts.programChangeIds) << c.fixture;
        const auto flagged = findProgramChangeParameters (*instance, loadedFacts);
        const auto known = findProgramChangeParameters (*instance, AudioClassFacts {});
        EXPECT_EQ (flagged.size(), c.programChanges) << c.fixture;
        ASSERT_EQ (known.size(), std::min (c.programChanges, 1)) << c.fixture;

        if (! known.isEmpty())
            EXPECT_EQ (known[0], flagged[0]) << c.fixture;

        for (const auto* parameter : flagged)
            EXPECT_TRUE (parameter->isDiscrete() && parameter->getName (64).startsWith ("Program")) << c.fixture;
    }

    EXPECT_EQ (inspectFirstAudioClass ("/nonexistent/module.so", "x").creation, ClassCheck::unknown);
}
