#include "e2e/program_run.h"
#include "output/output_files.h"
#include "unit/test_images.h"

#include <gtest/gtest.h>

#include <thread>

using namespace brelvana;

namespace
{
    juce::PluginDescription description()
    {
        juce::PluginDescription d;
        d.name = juce::String::fromUTF8 ("Filtre \xc3\xa0 \"c\xc5\x93ur\"");
        d.version = "2.0.1";
        return d;
    }

    juce::PluginDescription named (const juce::String& name)
    {
        juce::PluginDescription d;
        d.name = name;
        d.version = "1.0";
        return d;
    }

    // The plug-in named by the folder's demo.json, after checking that base.png beside it holds
    // the very bytes of the document's base; empty when there is no demo.json.
    juce::String pairIn (const juce::File& folder)
    {
        const auto document = folder.getChildFile ("demo.json");

        if (! document.existsAsFile())
            return {};

        const auto demo = juce::JSON::parse (document.loadFileAsString());
        juce::MemoryBlock png, embedded;
        folder.getChildFile ("base.png").loadFileAsData (png);
        juce::MemoryOutputStream decoded (embedded, false);
        juce::Base64::convertFromBase64 (decoded, demo["base"].toString().fromFirstOccurrenceOf (",", false, false));
        decoded.flush();
        EXPECT_GT (embedded.getSize(), 0u);
        EXPECT_EQ (embedded, png) << "base.png is not the base of " << demo["plugin"].toString();
        return demo["plugin"].toString();
    }

    // Every entry of the folder, hidden ones included, by name.
    juce::StringArray entriesOf (const juce::File& folder)
    {
        juce::StringArray names;

        for (const auto& entry : folder.findChildFiles (juce::File::findFilesAndDirectories, false))
            names.add (entry.getFileName());

        names.sort (false);
        return names;
    }

    const juce::StringArray pairAndNotes { "base.png", "demo.json", "notes.txt" };

    struct OutputFilesTest : ::testing::Test
    {
        juce::TemporaryFile scratch { "", juce::TemporaryFile::useHiddenFile };
        juce::File root;

        void SetUp() override
        {
            root = scratch.getFile();
            ASSERT_TRUE (root.createDirectory().wasOk());
        }

        void TearDown() override { root.deleteRecursively(); }
    };
}

TEST_F (OutputFilesTest, WritesBothFilesIntoAMissingNestedFolder)
{
    const auto folder = root.getChildFile ("a/b/c");
    const auto base = patternImage (40, 30, 2);

    ASSERT_TRUE (writeDemoOutput (folder, base, description(), {}).written);

    const auto png = juce::ImageFileFormat::loadFrom (folder.getChildFile ("base.png"));
    ASSERT_TRUE (png.isValid());
    EXPECT_TRUE (sameArea (base, base.getBounds(), png, { 0, 0 }));

    juce::MemoryBlock bytes;
    ASSERT_TRUE (folder.getChildFile ("demo.json").loadFileAsData (bytes));
    const auto text = bytes.toString();
    EXPECT_TRUE (text.startsWith (juce::String::fromUTF8 (
        "{\"format\": \"brelvana-demo-v1\", \"plugin\": \"Filtre \xc3\xa0 \\\"c\xc5\x93ur\\\"\", \"pluginVersion\": \"2.0.1\", "
        "\"width\": 40, \"height\": 30, \"base\": \"data:image/png;base64,")));
    EXPECT_TRUE (text.endsWith ("\", \"controls\": []}"));
    EXPECT_FALSE (text.containsAnyOf ("\r\n"));
    EXPECT_NE ((unsigned char) bytes[0], 0xef); // no byte-order mark

    // The document embeds the very bytes of base.png.
    juce::MemoryBlock pngBytes, embedded;
    ASSERT_TRUE (folder.getChildFile ("base.png").loadFileAsData (pngBytes));
    juce::MemoryOutputStream decoded (embedded, false);
    const auto base64 = text.fromFirstOccurrenceOf ("\"base\": \"data:image/png;base64,", false, false).upToFirstOccurrenceOf ("\"", false, false);
    ASSERT_TRUE (juce::Base64::convertFromBase64 (decoded, base64));
    decoded.flush();
    EXPECT_EQ (embedded, pngBytes);

    // Only the two files: the temporaries are gone.
    EXPECT_EQ (folder.getNumberOfChildFiles (juce::File::findFilesAndDirectories), 2);
}

