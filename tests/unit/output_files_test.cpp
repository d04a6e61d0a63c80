#include "output/demo_document.h"
#include "unit/test_images.h"

#include <gtest/gtest.h>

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

#if ! JUCE_WINDOWS
// demo.json cannot be replaced (here a folder holds its name): base.png is left as it was, so the
// two files never disagree. (Under wine, a file move replaces even a folder that is not empty, so
// there the failure cannot be made this way.)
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
#endif

TEST_F (OutputFilesTest, FailsWithoutLeavingAnythingBehind)
{
    const auto existingFile = root.getChildFile ("taken");
    ASSERT_TRUE (existingFile.replaceWithText ("a file, not a folder"));

    struct Case { juce::File folder; juce::File reported; };
    const Case cases[] = {
        { existingFile, existingFile },
        { existingFile.getChildFile ("below"), existingFile.getChildFile ("below") },
        // Not even root may create folders here.
        { juce::File ("/proc/brelvana-probe-test/out"), juce::File ("/proc/brelvana-probe-test/out") },
    };

    for (const auto& c : cases)
    {
        const auto result = writeDemoOutput (c.folder, solidImage (4, 4, juce::Colours::red), description(), {});
        EXPECT_FALSE (result.written) << c.folder.getFullPathName();
        EXPECT_EQ (result.failedPath, c.reported);
    }

    EXPECT_EQ (existingFile.loadFileAsString(), "a file, not a folder");
    EXPECT_EQ (root.getNumberOfChildFiles (juce::File::findFilesAndDirectories), 1);
}
