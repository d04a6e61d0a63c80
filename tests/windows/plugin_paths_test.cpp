// The forms in which a Windows user names a plug-in: its bundle folder or the module file inside
// it. Each form loads the same class; a bundle without its module loads nothing. JUCE 8 finds a
// bundle's module whatever its name; JUCE 7 is shown the one named like the bundle.

#include "e2e/tool_runner.h"
#include "host/plugin_host.h"

#include <gtest/gtest.h>

using namespace brelvana;

namespace
{
    struct PathForm
    {
        const char* what;
        std::function<juce::File()> file;
        LoadOutcome outcome;
    };

    void PrintTo (const PathForm& form, std::ostream* out) { *out << form.what; }

    juce::File moduleInside (const juce::String& fixture)
    {
        return fixtureBundle (fixture).getChildFile ("Contents/x86_64-win").getChildFile (fixture + ".vst3");
    }

    // A bundle folder with the layout of a plug-in and no module in it.
    juce::File emptyBundle()
    {
        const auto bundle = freshPath ("empty").withFileExtension ("vst3");
        bundle.getChildFile ("Contents/x86_64-win").createDirectory();
        return bundle;
    }

    // A bundle whose module file is not named like the bundle.
    juce::File renamedBundle()
    {
        const auto bundle = freshPath ("renamed").withFileExtension ("vst3");
        const auto folder = bundle.getChildFile ("Contents/x86_64-win");
        folder.createDirectory();
        moduleInside ("fixture-pattern").copyFileTo (folder.getChildFile ("Pattern Module.vst3"));
        return bundle;
    }
}

class PluginPaths : public ::testing::TestWithParam<PathForm>
{
protected:
    juce::ScopedJuceInitialiser_GUI guiSupport;
};

TEST_P (PluginPaths, LoadTheFirstClassOrNothing)
{
    const auto& form = GetParam();
    const auto file = form.file();

    juce::VST3PluginFormat format;
    juce::OwnedArray<juce::PluginDescription> descriptions;
    juce::String loadError;
    std::unique_ptr<juce::AudioPluginInstance> instance;

    EXPECT_EQ (loadFirstPlugin (format, file, descriptions, loadError, instance), form.outcome) << file.getFullPathName();

    if (form.outcome == LoadOutcome::ready)
    {
        ASSERT_NE (instance, nullptr);
        EXPECT_EQ (instance->getName(), "Brelvana Example");
        EXPECT_EQ (descriptions.size(), 1);
    }
    else
    {
        EXPECT_EQ (instance, nullptr);
    }

    instance.reset();

    if (file.getFileName().startsWith ("brelvana-"))
        file.deleteRecursively();
}

INSTANTIATE_TEST_SUITE_P (
    Windows, PluginPaths,
    ::testing::Values (
        PathForm { "bundle folder", [] { return fixtureBundle ("fixture-pattern"); }, LoadOutcome::ready },
        PathForm { "module file", [] { return moduleInside ("fixture-pattern"); }, LoadOutcome::ready },
        PathForm { "bundle folder without its module", [] { return emptyBundle(); }, LoadOutcome::noVst3Class },
        PathForm { "bundle folder whose module has another name", [] { return renamedBundle(); },
                   JUCE_MAJOR_VERSION >= 8 ? LoadOutcome::ready : LoadOutcome::noVst3Class }),
    [] (const ::testing::TestParamInfo<PathForm>& info)
    {
        return juce::String (info.param.what).replaceCharacter (' ', '_').toStdString();
    });

// The same through the tool: a module file given on the command line reaches the editor stage.
TEST (PluginPathsThroughTheTool, AModuleFileLoadsLikeItsBundle)
{
    for (const auto& file : { fixtureBundle ("fixture-noeditor"), moduleInside ("fixture-noeditor") })
    {
        const auto output = freshPath ("out");
        const auto run = runTool ({ file.getFullPathName(), output.getFullPathName() });
        EXPECT_EQ (run.exitCode, 1) << file.getFullPathName();
        EXPECT_EQ (run.lines, juce::StringArray { "ERREUR ce plugin n'a pas d'interface" }) << file.getFullPathName();
    }
}

// Paths beyond the ANSI code page: the tool reads its arguments as the system hands them over,
// in UTF-16, so a plug-in and an output folder named in any script are where the names say.
TEST (PluginPathsThroughTheTool, NamesInAnyScript)
{
    const auto root = freshPath (juce::String::fromUTF8 ("C\xc5\x93ur \xe2\x82\xac"));
    const auto bundle = root.getChildFile (juce::String::fromUTF8 ("\xe9\x9f\xb3\xe6\xa5\xbd")).getChildFile ("fixture-pattern.vst3");
    const auto output = root.getChildFile (juce::String::fromUTF8 ("Sortie \xe2\x80\x99\xc5\x93 \xd0\x9c\xd1\x83\xd0\xb7\xd1\x8b\xd0\xba\xd0\xb0"));
    ASSERT_TRUE (bundle.createDirectory().wasOk());
    ASSERT_TRUE (fixtureBundle ("fixture-pattern").copyDirectoryTo (bundle));

    const auto run = runTool ({ bundle.getFullPathName(), output.getFullPathName() });

    EXPECT_EQ (run.exitCode, 0) << run.output;
    EXPECT_EQ (run.lines, (juce::StringArray {
        "PROGRESSION 1/1 Bypass",
        "RESULTAT 0 boutons enregistres, 0 reglages sans bouton visible, 0 ecartes (redessinent tout l'ecran), image 301x200" }));
    EXPECT_TRUE (output.getChildFile ("demo.json").existsAsFile());
    EXPECT_TRUE (output.getChildFile ("base.png").existsAsFile());
    root.deleteRecursively();
}