TEST_F (OutputFilesTest, ReplacesExistingFilesWhole)
{
    const auto folder = root.getChildFile ("out");
    ASSERT_TRUE (folder.createDirectory().wasOk());
    juce::MemoryBlock junk (2'000'000, true);
    ASSERT_TRUE (folder.getChildFile ("base.png").replaceWithData (junk.getData(), junk.getSize()));
    ASSERT_TRUE (folder.getChildFile ("demo.json").replaceWithText (juce::String::repeatedString ("x", 100000)));

    const auto base = solidImage (8, 8, juce::Colours::orange);
    ASSERT_TRUE (writeDemoOutput (folder, base, description(), {}).written);

    juce::MemoryBlock png;
    ASSERT_TRUE (folder.getChildFile ("base.png").loadFileAsData (png));
    EXPECT_LT (png.getSize(), 1000u);
    EXPECT_TRUE (juce::ImageFileFormat::loadFrom (png.getData(), png.getSize()).isValid());
    EXPECT_TRUE (folder.getChildFile ("demo.json").loadFileAsString().startsWith ("{\"format\""));
}

// demo.json cannot be replaced (here a folder of the user's holds its name): base.png is left as
// it was, so the two files never disagree, and the folder is neither moved nor replaced.
TEST_F (OutputFilesTest, KeepsThePreviousBaseWhenTheDocumentCannotBeReplaced)
{
    const auto folder = root.getChildFile ("out");
    ASSERT_TRUE (folder.getChildFile ("demo.json").createDirectory().wasOk());
    ASSERT_TRUE (folder.getChildFile ("demo.json").getChildFile ("inside").replaceWithText ("keeps the folder"));
    ASSERT_TRUE (folder.getChildFile ("base.png").replaceWithText ("the previous base"));

    const auto result = writeDemoOutput (folder, solidImage (4, 4, juce::Colours::red), description(), {});

    EXPECT_FALSE (result.written);
    EXPECT_EQ (result.failedPath, folder.getChildFile ("demo.json"));
    EXPECT_EQ (folder.getChildFile ("base.png").loadFileAsString(), "the previous base");
    EXPECT_EQ (folder.getChildFile ("demo.json").getChildFile ("inside").loadFileAsString(), "keeps the folder");
    EXPECT_EQ (folder.getNumberOfChildFiles (juce::File::findFilesAndDirectories), 2);

    // Without a previous base.png, none is left either.
    folder.getChildFile ("base.png").deleteFile();
    EXPECT_FALSE (writeDemoOutput (folder, solidImage (4, 4, juce::Colours::red), description(), {}).written);
    EXPECT_EQ (folder.getNumberOfChildFiles (juce::File::findFilesAndDirectories), 1);
}

TEST_F (OutputFilesTest, FailsWithoutLeavingAnythingBehind)
{
    const auto existingFile = root.getChildFile ("taken");
    ASSERT_TRUE (existingFile.replaceWithText ("a file, not a folder"));

    struct Case { juce::File folder; juce::File reported; };
    const Case cases[] = {
        { existingFile, existingFile },
        { existingFile.getChildFile ("below"), existingFile.getChildFile ("below") },
        // Nobody, root included, can create a folder below a file.
        { existingFile.getChildFile ("below/deeper"), existingFile.getChildFile ("below/deeper") },
    };

    for (const auto& c : cases)
    {
        const auto result = writeDemoOutput (c.folder, solidImage (4, 4, juce::Colours::red), description(), {});
        EXPECT_FALSE (result.written) << c.folder.getFullPathName();
        EXPECT_EQ (result.failedPath, c.reported);

        // The check before the run foresees the same failure.
        const auto checked = checkOutputFolder (c.folder);
        EXPECT_FALSE (checked.written) << c.folder.getFullPathName();
        EXPECT_EQ (checked.failedPath, c.reported);
    }

    // A folder it can write: made for the check, and taken away again with its parents.
    const auto missing = root.getChildFile ("new/nested");
    EXPECT_TRUE (checkOutputFolder (missing).written);
    EXPECT_FALSE (root.getChildFile ("new").exists());

    EXPECT_EQ (existingFile.loadFileAsString(), "a file, not a folder");
    EXPECT_EQ (root.getNumberOfChildFiles (juce::File::findFilesAndDirectories), 1);
}

#if JUCE_LINUX
// A folder in which nothing can be created, even by root: the run names the folder, not one of
// the files it would have written there.
TEST_F (OutputFilesTest, AFolderThatTakesNoNewEntryIsNamedItself)
{
    const juce::File refusing ("/proc/self");
    const auto result = writeDemoOutput (refusing, solidImage (4, 4, juce::Colours::red), description(), {});

    EXPECT_FALSE (result.written);
    EXPECT_EQ (result.failedPath.getFullPathName(), refusing.getFullPathName());
    EXPECT_EQ (checkOutputFolder (refusing).failedPath.getFullPathName(), refusing.getFullPathName());
}
#endif

