// The catalogue's children: how their output and their ends are collected, and its run loop
// driven by a stand-in probe and a stand-in node (shell scripts), so that limits of a second or
// two can be reached. POSIX shells and processes.

#include "catalogue/child_run.h"
#include "catalogue/run_loop.h"
#include "e2e/processes.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <thread>

using namespace brelvana;

namespace
{
    // Checks on the child until it ends; the milliseconds that took, or -1 past the limit.
    int waitForEnd (ChildRun& child, int limitMs = 10000)
    {
        const auto started = juce::Time::getMillisecondCounter();

        for (;;)
        {
            child.check();
            const auto waited = (int) (juce::Time::getMillisecondCounter() - started);

            if (child.hasEnded())
                return waited;

            if (waited > limitMs)
                return -1;

            std::this_thread::sleep_for (std::chrono::milliseconds (10));
        }
    }

    juce::File freshFolder (const juce::String& stem)
    {
        const auto folder = juce::File::getSpecialLocation (juce::File::tempDirectory)
                                .getNonexistentChildFile ("brelvana-" + stem + "-" + juce::String::toHexString (juce::Random::getSystemRandom().nextInt64()), "");
        folder.createDirectory();
        return folder;
    }

    juce::File script (const juce::File& file, const juce::String& body)
    {
        file.replaceWithText ("#!/bin/sh\n" + body, false, false, "\n");
        file.setExecutePermission (true);
        return file;
    }
}

TEST (ChildRun, OutputAndExitCodes)
{
    struct Case { const char* command; bool withStandardError; const char* output; int exitCode; };
    const Case cases[] = {
        { "echo out; echo err >&2; exit 3", false, "out\n", 3 },
        { "echo out; echo err >&2", true, "out\nerr\n", 0 },
        // Ended by a signal: 128 plus its number, as shells say, never a plain 0.
        { "echo before; kill -9 $$", false, "before\n", 137 },
        { "kill -11 $$", false, "", 139 },
        // More than a pipe holds, read while the child runs.
        { "head -c 300000 /dev/zero | tr '\\0' x; echo", false, nullptr, 0 },
    };

    for (const auto& c : cases)
    {
        auto child = ChildRun::start ({ "sh", "-c", c.command }, c.withStandardError);
        ASSERT_NE (child, nullptr) << c.command;
        ASSERT_GE (waitForEnd (*child), 0) << c.command;
        EXPECT_EQ (child->exitCode(), c.exitCode) << c.command;

        if (c.output != nullptr)
            EXPECT_EQ (child->output(), c.output) << c.command;
        else
            EXPECT_EQ (child->output().length(), 300001) << c.command;
    }

    EXPECT_EQ (ChildRun::start ({ "brelvana-no-such-program" }, false), nullptr);
}

TEST (ChildRun, ItsEndIsTheEndOfItsOutputEvenWhenAProcessItLeftHoldsThePipe)
{
    // The shell leaves a sleep running with the shell's standard output, and says its id.
    auto child = ChildRun::start ({ "sh", "-c", "sleep 30 & echo $!" }, false);
    ASSERT_NE (child, nullptr);
    const int took = waitForEnd (*child, 5000);
    const auto leftover = (pid_t) child->output().trim().getIntValue();

    ASSERT_GT (leftover, 0) << child->output();
    EXPECT_TRUE (stillRunning (leftover));
    ::kill (leftover, SIGKILL);

    EXPECT_GE (took, 0);
    EXPECT_EQ (child->exitCode(), 0);
}

TEST (ChildRun, KillStopsARunningChildAndLeavesAnEndedOneAlone)
{
    auto running = ChildRun::start ({ "sleep", "30" }, false);
    ASSERT_NE (running, nullptr);
    running->check();
    EXPECT_FALSE (running->hasEnded());
    running->kill();
    EXPECT_GE (waitForEnd (*running, 5000), 0);
    EXPECT_EQ (running->exitCode(), 137);

    auto ended = ChildRun::start ({ "sh", "-c", "exit 5" }, false);
    ASSERT_NE (ended, nullptr);
    ASSERT_GE (waitForEnd (*ended), 0);
    ended->kill();
    ended->check();
    EXPECT_EQ (ended->exitCode(), 5);
}

