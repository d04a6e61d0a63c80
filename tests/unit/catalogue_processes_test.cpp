// The catalogue's children: how their output and their ends are collected, and its run loop
// driven by a stand-in probe (tests/unit/stand_in_main.cpp), so that limits of a second or two
// can be reached. The same on Linux and on Windows.

#include "catalogue/child_run.h"
#include "catalogue/run_loop.h"

#include <gtest/gtest.h>

#include <iostream>
#include <sstream>

#include <csignal>
#include <cstdlib>
#include <thread>

#if defined (_WIN32)
 #include <windows.h>
#else
 #include <sys/types.h>
 #include <unistd.h>
#endif

using namespace brelvana;

namespace
{
    const juce::File standIn (BRELVANA_STAND_IN_PATH);

    juce::StringArray standInRun (const juce::StringArray& steps)
    {
        juce::StringArray command { standIn.getFullPathName() };
        command.addArray (steps);
        return command;
    }

    bool processRunning (long id)
    {
       #if defined (_WIN32)
        const auto process = OpenProcess (SYNCHRONIZE, FALSE, (DWORD) id);

        if (process == nullptr)
            return false;

        const bool running = WaitForSingleObject (process, 0) == WAIT_TIMEOUT;
        CloseHandle (process);
        return running;
       #else
        const auto stat = juce::File ("/proc/" + juce::String (id) + "/stat").loadFileAsString();
        const auto state = stat.fromLastOccurrenceOf (")", false, false).trimStart();
        return state.isNotEmpty() && state[0] != 'Z';
       #endif
    }

    void killProcess (long id)
    {
       #if defined (_WIN32)
        if (const auto process = OpenProcess (PROCESS_TERMINATE, FALSE, (DWORD) id))
        {
            TerminateProcess (process, 1);
            CloseHandle (process);
        }
       #else
        ::kill ((pid_t) id, SIGKILL);
       #endif
    }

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
}

TEST (ChildRun, OutputAndExitCodes)
{
    struct Case { juce::StringArray steps; bool withStandardError; const char* output; int exitCode; };
    const Case cases[] = {
        { { "out", "out\n", "err", "err\n", "exit", "3" }, false, "out\n", 3 },
        { { "out", "out\n", "err", "err\n" }, true, "out\nerr\n", 0 },
        // Ended by a signal: 128 plus its number, as shells say, never a plain 0.
        { { "out", "before\n", "kill" }, false, "before\n", 137 },
       #if defined (_WIN32)
        { { "crash" }, false, "", (int) EXCEPTION_ACCESS_VIOLATION },
       #else
        { { "crash" }, false, "", 139 },
       #endif
        // More than a pipe holds, read while the child runs.
        { { "flood", "300000" }, false, nullptr, 0 },
    };

    for (const auto& c : cases)
    {
        const auto said = c.steps.joinIntoString (" ");
        auto child = ChildRun::start (standInRun (c.steps), c.withStandardError);
        ASSERT_NE (child, nullptr) << said;
        ASSERT_GE (waitForEnd (*child), 0) << said;
        EXPECT_EQ (child->exitCode(), c.exitCode) << said;

        if (c.output != nullptr)
            EXPECT_EQ (child->output(), c.output) << said;
        else
            EXPECT_EQ (child->output().length(), 300001) << said;
    }

    EXPECT_EQ (ChildRun::start ({ "brelvana-no-such-program" }, false), nullptr);
}

// The child leaves a copy of itself running with its standard output, says its id and ends a
// second later: a copy that sleeps, and one that writes without a pause, so that the pipe never
// closes nor runs dry.
TEST (ChildRun, ItsEndIsTheEndOfItsProcessEvenWhenAProcessItLeftHoldsThePipe)
{
    for (const auto* leftoverStep : { "sleep", "chatter" })
    {
        SCOPED_TRACE (leftoverStep);
        // A second for the copy to be under way before the child ends.
        auto child = ChildRun::start (standInRun ({ "leave", leftoverStep, "sleep", "1" }), false);
        ASSERT_NE (child, nullptr);
        const int took = waitForEnd (*child, 5000);
        long leftover = 0;

        // The copy may chatter before its id is written.
        for (const auto& line : juce::StringArray::fromLines (child->output()))
            if (line.isNotEmpty() && line.containsOnly ("0123456789"))
                leftover = (long) line.getLargeIntValue();

        ASSERT_GT (leftover, 0) << child->output().substring (0, 100);

        // The sleeping copy outlives the run; the chattering one wrote into the pipe meanwhile,
        // and ends as soon as nobody reads it.
        if (juce::String (leftoverStep) == "sleep")
            EXPECT_TRUE (processRunning (leftover));
        else
            EXPECT_TRUE (child->output().contains ("chatter\n"));

        killProcess (leftover);

        EXPECT_GE (took, 0);
        EXPECT_EQ (child->exitCode(), 0);
    }
}

