// The catalogue's pure parts: its command line, the reading of a probe's lines, the plug-in
// listing and folder names, the two overview files, and the verdicts of a comparison on its cards.

#include "catalogue/catalogue_options.h"
#include "catalogue/comparison_step.h"
#include "catalogue/gallery.h"
#include "catalogue/plugin_list.h"
#include "catalogue/probe_report.h"
#include "catalogue/shards.h"

#include <gtest/gtest.h>

#include <algorithm>

using namespace brelvana;

namespace
{
    // Cuts at spaces and knows no quotes, so a case here cannot hold an argument with a space in
    // it. An empty line gives no arguments at all.
    OptionsReading read (const juce::String& line)
    {
        return readCatalogueOptions (juce::StringArray::fromTokens (line, " ", ""));
    }
}

// The last path is the output folder and those before it are the inputs, wherever the options
// stand between them. An option left out reads as 0 for jobs and as empty text for frames and
// scale. Frames and scale stay text, but a whole number loses its leading zeros: "012" gives "12".
TEST (CatalogueOptions, ValidLinesAndWhatTheyMean)
{
    struct Case { const char* line; const char* inputs; const char* output; int jobs; const char* frames; const char* scale; };
    const Case cases[] = {
        { "a.vst3 out", "a.vst3", "out", 0, "", "" },
        { "a.vst3 plugins out", "a.vst3|plugins", "out", 0, "", "" },
        { "--jobs 3 a.vst3 out", "a.vst3", "out", 3, "", "" },
        { "a.vst3 out --jobs=64 --frames 4", "a.vst3", "out", 64, "4", "" },
        { "a.vst3 --frames 32 out --scale 2", "a.vst3", "out", 0, "32", "2" },
        { "a.vst3 out --scale=1.5 --frames=012", "a.vst3", "out", 0, "12", "1.5" },
        { "- out", "-", "out", 0, "", "" },
        { "a-b.vst3 out-dir", "a-b.vst3", "out-dir", 0, "", "" },
        // After "--" everything is a path, even what looks like an option.
        { "--jobs 2 -- --frames.vst3 -h", "--frames.vst3", "-h", 2, "", "" },
        { "a.vst3 -- -- out", "a.vst3|--", "out", 0, "", "" },
    };

    for (const auto& c : cases)
    {
        const auto reading = read (c.line);
        ASSERT_TRUE (reading.valid) << c.line << ": " << reading.problem;
        // Joined with "|", the inputs are checked for number, order and spelling in one
        // comparison.
        EXPECT_EQ (reading.options.inputs.joinIntoString ("|"), c.inputs) << c.line;
        EXPECT_EQ (reading.options.outputFolder, c.output) << c.line;
        EXPECT_EQ (reading.options.jobs, c.jobs) << c.line;
        EXPECT_EQ (reading.options.frames, c.frames) << c.line;
        EXPECT_EQ (reading.options.scale, c.scale) << c.line;
    }
}

// The value may follow the option or an equals sign, at any place in the line. It must not be
// taken for a path: in "a.vst3 --compare old out --jobs 2" the only input is a.vst3 and the output
// is out.
TEST (CatalogueOptions, ComparedWithAPreviousCatalogue)
{
    for (const auto* line : { "a.vst3 out --compare old", "--compare=old a.vst3 out", "a.vst3 --compare old out --jobs 2" })
    {
        const auto reading = read (line);
        ASSERT_TRUE (reading.valid) << line << ": " << reading.problem;
        EXPECT_EQ (reading.options.compareWith, "old") << line;
        EXPECT_EQ (reading.options.outputFolder, "out") << line;
        EXPECT_EQ (reading.options.inputs.joinIntoString ("|"), "a.vst3") << line;
    }

    EXPECT_EQ (read ("a.vst3 out").options.compareWith, "");
}

