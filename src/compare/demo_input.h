#pragma once

// Reading what the probe and the catalogue wrote: a demo folder's demo.json, with its images still
// as PNG data URIs, and a catalogue folder's catalogue.json.

#include <juce_graphics/juce_graphics.h>

#include <vector>

namespace brelvana
{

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

// Reads and checks a demo.json: its format, its members and their types.
DemoReading readDemoFile (const juce::File& demoJson);

// The same from the document's text; name is how messages call it.
DemoReading readDemoText (const juce::String& text, const juce::String& name);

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
// is no such URI or its PNG cannot be read.
juce::Image decodePngDataUri (const juce::String& uri);

} // namespace brelvana
