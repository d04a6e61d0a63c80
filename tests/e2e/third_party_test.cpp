// Plug-ins nobody here wrote: Debian's ZAM plug-ins, made with another framework and drawn with
// OpenGL. Each is probed once; the checks are what a user would look at.

#include "e2e/tool_runner.h"

#include <gtest/gtest.h>

#include <map>

namespace
{
    const juce::File zamFolder ("/usr/lib/vst3");

    struct Probed
    {
        ToolRun run;
        juce::var demo;
    };

    // One run per plug-in, shared by the tests.
    const Probed& probe (const juce::String& plugin)
    {
        static std::map<juce::String, Probed> runs;
        auto found = runs.find (plugin);

        if (found == runs.end())
        {
            const auto output = freshPath (plugin);
            Probed probed;
            probed.run = runTool ({ zamFolder.getChildFile (plugin + ".vst3").getFullPathName(), output.getFullPathName(), "6" },
                                  true);
            probed.demo = readDemo (output);
            output.deleteRecursively();
            found = runs.emplace (plugin, probed).first;
        }

        return found->second;
    }

    juce::Rectangle<int> pixelsOf (const juce::var& demo, const juce::var& part)
    {
        const int width = demo["width"], height = demo["height"];
        return { juce::roundToInt ((double) part["x"] * width), juce::roundToInt ((double) part["y"] * height),
                 juce::roundToInt ((double) part["w"] * width), juce::roundToInt ((double) part["h"] * height) };
    }

    const juce::var* control (const juce::var& demo, const juce::String& name)
    {
        for (const auto& c : arrayMember (demo, "controls"))
            if (c["name"].toString() == name)
                return &c;

        return nullptr;
    }

    // Every ZAM plug-in has a program-change parameter, "Current Program": announced, then neither
    // swept nor listed. The reset leaves the parameters the plug-in keeps for the host alone, so the
    // plug-in's own checks on them stay quiet.
    void expectProgramsAndHostParametersLeftAlone (const Probed& probed)
    {
        EXPECT_TRUE (std::any_of (probed.run.lines.begin(), probed.run.lines.end(), [] (const juce::String& line)
                                  { return line.startsWith ("PROGRESSION ") && line.endsWith (" Current Program"); }))
            << probed.run.output;
        EXPECT_EQ (control (probed.demo, "Current Program"), nullptr);

        for (const auto& line : probed.run.lines)
        {
            EXPECT_FALSE (line.startsWith ("  ") && line.contains ("Current Program")) << line;
            EXPECT_FALSE (line.contains ("assertion failure")) << line;
        }
    }

    bool bandsDiffer (const juce::Image& strip, int frames)
    {
        const int h = strip.getHeight() / frames;

        for (int y = 0; y < h; ++y)
            for (int x = 0; x < strip.getWidth(); ++x)
                if (strip.getPixelAt (x, y) != strip.getPixelAt (x, (frames - 1) * h + y))
                    return true;

        return false;
    }
}

class ZamPlugins : public ::testing::TestWithParam<const char*>
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE (zamFolder.getChildFile (juce::String (GetParam()) + ".vst3").exists())
            << "Debian's zam-plugins package is not installed";
    }
};

TEST_P (ZamPlugins, EndsWithAValidDemoWhoseStripsMove)
{
    const auto& probed = probe (GetParam());

    ASSERT_EQ (probed.run.exitCode, 0) << probed.run.output;
    EXPECT_TRUE (std::any_of (probed.run.lines.begin(), probed.run.lines.end(),
                              [] (const juce::String& line) { return line.startsWith ("RESULTAT "); }));
    ASSERT_EQ (probed.demo["format"], juce::var ("brelvana-demo-v1"));
    EXPECT_EQ (probed.demo["plugin"], juce::var (GetParam()));
    ASSERT_GT (probed.demo["controls"].size(), 3);

    const auto editor = juce::Rectangle<int> ((int) probed.demo["width"], (int) probed.demo["height"]);

    for (const auto& c : arrayMember (probed.demo, "controls"))
    {
        bool moves = false;

        for (const auto& part : arrayMember (c, "parts"))
        {
            const auto region = pixelsOf (probed.demo, part);
            EXPECT_TRUE (editor.contains (region)) << c["name"].toString();

            const auto strip = decodeSprite (part["sprite"].toString());
            ASSERT_TRUE (strip.isValid()) << c["name"].toString();
            ASSERT_EQ (strip.getHeight(), (int) c["frames"] * region.getHeight()) << c["name"].toString();
            moves = moves || bandsDiffer (strip, c["frames"]);
        }

        EXPECT_TRUE (moves) << c["name"].toString() << ": first and last frames look alike";
    }

    expectProgramsAndHostParametersLeftAlone (probed);

    // The host lets go of the plug-in's interfaces before its component: DPF has nothing to warn of.
    EXPECT_FALSE (probed.run.output.contains ("DPF warning")) << probed.run.output;
}

INSTANTIATE_TEST_SUITE_P (Debian, ZamPlugins, ::testing::Values ("ZamComp", "ZamEQ2", "ZamDelay"));

TEST (ZamComp, EachKnobIsOneKnobSizedRegion)
{
    const auto& probed = probe ("ZamComp");

    for (const auto* name : { "Attack", "Release", "Threshold", "Ratio", "Knee", "Slew" })
    {
        const auto* knob = control (probed.demo, name);
        ASSERT_NE (knob, nullptr) << name;
        ASSERT_EQ ((*knob)["parts"].size(), 1) << name;

        // The knob, about 42 pixels across, with its value printed on it.
        const auto region = pixelsOf (probed.demo, (*knob)["parts"][0]);
        EXPECT_GE (region.getWidth(), 38) << name;
        EXPECT_LE (region.getWidth(), 56) << name;
        EXPECT_GE (region.getHeight(), 38) << name;
        EXPECT_LE (region.getHeight(), 56) << name;
    }
}

TEST (ZamDelay, SwitchesAreSmallTwoFrameControls)
{
    const auto& probed = probe ("ZamDelay");

    for (const auto* name : { "Invert", "Sync BPM" })
    {
        const auto* button = control (probed.demo, name);
        ASSERT_NE (button, nullptr) << name;
        EXPECT_EQ ((int) (*button)["frames"], 2) << name;
        EXPECT_TRUE ((bool) (*button)["discrete"]) << name;
        ASSERT_EQ ((*button)["parts"].size(), 1) << name;

        const auto region = pixelsOf (probed.demo, (*button)["parts"][0]);
        EXPECT_LE (region.getWidth() * region.getHeight(), 90 * 40) << name;
    }
}

// Its program list is empty to the framework's host, which then does not know the program-change
// parameter; swept, it made the plug-in redraw its whole face and the Release knob was lost.
TEST (ZaMaximX2, EveryKnobIsRecordedAndItsProgramParameterLeftAlone)
{
    const auto& probed = probe ("ZaMaximX2");
    ASSERT_EQ (probed.run.exitCode, 0) << probed.run.output;

    for (const auto* name : { "Release", "Output Ceiling", "Threshold" })
        EXPECT_NE (control (probed.demo, name), nullptr) << name;

    expectProgramsAndHostParametersLeftAlone (probed);
}