// Messages are compared whole, so a change of wording has to be made here too. The numbers lie
// just outside each range (0 and 65 for 1 to 64), and 99999999999, too large for 32 bits, must be
// refused rather than wrap round into the range. A value that is absent ("--jobs" at the end) and
// one that is empty ("--scale=") are different errors. A lone path counts as an input, so what is
// reported missing is the output folder.
TEST (CatalogueOptions, UsageErrorsSayWhatIsWrong)
{
    const std::pair<const char*, const char*> cases[] = {
        { "", "no plug-in and no output folder" },
        { "out", "no output folder" },
        { "a.vst3 out --jobs", "--jobs needs a value" },
        { "a.vst3 out --jobs 0", "--jobs takes a whole number from 1 to 64, not \"0\"" },
        { "a.vst3 out --jobs 65", "--jobs takes a whole number from 1 to 64, not \"65\"" },
        { "a.vst3 out --jobs two", "--jobs takes a whole number from 1 to 64, not \"two\"" },
        { "a.vst3 out --jobs -2", "--jobs takes a whole number from 1 to 64, not \"-2\"" },
        { "a.vst3 out --jobs 99999999999", "--jobs takes a whole number from 1 to 64, not \"99999999999\"" },
        { "a.vst3 out --frames 3", "--frames takes a whole number from 4 to 32, not \"3\"" },
        { "a.vst3 out --frames 12x", "--frames takes a whole number from 4 to 32, not \"12x\"" },
        { "a.vst3 out --scale 0.5", "--scale takes a number from 1 to 4, not \"0.5\"" },
        { "a.vst3 out --scale 4.01", "--scale takes a number from 1 to 4, not \"4.01\"" },
        { "a.vst3 out --scale 2,5", "--scale takes a number from 1 to 4, not \"2,5\"" },
        { "a.vst3 out --scale=", "--scale takes a number from 1 to 4, not \"\"" },
        { "a.vst3 out --compare", "--compare needs a value" },
        { "a.vst3 out --compare=", "--compare takes the folder of a previous catalogue" },
        { "a.vst3 out -j 2", "unknown option -j" },
        { "a.vst3 out --job=2", "unknown option --job=2" },
        { "--helps", "unknown option --helps" },
        { "-- --jobs", "no output folder" },
        { "a.vst3 out --shard 3/3", "--shard takes i/n, the i-th of n slices counted from 0 (0 <= i < n <= 10000), not \"3/3\"" },
        { "a.vst3 out --shard 1/0", "--shard takes i/n, the i-th of n slices counted from 0 (0 <= i < n <= 10000), not \"1/0\"" },
        { "a.vst3 out --shard -1/3", "--shard takes i/n, the i-th of n slices counted from 0 (0 <= i < n <= 10000), not \"-1/3\"" },
        { "a.vst3 out --shard 1", "--shard takes i/n, the i-th of n slices counted from 0 (0 <= i < n <= 10000), not \"1\"" },
        { "a.vst3 out --shard=1/3/4", "--shard takes i/n, the i-th of n slices counted from 0 (0 <= i < n <= 10000), not \"1/3/4\"" },
        { "a.vst3 out --shard 0/10001", "--shard takes i/n, the i-th of n slices counted from 0 (0 <= i < n <= 10000), not \"0/10001\"" },
        { "a.vst3 out --shard 0/2 --compare old", "--shard and --compare go apart: compare the merged catalogue with brelvana-compare" },
        { "--merge s0 s1 out --jobs 2", "--merge takes shard folders and an output folder, and no other option" },
        { "--merge s0 out --shard 0/2", "--merge takes shard folders and an output folder, and no other option" },
        { "--merge out", "no output folder" },
        { "a.vst3 out --split 0", "--split takes a whole number from 1 to 16, not \"0\"" },
        { "a.vst3 out --split 17", "--split takes a whole number from 1 to 16, not \"17\"" },
        { "--merge s0 out --split 2", "--merge takes shard folders and an output folder, and no other option" },
    };

    for (const auto& [line, problem] : cases)
    {
        const auto reading = read (line);
        EXPECT_FALSE (reading.valid) << line;
        EXPECT_EQ (reading.problem, problem) << line;
    }
}

// Slices count from 0, so the last of three is 2/3. A count of 0 means that no --shard was given,
// which differs from 0/1, a single slice holding the whole list. With --merge the inputs are the
// shard folders and the last path is still the output.
TEST (CatalogueOptions, ShardsAndTheirMerge)
{
    struct Case { const char* line; int index, count; bool merge; const char* inputs; };
    const Case cases[] = {
        { "a.vst3 out --shard 0/3", 0, 3, false, "a.vst3" },
        { "a.vst3 out --shard=2/3", 2, 3, false, "a.vst3" },
        { "--shard 007/10000 a.vst3 out", 7, 10000, false, "a.vst3" },
        { "a.vst3 out --shard 0/1", 0, 1, false, "a.vst3" },
        { "a.vst3 out", 0, 0, false, "a.vst3" },
        { "--merge s0 s1 s2 out", 0, 0, true, "s0|s1|s2" },
    };

    // Without --split the value is 1; 16 is the upper end of the range, and the option may be used
    // together with --shard.
    EXPECT_EQ (read ("a.vst3 out").options.split, 1);
    EXPECT_EQ (read ("a.vst3 out --split 4").options.split, 4);
    EXPECT_EQ (read ("--split=16 a.vst3 out --shard 1/2").options.split, 16);

    for (const auto& c : cases)
    {
        const auto reading = read (c.line);
        ASSERT_TRUE (reading.valid) << c.line << ": " << reading.problem;
        EXPECT_EQ (reading.options.shardIndex, c.index) << c.line;
        EXPECT_EQ (reading.options.shardCount, c.count) << c.line;
        EXPECT_EQ (reading.options.merge, c.merge) << c.line;
        EXPECT_EQ (reading.options.inputs.joinIntoString ("|"), c.inputs) << c.line;
        EXPECT_EQ (reading.options.outputFolder, "out") << c.line;
    }
}

// The slices of any n hold every plug-in once, cut by real path whatever the list's order, and
// differ in size by one at most.
TEST (Shards, SlicesCoverTheListOnceByRealPath)
{
    // The order is mixed on purpose for the test. Sorted by path, the positions read 2, 5, 6, 4,
    // 0, 1, 3: /a/Mid, /b/Comp, /c/Comp, /m/b, /p/Zeta, /q/Alpha, /z/Alpha. Three slices cut this
    // into 2, 2 and 3 plug-ins.
    juce::Array<juce::File> plugins;

    for (const auto* path : { "/p/Zeta.vst3", "/q/Alpha.vst3", "/a/Mid.vst3", "/z/Alpha.vst3", "/m/b.vst3", "/b/Comp.vst3", "/c/Comp.vst3" })
        plugins.add (juce::File (path));

    // Goes past the seven plug-ins: with 8 or 9 slices some have to be empty, and sizes of 0 and 1
    // still differ by one only.
    for (int count = 1; count <= 9; ++count)
    {
        std::vector<int> seen;
        juce::String lastOfPrevious;
        // The starting value 100 only has to be larger than any slice of seven plug-ins, so that
        // the first slice replaces it.
        size_t smallest = 100, largest = 0;

        for (int index = 0; index < count; ++index)
        {
            const auto positions = shardPositions (plugins, index, count);
            // A slice gives its positions in the order of the list, not in the order of the paths
            // by which it was cut.
            EXPECT_TRUE (std::is_sorted (positions.begin(), positions.end())) << index << "/" << count;
            smallest = std::min (smallest, positions.size());
            largest = std::max (largest, positions.size());

            for (const int position : positions)
            {
                seen.push_back (position);
                // Every path of this slice sorts after every path of the slices before it.
                EXPECT_GT (plugins[position].getFullPathName(), lastOfPrevious) << index << "/" << count;
            }

            // A second loop, because lastOfPrevious may rise only once the whole slice is checked.
            // With one slice, position 0 is /p/Zeta and position 2 is /a/Mid: raised at once, the
            // limit would make /a/Mid fail against its own slice.
            for (const int position : positions)
                lastOfPrevious = std::max (lastOfPrevious, plugins[position].getFullPathName());
        }

        std::sort (seen.begin(), seen.end());
        // Sorted, the positions of all slices together must be exactly 0 to 6: a plug-in left out
        // or given to two slices shows here.
        EXPECT_EQ (seen, (std::vector<int> { 0, 1, 2, 3, 4, 5, 6 })) << count;
        // Both are unsigned, but at least one slice has been counted, so largest is never below
        // smallest and the difference cannot wrap.
        EXPECT_LE (largest - smallest, 1u) << count;
    }

    EXPECT_EQ (shardPositions (plugins, 0, 3), (std::vector<int> { 2, 5 }));    // /a/Mid, /b/Comp
    EXPECT_EQ (shardPositions (plugins, 2, 3), (std::vector<int> { 0, 1, 3 })); // /p/Zeta, /q/Alpha, /z/Alpha
}

