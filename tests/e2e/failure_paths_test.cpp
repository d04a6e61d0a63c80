// Every way a run can end, each from a real input: the one line it prints, its exit code, and an
// output folder that a failed run leaves uncreated.

#include "e2e/program_run.h"
#include "e2e/tool_runner.h"

#include <gtest/gtest.h>

#include <csignal>
#include <vector>

namespace
{
    struct ExitCase
    {
        const char* what;
        std::function<juce::StringArray (const juce::File& output)> arguments;
        const char* line; // the whole line, or its start when it ends with ": "
        int exitCode;
    };

    void PrintTo (const ExitCase& c, std::ostream* out) { *out << c.what; }

    // The inputs the cases below make, removed after each case's run.
    std::vector<juce::File> madeInputs;

    juce::File garbageBundle()
    {
        const auto bundle = freshPath ("garbage").withFileExtension ("vst3");
        madeInputs.push_back (bundle);
       #if JUCE_WINDOWS
        const auto binary = bundle.getChildFile ("Contents/x86_64-win").getChildFile (bundle.getFileName());
       #else
        const auto binary = bundle.getChildFile ("Contents/x86_64-linux").getChildFile (bundle.getFileNameWithoutExtension() + ".so");
       #endif
        binary.getParentDirectory().createDirectory();
        juce::MemoryBlock noise (4096);
        juce::Random random (3);
        random.fillBitsRandomly (noise.getData(), noise.getSize());
        binary.replaceWithData (noise.getData(), noise.getSize());
        return bundle;
    }

    juce::File textFile()
    {
        const auto file = freshPath ("text").withFileExtension ("txt");
        madeInputs.push_back (file);
        file.replaceWithText ("not a plug-in");
        return file;
    }

    juce::StringArray plugin (const juce::File& bundle, const juce::File& output)
    {
        return { bundle.getFullPathName(), output.getFullPathName() };
    }
}

class ExitPaths : public ::testing::TestWithParam<ExitCase> {};

TEST_P (ExitPaths, OneLineAndItsExitCode)
{
    const auto& c = GetParam();
    const auto output = freshPath ("out");
    const auto run = runTool (c.arguments (output));

    for (const auto& input : madeInputs)
        input.deleteRecursively();

    madeInputs.clear();

    EXPECT_EQ (run.exitCode, c.exitCode) << run.output;
    ASSERT_EQ (run.lines.size(), 1) << run.output;

    const juce::String expected (juce::CharPointer_UTF8 (c.line));

    if (expected.endsWith (": "))
        EXPECT_TRUE (run.lines[0].startsWith (expected)) << run.lines[0];
    else
        EXPECT_EQ (run.lines[0], expected);

    EXPECT_FALSE (output.exists());
}

INSTANTIATE_TEST_SUITE_P (
    Tool, ExitPaths,
    ::testing::Values (
        ExitCase { "no argument", [] (const juce::File&) { return juce::StringArray(); },
                   "usage : brelvana-probe <plugin.vst3> <dossier de sortie> [images par reglage]", 2 },
        ExitCase { "one argument", [] (const juce::File&) { return juce::StringArray { "x.vst3" }; },
                   "usage : brelvana-probe <plugin.vst3> <dossier de sortie> [images par reglage]", 2 },
        ExitCase { "missing path", [] (const juce::File& o) { return plugin (juce::File ("/nonexistent/Filter.vst3"), o); },
                   "ERREUR aucun plugin VST3 dans ce fichier : ", 1 },
        ExitCase { "not a .vst3 name", [] (const juce::File& o) { return plugin (textFile(), o); },
                   "ERREUR aucun plugin VST3 dans ce fichier : ", 1 },
        ExitCase { "garbage binary", [] (const juce::File& o) { return plugin (garbageBundle(), o); },
                   "ERREUR aucun plugin VST3 dans ce fichier : ", 1 },
        ExitCase { "class refuses to be created", [] (const juce::File& o) { return plugin (fixtureBundle ("fixture-refusing"), o); },
                   "ERREUR chargement impossible : ", 1 },
        ExitCase { "no editor", [] (const juce::File& o) { return plugin (fixtureBundle ("fixture-noeditor"), o); },
                   "ERREUR ce plugin n'a pas d'interface", 1 },
        // X11 has no empty windows: the framework makes a zero-width editor's window one pixel wide,
        // which shows a single colour. On Windows JUCE 7's VST3 window is never narrower than 10
        // pixels, again of a single colour. Elsewhere, JUCE 8 on Windows included, the window's
        // client area is empty.
        ExitCase { "editor of zero width", [] (const juce::File& o) { return plugin (fixtureBundle ("fixture-zerosize"), o); },
                  #if JUCE_LINUX || (JUCE_WINDOWS && JUCE_MAJOR_VERSION < 8)
                   "ERREUR l'interface capturee est vide", 1 },
                  #else
                   "ERREUR capture de l'interface impossible", 1 },
                  #endif
        ExitCase { "editor of one colour", [] (const juce::File& o) { return plugin (fixtureBundle ("fixture-uniform"), o); },
                   "ERREUR l'interface capturee est vide", 1 },
        ExitCase { "editor that stops answering", [] (const juce::File& o) { return plugin (fixtureBundle ("fixture-hang"), o); },
                   "ERREUR le plugin ne repond plus", 1 }),
    [] (const ::testing::TestParamInfo<ExitCase>& info)
    {
        return juce::String (info.param.what).replaceCharacters (" .", "__").retainCharacters ("abcdefghijklmnopqrstuvwxyz_").toStdString();
    });

