/*
 * Turns the JSON documents of a demo folder or a catalogue folder into plain structs, or into one
 * sentence saying what is wrong with them. For a demo file the steps run from cheap to costly:
 * existence, size on disk, a scan of the raw text, the JSON parse, the members with their limits,
 * and only then the decoding of the pictures. Later steps lean on earlier ones: the picture check
 * takes its expected sizes from boxes and frame counts already bounded while the members were
 * read. A catalogue takes the same route without pictures, and its run folders are tested for
 * lying directly inside it. Nothing is shared between calls, and problems come back as text, where
 * an empty text means that none was found.
 */
#include "compare/demo_input.h"

#include "compare/png_reader.h"
#include "output/demo_format.h"

#include <cmath>
#include <cstring>
#include <limits>
#include <filesystem>

namespace brelvana
{

namespace
{
    // Booleans and numeric strings such as "12" are not numbers here, though juce::var would
    // convert both to a double without complaint.
    bool isNumber (const juce::var& value)
    {
        return value.isInt() || value.isInt64() || value.isDouble();
    }

    // A whole number within [low, high], read without any cast that could overflow.
    bool wholeNumberIn (const juce::var& value, std::int64_t low, std::int64_t high, int& result)
    {
        // A document may write the same count as 3 or 3.0. Both are accepted, while 3.5 is refused
        // further down; result is left untouched on every refusal.
        if (value.isInt() || value.isInt64())
        {
            const auto v = (std::int64_t) (juce::int64) value;

            if (v < low || v > high)
                return false;

            // The cast keeps the value only because the range test came first, so callers must
            // pass bounds that fit an int themselves.
            result = (int) v;
            return true;
        }

        if (! value.isDouble())
            return false;

        const auto v = (double) value;

        // The finite test and the range test both stand before the cast below, since converting a
        // double outside int's range is undefined behaviour in C++.
        if (! std::isfinite (v) || std::floor (v) != v || v < (double) low || v > (double) high)
            return false;

        result = (int) v;
        return true;
    }

    // Adds the quotes for a message only; quotes already inside the text are not escaped.
    juce::String quoted (const juce::String& text) { return "\"" + text + "\""; }