// A request for help is seen even beside a value that would be refused, as in "--jobs 0 -h". After
// "--" the same words are paths: "-- -h out" has -h as its input and asks for nothing.
TEST (CatalogueOptions, HelpIsAskedAnywhereBeforeTheOptionsEnd)
{
    for (const auto* line : { "--help", "-h", "a.vst3 out --help", "--jobs 0 -h", "-h --" })
        EXPECT_TRUE (read (line).help) << line;

    for (const auto* line : { "a.vst3 out", "-- -h out", "a.vst3 -- out --help" })
        EXPECT_FALSE (read (line).help) << line;

    // The argument is the default number of jobs that the text shows; 7 is checked further down as
    // "(default 7)".
    const auto help = catalogueHelp (7);
    EXPECT_TRUE (help.startsWith (juce::String (catalogueUsageLine) + "\n"));

    // Each option must open a line of its own, indented by two spaces, so a mention inside another
    // option's description does not count. The two spaces after the last "--" tell the
    // end-of-options mark from the options that begin with it.
    for (const auto* option : { "--jobs N", "--frames N", "--scale S", "--help, -h", "--  " })
        EXPECT_TRUE (help.contains ("\n  " + juce::String (option))) << option;

    EXPECT_TRUE (help.contains ("(default 7)"));
}

// The program's arguments are read as the probe reads its own: UTF-8 when they are, Latin-1
// byte by byte when they are not; the program's name is not one of them.
TEST (CatalogueOptions, ArgumentBytesAreReadAsTheProbeReadsThem)
{
    // The bytes c3 a9 are valid UTF-8 for é, so the first path is read as UTF-8. In the second, e9
    // is followed by a plain letter and ff never occurs in UTF-8, so the whole argument is read
    // byte by byte: e9 becomes é and ff becomes ÿ, which are c3 a9 and c3 bf in the expected text.
    const auto reading = readCatalogueCommandLine ({ "brelvana-catalogue", "Caf\xc3\xa9.vst3", "d\xe9mos\xff", "--jobs", "2" });

    ASSERT_TRUE (reading.valid) << reading.problem;
    EXPECT_EQ (reading.options.inputs, juce::StringArray { juce::String (juce::CharPointer_UTF8 ("Caf\xc3\xa9.vst3")) });
    EXPECT_EQ (reading.options.outputFolder, juce::String (juce::CharPointer_UTF8 ("d\xc3\xa9mos\xc3\xbf")));
    EXPECT_EQ (reading.options.jobs, 2);
}

// A summary has to fill its line from the first character to the image size; indentation in front
// is enough to refuse it, while a carriage return at the end is accepted. Without a summary each
// number stays 0. Of several failure lines the first is kept, without its line ending, and the
// word must be ERREUR exactly: "ERREURS nothing" is not one.
TEST (ProbeReport, SummaryAndFailureLines)
{
    struct Case { const char* output; bool summary; int recorded, without, rejected, width, height; const char* error; };
    const Case cases[] = {
        { "PROGRESSION 1/2 Gain\nPROGRESSION 2/2 Mix\n"
          "RESULTAT 7 boutons enregistres, 1 reglages sans bouton visible, 2 ecartes (redessinent tout l'ecran), image 600x400\n"
          "  sans bouton : Smoothing\n  ecartes : Theme, Spread\n",
          true, 7, 1, 2, 600, 400, "" },
        { "RESULTAT 0 boutons enregistres, 0 reglages sans bouton visible, 0 ecartes (redessinent tout l'ecran), image 1x1\r\n",
          true, 0, 0, 0, 1, 1, "" },
        { "PROGRESSION 1/3 Gain\nERREUR le plugin ne repond plus\n", false, 0, 0, 0, 0, 0, "ERREUR le plugin ne repond plus" },
        { "ERREUR ce plugin n'a pas d'interface\r\n", false, 0, 0, 0, 0, 0, "ERREUR ce plugin n'a pas d'interface" },
        { "ERREUR first\nERREUR second\n", false, 0, 0, 0, 0, 0, "ERREUR first" },
        { "PROGRESSION 1/3 Gain\n", false, 0, 0, 0, 0, 0, "" },
        { "", false, 0, 0, 0, 0, 0, "" },
        // Cut off, or with something after the image size: not a summary.
        { "RESULTAT 7 boutons enregistres, 1 reglages sans bouton visible, 2 ecartes", false, 0, 0, 0, 0, 0, "" },
        { "RESULTAT 7 boutons enregistres, 1 reglages sans bouton visible, 2 ecartes (redessinent tout l'ecran), image 600x400 more",
          false, 0, 0, 0, 0, 0, "" },
        { "  RESULTAT 7 boutons enregistres, 1 reglages sans bouton visible, 2 ecartes (redessinent tout l'ecran), image 6x4",
          false, 0, 0, 0, 0, 0, "" },
        { "ERREURS nothing\n", false, 0, 0, 0, 0, 0, "" },
    };

    for (const auto& c : cases)
    {
        const auto report = readProbeReport (c.output);
        EXPECT_EQ (report.hasSummary, c.summary) << c.output;
        EXPECT_EQ (report.recorded, c.recorded) << c.output;
        EXPECT_EQ (report.withoutControl, c.without) << c.output;
        EXPECT_EQ (report.rejected, c.rejected) << c.output;
        EXPECT_EQ (report.imageWidth, c.width) << c.output;
        EXPECT_EQ (report.imageHeight, c.height) << c.output;
        EXPECT_EQ (report.errorLine, c.error) << c.output;
    }
}