// Every check of an exit code above relies on it: a program that a signal ends has not succeeded.
TEST (ExitPaths, ASignalIsNeverReadAsSuccess)
{
   #if JUCE_WINDOWS
    GTEST_SKIP() << "no signals: a crash ends a Windows process with its exception code, never 0";
   #else
    for (const int signal : { SIGSEGV, SIGABRT, SIGKILL })
    {
        const auto run = runProgram ("/bin/sh", { "-c", "echo before; kill -" + juce::String (signal) + " $$; echo after" }, false);

        ASSERT_TRUE (run.started);
        EXPECT_EQ (run.signal, signal);
        EXPECT_EQ (run.exitCode, 128 + signal);
        EXPECT_EQ (run.output, "before\n");
    }

    const auto exited = runProgram ("/bin/sh", { "-c", "echo out; echo err >&2; exit 3" }, true);
    EXPECT_EQ (exited.signal, 0);
    EXPECT_EQ (exited.exitCode, 3);
    EXPECT_EQ (exited.output, "out\nerr\n");
   #endif
}

TEST (ExitPaths, RefusedClassShowsTheFrameworksText)
{
    const auto run = runTool (plugin (fixtureBundle ("fixture-refusing"), freshPath ("out")));
    EXPECT_EQ (run.lines, juce::StringArray { "ERREUR chargement impossible : Unable to load VST-3 plug-in file" });
}

// An output folder the run could not write is known before the plug-in is even loaded: a file in
// its place, one in the place of a parent, a folder where demo.json goes.
TEST (ExitPaths, UnwritableOutputIsAnErrorBeforeTheProbe)
{
    const auto taken = freshPath ("taken");
    ASSERT_TRUE (taken.replaceWithText ("a file where the folder should be"));
    const auto withFolderInTheWay = freshPath ("document-taken");
    ASSERT_TRUE (withFolderInTheWay.getChildFile ("demo.json").createDirectory());

    const std::pair<juce::File, juce::File> cases[] = { // the output, and the path the line names
        { taken, taken },
        { taken.getChildFile ("deeper"), taken.getChildFile ("deeper") },
        { withFolderInTheWay, withFolderInTheWay.getChildFile ("demo.json") },
    };

    for (const auto& [output, named] : cases)
    {
        SCOPED_TRACE (output.getFullPathName());
        const auto started = juce::Time::getMillisecondCounter();
        const auto run = runTool (plugin (fixtureBundle ("BrelvanaExample"), output));

        EXPECT_EQ (run.exitCode, 1);
        EXPECT_EQ (run.lines, juce::StringArray { "ERREUR ecriture impossible : " + named.getFullPathName() });
        EXPECT_LT (juce::Time::getMillisecondCounter() - started, 10000u); // the probe itself takes over 20 s
    }

    EXPECT_EQ (taken.loadFileAsString(), "a file where the folder should be");
    EXPECT_EQ (withFolderInTheWay.getNumberOfChildFiles (juce::File::findFilesAndDirectories), 1);
    taken.deleteFile();
    withFolderInTheWay.deleteRecursively();
}