    // Reads one control object; returns what is wrong with it, or an empty text.
    juce::String readControl (const juce::var& object, int width, int height, DemoControl& control)
    {
        using namespace demoLimits;

        // Fills control member by member as the checks pass, so after a returned problem it is
        // only partly filled and the caller has to drop it. The texts returned have no subject of
        // their own: readDemoText puts the file name and the control's number in front.
        if (object.getDynamicObject() == nullptr)
            return "is not an object";

        if (! object["name"].isString())
            return "has no \"name\"";

        control.name = object["name"].toString();

        if (control.name.length() > maxTextLength)
            return "has a name longer than " + juce::String (maxTextLength) + " characters";

        // Splits off a count that is missing, not numeric or below one, so that it gets a message
        // of its own before the upper limit is tested.
        if (! isNumber (object["frames"]) || (double) object["frames"] < 1.0)
            return quoted (control.name) + " has no frame count";

        if (! wholeNumberIn (object["frames"], 1, maxFrames, control.frames))
            return quoted (control.name) + " has " + object["frames"].toString() + " frames, more than the "
                 + juce::String (maxFrames) + " the probe writes";

        control.discrete = (bool) object["discrete"];

        // Needs control.frames to be read already, as the last valid start is one less: with 8
        // frames, 0 to 7 pass and 8 is refused. A document without "start" keeps the default of 0.
        if (object.hasProperty ("start") && ! wholeNumberIn (object["start"], 0, control.frames - 1, control.start))
            return quoted (control.name) + " starts at no frame of its " + juce::String (control.frames);

        // getArray gives a null pointer for a member that is absent or of another type, so one
        // test below covers both cases.
        const auto* texts = object["texts"].getArray();
        const auto* parts = object["parts"].getArray();

        if (texts == nullptr || parts == nullptr)
            return quoted (control.name) + " lacks \"texts\" or \"parts\"";

        // The number of texts is bounded by the general frame limit, not by this control's own
        // frame count, so code that indexes texts by frame must check the size of the array.
        if (texts->size() > maxFrames)
            return quoted (control.name) + " has " + juce::String (texts->size()) + " texts, more than the "
                 + juce::String (maxFrames) + " frames the probe writes";

        if (parts->size() > maxParts)
            return quoted (control.name) + " has " + juce::String (parts->size()) + " parts, more than the "
                 + juce::String (maxParts) + " the probe keeps";

        for (const auto& text : *texts)
        {
            // Only arrays, objects and overlong texts are refused; a number or a boolean passes
            // and is kept in its text form.
            if (text.isArray() || text.isObject() || text.toString().length() > maxTextLength)
                return quoted (control.name) + " has a frame text that is no text of at most "
                     + juce::String (maxTextLength) + " characters";

            control.texts.add (text.toString());
        }

        for (const auto& part : *parts)
        {
            // The types are tested before the values are taken, because a var of another type
            // would convert to some double, often 0, and look like a valid place.
            if (! isNumber (part["x"]) || ! isNumber (part["y"]) || ! isNumber (part["w"]) || ! isNumber (part["h"])
                 || ! part["sprite"].isString())
                return quoted (control.name) + " has a part without its place or its strip";

            DemoPart read;
            read.x = part["x"];
            read.y = part["y"];
            read.w = part["w"];
            read.h = part["h"];

            // Fractions of the editor: anything else lies outside it, and would overflow below.
            for (const auto fraction : { read.x, read.y, read.w, read.h })
                if (! std::isfinite (fraction) || fraction < 0.0 || fraction > 1.0)
                    return quoted (control.name) + " has a part outside the editor";

            // The probe wrote pixel / size in double precision: rounding gives the pixels back.
            read.box = { (int) std::lround (read.x * width), (int) std::lround (read.y * height),
                         (int) std::lround (read.w * width), (int) std::lround (read.h * height) };

            // Each fraction can be in range while the box is not. In an editor 100 pixels wide, x
            // = 0.7 and w = 0.6 give a right edge of 130, and w = 0.001 rounds to a width of 0;
            // both are refused here.
            if (read.box.isEmpty() || read.box.getRight() > width || read.box.getBottom() > height)
                return quoted (control.name) + " has a part outside the editor or of no size";

            // The strip holds the frames stacked vertically, hence height times frames. The cast
            // on the first factor makes the whole product 64-bit. A part of 1024 x 1024 with 32
            // frames comes to 33,554,432 pixels and just passes; one more row per frame is
            // refused.
            if ((std::int64_t) read.box.getWidth() * read.box.getHeight() * control.frames > maxStripPixels)
                return quoted (control.name) + " has a strip of " + juce::String (read.box.getWidth()) + " x "
                     + juce::String ((std::int64_t) read.box.getHeight() * control.frames) + " pixels, more than "
                     + juce::String (maxStripPixels);

            // The strip is stored as text and not looked at here; checkDemoImages later holds it
            // against this box and frame count.
            read.sprite = part["sprite"].toString();
            control.parts.push_back (read);
        }

        return {};
    }