// The cases fix which sign wins. A probe that was killed is timed out whatever else it left, even
// a summary and exit code 0. Otherwise a summary with exit code 0 is a completed run, also when an
// ERREUR line came before it. A failure line with exit code 1 is a failed run and gives its own
// text. A summary with exit code 3 does not count as completed: the run is shown as crashed.
TEST (ProbeReport, HowARunEnded)
{
    ProbeReport summary;
    summary.hasSummary = true;
    ProbeReport failure;
    failure.errorLine = "ERREUR capture de l'interface impossible";
    const ProbeReport nothing;
    // A complete run whose output also held a line that looks like a failure.
    const auto summaryAndErreur = readProbeReport ("PROGRESSION 1/2 x\nERREUR y\n"
        "RESULTAT 0 boutons enregistres, 1 reglages sans bouton visible, 0 ecartes (redessinent tout l'ecran), image 6x4\n");

    struct Case { bool killed; int exitCode; ProbeReport report; RunStatus status; const char* text; };
    const Case cases[] = {
        { false, 0, summary, RunStatus::completed, "" },
        { false, 0, summaryAndErreur, RunStatus::completed, "" },
        { false, 1, failure, RunStatus::failed, "ERREUR capture de l'interface impossible" },
        // A signal shows as exit code 0 through the framework: no summary, no completed run.
        { false, 0, nothing, RunStatus::crashed, "the probe ended without a result or an ERREUR line (exit code 0): it crashed or was killed" },
        { false, 139, nothing, RunStatus::crashed, "the probe ended without a result or an ERREUR line (exit code 139): it crashed or was killed" },
        { false, 3, summary, RunStatus::crashed, "the probe ended without a result or an ERREUR line (exit code 3): it crashed or was killed" },
        { true, 0, summary, RunStatus::timedOut, "the probe was still running after 20 minutes and was killed" },
        { true, 1, failure, RunStatus::timedOut, "the probe was still running after 20 minutes and was killed" },
    };

    for (const auto& c : cases)
    {
        const auto status = classifyRun (c.killed, c.exitCode, c.report);
        // Compared by name, so that a failing case prints words instead of enum numbers.
        EXPECT_EQ (statusName (status), statusName (c.status)) << c.exitCode;
        EXPECT_EQ (failureText (status, c.exitCode, c.report), c.text) << c.exitCode;
    }
}

// Names are given in the order of the list, each keeping its own spelling. The second Comp takes
// Comp-2; comp then finds both taken, as case is ignored, and becomes comp-3. The plug-in really
// called Comp-2 comes too late for its name and gets Comp-2-2. The names index.html and Comparison
// receive a number although no other plug-in has them, because the catalogue keeps them for
// itself: its comparison report lies in the folder comparison.
TEST (PluginList, FolderNamesAreUniqueIgnoringCaseAndAvoidTheCatalogueFiles)
{
    const juce::Array<juce::File> plugins { juce::File ("/a/Comp.vst3"), juce::File ("/b/Comp.vst3"), juce::File ("/c/comp.vst3"),
                                            juce::File ("/d/Comp-2.vst3"), juce::File ("/e/index.html.vst3"), juce::File ("/f/EQ.VST3"),
                                            juce::File ("/g/Comparison.vst3") };
    EXPECT_EQ (uniqueFolderNames (plugins).joinIntoString ("|"), "Comp|Comp-2|comp-3|Comp-2-2|index.html-2|EQ|Comparison-2");
}

// Names that would put a run's folder outside its place, or that Windows cannot give a folder.
TEST (PluginList, FolderNamesAreSafeOnEverySystem)
{
    // The extension goes first, so "..vst3" leaves ".", and "...vst3" leaves "..", names that mean
    // a folder itself and its parent; their dots become "_". Windows drops a dot or a space at the
    // end of a name, so these are replaced as well. Its device names get a "_" in front, in either
    // case and also with an extension (nul.txt), whereas COM10 and Console are ordinary names.
    // When nothing is left, the folder is called "plugin".
    struct Case { const char* bundle; const char* folder; };
    const Case cases[] = {
        { "/p/..vst3", "_" },
        { "/p/...vst3", "__" },
        { "/p/.vst3", "plugin" },
        { "/p/Comp..vst3", "Comp_" },
        { "/p/Comp .vst3", "Comp_" },
        { "/p/CON.vst3", "_CON" },
        { "/p/nul.txt.vst3", "_nul.txt" },
        { "/p/Com7.vst3", "_Com7" },
        { "/p/lpt1 .vst3", "lpt1_" },
        { "/p/Console.vst3", "Console" },
        { "/p/COM10.vst3", "COM10" },
        { "/p/a\tb\nc.vst3", "a_b_c" },
        { "/p/.hidden.vst3", ".hidden" },
    };

    // Each bundle is alone in its list, so no number is added for uniqueness and only the
    // replacement of characters shows.
    for (const auto& c : cases)
        EXPECT_EQ (uniqueFolderNames ({ juce::File (c.bundle) })[0], c.folder) << c.bundle;

    // Made safe first, then unique.
    EXPECT_EQ (uniqueFolderNames ({ juce::File ("/p/..vst3"), juce::File ("/q/_.vst3"), juce::File ("/r/..vst3") }).joinIntoString ("|"),
               "_|_-2|_-3");
}

