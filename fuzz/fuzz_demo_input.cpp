// The comparison's reader on demo.json text of any bytes, then the comparison and its report on
// what it accepts. A document is refused with a problem that names it, or read within the limits
// it documents; an accepted document compares with itself as unchanged, and with a copy whose
// parts moved a pixel and whose texts turned around, without a crash, a leak or a read outside
// any picture.

#include "fuzz_check.h"
#include "compare/comparison.h"
#include "compare/demo_input.h"
#include "compare/report.h"

#include <algorithm>

namespace
{
    // The demo with each control's first part a pixel to the right where the editor allows it,
    // its parts in the other order, and its texts reversed.
    brelvana::Demo altered (brelvana::Demo demo)
    {
        for (auto& control : demo.controls)
        {
            if (! control.parts.empty())
            {
                auto& first = control.parts.front();

                if (first.box.getRight() < demo.width)
                {
                    first.box.translate (1, 0);
                    first.x = (double) first.box.getX() / demo.width;
                }
            }

            std::reverse (control.parts.begin(), control.parts.end());

            juce::StringArray reversed;

            for (int i = control.texts.size(); --i >= 0;)
                reversed.add (control.texts[i]);

            control.texts = reversed;
        }

        return demo;
    }
}

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, size_t size)
{
    using namespace brelvana;

    const auto text = juce::String::fromUTF8 (reinterpret_cast<const char*> (data), (int) size);
    const auto reading = readDemoText (text, "fuzz/demo.json");

    if (! reading.ok)
    {
        FUZZ_CHECK (reading.problem.startsWith ("fuzz/demo.json"), reading.problem);
        return 0;
    }

    const auto& demo = reading.demo;
    FUZZ_CHECK (demo.width >= 1 && demo.height >= 1 && (std::int64_t) demo.width * demo.height <= demoLimits::maxEditorPixels,
                demo.width << " x " << demo.height);

    for (const auto& control : demo.controls)
    {
        FUZZ_CHECK (control.frames >= 1 && control.frames <= demoLimits::maxFrames, control.frames);
        FUZZ_CHECK (control.start >= 0 && control.start < control.frames, control.start);

        for (const auto& part : control.parts)
            FUZZ_CHECK (! part.box.isEmpty() && juce::Rectangle<int> (0, 0, demo.width, demo.height).contains (part.box),
                        part.box.toString());
    }

    if (const auto wrong = checkDemoImages (demo, "fuzz/demo.json"); wrong.isNotEmpty())
    {
        FUZZ_CHECK (wrong.startsWith ("fuzz/demo.json"), wrong);
        return 0;
    }

    const auto same = compareDemos (demo, demo, {}, true);
    FUZZ_CHECK (! same.counts && same.controls.empty(), "a demo differs from itself");

    const auto other = altered (demo);
    const auto animated = learnAnimation (demo, other);
    ComparisonReport report;
    report.plugins.push_back (compareDemos (demo, other, animated, false));

    for (const auto& control : report.plugins.front().controls)
        for (const auto& part : control.parts)
            for (const auto& frame : part.frames)
                FUZZ_CHECK (frame.difference.pixels >= 0 && frame.frame >= 0 && frame.frame < demoLimits::maxFrames, frame.frame);

    FUZZ_CHECK (reportHtml (report).find ("</html>") != std::string::npos, "the report page is cut short");
    FUZZ_CHECK (! reportJson (report).empty(), "no report.json");
    return 0;
}