namespace
{
    // A stand-in probe that behaves as its plug-in's name says, and a stand-in node that never
    // finishes (it notes its id beside the page it should write). PATH is made to find that node.
    struct StandIns
    {
        StandIns()
        {
            probe = script (folder.getChildFile ("probe"),
                            "case \"$1\" in\n"
                            "  *hangs*) exec sleep 30 ;;\n"
                            "  *crashes*) kill -9 $$ ;;\n"
                            "esac\n"
                            "mkdir -p \"$2\"\n"
                            "echo 'RESULTAT 1 boutons enregistres, 0 reglages sans bouton visible, 0 ecartes (redessinent tout l'\\''ecran), image 10x10'\n");
            script (folder.getChildFile ("node"), "echo $$ > \"$2/node.pid\"\nexec sleep 30\n");
            ::setenv ("PATH", (folder.getFullPathName() + ":" + juce::String (std::getenv ("PATH"))).toRawUTF8(), 1);
        }

        ~StandIns() { folder.deleteRecursively(); }

        pid_t nodeOf (const juce::String& run) const
        {
            return (pid_t) folder.getChildFile ("out").getChildFile (run).getChildFile ("node.pid").loadFileAsString().getIntValue();
        }

        juce::File folder = freshFolder ("stand-ins");
        juce::File probe;
    };

    const RunRecord* runNamed (const CatalogueOutcome& outcome, const juce::String& name)
    {
        for (const auto& run : outcome.runs)
            if (run.name == name)
                return &run;

        return nullptr;
    }
}

TEST (RunLoop, ProbesAndPageBuildersAreStoppedAtTheirLimitsWhileTheOtherRunsGoOn)
{
    const StandIns standIns;
    const juce::Array<juce::File> plugins { juce::File ("/p/Completes.vst3"), juce::File ("/p/hangs.vst3"),
                                            juce::File ("/p/crashes.vst3"), juce::File ("/p/Second.vst3") };
    RunLimits limits;
    limits.probe = std::chrono::milliseconds (1500);
    limits.page = std::chrono::milliseconds (1500);

    // Two at a time: Second starts while Completes's page is being made and hangs's probe runs.
    const auto outcome = runCatalogueLoop (standIns.probe, standIns.folder.getChildFile ("out"), {}, plugins, 2, limits);

    EXPECT_FALSE (outcome.interrupted);
    ASSERT_EQ (outcome.runs.size(), 4u);

    for (const auto* name : { "Completes", "Second" })
    {
        const auto* run = runNamed (outcome, name);
        ASSERT_NE (run, nullptr) << name;
        EXPECT_EQ (statusName (run->status), "completed") << name;
        EXPECT_EQ (run->report.recorded, 1) << name;
        EXPECT_FALSE (run->hasPage) << name;
        EXPECT_EQ (run->pageProblem, "demo.html not made: node did not finish within 1.5 s") << name;
        EXPECT_FALSE (stillRunning (standIns.nodeOf (name))) << name;
    }

    EXPECT_EQ (statusName (runNamed (outcome, "hangs")->status), "timed out");
    EXPECT_EQ (runNamed (outcome, "crashes")->failure,
               "the probe ended without a result or an ERREUR line (exit code 137): it crashed or was killed");

    // Every limit ran side by side with the rest: one after another they would take 4.5 s.
    EXPECT_LT (outcome.facts.wallSeconds, 3.5);
}

TEST (RunLoop, ASignalStopsItWhileAPageIsBeingMade)
{
    const StandIns standIns;
    stopLoopOnSignals();

    std::thread signaller ([]
    {
        std::this_thread::sleep_for (std::chrono::milliseconds (1000));
        ::kill (::getpid(), SIGTERM);
    });

    const auto started = juce::Time::getMillisecondCounter();
    const auto outcome = runCatalogueLoop (standIns.probe, standIns.folder.getChildFile ("out"), {},
                                           { juce::File ("/p/Completes.vst3"), juce::File ("/p/hangs.vst3") }, 2, {});
    const auto took = juce::Time::getMillisecondCounter() - started;
    signaller.join();

    EXPECT_TRUE (outcome.interrupted);
    EXPECT_LT (took, 3000u);
    const auto node = standIns.nodeOf ("Completes");
    EXPECT_GT (node, 0);
    EXPECT_FALSE (stillRunning (node));
}