namespace
{
    // The folder exists on return, and the test that asked for it deletes it at its end. The
    // random part keeps test programs running side by side out of each other's folders.
    juce::File freshFolder (const juce::String& stem)
    {
        const auto folder = juce::File::getSpecialLocation (juce::File::tempDirectory)
                                .getNonexistentChildFile ("brelvana-" + stem + "-" + juce::String::toHexString (juce::Random::getSystemRandom().nextInt64()), "");
        folder.createDirectory();
        return folder;
    }

    // Paths relative to the test's own folder, with forward slashes on Windows too, so that one
    // expected text serves on each system.
    juce::StringArray relativePaths (const juce::Array<juce::File>& files, const juce::File& root)
    {
        juce::StringArray paths;

        for (const auto& file : files)
            paths.add (file.getRelativePathFrom (root).replaceCharacter ('\\', '/'));

        return paths;
    }
}

#if ! defined (_WIN32)
// Plug-in folders are full of links: one back to the folder itself, or to a folder above, would
// repeat the search below it at every level (with two, for hours). Each folder is entered once and
// each plug-in listed once, however many links lead to them.
TEST (PluginList, LinksLeadToEachFolderAndPlugInOnce)
{
    const auto root = freshFolder ("plugin-links");
    ASSERT_TRUE (root.getChildFile ("vst3/Comp.vst3/Contents").createDirectory().wasOk());
    ASSERT_TRUE (root.getChildFile ("vst3/sub/EQ.vst3").createDirectory().wasOk());
    // createSymbolicLink is called on the target and takes the link to make. So self and again
    // lead from vst3 to itself, and sub/up leads from a subfolder back to its parent: three ways
    // for a search to go round in circles. Alias.vst3 is a second name for Comp.vst3.
    ASSERT_TRUE (root.getChildFile ("vst3").createSymbolicLink (root.getChildFile ("vst3/self"), false));
    ASSERT_TRUE (root.getChildFile ("vst3").createSymbolicLink (root.getChildFile ("vst3/again"), false));
    ASSERT_TRUE (root.getChildFile ("vst3").createSymbolicLink (root.getChildFile ("vst3/sub/up"), false));
    ASSERT_TRUE (root.getChildFile ("vst3/Comp.vst3").createSymbolicLink (root.getChildFile ("vst3/sub/Alias.vst3"), false));

    // The inputs overlap as well: the folder, a link that leads to the same folder, and a plug-in
    // already found inside it. Still only two plug-ins may come out.
    const auto listing = listPlugins ({ root.getChildFile ("vst3"), root.getChildFile ("vst3/sub/up"), root.getChildFile ("vst3/Comp.vst3") });

    // The alias sorts first by name and stands for the plug-in it leads to.
    EXPECT_EQ (relativePaths (listing.plugins, root).joinIntoString ("|"), "vst3/sub/Alias.vst3|vst3/sub/EQ.vst3");
    // An input that adds nothing new to the list is not reported as unusable.
    EXPECT_TRUE (listing.unusable.isEmpty());
    root.deleteRecursively();
}
#endif

// Most often the output folder forgotten: the last plug-in would receive the gallery.
TEST (PluginList, AnOutputFolderInsideAPlugInIsRecognised)
{
    // The folder given as output may not exist yet, so the answer cannot depend on finding it on
    // disk: B.vst3/new/deeper and c.VST3 are never created, and both count as lying in a bundle.
    const auto root = freshFolder ("output-in-bundle");
    ASSERT_TRUE (root.getChildFile ("B.vst3/Contents").createDirectory().wasOk());

    struct Case { juce::File folder; bool inBundle; };
    // What counts is the extension .vst3, in either case, on the folder or on one above it. A
    // folder simply called vst3 has no such extension, and .vst3x is a different one.
    std::vector<Case> cases {
        { root.getChildFile ("B.vst3"), true },
        { root.getChildFile ("B.vst3/Contents"), true },
        { root.getChildFile ("B.vst3/new/deeper"), true },
        { root.getChildFile ("c.VST3"), true },
        { root.getChildFile ("gallery"), false },
        { root.getChildFile ("vst3/gallery"), false },
        { root.getChildFile ("B.vst3x"), false },
    };

   #if ! defined (_WIN32)
    // Through a link into a bundle.
    ASSERT_TRUE (root.getChildFile ("B.vst3/Contents").createSymbolicLink (root.getChildFile ("inside"), false));
    // Nothing in this path ends in .vst3, and gallery does not exist. Only by following the link
    // above it can one tell that the folder would lie in B.vst3/Contents.
    cases.push_back ({ root.getChildFile ("inside/gallery"), true });
   #endif

    for (const auto& c : cases)
        EXPECT_EQ (liesInPluginBundle (c.folder), c.inBundle) << c.folder.getFullPathName();

    root.deleteRecursively();
}