    // The framework's file reading works in int sizes: a file is measured before it is read.
    juce::String sizeProblem (const juce::File& file, std::int64_t maxBytes)
    {
        if (file.getSize() > maxBytes)
            return file.getFullPathName() + " is " + juce::String (file.getSize()) + " bytes, more than the "
                 + juce::String (maxBytes) + " it may have";

        return {};
    }
}

// One pass over the raw text, to be made before the parser sees it. It tracks only strings,
// nesting and runs of digits and does not validate JSON: a text that passes can still fail to
// parse.
juce::String jsonTextProblem (const juce::String& text, int maxDepth)
{
    // The largest signed 64-bit integer has 19 digits, so 18 is the greatest length at which every
    // number fits.
    constexpr int maxWholeDigits = 18;
    // It reads an exponent's digits into a 32-bit integer without a check.
    constexpr int maxExponentDigits = 4;
    // digits is the length of the digit run being read and goes back to 0 at the next character
    // that is no digit.
    int depth = 0, digits = 0;
    bool inString = false, escaped = false, wholePart = false, exponent = false;
    // Two characters of memory are enough to recognise an exponent, since at most a sign stands
    // between the 'e' and its first digit.
    juce::juce_wchar previous = 0, beforePrevious = 0;

    // Character by character as the parser decodes them: a stray UTF-8 byte such as 0xb8 reads as
    // '8' there.
    for (auto p = text.getCharPointer(); ! p.isEmpty();)
    {
        const auto c = p.getAndAdvance();

        if (inString)
        {
            if (escaped)
                escaped = false;
            else if (c == '\\')
                escaped = true;
            else if (c == '"')
                inString = false;

            // Leaves out the update of the previous characters as well, so brackets, digits and an
            // 'e' inside a string have no influence on what comes after it.
            continue;
        }

        if (c >= '0' && c <= '9')
        {
            // The digits of a fraction are read as a double.
            if (digits++ == 0)
            {
                // The kind of a digit run is settled at its first digit. In 1.5e-12345 the 1 is a
                // whole part, the 5 follows a point and is not limited, and 12345 follows '-'
                // after 'e', so it is an exponent and is refused at its fifth digit.
                exponent = previous == 'e' || previous == 'E'
                        || ((previous == '-' || previous == '+') && (beforePrevious == 'e' || beforePrevious == 'E'));
                wholePart = ! exponent && previous != '.';
            }

            if (wholePart && digits > maxWholeDigits)
                return "holds a number of more than " + juce::String (maxWholeDigits) + " digits";

            if (exponent && digits > maxExponentDigits)
                return "holds a number whose exponent has more than " + juce::String (maxExponentDigits) + " digits";
        }
        else
        {
            digits = 0;

            if (c == '"')
                inString = true;
            else if (c == '[' || c == '{')
            {
                // Counts the new level before comparing: with maxDepth 16, the sixteenth open
                // bracket passes and the seventeenth is refused.
                if (++depth > maxDepth)
                    return "nests deeper than " + juce::String (maxDepth) + " levels";
            }
            else if (c == ']' || c == '}')
                --depth;
        }

        beforePrevious = previous;
        previous = c;
    }

    return {};
}

DemoReading readDemoText (const juce::String& text, const juce::String& name)
{
    using namespace demoLimits;
    DemoReading reading;
    juce::var document;

    // Has to come before the parse, which recurses with the nesting and would already be in
    // trouble by the time it could report anything.
    if (const auto wrong = jsonTextProblem (text, maxDepth); wrong.isNotEmpty())
    {
        reading.problem = name + " " + wrong;
        return reading;
    }

    // A text that parses but whose root is an array or a plain value is refused here too; the
    // parser then has no error message to add.
    if (const auto parsed = juce::JSON::parse (text, document); parsed.failed() || document.getDynamicObject() == nullptr)
    {
        reading.problem = name + " is not a JSON document" + (parsed.failed() ? ": " + parsed.getErrorMessage() : juce::String());
        return reading;
    }

    // The members below are read only once the format matches. The foreign format is cut to 80
    // characters to keep the message short.
    if (document["format"].toString() != demoFormat)
    {
        reading.problem = name + " is not a demo of format " + demoFormat + " (its format: "
                        + (document["format"].isString() ? quoted (document["format"].toString().substring (0, 80))
                                                         : juce::String ("none")) + ")";
        return reading;
    }

    // Filled in place, so a reading that fails further down can carry half a demo: callers must
    // look at ok before using it.
    auto& demo = reading.demo;
    demo.plugin = document["plugin"].toString();
    demo.version = document["pluginVersion"].toString();

    if (demo.plugin.length() > maxTextLength || demo.version.length() > maxTextLength)
    {
        reading.problem = name + " has a plug-in name or version longer than " + juce::String (maxTextLength) + " characters";
        return reading;
    }

    // Measured as doubles first: a side of 1e300 or 50000 x 50000 must not wrap around.
    const auto side = [] (const juce::var& value)
    {
        // One value, 0.0, stands for every unusable side: absent, not a number, infinite,
        // fractional or below 1. The caller therefore needs a single test.
        const double v = isNumber (value) ? (double) value : 0.0;
        return std::isfinite (v) && std::floor (v) == v && v >= 1.0 ? v : 0.0;
    };

    const double width = side (document["width"]), height = side (document["height"]);

    if (width < 1.0 || height < 1.0)
    {
        reading.problem = name + " gives no editor size";
        return reading;
    }

    // A side may reach its limit only if the other is small enough: 16384 x 1024 is exactly
    // 16,777,216 pixels and passes, 16384 x 1025 does not.
    if (width > maxEditorSide || height > maxEditorSide || width * height > (double) maxEditorPixels)
    {
        reading.problem = name + " gives an editor of " + document["width"].toString() + " x " + document["height"].toString()
                        + " pixels, more than " + juce::String (maxEditorSide) + " a side or " + juce::String (maxEditorPixels)
                        + " in all";
        return reading;
    }

    // The casts are exact, as both sides are whole numbers of at most maxEditorSide by now.
    // readControl needs them set, because it turns each part's fractions into pixels with them.
    demo.width = (int) width;
    demo.height = (int) height;
    // A scale that is absent or not a number counts as 1.0, whereas a number that is zero,
    // negative or not finite is refused.
    demo.scale = isNumber (document["scale"]) ? (double) document["scale"] : 1.0;

    if (! std::isfinite (demo.scale) || demo.scale <= 0.0)
    {
        reading.problem = name + " gives no valid scale";
        return reading;
    }

    demo.base = document["base"].toString();

    const auto* controls = document["controls"].getArray();

    if (controls == nullptr)
    {
        reading.problem = name + " has no \"controls\"";
        return reading;
    }

    if (controls->size() > maxControls)
    {
        reading.problem = name + " has " + juce::String (controls->size()) + " controls, more than " + juce::String (maxControls);
        return reading;
    }

    // The first control with a problem ends the whole reading, and the message counts from 1.
    // Order is kept, so an index into demo.controls is also the position in the document.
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

// Expects a demo that readDemoText accepted: box sizes and frame counts are used as they stand to
// work out each picture's size. It stops at the first problem.
juce::String checkDemoImages (const Demo& demo, const juce::String& name)
{
    // Checks one picture: its size from the header first, then every byte of it.
    const auto check = [] (const juce::String& uri, std::int64_t width, std::int64_t height) -> juce::String
    {
        constexpr const char* prefix = "data:image/png;base64,";

        if (! uri.startsWith (prefix))
            return "is not a PNG data URI";

        // The header first, from the text's first 44 characters (33 bytes): a picture of the wrong
        // size, or none, is refused before megabytes of text are decoded.
        const auto text = uri.substring ((int) std::strlen (prefix));
        juce::MemoryOutputStream head;

        if (! juce::Base64::convertFromBase64 (head, text.substring (0, 44)))
            return "is not valid base64";

        const auto size = readPngSize (head.getData(), head.getDataSize());

        if (! size.ok)
            return size.problem;

        // An exact match is required, not just an upper bound, so frame n of a strip can later be
        // found at n times the part's height.
        if (size.width != width || size.height != height)
            return "is " + juce::String (size.width) + " x " + juce::String (size.height) + " pixels where its place needs "
                 + juce::String (width) + " x " + juce::String (height);

        // The text is decoded again from its start, header included. The buffer is local to the
        // check, so its bytes are released before the next picture is decoded.
        juce::MemoryOutputStream png;

        if (! juce::Base64::convertFromBase64 (png, text))
            return "is not valid base64";

        // Only the problem is kept and the decoded picture is dropped; decodePngDataUri decodes
        // again when a picture is to be shown.
        return readPng (png.getData(), png.getDataSize(), width * height).problem;
    };

    if (const auto wrong = check (demo.base, demo.width, demo.height); wrong.isNotEmpty())
        return name + ": the base image " + wrong;

    for (size_t i = 0; i < demo.controls.size(); ++i)
    {
        const auto& control = demo.controls[i];

        for (size_t p = 0; p < control.parts.size(); ++p)
        {
            const auto& box = control.parts[p].box;

            // For a part 40 pixels wide and 20 high in a control with 8 frames, the strip must be
            // 40 x 160.
            if (const auto wrong = check (control.parts[p].sprite, box.getWidth(), (std::int64_t) box.getHeight() * control.frames);
                wrong.isNotEmpty())
                return name + ": control " + juce::String ((int) i + 1) + " " + quoted (control.name) + " part "
                     + juce::String ((int) p + 1) + ": its strip " + wrong;
        }
    }

    return {};
}

DemoReading readDemoFile (const juce::File& demoJson)
{
    // Existence is tested first because a missing file has size 0 and would pass the size limit.
    if (! demoJson.existsAsFile())
        return { false, demoJson.getFullPathName() + " is missing", {} };

    if (const auto tooLarge = sizeProblem (demoJson, demoLimits::maxFileBytes); tooLarge.isNotEmpty())
        return { false, tooLarge, {} };

    auto reading = readDemoText (demoJson.loadFileAsString(), demoJson.getFullPathName());

    // The pictures are checked only for a demo whose members were accepted. When one is wrong, a
    // new reading with an empty demo is returned instead of the one just read.
    if (reading.ok)
        if (const auto wrong = checkDemoImages (reading.demo, demoJson.getFullPathName()); wrong.isNotEmpty())
            return { false, wrong, {} };

    return reading;
}

CatalogueReading readCatalogueFile (const juce::File& catalogueJson)
{
    using namespace catalogueLimits;
    CatalogueReading reading;
    const auto name = catalogueJson.getFullPathName();

    if (! catalogueJson.existsAsFile())
    {
        reading.problem = name + " is missing";
        return reading;
    }

    if (const auto tooLarge = sizeProblem (catalogueJson, maxFileBytes); tooLarge.isNotEmpty())
    {
        reading.problem = tooLarge;
        return reading;
    }

    const auto text = catalogueJson.loadFileAsString();

    if (const auto wrong = jsonTextProblem (text, maxDepth); wrong.isNotEmpty())
    {
        reading.problem = name + " " + wrong;
        return reading;
    }

    // This form of parse reports no error but gives a void value, whose "format" reads as empty,
    // so broken JSON ends in the format message below.
    const auto document = juce::JSON::parse (text);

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

    if (runs->size() > maxRuns)
    {
        reading.problem = name + " has " + juce::String (runs->size()) + " runs, more than " + juce::String (maxRuns);
        return reading;
    }

    // One bad run refuses the whole catalogue, but the entries before it stay in reading.runs; ok
    // is what counts.
    for (const auto& run : *runs)
    {
        if (! run["folder"].isString() || run["folder"].toString().isEmpty())
        {
            reading.problem = name + " has a run without its folder";
            return reading;
        }

        const auto folder = run["folder"].toString();

        // The file is used only as a yes or no here, since the entry stores the plain name and its
        // path has to be resolved again when needed.
        if (runFolderInside (catalogueJson.getParentDirectory(), folder) == juce::File())
        {
            // One character more than the limit is shown, so a name of permitted length appears
            // whole and an overlong one is cut.
            reading.problem = name + " names a run folder outside the catalogue: "
                            + quoted (folder.substring (0, maxFolderLength + 1));
            return reading;
        }

        // An overlong name is shortened, not refused, and a missing one becomes empty. Any status
        // other than exactly "completed" counts as a run without a demo.
        reading.runs.push_back ({ folder, run["name"].toString().substring (0, demoLimits::maxTextLength),
                                  run["status"].toString() == "completed" });
    }

    reading.ok = true;
    return reading;
}

juce::File runFolderInside (const juce::File& catalogue, const juce::String& folder)
{
    // One plain name: no separator, no parent, no drive, nothing the platform would read as a
    // path. The catalogue names its folders after the bundles, which on Linux may hold ':' or '\'.
   #if JUCE_WINDOWS
    constexpr const char* separators = "/\\:";
   #else
    constexpr const char* separators = "/";
   #endif

    // This must precede getChildFile, which resolves ".." to the parent and takes an absolute path
    // as it is instead of staying below the catalogue.
    if (folder.isEmpty() || folder.length() > catalogueLimits::maxFolderLength || folder == "." || folder == ".."
         || folder.containsAnyOf (separators) || folder.containsChar (0))
        return {};

    const auto run = catalogue.getChildFile (folder);

    if (! run.exists())
        return run; // reading it finds nothing: the run's demo is then missing

    // A link that leads elsewhere is refused: the real path must lie in the catalogue's real path.
    std::error_code error;
    // Both paths are resolved, so a catalogue that is itself reached through a link still matches:
    // with /a linking to /b, the run /a/x becomes /b/x, whose parent is /b. The error code
    // replaces exceptions.
    const auto realCatalogue = std::filesystem::canonical (std::filesystem::u8path (catalogue.getFullPathName().toStdString()), error);
    // Skipped after a first failure, because a successful second call would clear the error and
    // hide it.
    const auto realRun = error ? std::filesystem::path() : std::filesystem::canonical (std::filesystem::u8path (run.getFullPathName().toStdString()), error);

    // Comparing the direct parent also refuses a link to a folder deeper inside the catalogue, not
    // only one that leaves it.
    if (error || realRun.parent_path() != realCatalogue)
        return {};

    return run;
}

InputFolder classifyInput (const juce::File& folder)
{
    if (! folder.exists())
        return { false, folder.getFullPathName() + " does not exist" };

    if (! folder.isDirectory())
        return { false, folder.getFullPathName() + " is not a folder: name the probe's or the catalogue's output folder" };

    const bool hasDemo = folder.getChildFile ("demo.json").existsAsFile();
    const bool hasCatalogue = folder.getChildFile ("catalogue.json").existsAsFile();

    // A folder that holds both files is taken as a catalogue, so this test has to stay ahead of
    // the one for a demo.
    if (hasCatalogue)
        return { true, {}, InputKind::catalogue };

    if (hasDemo)
        return { true, {}, InputKind::demo };

    return { false, folder.getFullPathName() + " holds neither demo.json nor catalogue.json" };
}

juce::Image decodePngDataUri (const juce::String& uri)
{
    // The strip limit is twice the editor's pixel limit, so it admits base images as well. The
    // reason for a failure is dropped here, leaving the caller just the null image.
    return readPngDataUri (uri, demoLimits::maxStripPixels).image;
}

} // namespace brelvana
