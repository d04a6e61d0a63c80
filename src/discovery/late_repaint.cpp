#include "discovery/late_repaint.h"

#include "host/plugin_host.h"

#include <algorithm>

namespace brelvana
{

int frameWait (const EditorPace& pace, const LateRepaintChecks& checks)
{
    if (! checks.waitForLateEditor || pace.lateMs <= 0)
        return frameWaitMs;

    return std::max (frameWaitMs, pace.lateMs + lookStepMs);
}

int lookLimit (const EditorPace& pace, int waitedMs)
{
    if (! pace.lateSeen)
        return waitedMs + quickLookMs;

    return std::max (waitedMs + lateLookMs, 2 * pace.lateMs);
}

namespace
{
    bool differs (const juce::Image& a, const juce::Image& b, const LookArea& area, int tolerance)
    {
        return differsOutside (a, b, area.ignored, area.width, area.height, tolerance);
    }
}

Look lookUntilRest (const EditorView& view, const juce::Image& before, const LookArea& area,
                    int sinceMs, int untilMs, const EditorPace& pace, const LateRepaintChecks& checks,
                    const juce::Image* expected)
{
    // Movement and rest are told by any change at all: a fade whose every step stays within the
    // colour tolerance is still moving.
    const int tolerance = checks.restMeansNoChange ? 0 : colourTolerance;
    EditorPace seenLate = pace;
    seenLate.lateSeen = true;

    Look look;
    look.picture = before;
    int elapsed = sinceMs;
    int limit = untilMs;
    int restingSince = 0;

    while (elapsed < limit)
    {
        view.wait (lookStepMs, WorkKind::lateRepaints);
        elapsed += lookStepMs;
        const auto picture = view.photograph();

        if (expected != nullptr && ! differs (picture, *expected, area, 0))
        {
            look.outcome = LookOutcome::settled;
            look.picture = picture;
            look.lastChangeMs = elapsed;
            return look;
        }

        if (look.outcome == LookOutcome::unmoved)
        {
            if (! differs (picture, before, area, tolerance))
                continue;

            // An editor that moves after its wait is late: it gets the time a late editor gets.
            look.outcome = LookOutcome::restless;
            limit = std::max (limit, lookLimit (seenLate, sinceMs));
        }
        else if (! differs (picture, look.picture, area, tolerance))
        {
            if (elapsed - restingSince >= restMs && elapsed > pace.lateMs)
            {
                look.outcome = differs (look.picture, before, area, 0) ? LookOutcome::settled : LookOutcome::returned;
                return look;
            }

            continue;
        }

        look.picture = picture;
        look.lastChangeMs = elapsed;
        restingSince = elapsed;
    }

    return look;
}

void learnFrom (const Look& look, EditorPace& pace)
{
    if (look.outcome != LookOutcome::settled && look.outcome != LookOutcome::restless)
        return;

    pace.lateSeen = true;
    pace.lateMs = std::max (pace.lateMs, look.lastChangeMs);
}

void endParameter (EditorPace& pace, bool seenLate)
{
    pace.quietParameters = seenLate ? 0 : pace.quietParameters + 1;

    if (pace.quietParameters >= paceMemoryParameters)
    {
        pace.lateMs = 0;
        pace.quietParameters = 0;
    }
}

std::vector<int> repeatedFrames (const juce::Array<juce::Image>& frameImages, const std::vector<int>& precedingFrames,
                                 juce::Rectangle<int> part, const LookArea& area)
{
    const int count = frameImages.size();

    // Exact comparison of the part's pixels outside the ignored ones.
    const auto same = [&] (int a, int b) {
        const auto& first = frameImages.getReference (a);
        const auto& second = frameImages.getReference (b);

        if (! first.isValid() || ! second.isValid())
            return false;

        const juce::Image::BitmapData firstPixels (first, juce::Image::BitmapData::readOnly);
        const juce::Image::BitmapData secondPixels (second, juce::Image::BitmapData::readOnly);
        const auto inside = part.getIntersection ({ std::min (first.getWidth(), second.getWidth()),
                                                    std::min (first.getHeight(), second.getHeight()) });

        for (int y = inside.getY(); y < inside.getBottom(); ++y)
            for (int x = inside.getX(); x < inside.getRight(); ++x)
                if (area.ignored[(size_t) y * (size_t) area.width + (size_t) x] == 0
                    && pixelsDiffer (firstPixels.getPixelPointer (x, y), secondPixels.getPixelPointer (x, y), 0))
                    return false;

        return true;
    };

    std::vector<int> repeated;

    for (int frame = 0; frame < count; ++frame)
    {
        const int before = precedingFrames[(size_t) frame];

        if (before < 0 || std::abs (before - frame) < 2 || ! same (frame, before))
            continue;

        if ((frame == 0 || ! same (frame, frame - 1)) && (frame == count - 1 || ! same (frame, frame + 1)))
            repeated.push_back (frame);
    }

    return repeated;
}

} // namespace brelvana
