// Times the image kernels on a real pair of editor captures and on a synthetic pair, and the
// window capture itself. Prints one line per measurement: name, median milliseconds, and what it
// was measured on. Not a test: nothing here passes or fails.
//
//   brelvana-bench [example plug-in bundle] [folder for the raw image pair]

#include "capture/change_mask.h"
#include "capture/regions.h"
#include "capture/window_capture.h"
#include "host/display_session.h"
#include "host/plugin_host.h"
#include "output/sprites.h"

#include <png.h>

#if BRELVANA_WITH_OPENCV
 #include <opencv2/core.hpp>
 #include <opencv2/imgproc.hpp>
#endif

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <functional>
#include <random>

using namespace brelvana;

namespace
{
    // Sorts the durations and returns the middle one, so a slow first run or an interruption by
    // the system does not shift the result. The callers pass 21 or 11 repetitions, which gives
    // index 10 or 5, the true middle. An even count would give the upper of the two middle values,
    // and repetitions must be at least 1 because an empty list has no element to return.
    double medianMs (int repetitions, const std::function<void()>& work)
    {
        std::vector<double> times;

        for (int i = 0; i < repetitions; ++i)
        {
            // The steady clock cannot jump when the system time is set during a run.
            const auto start = std::chrono::steady_clock::now();
            work();
            times.push_back (std::chrono::duration<double, std::milli> (std::chrono::steady_clock::now() - start).count());
        }

        std::sort (times.begin(), times.end());
        return times[times.size() / 2];
    }

    void report (const char* name, double ms, const char* on)
    {
        std::printf ("%-34s %10.3f ms   %s\n", name, ms, on);
        // Flushed at once, so that finished measurements are already out if a later one ends the
        // process.
        std::fflush (stdout);
    }

    // Draws into a fresh RGB image whatever format the source has, because the kernels below read
    // three bytes per pixel. The picture is stretched to the given size without keeping its
    // proportions.
    juce::Image scaled (const juce::Image& image, int width, int height)
    {
        juce::Image out (juce::Image::RGB, width, height, true);
        juce::Graphics g (out);
        // Low quality takes the nearest source pixel, so no blended colours appear that the
        // capture did not have.
        g.setImageResamplingQuality (juce::Graphics::lowResamplingQuality);
        g.drawImage (image, out.getBounds().toFloat());
        return out;
    }

    // The seed is fixed, so each run of the program measures the same noise and the same blocks.
    // The 40 blocks of 50 x 50 touch at most 100,000 of the 2,073,600 pixels of a 1920 x 1080
    // image, under five percent.
    std::pair<juce::Image, juce::Image> syntheticPair (int width, int height)
    {
        std::mt19937 random (11);
        juce::Image a (juce::Image::RGB, width, height, false);
        {
            const juce::Image::BitmapData pixels (a, juce::Image::BitmapData::writeOnly);
            for (int y = 0; y < height; ++y)
                for (int x = 0; x < width * 3; ++x)
                    pixels.getLinePointer (y)[x] = (juce::uint8) (random() & 0xff);
        }

        // Assigning a juce::Image shares its pixels; a real copy is needed so that the changes
        // below leave a alone.
        auto b = a.createCopy();
        const juce::Image::BitmapData pixels (b, juce::Image::BitmapData::readWrite);

        // A few changed blocks, as a moved control gives.
        for (int block = 0; block < 40; ++block)
        {
            // Keeps each block inside the image: at width 1920, bx is at most 1859 and the last
            // column touched is 1908. Width and height must be above 60, or the remainder has no
            // valid divisor.
            const int bx = (int) (random() % (unsigned) (width - 60)), by = (int) (random() % (unsigned) (height - 60));
            // Flipping the top bit moves one channel by exactly 128, up or down. Where two blocks
            // overlap, the second flip restores the original value.
            for (int y = by; y < by + 50; ++y)
                for (int x = bx; x < bx + 50; ++x)
                    pixels.getPixelPointer (x, y)[1] ^= 0x80;
        }

        return { a, b };
    }