TEST (ChildRun, KillStopsARunningChildAndLeavesAnEndedOneAlone)
{
    auto running = ChildRun::start (standInRun ({ "sleep", "30" }), false);
    ASSERT_NE (running, nullptr);
    running->check();
    EXPECT_FALSE (running->hasEnded());
    running->kill();
    EXPECT_GE (waitForEnd (*running, 5000), 0);
    EXPECT_EQ (running->exitCode(), 137);

    auto ended = ChildRun::start (standInRun ({ "exit", "5" }), false);
    ASSERT_NE (ended, nullptr);
    ASSERT_GE (waitForEnd (*ended), 0);
    ended->kill();
    ended->check();
    EXPECT_EQ (ended->exitCode(), 5);
}

namespace
{
    // The stand-in as a probe that behaves as its plug-in's name says (it notes its id in the
    // folder it writes into).
    struct StandIns
    {
        StandIns()
        {
            probe = folder.getChildFile ("probe" + standIn.getFileExtension());
            standIn.copyFileTo (probe);
            probe.setExecutePermission (true);
        }

        ~StandIns() { folder.deleteRecursively(); }

        juce::File runFolder (const juce::String& run) const { return folder.getChildFile ("out").getChildFile (run); }

        long probeOf (const juce::String& run) const
        {
            return (long) runFolder (run).getChildFile ("probe.pid").loadFileAsString().getLargeIntValue();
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

TEST (RunLoop, AProbeIsStoppedAtItsLimitWhileTheOtherRunsGoOnAndGetTheirPages)
{
    const StandIns standIns;
    const auto plugins = juce::Array<juce::File> { standIns.folder.getChildFile ("p/Completes.vst3"), standIns.folder.getChildFile ("p/hangs.vst3"),
                                                   standIns.folder.getChildFile ("p/crashes.vst3"), standIns.folder.getChildFile ("p/Second.vst3") };
    RunLimits limits;
    limits.probe = std::chrono::milliseconds (2000);

    // Two at a time: Second starts once Completes has ended, while hangs's probe runs.
    const auto outcome = runCatalogueLoop (standIns.probe, standIns.folder.getChildFile ("out"), {}, plugins, 2, limits);

    EXPECT_FALSE (outcome.interrupted);
    ASSERT_EQ (outcome.runs.size(), 4u);

    for (const auto* name : { "Completes", "Second" })
    {
        const auto* run = runNamed (outcome, name);
        ASSERT_NE (run, nullptr) << name;
        EXPECT_EQ (statusName (run->status), "completed") << name;
        EXPECT_EQ (run->report.recorded, 1) << name;
        EXPECT_EQ (run->version, "1.0") << name;
        EXPECT_TRUE (run->hasPage) << name;
        EXPECT_EQ (run->pageProblem, "") << name;
        const auto json = standIns.runFolder (name).getChildFile ("demo.json").loadFileAsString().toStdString();
        EXPECT_EQ (standIns.runFolder (name).getChildFile ("demo.html").loadFileAsString().toStdString(), demoPageHtml (json)) << name;
    }

    EXPECT_GT (standIns.probeOf ("hangs"), 0);
    EXPECT_FALSE (processRunning (standIns.probeOf ("hangs")));

    EXPECT_EQ (statusName (runNamed (outcome, "hangs")->status), "timed out");
    EXPECT_EQ (runNamed (outcome, "crashes")->failure,
               "the probe ended without a result or an ERREUR line (exit code 137): it crashed or was killed");

    // The limit ran side by side with the rest: the hung probe was stopped at 2 s, and the other
    // runs did not wait for it. The rest is room for a loaded machine.
    EXPECT_LT (outcome.facts.wallSeconds, 5.9);
}

TEST (RunLoop, ASignalStopsItAndItsProbes)
{
    const StandIns standIns;
    stopLoopOnSignals();

    // Once Completes's page is written, while hangs's probe runs.
    std::thread signaller ([&]
    {
        for (int waited = 0; waited < 10000 && ! (standIns.runFolder ("Completes").getChildFile ("demo.html").existsAsFile()
                                                  && standIns.probeOf ("hangs") > 0); waited += 20)
            std::this_thread::sleep_for (std::chrono::milliseconds (20));

        std::raise (SIGTERM);
    });

    const auto started = juce::Time::getMillisecondCounter();
    const auto outcome = runCatalogueLoop (standIns.probe, standIns.folder.getChildFile ("out"), {},
                                           { standIns.folder.getChildFile ("p/Completes.vst3"), standIns.folder.getChildFile ("p/hangs.vst3") },
                                           2, {});
    const auto took = juce::Time::getMillisecondCounter() - started;
    signaller.join();

    // The children it stopped would have run 30 s; the signal comes once a page is written,
    // which a loaded machine may take seconds to do.
    EXPECT_TRUE (outcome.interrupted);
    EXPECT_LT (took, 25000u);
    const auto hung = standIns.probeOf ("hangs");
    EXPECT_GT (hung, 0);
    EXPECT_FALSE (processRunning (hung));
}
