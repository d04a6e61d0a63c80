#include "compare/demo_input.h"

#include "capture/rgb_image.h"
#include "output/demo_document.h"

#include <cmath>
#include <cstring>

namespace brelvana
{

namespace
{
    bool isWholeNumber (const juce::var& value)
    {
        return value.isInt() || value.isInt64() || (value.isDouble() && std::floor ((double) value) == (double) value);
    }

    bool isNumber (const juce::var& value)
    {
        return value.isInt() || value.isInt64() || value.isDouble();
    }

    // Reads one control object; returns what is wrong with it, or an empty text.
    juce::String readControl (const juce::var& object, int width, int height, DemoControl& control)
    {
        if (object.getDynamicObject() == nullptr)
            return "is not an object";

        if (! object["name"].isString())
            return "has no \"name\"";

        control.name = object["name"].toString();

        if (! isWholeNumber (object["frames"]) || (int) object["frames"] < 1)
            return "\"" + control.name + "\" has no frame count";

        control.frames = (int) object["frames"];
        control.discrete = (bool) object["discrete"];
        control.start = isWholeNumber (object["start"]) ? (int) object["start"] : 0;

        const auto* texts = object["texts"].getArray();
        const auto* parts = object["parts"].getArray();

        if (texts == nullptr || parts == nullptr)
            return "\"" + control.name + "\" lacks \"texts\" or \"parts\"";

        for (const auto& text : *texts)
            control.texts.add (text.toString());

        for (const auto& part : *parts)
        {
            if (! isNumber (part["x"]) || ! isNumber (part["y"]) || ! isNumber (part["w"]) || ! isNumber (part["h"])
                 || ! part["sprite"].isString())
                return "\"" + control.name + "\" has a part without its place or its strip";

            DemoPart read;
            read.x = part["x"];
            read.y = part["y"];
            read.w = part["w"];
            read.h = part["h"];
            // The probe wrote pixel / size in double precision: rounding gives the pixels back.
            read.box = { (int) std::lround (read.x * width), (int) std::lround (read.y * height),
                         (int) std::lround (read.w * width), (int) std::lround (read.h * height) };
            read.sprite = part["sprite"].toString();
            control.parts.push_back (read);
        }

        return {};
    }
}

DemoReading readDemoText (const juce::String& text, const juce::String& name)
{
    DemoReading reading;
    juce::var document;

    if (const auto parsed = juce::JSON::parse (text, document); parsed.failed() || document.getDynamicObject() == nullptr)
    {
        reading.problem = name + " is not a JSON document" + (parsed.failed() ? ": " + parsed.getErrorMessage() : juce::String());
        return reading;
    }

    if (document["format"].toString() != demoFormat)
    {
        reading.problem = name + " is not a demo of format " + demoFormat + " (its format: "
                        + (document["format"].isString() ? "\"" + document["format"].toString() + "\"" : juce::String ("none")) + ")";
        return reading;
    }

    auto& demo = reading.demo;
    demo.plugin = document["plugin"].toString();
    demo.version = document["pluginVersion"].toString();

    if (! isWholeNumber (document["width"]) || ! isWholeNumber (document["height"])
         || (int) document["width"] < 1 || (int) document["height"] < 1)
    {
        reading.problem = name + " gives no editor size";
        return reading;
    }

    demo.width = document["width"];
    demo.height = document["height"];
    demo.scale = isNumber (document["scale"]) ? (double) document["scale"] : 1.0;
    demo.base = document["base"].toString();

    const auto* controls = document["controls"].getArray();

    if (controls == nullptr)
    {
        reading.problem = name + " has no \"controls\"";
        return reading;
    }

    for (int i = 0; i < controls->size(); ++i)
    {
        DemoControl control;

        if (const auto wrong = readControl (controls->getReference (i), demo.width, demo.height, control); wrong.isNotEmpty())
        {
            reading.problem = name + ": control " + juce::String (i + 1) + " " + wrong;
            return reading;
        }

        demo.controls.push_back (std::move (control));
    }

    reading.ok = true;
    return reading;
}

DemoReading readDemoFile (const juce::File& demoJson)
{
    if (! demoJson.existsAsFile())
        return { false, demoJson.getFullPathName() + " is missing", {} };

    return readDemoText (demoJson.loadFileAsString(), demoJson.getFullPathName());
}

CatalogueReading readCatalogueFile (const juce::File& catalogueJson)
{
    CatalogueReading reading;
    const auto name = catalogueJson.getFullPathName();

    if (! catalogueJson.existsAsFile())
    {
        reading.problem = name + " is missing";
        return reading;
    }

    const auto document = juce::JSON::parse (catalogueJson.loadFileAsString());

    if (document["format"].toString() != "brelvana-catalogue-v1")
    {
        reading.problem = name + " is not a catalogue of format brelvana-catalogue-v1";
        return reading;
    }

    const auto* runs = document["runs"].getArray();

    if (runs == nullptr)
    {
        reading.problem = name + " has no \"runs\"";
        return reading;
    }

    for (const auto& run : *runs)
    {
        if (! run["folder"].isString() || run["folder"].toString().isEmpty())
        {
            reading.problem = name + " has a run without its folder";
            return reading;
        }

        reading.runs.push_back ({ run["folder"].toString(), run["name"].toString(), run["status"].toString() == "completed" });
    }

    reading.ok = true;
    return reading;
}

InputFolder classifyInput (const juce::File& folder)
{
    if (! folder.exists())
        return { false, folder.getFullPathName() + " does not exist" };

    if (! folder.isDirectory())
        return { false, folder.getFullPathName() + " is not a folder: name the probe's or the catalogue's output folder" };

    const bool hasDemo = folder.getChildFile ("demo.json").existsAsFile();
    const bool hasCatalogue = folder.getChildFile ("catalogue.json").existsAsFile();

    if (hasCatalogue)
        return { true, {}, InputKind::catalogue };

    if (hasDemo)
        return { true, {}, InputKind::demo };

    return { false, folder.getFullPathName() + " holds neither demo.json nor catalogue.json" };
}

juce::Image decodePngDataUri (const juce::String& uri)
{
    constexpr const char* prefix = "data:image/png;base64,";

    if (! uri.startsWith (prefix))
        return {};

    juce::MemoryOutputStream png;

    if (! juce::Base64::convertFromBase64 (png, uri.substring ((int) std::strlen (prefix))))
        return {};

    juce::MemoryInputStream in (png.getData(), png.getDataSize(), false);
    auto image = juce::PNGImageFormat().decodeImage (in);

    if (! image.isValid())
        return image;

    if (image.getFormat() == juce::Image::RGB && juce::Image::BitmapData (image, juce::Image::BitmapData::readOnly).pixelStride == 3)
        return image;

    // An image with alpha (or of another kind) is read as the RGB the probe writes.
    auto rgb = makeRgbImage (image.getWidth(), image.getHeight(), false);
    const juce::Image::BitmapData from (image, juce::Image::BitmapData::readOnly);
    const juce::Image::BitmapData to (rgb, juce::Image::BitmapData::writeOnly);

    for (int y = 0; y < image.getHeight(); ++y)
        for (int x = 0; x < image.getWidth(); ++x)
            to.setPixelColour (x, y, from.getPixelColour (x, y));

    return rgb;
}

} // namespace brelvana