    void saveRaw (const juce::Image& image, const juce::File& file)
    {
        // RGBA, rows top first: what pixelmatch reads.
        juce::MemoryBlock bytes ((size_t) image.getWidth() * (size_t) image.getHeight() * 4);
        auto* out = static_cast<juce::uint8*> (bytes.getData());
        const juce::Image::BitmapData pixels (image, juce::Image::BitmapData::readOnly);

        for (int y = 0; y < image.getHeight(); ++y)
            for (int x = 0; x < image.getWidth(); ++x)
            {
                // The pixel's bytes lie in the order blue, green, red, so they are written back to
                // front, with a constant opaque alpha. There is no header: whoever reads the file
                // must know the size.
                const auto* p = pixels.getPixelPointer (x, y);
                *out++ = p[2]; *out++ = p[1]; *out++ = p[0]; *out++ = 255;
            }

        file.replaceWithData (bytes.getData(), bytes.getSize());
    }

    // libpng on its own, with the settings the framework's writer uses: 8-bit RGB, default
    // compression and filters.
    size_t plainPngEncode (const juce::Image& image, std::vector<unsigned char>& out)
    {
        // Clearing keeps the vector's capacity, so repeated timings after the first do not pay for
        // growing it again.
        out.clear();
        auto* write = png_create_write_struct (PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
        auto* info = png_create_info_struct (write);
        // libpng delivers the file in pieces; the callback gets the vector back through the io
        // pointer and appends them in order.
        png_set_write_fn (write, &out,
                          [] (png_structp p, png_bytep data, png_size_t size)
                          {
                              auto* v = static_cast<std::vector<unsigned char>*> (png_get_io_ptr (p));
                              v->insert (v->end(), data, data + size);
                          }, nullptr);
        png_set_IHDR (write, info, (png_uint_32) image.getWidth(), (png_uint_32) image.getHeight(), 8, PNG_COLOR_TYPE_RGB,
                      PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_BASE, PNG_FILTER_TYPE_BASE);
        png_write_info (write, info);
        // The header promises RGB while the rows in memory are BGR. This makes libpng swap the
        // channels as it writes, so it has to be set before the first row; without it red and blue
        // would trade places.
        png_set_bgr (write);

        const juce::Image::BitmapData pixels (image, juce::Image::BitmapData::readOnly);
        for (int y = 0; y < image.getHeight(); ++y)
        {
            // Rows go in one at a time through their own pointers, which leaves out padding at row
            // ends. The cast is needed for the parameter type; libpng works on its own copy of the
            // row.
            auto* row = const_cast<png_bytep> (pixels.getLinePointer (y));
            png_write_rows (write, &row, 1);
        }

        png_write_end (write, info);
        png_destroy_write_struct (&write, &info);
        return out.size();
    }

    // Marks a 6 x 6 cell as soon as one of its pixels is set, and hands the grid's size back
    // through the last two parameters. At width 1920 the grid is 320 cells wide, so pixel (13, 7)
    // falls in cell (2, 1), index 322.
    ChangeMask cellGridOf (const ChangeMask& mask, int width, int height, int& gridWidth, int& gridHeight)
    {
        // Rounded up so that a partial cell at the edge still has a place: 1920 gives 320, 1921
        // gives 321.
        gridWidth = (width + 5) / 6;
        gridHeight = (height + 5) / 6;
        ChangeMask cells ((size_t) gridWidth * (size_t) gridHeight, 0);

        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x)
                if (mask[(size_t) y * (size_t) width + (size_t) x] != 0)
                    cells[(size_t) (y / 6) * (size_t) gridWidth + (size_t) (x / 6)] = 1;

        return cells;
    }