// Plug-ins come out sorted by name, ignoring case, and not by folder or by the order of the
// inputs: alpha, Mid, Single, Zed. Inner.vst3 must not appear, since it lies inside the bundle
// Zed. Mid.vst3 is reached through its folder and named directly, yet is listed once.
TEST (PluginList, FoldersAreSearchedButBundlesNotEntered)
{
    const auto root = juce::File::getSpecialLocation (juce::File::tempDirectory)
                          .getNonexistentChildFile ("brelvana-plugin-list-" + juce::String::toHexString (juce::Random::getSystemRandom().nextInt64()), "");
    // Creates the missing parent folders too, so one call makes a whole bundle path.
    const auto make = [&] (const juce::String& path) { return root.getChildFile (path).createDirectory(); };

    ASSERT_TRUE (make ("one/Zed.vst3/Contents/x86_64-linux"));
    ASSERT_TRUE (make ("one/Zed.vst3/Contents/Inner.vst3"));
    ASSERT_TRUE (make ("one/deep/er/alpha.vst3"));
    ASSERT_TRUE (make ("two/Mid.vst3"));
    // A plug-in may also be a plain file instead of a folder, and Single.vst3 is one.
    ASSERT_TRUE (root.getChildFile ("two/Single.vst3").deleteRecursively() && root.getChildFile ("two/Single.vst3").create());
    ASSERT_TRUE (root.getChildFile ("two/readme.txt").create());

    const auto listing = listPlugins ({ root.getChildFile ("two"), root.getChildFile ("one"), root.getChildFile ("two/Mid.vst3"),
                                        root.getChildFile ("two/readme.txt"), root.getChildFile ("missing") });

    juce::StringArray found;

    for (const auto& plugin : listing.plugins)
        found.add (plugin.getRelativePathFrom (root).replaceCharacter ('\\', '/'));

    EXPECT_EQ (found.joinIntoString ("|"), "one/deep/er/alpha.vst3|two/Mid.vst3|two/Single.vst3|one/Zed.vst3");
    // The text file is reported once, for being named as an input; met during the search of its
    // folder it is passed over in silence. The entries keep the order of the inputs, with
    // readme.txt before the missing folder.
    EXPECT_EQ (listing.unusable.size(), 2);
    EXPECT_TRUE (listing.unusable[0].endsWith ("readme.txt"));
    EXPECT_TRUE (listing.unusable[1].endsWith ("missing"));
    EXPECT_EQ (pluginName (listing.plugins[0]), "alpha");
    root.deleteRecursively();
}

namespace
{
    // The name holds the five characters that need escaping in HTML, and the version holds a tag.
    // The numbers of the summary differ from one another, so a value shown in the wrong place is
    // noticed. 12.34 seconds tell the rounding of the page (12.3 s) from the milliseconds of the
    // JSON (12340).
    RunRecord completedRun()
    {
        RunRecord run;
        run.name = "Comp <\"Pro\"> & 'Co'";
        run.folderName = "Comp <\"Pro\"> & 'Co'";
        run.pluginPath = "/p/Comp.vst3";
        run.status = RunStatus::completed;
        run.report = readProbeReport ("RESULTAT 7 boutons enregistres, 1 reglages sans bouton visible, 2 ecartes (redessinent tout l'ecran), image 600x400");
        run.version = "1.0<b>";
        run.wallSeconds = 12.34;
        run.hasPage = true;
        return run;
    }

    // Version and page are left at their defaults, as for a probe that wrote no demo. The text of
    // the failure comes from failureText, which returns the ERREUR line itself for a failed run,
    // here again with characters to escape.
    RunRecord failedRun()
    {
        RunRecord run;
        run.name = "Broken";
        run.folderName = "Broken";
        run.pluginPath = "/p/Broken.vst3";
        run.status = RunStatus::failed;
        run.report = readProbeReport ("ERREUR fenetre <introuvable> & \"perdue\"");
        run.failure = failureText (run.status, 1, run.report);
        run.wallSeconds = 0.5;
        return run;
    }
}

// The folder name is encoded by itself and then joined to the file name: a slash inside the name
// becomes %2F, while the slash between the two stays. The percent sign is encoded too, or it would
// be read as the start of a code. Letters beyond ASCII go byte by byte in UTF-8, so é gives
// %C3%A9; letters, digits and "-", "_", "." and "~" stay as they are.
TEST (Gallery, LinksAreRelativeAndPercentEncoded)
{
    const std::pair<std::pair<const char*, const char*>, const char*> cases[] = {
        { { "ZamComp", "demo.html" }, "ZamComp/demo.html" },
        { { "My Comp #2?", "base.png" }, "My%20Comp%20%232%3F/base.png" },
        { { "a/b\\c%", "demo.html" }, "a%2Fb%5Cc%25/demo.html" },
        { { "\xc3\xa9t\xc3\xa9", "demo.html" }, "%C3%A9t%C3%A9/demo.html" },
        { { "x_y-z.1~", "base.png" }, "x_y-z.1~/base.png" },
    };

    // The names hold UTF-8 bytes, which must be converted with fromUTF8: a plain juce::String made
    // from a char pointer expects ASCII.
    for (const auto& [parts, link] : cases)
        EXPECT_EQ (linkInto (juce::String::fromUTF8 (parts.first), parts.second), link) << parts.first;
}

