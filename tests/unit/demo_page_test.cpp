// The catalogue's demo page against the player's own page builder (viewer/make-demo-html.mjs, run
// on node): the same bytes for the same demo.json, whatever the document holds.

#include "catalogue/demo_page.h"

#include <gtest/gtest.h>

using namespace brelvana;

namespace
{
    struct PageCase
    {
        // Printed with each failed check, to tell which document was being built.
        const char* what;
        // The length is taken from size() and the bytes go to disk as they stand, so a byte order
        // mark or a UTF-8 sequence reaches both builders unchanged.
        std::string json;
    };

    // What the builder writes for <folder>/demo.json into <out>, and its exit code.
    int runPageBuilder (const juce::File& folder, const juce::File& out, juce::String& said)
    {
        juce::ChildProcess node;

        if (! node.start (juce::StringArray { "node", BRELVANA_PAGE_BUILDER, folder.getFullPathName(), out.getFullPathName() }))
        {
            said = "node could not be started: the test needs node on PATH";
            // Kept apart from the exit codes the tests look for: 0 for a page made, 1 for a
            // document refused.
            return -1;
        }

        // The output is read to its end before the wait. A child with more to say than its pipe
        // holds would otherwise block, and the wait would run to its limit.
        said = node.readAllProcessOutput();
        node.waitForProcessToFinish (60000);
        return (int) node.getExitCode();
    }

    // A file that is missing or cannot be read comes back empty. Two absent pages would therefore
    // compare equal, which is why the caller also checks that the expected one has content.
    std::string bytesOf (const juce::File& file)
    {
        juce::MemoryBlock data;
        file.loadFileAsData (data);
        return { static_cast<const char*> (data.getData()), data.getSize() };
    }
}

TEST (DemoPage, TheSameBytesAsThePlayersPageBuilder)
{
    // The scaled cases make number formatting matter: 601 over 2 is 300.5, while 3 over 7 is
    // 0.428571... without end, so both sides must round and print alike.
    const PageCase cases[] = {
        { "a plain document",
          R"({"format": "brelvana-demo-v1", "plugin": "Comp", "pluginVersion": "1.2.0", "width": 600, "height": 400, "base": "data:image/png;base64,AAAA", "controls": []})" "\n" },
        { "a 2x capture shown at half width, in a fraction of a pixel",
          R"({"format": "brelvana-demo-v1", "plugin": "Wide", "width": 601, "height": 400, "base": "", "controls": [], "scale": 2})" },
        { "a width in many digits",
          R"({"format": "brelvana-demo-v1", "plugin": "Thin", "width": 3, "height": 4, "base": "", "controls": [], "scale": 7})" },
        { "names that are markup, a script's end, a comment, accents and an emoji",
          "{\"format\": \"brelvana-demo-v1\", \"plugin\": \"<b>Comp</b> & \\\"Pro\\\" 'X' </SCRIPT> <!-- \xC3\xA9t\xC3\xA9 \xF0\x9F\x8E\x9B\", "
          "\"pluginVersion\": \"2.0 <beta>\", \"width\": 300, \"height\": 200, \"base\": \"\", \"controls\": [{\"name\": \"</script><!--\"}]}" },
        { "control characters escaped in a name",
          "{\"format\": \"brelvana-demo-v1\", \"plugin\": \"a\\u0001b\\tc\", \"width\": 300, \"height\": 200, \"base\": \"\", \"controls\": []}" },
        { "no width, a name that is not text, a scale of zero",
          R"({"format": "brelvana-demo-v1", "plugin": 5, "pluginVersion": null, "height": 200, "base": "", "controls": [], "scale": 0})" },
        { "a width that is text",
          R"({"format": "brelvana-demo-v1", "plugin": "", "width": "600", "height": 200, "base": "", "controls": []})" },
        { "a byte order mark before the document",
          "\xEF\xBB\xBF{\"format\": \"brelvana-demo-v1\", \"plugin\": \"Bom\", \"width\": 100, \"height\": 50, \"base\": \"\", \"controls\": []}" },
        { "a document that is an array", "[1, 2, 3]" },
    };

    const auto root = juce::File::getSpecialLocation (juce::File::tempDirectory).getNonexistentChildFile ("demo-page", "");

    for (const auto& c : cases)
    {
        // The folder of the case before still exists, so each case gets a new name. Creating the
        // first one creates the root above it too.
        const auto folder = root.getNonexistentChildFile ("case", "");
        ASSERT_TRUE (folder.createDirectory().wasOk());
        ASSERT_TRUE (folder.getChildFile ("demo.json").replaceWithData (c.json.data(), c.json.size()));

        // Named after the case folder but placed beside it, so the reference cannot overwrite the
        // demo.html under test.
        const auto built = root.getChildFile (folder.getFileName() + "-built.html");
        juce::String said;
        // Without the builder's page there is nothing to compare with, so a failure here ends the
        // whole test.
        ASSERT_EQ (runPageBuilder (folder, built, said), 0) << c.what << ": " << said;

        // An empty string means the page was written; otherwise the text says why not.
        EXPECT_EQ (writeDemoPage (folder), "") << c.what;
        const auto page = bytesOf (folder.getChildFile ("demo.html"));
        const auto expected = bytesOf (built);
        EXPECT_FALSE (expected.empty()) << c.what;
        // Compared as a plain bool so that a mismatch prints only the first 1500 bytes of each
        // page, not both pages whole with their embedded images.
        EXPECT_TRUE (page == expected) << c.what << "\n--- catalogue:\n" << page.substr (0, 1500)
                                       << "\n--- page builder:\n" << expected.substr (0, 1500);
    }

    root.deleteRecursively();
}

TEST (DemoPage, NoPageOfADocumentThatIsNotJsonNorOfAMissingOne)
{
    const auto folder = juce::File::getSpecialLocation (juce::File::tempDirectory).getNonexistentChildFile ("demo-page-bad", "");
    ASSERT_TRUE (folder.createDirectory().wasOk());

    // A page left by an earlier run goes, whatever stops this one's.
    folder.getChildFile ("demo.html").replaceWithText ("earlier");
    // No demo.json exists yet. Only the start of the message is compared, as what follows depends
    // on the temporary folder.
    EXPECT_TRUE (writeDemoPage (folder).startsWith ("demo.html not made: cannot read "));
    EXPECT_FALSE (folder.getChildFile ("demo.html").exists());

    // The object breaks off after a comma, so the file can be read but not parsed.
    folder.getChildFile ("demo.json").replaceWithText ("{\"format\": \"brelvana-demo-v1\", ");
    folder.getChildFile ("demo.html").replaceWithText ("earlier");
    EXPECT_TRUE (writeDemoPage (folder).endsWith ("is not valid JSON"));
    EXPECT_FALSE (folder.getChildFile ("demo.html").exists());

    // The builder refuses it too.
    juce::String said;
    // Expecting exactly 1 tells a refusal from a node that did not start, which gives -1.
    EXPECT_EQ (runPageBuilder (folder, folder.getChildFile ("built.html"), said), 1) << said;

    folder.deleteRecursively();
}