    // Both images must have the same size, as a's width and height are used for b too.
    // accumulateChanges has to be measured first: the mask it leaves is the input of the dilation,
    // region and cell measurements further down.
    void benchPair (const char* label, const juce::Image& a, const juce::Image& b)
    {
        const int width = a.getWidth(), height = a.getHeight();
        auto mask = makeMask (width, height);

        report ("accumulateChanges", medianMs (21, [&] { accumulateChanges (a, b, mask); }), label);

        {
            // A separate copy with equal content makes memcmp read each row to its end, since it
            // finds no difference to stop at.
            const auto copy = a.createCopy();
            const juce::Image::BitmapData pa (a, juce::Image::BitmapData::readOnly);
            const juce::Image::BitmapData pb (copy, juce::Image::BitmapData::readOnly);
            // Writing to a volatile keeps the compiler from dropping comparisons whose result
            // nobody uses.
            volatile int sink = 0;
            report ("memcmp of the same bytes", medianMs (21, [&] {
                        for (int y = 0; y < height; ++y)
                            sink = sink + std::memcmp (pa.getLinePointer (y), pb.getLinePointer (y), (size_t) width * 3);
                    }), label);
        }

       #if BRELVANA_WITH_OPENCV
        {
            const juce::Image::BitmapData pa (a, juce::Image::BitmapData::readOnly);
            const juce::Image::BitmapData pb (b, juce::Image::BitmapData::readOnly);
            // These matrices use the images' memory directly, with the images' own row stride, so
            // the BitmapData objects must outlive them.
            const cv::Mat ma (height, width, CV_8UC3, pa.data, (size_t) pa.lineStride);
            const cv::Mat mb (height, width, CV_8UC3, pb.data, (size_t) pb.lineStride);
            // Declared outside the timed work, so the buffers are allocated in the first run and
            // reused afterwards.
            cv::Mat difference, channels[3], anyChannel, changed;
            report ("opencv absdiff + threshold", medianMs (21, [&] {
                        cv::absdiff (ma, mb, difference);
                        cv::split (difference, channels);
                        // Takes the largest of the three channel differences, so one changed
                        // channel is enough: 0, 128 and 0 give 128. The threshold then marks
                        // values strictly above colourTolerance.
                        cv::max (channels[0], channels[1], anyChannel);
                        cv::max (anyChannel, channels[2], anyChannel);
                        cv::threshold (anyChannel, changed, colourTolerance, 1, cv::THRESH_BINARY);
                    }), label);
        }
       #endif

        // Each run dilates a fresh copy, otherwise the mask would keep growing from run to run.
        // The time therefore includes the copy.
        report ("dilateMask, 3 passes", medianMs (11, [&] { auto m = mask; dilateMask (m, width, height, 3); }), label);
        report ("findRegions", medianMs (11, [&] { findRegions (mask, width, height); }), label);

       #if BRELVANA_WITH_OPENCV
        {
            int gridWidth = 0, gridHeight = 0;
            report ("opencv cells + components", medianMs (11, [&] {
                        // Building the grid belongs to the measured work. The matrix on the next
                        // line points into cells, which must live until the labelling is done.
                        auto cells = cellGridOf (mask, width, height, gridWidth, gridHeight);
                        cv::Mat grid (gridHeight, gridWidth, CV_8U, cells.data()), joined, labels, stats, centroids;
                        // Grows each marked cell by one in all directions, so marked cells with up
                        // to two empty ones between them end up in the same component.
                        cv::dilate (grid, joined, cv::Mat::ones (3, 3, CV_8U));
                        cv::connectedComponentsWithStats (joined, labels, stats, centroids, 8);
                    }), label);
        }
       #endif
    }
}