TEST (Gallery, OneEscapedCardPerRun)
{
    // The facts are the number of jobs and the seconds of the whole catalogue; the line of totals
    // below repeats them as "2 at a time, 61.0 s in all".
    const auto html = juce::String (galleryHtml ({ completedRun(), failedRun() }, { 2, 61.0 }));

    // Every text escaped: no raw markup from a name, a version or an error line.
    EXPECT_FALSE (html.contains ("<\"Pro\">"));
    // The tag comes from the version "1.0<b>". For this check to mean something, the page's own
    // markup must do without that tag.
    EXPECT_FALSE (html.contains ("<b>"));
    EXPECT_FALSE (html.contains ("<introuvable>"));
    EXPECT_TRUE (html.contains ("Comp &lt;&quot;Pro&quot;&gt; &amp; &#39;Co&#39;"));
    EXPECT_TRUE (html.contains ("<span class=\"version\">1.0&lt;b&gt;</span>"));
    EXPECT_TRUE (html.contains ("ERREUR fenetre &lt;introuvable&gt; &amp; &quot;perdue&quot;"));

    int cards = 0;

    // Each search starts one character after the last hit; from the hit itself it would find the
    // same card for ever.
    for (int at = html.indexOf ("<article"); at >= 0; at = html.indexOf (at + 1, "<article"))
        ++cards;

    EXPECT_EQ (cards, 2);

    // The name is looked up in its escaped form, the only one in the page. Should Broken be
    // missing, its index is -1 and the comparison fails as well.
    const auto comp = html.indexOf ("Comp &lt;"), broken = html.indexOf ("Broken");
    EXPECT_LT (comp, broken) << "cards keep the order of the runs";

    const auto link = "Comp%20%3C%22Pro%22%3E%20%26%20%27Co%27";
    EXPECT_TRUE (html.contains (juce::String ("href=\"") + link + "/demo.html\""));
    EXPECT_TRUE (html.contains (juce::String ("src=\"") + link + "/base.png\""));
    EXPECT_TRUE (html.contains ("7 recorded, 1 without visible control, 2 rejected"));
    EXPECT_TRUE (html.contains ("image 600 &times; 400, 12.3 s"));
    EXPECT_TRUE (html.contains ("failed after 0.5 s"));
    EXPECT_FALSE (html.contains ("Broken/demo.html")) << "a failed run has no page to link to";
    EXPECT_FALSE (html.contains ("Broken/base.png"));
    EXPECT_TRUE (html.contains ("2 plug-ins: 1 completed, 1 did not; 2 at a time, 61.0 s in all"));

    // Self-contained: no script, no address outside the output folder.
    EXPECT_FALSE (html.contains ("<script"));
    // Looks for the bare letters, so the page may not contain them anywhere, not even in a plain
    // text or a namespace.
    EXPECT_FALSE (html.contains ("http"));
    EXPECT_FALSE (html.contains ("src=\"/"));
}

// The run is complete and only its page could not be made, so the card keeps the picture, drops
// the link and gives the reason.
TEST (Gallery, CompletedRunWithoutItsPageShowsWhy)
{
    auto run = completedRun();
    run.hasPage = false;
    run.pageProblem = "demo.html not made: node exited with code 255 (is node installed?)";
    const auto html = juce::String (galleryHtml ({ run }, { 1, 13.0 }));

    // The closing quote matters: it finds the end of a link, while the reason itself begins with
    // "demo.html not made" and has to be in the page.
    EXPECT_FALSE (html.contains ("demo.html\""));
    EXPECT_TRUE (html.contains ("base.png\""));
    EXPECT_TRUE (html.contains ("demo.html not made: node exited with code 255 (is node installed?)"));
}

// A failed run has the same members as a completed one, in the same order, with null for what it
// does not have, so a reader of the file need not ask whether a member is there.
TEST (Gallery, CatalogueJsonHasEveryMemberInAFixedOrder)
{
    const auto text = catalogueJson ({ completedRun(), failedRun() }, { 3, 61.2 });
    ASSERT_FALSE (text.empty());
    EXPECT_EQ (text.back(), '\n');

    const auto parsed = juce::JSON::parse (juce::String::fromUTF8 (text.c_str()));
    ASSERT_TRUE (parsed.isObject()) << text;

    // A parsed object keeps its properties in the order of the text, so the joined keys show the
    // order in which they were written.
    const auto names = [] (const juce::var& object)
    {
        juce::StringArray keys;

        for (const auto& property : object.getDynamicObject()->getProperties())
            keys.add (property.name.toString());

        return keys.joinIntoString (",");
    };

    EXPECT_EQ (names (parsed), "format,plugins,completed,jobs,milliseconds,comparedWith,runs");
    // A missing member would read as void too; the list of names above shows that it is there and
    // holds null.
    EXPECT_TRUE (parsed["comparedWith"].isVoid());
    EXPECT_EQ (parsed["format"], juce::var ("brelvana-catalogue-v1"));
    EXPECT_EQ ((int) parsed["plugins"], 2);
    EXPECT_EQ ((int) parsed["completed"], 1);
    EXPECT_EQ ((int) parsed["jobs"], 3);
    // Times are given to the page in seconds and written here as whole milliseconds: 61.2 becomes
    // 61200.
    EXPECT_EQ ((int) parsed["milliseconds"], 61200);

    const auto runs = parsed["runs"];
    ASSERT_EQ (runs.size(), 2);
    const auto order = "name,folder,plugin,status,version,recorded,withoutControl,rejected,width,height,milliseconds,error,base,demo,pageProblem,"
                       "comparison";
    EXPECT_EQ (names (runs[0]), order);
    EXPECT_EQ (names (runs[1]), order);

    // The name is the raw text, not escaped for HTML as in the gallery; only the link to the demo
    // is percent-encoded.
    EXPECT_EQ (runs[0]["name"], juce::var ("Comp <\"Pro\"> & 'Co'"));
    EXPECT_EQ (runs[0]["status"], juce::var ("completed"));
    EXPECT_EQ (runs[0]["version"], juce::var ("1.0<b>"));
    EXPECT_EQ ((int) runs[0]["recorded"], 7);
    EXPECT_EQ ((int) runs[0]["withoutControl"], 1);
    EXPECT_EQ ((int) runs[0]["rejected"], 2);
    EXPECT_EQ ((int) runs[0]["width"], 600);
    EXPECT_EQ ((int) runs[0]["milliseconds"], 12340);
    EXPECT_TRUE (runs[0]["error"].isVoid());
    EXPECT_EQ (runs[0]["demo"], juce::var ("Comp%20%3C%22Pro%22%3E%20%26%20%27Co%27/demo.html"));

    EXPECT_EQ (runs[1]["status"], juce::var ("failed"));
    // Null and not 0, so that a failed run is not mistaken for one that finished and recorded
    // nothing.
    EXPECT_TRUE (runs[1]["recorded"].isVoid());
    EXPECT_TRUE (runs[1]["version"].isVoid());
    EXPECT_TRUE (runs[1]["demo"].isVoid());
    EXPECT_TRUE (runs[1]["base"].isVoid());
    EXPECT_EQ (runs[1]["error"], juce::var ("ERREUR fenetre <introuvable> & \"perdue\""));
}