// The line names what it could not find a plug-in in.
TEST (ExitPaths, NoPluginNamesThePath)
{
    const juce::File missing ("/nonexistent/Filter.vst3");
    const auto run = runTool (plugin (missing, freshPath ("out")));
   #if JUCE_WINDOWS
    // The tool resolves the path the Windows way, drive and all.
    ASSERT_EQ (run.lines.size(), 1);
    EXPECT_TRUE (run.lines[0].startsWith ("ERREUR aucun plugin VST3 dans ce fichier : ")) << run.lines[0];
    EXPECT_TRUE (run.lines[0].endsWith ("Filter.vst3")) << run.lines[0];
   #else
    EXPECT_EQ (run.lines, juce::StringArray { "ERREUR aucun plugin VST3 dans ce fichier : " + missing.getFullPathName() });
   #endif
}

TEST (ExitPaths, PluginWithNothingToProbeStillWritesItsDemo)
{
    const auto output = freshPath ("out").getChildFile ("deeper");
    const auto run = runTool ({ fixtureBundle ("fixture-pattern").getFullPathName(), output.getFullPathName(), "abc" });

    EXPECT_EQ (run.exitCode, 0) << run.output;
    EXPECT_EQ (run.lines, (juce::StringArray {
        "PROGRESSION 1/1 Bypass",
        "RESULTAT 0 boutons enregistres, 0 reglages sans bouton visible, 0 ecartes (redessinent tout l'ecran), image 301x200" }));

    const auto demo = readDemo (output);
    EXPECT_EQ (demo["width"], juce::var (301));
    EXPECT_EQ (demo["controls"].size(), 0);
    EXPECT_TRUE (output.getChildFile ("base.png").existsAsFile());
    output.getParentDirectory().deleteRecursively();
}

// The watchdog times the plug-in alone: the tool's own work after the last parameter may take
// longer than any allowance, and a teardown that hangs after a failure adds no second line. The
// allowance leaves room for a loaded machine (under wine, loading alone has taken over 2 s).
TEST (ExitPaths, TheWatchdogBlamesOnlyThePluginAndOnlyOnce)
{
    const auto output = freshPath ("slow-writing");
    const auto slow = runSeamedTool (5000, 6000, plugin (fixtureBundle ("fixture-pattern"), output));

    EXPECT_EQ (slow.exitCode, 0) << slow.output;
    EXPECT_EQ (slow.lines, (juce::StringArray {
        "PROGRESSION 1/1 Bypass",
        "RESULTAT 0 boutons enregistres, 0 reglages sans bouton visible, 0 ecartes (redessinent tout l'ecran), image 301x200" }));
    EXPECT_TRUE (output.getChildFile ("demo.json").existsAsFile());
    output.deleteRecursively();

    const auto started = juce::Time::getMillisecondCounter();
    const auto hung = runSeamedTool (5000, 0, plugin (fixtureBundle ("fixture-closehang"), output));

    EXPECT_EQ (hung.exitCode, 1) << hung.output;
    EXPECT_EQ (hung.lines, juce::StringArray { "ERREUR l'interface capturee est vide" }) << hung.output;
    EXPECT_LT (juce::Time::getMillisecondCounter() - started, 30000u);
    EXPECT_FALSE (output.exists());
}

TEST (ExitPaths, WhatThePluginPrintsGoesToStandardError)
{
    const auto arguments = plugin (fixtureBundle ("fixture-prints"), freshPath ("out"));
    const auto output = juce::File (arguments[1]);

    const auto run = runTool (arguments);
    EXPECT_EQ (run.exitCode, 0);
    EXPECT_EQ (run.lines, (juce::StringArray {
        "PROGRESSION 1/1 Bypass",
        "RESULTAT 0 boutons enregistres, 0 reglages sans bouton visible, 0 ecartes (redessinent tout l'ecran), image 301x200" }));
    output.deleteRecursively();

    // The plug-in's lines were not lost: they are on standard error, whether it wrote them with
    // printf and puts or with the std::cout it shares with the tool.
    const auto both = runTool (arguments, true);
    EXPECT_TRUE (both.lines.contains ("fixture-prints: processor created"));
    EXPECT_TRUE (both.lines.contains ("fixture-prints: prepared"));
    EXPECT_TRUE (both.output.contains ("fixture-prints: tick"));
   #if ! JUCE_WINDOWS
    // (A MinGW plug-in's std::cout under wine reaches neither stream; standard output above
    // still holds only the tool's lines.)
    EXPECT_TRUE (both.output.contains ("fixture-prints: processor created (cout)"));
    EXPECT_TRUE (both.output.contains ("fixture-prints: prepared (cout)"));
    EXPECT_TRUE (both.output.contains ("fixture-prints: tick 1 (cout)"));
   #endif
    output.deleteRecursively();
}