// A kill at any point of the writing: while the folder holds a demo.json, the base.png beside it
// is that document's. The next writing into the folder first puts the previous pair back (or keeps
// the new one when it was in place) and leaves nothing of the interrupted one. The user's other
// files are never touched.
TEST_F (OutputFilesTest, AKillAtAnyPointLeavesOnePairOrTheOther)
{
    for (int step = 0; step <= (int) OutputStep::newDocumentPlaced; ++step)
    {
        SCOPED_TRACE ("killed after step " + std::to_string (step));
        const auto folder = root.getChildFile ("out-" + juce::String (step));
        ASSERT_TRUE (writeDemoOutput (folder, solidImage (6, 4, juce::Colours::red), named ("previous"), {}).written);
        ASSERT_TRUE (folder.getChildFile ("notes.txt").replaceWithText ("the user's"));

        const auto killAfterStep = [&]
        {
            const auto killed = runProgram (BRELVANA_INTERRUPTED_WRITER_PATH,
                                            { folder.getFullPathName(), juce::String (step), "interrupted" }, true);
            EXPECT_EQ (killed.exitCode, 128 + 9) << killed.output; // as SIGKILL ends it
        };

        killAfterStep();

        // The previous demo.json steps aside first and the new one arrives last: in between the
        // folder holds no pair at all.
        const bool newInPlace = step == (int) OutputStep::newDocumentPlaced;
        const bool previousInPlace = step < (int) OutputStep::previousDocumentAside;
        EXPECT_EQ (pairIn (folder), newInPlace ? "interrupted" : previousInPlace ? "previous" : "");

        EXPECT_EQ (restoreInterruptedOutput (folder), juce::File());
        EXPECT_EQ (pairIn (folder), newInPlace ? "interrupted" : "previous");
        EXPECT_EQ (entriesOf (folder), pairAndNotes);

        // Interrupted again, and left as it is: the next writing tidies up by itself.
        killAfterStep();
        ASSERT_TRUE (writeDemoOutput (folder, solidImage (5, 5, juce::Colours::blue), named ("next"), {}).written);
        EXPECT_EQ (pairIn (folder), "next");
        EXPECT_EQ (entriesOf (folder), pairAndNotes);
        EXPECT_EQ (folder.getChildFile ("notes.txt").loadFileAsString(), "the user's");
    }
}

namespace
{
    OutputStep obstacleStep;
    juce::File obstacle;

    // A folder of the user's appears under a name that the writing is about to use.
    void placeObstacle (OutputStep step)
    {
        if (step == obstacleStep)
            obstacle.getChildFile ("inside").create();
    }
}

// When a new file cannot take its name and the previous one cannot go back to it either, the
// previous one is kept aside, never deleted, until the name is free again.
TEST_F (OutputFilesTest, APreviousFileThatCannotGoBackIsKeptAside)
{
    struct Case { OutputStep step; const char* name; };

    for (const auto& c : { Case { OutputStep::previousBaseAside, "base.png" }, Case { OutputStep::newBasePlaced, "demo.json" } })
    {
        SCOPED_TRACE (c.name);
        const auto folder = root.getChildFile ("out-" + juce::String (c.name));
        ASSERT_TRUE (writeDemoOutput (folder, solidImage (6, 4, juce::Colours::red), named ("previous"), {}).written);
        ASSERT_TRUE (folder.getChildFile ("notes.txt").replaceWithText ("the user's"));

        obstacleStep = c.step;
        obstacle = folder.getChildFile (c.name);
        setOutputStepHookForTesting (placeObstacle);
        const auto result = writeDemoOutput (folder, solidImage (5, 5, juce::Colours::blue), named ("new"), {});
        setOutputStepHookForTesting (nullptr);

        EXPECT_FALSE (result.written);
        EXPECT_EQ (result.failedPath, obstacle);
        EXPECT_EQ (pairIn (folder), "");

        // The name blocked still: nothing can go back yet.
        EXPECT_EQ (restoreInterruptedOutput (folder), obstacle);

        ASSERT_TRUE (obstacle.deleteRecursively());
        EXPECT_EQ (restoreInterruptedOutput (folder), juce::File());
        EXPECT_EQ (pairIn (folder), "previous");
        EXPECT_EQ (entriesOf (folder), pairAndNotes);
    }
}