// With --compare, each card carries the report's verdict on its plug-in and a link to its section;
// the plug-ins gone since are listed above the cards. Without it, nothing of the kind.
TEST (Gallery, ComparisonVerdictsLinkIntoTheReport)
{
    // The order of the entries matters: the links into the report count them from 1, so changed is
    // plugin-1, gone is plugin-2 and added is plugin-3. An entry belongs to the run with the same
    // folder name, not to the one at the same position: Broken is the second run but the third
    // entry.
    ComparisonReport report;
    PluginComparison changed, gone, added;
    changed.folder = "Comp <\"Pro\"> & 'Co'";
    changed.status = PluginStatus::changed;
    // Two controls left at their defaults are enough, since the label only tells how many there
    // are.
    changed.controls.resize (2);
    gone.folder = "Old & Gone";
    gone.status = PluginStatus::removed;
    added.folder = "Broken";
    added.status = PluginStatus::added;
    report.plugins = { changed, gone, added };

    std::vector<RunRecord> runs { completedRun(), failedRun() };
    CatalogueFacts facts { 3, 61.2 };

    // The plain page has to be made first, because labelRuns writes the verdicts into these same
    // runs and facts.
    const auto plainHtml = juce::String (galleryHtml (runs, facts));
    // The quote is left open so that the search also finds a class with a second word, such as
    // "comparison changed".
    EXPECT_FALSE (plainHtml.contains ("class=\"comparison")) << plainHtml;

    // Built from a folder, so on Windows it reads as a drive path.
    const auto previous = juce::File ("/old/catalogue");
    const auto previousPath = previous.getFullPathName();
    labelRuns (report, previous, runs, facts);
    EXPECT_EQ (runs[0].comparison, "2 controls changed");
    EXPECT_EQ (runs[0].comparisonLink, "comparison/report.html#plugin-1");
    EXPECT_EQ (runs[1].comparison, "new");
    EXPECT_EQ (runs[1].comparisonLink, "comparison/report.html#plugin-3");
    // A plug-in that is gone has no run and therefore no card to carry its verdict; it is kept in
    // the facts instead. The test stops here when the list is empty, as the next lines read its
    // first entry.
    ASSERT_EQ (facts.gone.size(), 1u);
    EXPECT_EQ (facts.gone[0].folderName, "Old & Gone");
    EXPECT_EQ (facts.gone[0].comparisonLink, "comparison/report.html#plugin-2");

    const auto html = juce::String (galleryHtml (runs, facts));
    EXPECT_TRUE (html.contains ("<p class=\"comparison changed\"><a href=\"comparison/report.html#plugin-1\">2 controls changed</a></p>"))
        << html;
    EXPECT_TRUE (html.contains ("<a href=\"comparison/report.html#plugin-3\">new</a>"));
    EXPECT_TRUE (html.contains ("Compared with " + previousPath + ": <a href=\"comparison/report.html\">the report</a>; gone: "
                                "<a href=\"comparison/report.html#plugin-2\">Old &amp; Gone</a>")) << html;

    const auto json = juce::JSON::parse (juce::String (catalogueJson (runs, facts)));
    // With a comparison the member holds the full path of the previous catalogue, where it is null
    // without one.
    EXPECT_EQ (json["comparedWith"], juce::var (previousPath));
    EXPECT_EQ (json["runs"][0]["comparison"], juce::var ("2 controls changed"));
    EXPECT_EQ (json["runs"][1]["comparison"], juce::var ("new"));
}

// An empty text means that the folder can be used; otherwise the text is the message for the user,
// compared here word for word.
TEST (Gallery, APreviousCatalogueIsCheckedBeforeAnyRun)
{
    const auto root = juce::File::getSpecialLocation (juce::File::tempDirectory)
                          .getNonexistentChildFile ("brelvana-previous-catalogue", "", false);
    const auto previous = root.getChildFile ("previous");
    const auto demo = root.getChildFile ("demo");
    previous.createDirectory();
    demo.createDirectory();
    // An empty object will do, as the check is satisfied by a catalogue.json that is there. The
    // folder demo holds only a demo.json, what a single probe writes, and is refused.
    previous.getChildFile ("catalogue.json").replaceWithText ("{}");
    demo.getChildFile ("demo.json").replaceWithText ("{}");

    // The output folder new does not exist at this point, which is no reason to refuse.
    EXPECT_EQ (checkPreviousCatalogue (previous, root.getChildFile ("new")), "");
    EXPECT_EQ (checkPreviousCatalogue (root.getChildFile ("nowhere"), root.getChildFile ("new")),
               "--compare: " + root.getChildFile ("nowhere").getFullPathName() + " is not a folder");
    EXPECT_EQ (checkPreviousCatalogue (demo, root.getChildFile ("new")),
               "--compare: " + demo.getFullPathName() + " holds no catalogue.json");
    EXPECT_EQ (checkPreviousCatalogue (previous, previous),
               "--compare names the output folder itself: name a copy of the previous catalogue");
    // The same folder spelled in another way must be recognised too.
    EXPECT_EQ (checkPreviousCatalogue (previous, previous.getChildFile (".")),
               "--compare names the output folder itself: name a copy of the previous catalogue");
   #if ! JUCE_WINDOWS
    // The output named through a link to the previous catalogue.
    ASSERT_TRUE (previous.createSymbolicLink (root.getChildFile ("link"), false));
    // The two paths differ, so the link has to be followed to see that they are one folder.
    // Otherwise the new catalogue would be written over the one it is to be compared with.
    EXPECT_EQ (checkPreviousCatalogue (previous, root.getChildFile ("link")),
               "--compare names the output folder itself: name a copy of the previous catalogue");
   #endif
    root.deleteRecursively();
}
