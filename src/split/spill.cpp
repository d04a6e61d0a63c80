/*
 * Stores an instance's calibration and its sweep records as deflated binary files plus one JSON
 * file, and reads them back. Writers hand a lambda to writeDeflated, which gives it a compressing
 * stream over a temporary file and then renames the result; readers hand one to readDeflated. The
 * binary files carry no field names, so a writer and its reader must keep the same order of
 * fields. Records are checked against the image size the caller passes in, so the calibration has
 * to be read first.
 */
#include "split/spill.h"

#include "capture/rgb_image.h"

namespace brelvana
{

namespace
{
    constexpr int fastest = 1;

    // Writes what fill puts in a deflated stream into the file, through a temporary file.
    template <typename Fill>
    bool writeDeflated (const juce::File& file, Fill&& fill)
    {
        // The extra ".part" also keeps an unfinished file out of recordsWritten: "p7.rec.part"
        // does not match "*.rec".
        const auto temporary = file.getSiblingFile (file.getFileName() + ".part");
        {
            juce::FileOutputStream raw (temporary);

            // JUCE opens an existing file for appending, so a leftover temporary is rewound and
            // cut to nothing; otherwise the new stream would follow the old bytes.
            if (! raw.openedOk() || ! raw.setPosition (0) || ! raw.truncate().wasOk())
                return false;

            juce::GZIPCompressorOutputStream out (raw, fastest);
            fill (out);
            // Flushing ends the deflate stream and pushes its last bytes into raw, so the status
            // read next covers them. The inner scope then closes the file before it is moved.
            out.flush();

            if (raw.getStatus().failed())
                return false;
        }
        return temporary.moveFileTo (file);
    }

    void writeImage (juce::OutputStream& out, const juce::Image& image)
    {
        // An invalid image is stored as this single false, with no size after it, so an empty
        // frame keeps its place in a record's list.
        out.writeBool (image.isValid());

        if (! image.isValid())
            return;

        out.writeInt (image.getWidth());
        out.writeInt (image.getHeight());
        const juce::Image::BitmapData pixels (image, juce::Image::BitmapData::readOnly);

        // Every image of the run is three bytes a pixel, each row contiguous.
        for (int y = 0; y < image.getHeight(); ++y)
            out.write (pixels.getLinePointer (y), (size_t) image.getWidth() * 3);
    }

    juce::Image readImage (juce::InputStream& in)
    {
        if (! in.readBool())
            return {};

        const int width = in.readInt();
        const int height = in.readInt();

        // Checked before allocating: a row is then at most 16384 * 3 = 49152 bytes. A refused size
        // gives a null image, just like a stored invalid one, so a caller that needs a picture
        // must test for it, as readCalibration does by comparing sizes.
        if (width <= 0 || height <= 0 || width > 16384 || height > 16384)
            return {};

        auto image = makeRgbImage (width, height, false);
        const juce::Image::BitmapData pixels (image, juce::Image::BitmapData::writeOnly);

        for (int y = 0; y < height; ++y)
            if (in.read (pixels.getLinePointer (y), width * 3) != width * 3)
                return {};

        return image;
    }

    void writeMask (juce::OutputStream& out, const ChangeMask& mask)
    {
        out.writeInt64 ((juce::int64) mask.size());
        out.write (mask.data(), mask.size());
    }

    bool readMask (juce::InputStream& in, ChangeMask& mask, size_t expected)
    {
        // The stored length must match the caller's before the mask is resized, so a damaged
        // length cannot drive the allocation. A 400 x 300 image expects 120000 bytes, one per
        // pixel.
        if ((size_t) in.readInt64() != expected)
            return false;

        mask.resize (expected);
        return (size_t) in.read (mask.data(), (int) expected) == expected;
    }

