#pragma once

// Reading what the probe and the catalogue wrote: a demo folder's demo.json, with its images still
// as PNG data URIs, and a catalogue folder's catalogue.json.

#include <juce_graphics/juce_graphics.h>

#include <cstdint>
#include <vector>

namespace brelvana
{

// What a demo.json may hold: everything the probe writes, with room to spare. A document beyond
// these is refused before it costs memory or time; see README, "Comparing two runs".
namespace demoLimits
{
    constexpr std::int64_t maxFileBytes = 128 << 20;    // demo.json on disk
    constexpr int maxDepth = 16;                         // JSON nesting; a demo's is 5
    constexpr int maxEditorSide = 16384;                 // width and height, in pixels
    constexpr std::int64_t maxEditorPixels = 1 << 24;    // width x height: 16,777,216
    constexpr int maxControls = 10000;
    constexpr int maxFrames = 32;                        // the probe's largest frame count
    constexpr int maxParts = 12;                         // per control: the probe keeps 12 regions at most
    constexpr std::int64_t maxStripPixels = 1 << 25;     // part width x frames x part height: 33,554,432
    constexpr int maxTextLength = 1024;                  // characters of a name or a frame's text
}

// What a catalogue.json may hold.
namespace catalogueLimits
{
    constexpr std::int64_t maxFileBytes = 64 << 20;
    constexpr int maxDepth = 16;
    constexpr int maxRuns = 100000;
    constexpr int maxFolderLength = 255; // a run folder is one plain name inside the catalogue
}

struct DemoPart
{
    juce::Rectangle<int> box;    // in pixels of the editor image
    double x, y, w, h;           // as the document gives them, fractions of the editor's size
    juce::String sprite;         // the strip's data URI, decoded only when it must be looked at
};

struct DemoControl
{
    juce::String name;
    int frames = 0;
    bool discrete = false;
    int start = 0;
    juce::StringArray texts;
    std::vector<DemoPart> parts;
};

struct Demo
{
    juce::String plugin, version;
    int width = 0, height = 0;
    double scale = 1.0;
    juce::String base; // the base image's data URI
    std::vector<DemoControl> controls;
};

struct DemoReading
{
    bool ok = false;
    juce::String problem; // what is wrong with the file, naming it
    Demo demo;
};

// Reads and checks a demo.json: its size, its format, its members, their types and limits, and
// every picture it holds (checkDemoImages).
DemoReading readDemoFile (const juce::File& demoJson);

// The same from the document's text, without its pictures; name is how messages call it.
DemoReading readDemoText (const juce::String& text, const juce::String& name);

// Decodes every picture of a demo read by readDemoText, one at a time: each must be a PNG the
// probe could have written, of the size its place says (the base the editor's, a strip its part's
// width and frames x its height). Returns what is wrong, naming the file, or an empty text.
juce::String checkDemoImages (const Demo& demo, const juce::String& name);

// What would take the framework's JSON parser out of its depth, as a text that follows the file's
// name ("nests deeper than 16 levels"), or an empty text: arrays and objects nested deeper than
// maxDepth (it recurses once per level), a number whose whole part has more than 18 digits (it
// reads that part into a 64-bit integer without a check), or one whose exponent has more than 4
// (read into a 32-bit integer).
juce::String jsonTextProblem (const juce::String& text, int maxDepth);

struct CatalogueEntry
{
    juce::String folder; // the run's folder inside the catalogue, which the comparison matches by
    juce::String name;
    bool completed = false; // the run wrote a demo
};

struct CatalogueReading
{
    bool ok = false;
    juce::String problem;
    std::vector<CatalogueEntry> runs;
};

CatalogueReading readCatalogueFile (const juce::File& catalogueJson);

// A run's folder inside its catalogue; a non-existent file when the catalogue's name for it is no
// plain folder name or leads outside the catalogue (through a link, say).
juce::File runFolderInside (const juce::File& catalogue, const juce::String& folder);

enum class InputKind { demo, catalogue };

struct InputFolder
{
    bool ok = false;
    juce::String problem;
    InputKind kind = InputKind::demo;
};

// What a folder given on the command line holds: a demo (demo.json) or a catalogue
// (catalogue.json); a missing folder, or one with neither file, is a problem.
InputFolder classifyInput (const juce::File& folder);

// The image behind a "data:image/png;base64," URI as a three-byte RGB image; null when the text
// is no such URI, its PNG cannot be read, or it is larger than a strip may be.
juce::Image decodePngDataUri (const juce::String& uri);

} // namespace brelvana