// Runs writing into one folder at once take their turns: each writes its whole pair, and the
// folder ends with one of them, matching, and nothing else. Each run pauses half way through its
// writing, where the other would otherwise come in.
TEST_F (OutputFilesTest, RunsIntoOneFolderAtOnceLeaveOneMatchingPairAndNothingElse)
{
    const auto folder = root.getChildFile ("shared");

    for (int round = 0; round < 4; ++round)
    {
        SCOPED_TRACE ("round " + std::to_string (round));
        const juce::String first ("first-" + juce::String (round)), second ("second-" + juce::String (round));
        ProgramRun firstRun, secondRun;

        const auto write = [&] (const juce::String& name, ProgramRun& run)
        {
            run = runProgram (BRELVANA_INTERRUPTED_WRITER_PATH,
                              { folder.getFullPathName(), juce::String ((int) OutputStep::newBaseWritten), name, "300" }, true);
        };

        std::thread other ([&] { write (second, secondRun); });
        write (first, firstRun);
        other.join();

        EXPECT_EQ (firstRun.exitCode, 0) << firstRun.output;
        EXPECT_EQ (secondRun.exitCode, 0) << secondRun.output;
        const auto pair = pairIn (folder);
        EXPECT_TRUE (pair == first || pair == second) << pair;
        EXPECT_EQ (entriesOf (folder), (juce::StringArray { "base.png", "demo.json" }));
    }
}

// An entry that the tool did not make under the name of one of its working folders is the user's:
// the writing leaves it as it is, and the previous pair too, and fails naming it.
TEST_F (OutputFilesTest, AnEntryUnderAWorkingNameIsLeftAlone)
{
    const auto elsewhere = root.getChildFile ("elsewhere");
    ASSERT_TRUE (elsewhere.createDirectory().wasOk());
    // What a working folder of the tool holds, elsewhere: a link to it is still not the tool's.
    ASSERT_TRUE (elsewhere.getChildFile ("brelvana-probe-working-folder").replaceWithText ("the tool's marker"));
    ASSERT_TRUE (elsewhere.getChildFile ("kept.txt").replaceWithText ("the user's"));

    enum class Kind { file, folder, emptyFolder, link };
    struct Case { const char* name; Kind kind; };
    std::vector<Case> cases;

    for (const auto* name : { ".brelvana-probe-new", ".brelvana-probe-replacing" })
        for (const auto kind : { Kind::file, Kind::folder, Kind::emptyFolder, Kind::link })
            cases.push_back ({ name, kind });

   #if defined (_WIN32)
    // Where a run holds its lock on Windows.
    cases.push_back ({ ".brelvana-probe-lock", Kind::file });
   #endif

    int index = 0;

    for (const auto& c : cases)
    {
       #if defined (_WIN32)
        if (c.kind == Kind::link)
            continue;
       #endif

        SCOPED_TRACE (std::string (c.name) + " as kind " + std::to_string ((int) c.kind));
        const auto folder = root.getChildFile ("out-" + juce::String (index++));
        ASSERT_TRUE (writeDemoOutput (folder, solidImage (6, 4, juce::Colours::red), named ("previous"), {}).written);
        const auto entry = folder.getChildFile (c.name);

        switch (c.kind)
        {
            case Kind::file:        ASSERT_TRUE (entry.replaceWithText ("the user's")); break;
            case Kind::folder:      ASSERT_TRUE (entry.getChildFile ("inside.txt").create().wasOk()); break;
            case Kind::emptyFolder: ASSERT_TRUE (entry.createDirectory().wasOk()); break;
            case Kind::link:        ASSERT_TRUE (elsewhere.createSymbolicLink (entry, false)); break;
        }

        const auto result = writeDemoOutput (folder, solidImage (5, 5, juce::Colours::blue), named ("new"), {});
        EXPECT_FALSE (result.written);
        EXPECT_EQ (result.failedPath, entry);
        EXPECT_EQ (restoreInterruptedOutput (folder), entry);

        EXPECT_EQ (pairIn (folder), "previous");
        EXPECT_EQ (entriesOf (folder), (juce::StringArray { c.name, "base.png", "demo.json" }));

        switch (c.kind)
        {
            case Kind::file:        EXPECT_EQ (entry.loadFileAsString(), "the user's"); break;
            case Kind::folder:      EXPECT_TRUE (entry.getChildFile ("inside.txt").existsAsFile()); break;
            case Kind::emptyFolder: EXPECT_TRUE (entry.isDirectory()); break;
            case Kind::link:        EXPECT_TRUE (entry.isSymbolicLink()); break;
        }
    }

    EXPECT_EQ (elsewhere.getChildFile ("kept.txt").loadFileAsString(), "the user's");
    EXPECT_EQ (elsewhere.getNumberOfChildFiles (juce::File::findFilesAndDirectories), 2);
}