    template <typename Read>
    bool readDeflated (const juce::File& file, Read&& read)
    {
        juce::FileInputStream raw (file);

        if (! raw.openedOk())
            return false;

        // With false the decompressor does not own raw, which is declared first and so outlives
        // it.
        juce::GZIPDecompressorInputStream in (&raw, false);
        return read (in);
    }
}

juce::File instanceFolder (const juce::File& spill, int instance)
{
    return spill.getChildFile ("instance-" + juce::String (instance));
}

juce::File recordFile (const juce::File& instance, int position, bool again)
{
    // Position 7 gives p7.rec and p7-again.rec, so a repeated sweep leaves the first one in place
    // and the merge can replay both.
    return instance.getChildFile ("p" + juce::String (position) + (again ? "-again" : "") + ".rec");
}

bool writeCalibration (const juce::File& instance, const InstanceCalibration& calibration)
{
    if (! instance.createDirectory())
        return false;

    const bool pictures = writeDeflated (instance.getChildFile ("base.rgb"), [&] (juce::OutputStream& out) { writeImage (out, calibration.baseImage); })
                       && writeDeflated (instance.getChildFile ("noise.mask"), [&] (juce::OutputStream& out) { writeMask (out, calibration.noiseMask); });

    if (! pictures)
        return false;

    // Reference-counted: the juce::var built below takes hold of it and frees it.
    auto* facts = new juce::DynamicObject();
    facts->setProperty ("parameters", calibration.parameterCount);
    facts->setProperty ("share", calibration.share);
    facts->setProperty ("width", calibration.width);
    facts->setProperty ("height", calibration.height);
    facts->setProperty ("scale", calibration.scale);

    if (const auto xml = calibration.description.createXml())
        facts->setProperty ("description", xml->toString());

    // Reached only when both pictures are in place. Another instance polls for this file alone
    // through hasCalibration and reads all three as soon as it appears, so it must stay the last
    // one written.
    const auto temporary = instance.getChildFile ("calibration.json.part");
    return temporary.replaceWithText (juce::JSON::toString (juce::var (facts), true))
        && temporary.moveFileTo (instance.getChildFile ("calibration.json"));
}

bool hasCalibration (const juce::File& instance)
{
    return instance.getChildFile ("calibration.json").existsAsFile();
}

bool readCalibration (const juce::File& instance, InstanceCalibration& calibration)
{
    const auto facts = juce::JSON::parse (instance.getChildFile ("calibration.json"));

    if (! facts.isObject())
        return false;

    calibration.parameterCount = facts["parameters"];
    calibration.share = facts["share"];
    calibration.width = facts["width"];
    calibration.height = facts["height"];
    calibration.scale = facts["scale"];

    const auto xml = juce::parseXML (facts["description"].toString());

    // A missing number reads as 0 and a missing description as empty text, which does not parse,
    // so either lands here. On failure the caller's calibration may already be partly overwritten.
    if (xml == nullptr || ! calibration.description.loadFromXml (*xml) || calibration.width <= 0 || calibration.height <= 0)
        return false;

    const auto size = (size_t) calibration.width * (size_t) calibration.height;
    // The base image goes first because readImage limits each side to 16384: when the mask is
    // read, size is at most 268435456 and fits the int that readMask casts to.
    return readDeflated (instance.getChildFile ("base.rgb"), [&] (juce::InputStream& in) {
               calibration.baseImage = readImage (in);
               return calibration.baseImage.getWidth() == calibration.width && calibration.baseImage.getHeight() == calibration.height;
           })
        && readDeflated (instance.getChildFile ("noise.mask"), [&] (juce::InputStream& in) { return readMask (in, calibration.noiseMask, size); });
}

bool writeRecord (const juce::File& instance, int position, const SweepRecord& record)
{
    // Field order here is the file format; readRecord must change with it. Each list is preceded
    // by its count.
    return writeDeflated (recordFile (instance, position, record.again), [&] (juce::OutputStream& out)
    {
        out.writeString (record.name);
        out.writeFloat (record.defaultValue);
        out.writeInt (record.frameCount);
        out.writeBool (record.discrete);
        out.writeBool (record.visible);
        out.writeBool (record.again);
        out.writeInt (record.texts.size());

        for (const auto& text : record.texts)
            out.writeString (text);

        out.writeInt (record.frames.size());

        for (const auto& frame : record.frames)
            writeImage (out, frame);

        writeMask (out, record.changeMask);
        writeMask (out, record.noiseGrowth);
    });
}

bool readRecord (const juce::File& file, SweepRecord& record, int width, int height)
{
    const auto size = (size_t) width * (size_t) height;

    return readDeflated (file, [&] (juce::InputStream& in)
    {
        record.name = in.readString();
        record.defaultValue = in.readFloat();
        record.frameCount = in.readInt();
        record.discrete = in.readBool();
        record.visible = in.readBool();
        record.again = in.readBool();
        const int texts = in.readInt();

        // Bounds the loop below before a damaged count can run it; the frame count gets the same
        // limit.
        if (texts < 0 || texts > 4096)
            return false;

        record.texts.clear();

        for (int i = 0; i < texts; ++i)
            record.texts.add (in.readString());

        const int frames = in.readInt();

        if (frames < 0 || frames > 4096)
            return false;

        record.frames.clear();

        for (int i = 0; i < frames; ++i)
            record.frames.add (readImage (in));

        // Reads past the end of a stream give zeros and empty strings rather than errors. With the
        // masks last, a file cut short fails on their length or their bytes.
        return readMask (in, record.changeMask, size) && readMask (in, record.noiseGrowth, size);
    });
}

int recordsWritten (const juce::File& instance)
{
    return instance.getNumberOfChildFiles (juce::File::findFiles, "*.rec");
}

} // namespace brelvana