namespace
{
    // Everything that needs the framework's GUI support, which must be shut down (and with it its
    // connection to the display) before the display session ends: a private server stopped under
    // a live connection ends the process with an X I/O error.
    void runBenchmarks (const juce::File& example, const juce::File& rawFolder)
    {
        const juce::ScopedJuceInitialiser_GUI guiSupport;

        juce::Image base, moved;

        {
            juce::VST3PluginFormat format;
            juce::OwnedArray<juce::PluginDescription> descriptions;
            juce::String error;
            std::unique_ptr<juce::AudioPluginInstance> instance;
            // Declared after the instance so that it is destroyed before it on any way out of this
            // block; an editor must not outlive its processor.
            std::unique_ptr<juce::AudioProcessorEditor> editor;
            void* window = nullptr;

            if (loadFirstPlugin (format, example, descriptions, error, instance) == LoadOutcome::ready
                 && openEditorWindow (*instance, editor, window) == EditorOutcome::open)
            {
                base = captureWindow (window);
                report ("captureWindow", medianMs (21, [&] { captureWindow (window); }), "the example editor");

                auto mask = makeMask (base.getWidth(), base.getHeight());
                // Times capture and comparison together, against the base image taken before any
                // parameter moved.
                report ("captureWindow + accumulateChanges", medianMs (21, [&] { accumulateChanges (base, captureWindow (window), mask); }),
                        "the example editor");

                instance->getParameters()[0]->setValueNotifyingHost (1.0f);
                // An editor shows a new value once it has repainted, not inside the call that sets
                // it, so this stands between the change and the second capture.
                settle (300);
                moved = captureWindow (window);

                report ("imageToDataUri", medianMs (21, [&] { imageToDataUri (base); }), "the example's base image");
                std::vector<unsigned char> png;
                report ("plain libpng encode", medianMs (21, [&] { plainPngEncode (base, png); }), "the example's base image");
                // Adds the base64 step to the measurement above, so the gap between the two lines
                // is its cost.
                report ("plain libpng encode + base64", medianMs (21, [&] {
                            plainPngEncode (base, png);
                            juce::Base64::toBase64 (png.data(), png.size());
                        }), "the example's base image");

                editor.reset();
                instance.reset();
            }
            else
            {
                std::printf ("(no example editor: captures and the real pair are skipped)\n");
            }
        }

        // Both images stay null when the plug-in or its editor could not be opened, and the real
        // pair is then left out.
        if (base.isValid() && moved.isValid())
        {
            // Brought to the synthetic pair's size so that the two sets of figures can be
            // compared.
            const auto a = scaled (base, 1920, 1080), b = scaled (moved, 1920, 1080);
            benchPair ("real pair, 1920 x 1080", a, b);

            if (rawFolder.isDirectory())
            {
                saveRaw (a, rawFolder.getChildFile ("real-a.rgba"));
                saveRaw (b, rawFolder.getChildFile ("real-b.rgba"));
            }
        }

        const auto synthetic = syntheticPair (1920, 1080);
        const auto& sa = synthetic.first;
        const auto& sb = synthetic.second;
        benchPair ("synthetic pair, 1920 x 1080", sa, sb);

        if (rawFolder.isDirectory())
        {
            saveRaw (sa, rawFolder.getChildFile ("synthetic-a.rgba"));
            saveRaw (sb, rawFolder.getChildFile ("synthetic-b.rgba"));
        }

        // The second size has four times the pixels of the first, so the two times show how the
        // search grows with the area when all pixels are set.
        for (const auto size : { std::pair { 1920, 1080 }, { 3840, 2160 } })
        {
            const int width = size.first, height = size.second;
            const ChangeMask full ((size_t) width * (size_t) height, 1);
            char label[64];
            std::snprintf (label, sizeof (label), "full mask, %d x %d", width, height);
            report ("findRegions", medianMs (11, [&] { findRegions (full, width, height); }), label);
        }
    }
}

// Returns 1 when there is no display and 0 otherwise, even if the example editor could not be
// opened.
int main (int argc, char** argv)
{
    if (! openDisplaySession())
    {
        std::fprintf (stderr, "brelvana-bench: no display: set DISPLAY or install Xvfb\n");
        return 1;
    }

    runBenchmarks (juce::File (argc > 1 ? juce::String (argv[1]) : juce::String()),
                   juce::File (argc > 2 ? juce::String (argv[2]) : juce::String()));

    closeDisplaySession();
    return 0;
}
