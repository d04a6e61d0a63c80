/*
 * Checks the JSON writer's text byte for byte, since a value that merely parses the same is not
 * enough here. Two tables of reference texts cover doubles and single characters, and two whole
 * documents cover nesting, member order and layout. The helpers build the documents as JUCE vars,
 * and the reference files are read from the test data folder. Cases outside the tables, such as
 * large, tiny or non-finite doubles, are written out in the tests.
 */
#include "output/json_writer.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

using namespace brelvana;

namespace
{
    std::string readTestFile (const char* name)
    {
        // Binary mode keeps line endings as they are on every platform. A file that cannot be
        // opened gives empty text, which the tests notice by row count or by comparison.
        std::ifstream in (std::string (BRELVANA_TEST_DATA) + "/" + name, std::ios::binary);
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    }

    // Rows of a tab-separated file, split on line feeds only (some cells hold U+2028).
    std::vector<std::vector<std::string>> readTable (const char* name)
    {
        std::vector<std::vector<std::string>> rows;
        std::istringstream lines (readTestFile (name));
        std::string line;
        std::getline (lines, line); // header

        while (std::getline (lines, line))
        {
            std::vector<std::string> cells;
            std::istringstream fields (line);
            std::string cell;

            // Empty cells between tabs are kept, so the columns do not shift.
            while (std::getline (fields, cell, '\t'))
                cells.push_back (cell);

            rows.push_back (cells);
        }

        return rows;
    }

    // Members are written in the order given here, as a DynamicObject keeps its properties in the
    // order they were added. The returned var holds the reference that keeps the object alive.
    juce::var object (std::initializer_list<std::pair<const char*, juce::var>> members)
    {
        auto* o = new juce::DynamicObject();

        for (const auto& [key, value] : members)
            o->setProperty (key, value);

        return juce::var (o);
    }

    // Takes pixels and stores fractions of a 400 x 300 picture, the size the reference document
    // states: x 100 becomes 0.25 and y 60 becomes 0.2.
    juce::var part (int x, int y, int w, int h, const char* sprite)
    {
        return object ({ { "x", x / 400.0 }, { "y", y / 300.0 }, { "w", w / 400.0 }, { "h", h / 300.0 }, { "sprite", sprite } });
    }

    juce::var strings (std::initializer_list<juce::String> items)
    {
        return juce::var (juce::StringArray (items));
    }

    juce::var list (std::initializer_list<juce::var> items)
    {
        return juce::var (juce::Array<juce::var> (items));
    }
}

TEST (JsonWriter, EveryReferenceFractionMatches)
{
    const auto rows = readTable ("json-doubles.tsv");
    // A missing or cut-off table would otherwise pass with no rows compared.
    ASSERT_GT (rows.size(), 40000u);
    int mismatches = 0;

    for (const auto& row : rows)
    {
        const double value = std::stod (row[0]) / std::stod (row[1]);

        // The count goes up only for a mismatch, as && stops before it when the texts agree. The
        // first ten are reported one by one, and the rest only counted.
        if (formatJsonDouble (value) != row[2] && ++mismatches <= 10)
            ADD_FAILURE() << row[0] << "/" << row[1] << ": " << formatJsonDouble (value) << " instead of " << row[2];
    }

    EXPECT_EQ (mismatches, 0);
}

TEST (JsonWriter, DoublesOutsideTheFractionRange)
{
    // Whole values keep a ".0", 1.0e7 already takes an exponent, and 123456.78901234567 is cut to
    // sixteen significant digits. JSON has no number for NaN or infinity, so both become null.
    const std::pair<double, const char*> cases[] = {
        { 364.0, "364.0" },
        { -2.0, "-2.0" },
        { 1.0e7, "1.0e7" },
        { 12345678901.0, "1.2345678901e10" },
        { 123456.78901234567, "123456.7890123457" },
        { 1.5e-6, "1.5e-6" },
        { -3.7e-27, "-3.7e-27" },
        { 0.0, "0.0" },
        { std::numeric_limits<double>::quiet_NaN(), "null" },
        { std::numeric_limits<double>::infinity(), "null" },
    };

    for (const auto& [value, text] : cases)
        EXPECT_EQ (formatJsonDouble (value), text) << value;
}

TEST (JsonWriter, EveryReferenceCharacterMatches)
{
    const auto rows = readTable ("json-chars.tsv");
    ASSERT_GT (rows.size(), 100u);

    for (const auto& row : rows)
    {
        // The first column is the code point in hexadecimal; the second is the whole JSON text
        // expected, quotes included.
        const auto codePoint = (juce::juce_wchar) std::stoul (row[0], nullptr, 16);
        const juce::String text (juce::String::charToString (codePoint));
        EXPECT_EQ (toJsonText (text), row[1]) << "U+" << row[0];
    }
}

TEST (JsonWriter, WholeReferenceDocuments)
{
    // Text beyond ASCII has to go through fromUTF8, because juce::String's plain constructor
    // expects ASCII.
    const juce::String gainName = juce::String::fromUTF8 ("Gain \"Drive\" \\ \xc3\x9cnterschied");
    juce::StringArray percents;

    // Twelve texts, "0 %" to "110 %", one for each of the control's 12 frames.
    for (int i = 0; i < 12; ++i)
        percents.add (juce::String (i * 10) + " %");

    const auto document = object ({
        { "format", "brelvana-demo-v1" },
        { "plugin", juce::String::fromUTF8 ("Filtre \xc3\xa0 \xc2\xab c\xc5\x93ur \xc2\xbb") },
        { "pluginVersion", "1.2.3" },
        { "width", 400 },
        { "height", 300 },
        { "base", "data:image/png;base64,QUJD" },
        { "controls", list ({
            object ({ { "name", gainName }, { "frames", 12 }, { "discrete", false }, { "start", 6 },
                      { "texts", juce::var (percents) },
                      { "parts", list ({ part (100, 60, 40, 30, "data:image/png;base64,AAAA"),
                                         part (0, 0, 7, 299, "data:image/png;base64,") }) } }),
            object ({ { "name", "Mode\nline" }, { "frames", 4 }, { "discrete", true }, { "start", 0 },
                      { "texts", strings ({ "Off", "Tab\there", juce::String::fromUTF8 ("\xe2\x82\xac 5"), "" }) },
                      { "parts", list ({ part (333, 17, 51, 8, "data:image/png;base64,iVBORw0KGgo=") }) } }) }) },
    });

    EXPECT_EQ (toJsonText (document), readTestFile ("json-document.json"));

    // The smallest document: empty strings, and a controls member that is an empty array, not an
    // absent value.
    const auto empty = object ({ { "format", "brelvana-demo-v1" }, { "plugin", "" }, { "pluginVersion", "" },
                                 { "width", 1 }, { "height", 1 }, { "base", "data:image/png;base64," },
                                 { "controls", juce::var (juce::Array<juce::var>()) } });

    EXPECT_EQ (toJsonText (empty), readTestFile ("json-document-empty.json"));
}

TEST (JsonWriter, CharactersOutsideTheBasicPlaneStayUtf8)
{
    const auto text = juce::String::fromUTF8 ("\xf0\x9f\x8e\xb5 \xc3\xa9\xe2\x82\xac");
    EXPECT_EQ (toJsonText (text), "\"\xf0\x9f\x8e\xb5 \xc3\xa9\xe2\x82\xac\"");
}
