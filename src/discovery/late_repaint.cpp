#include "discovery/late_repaint.h"

#include "host/plugin_host.h"

#include <algorithm>

namespace brelvana
{

LateRepaintChecks LateRepaintChecks::none()
{
    LateRepaintChecks checks;

    for (auto* check : { &checks.staleFrames, &checks.firstProbes, &checks.repeatedPictures, &checks.residue,
                         &checks.hiddenParameters, &checks.replaceOnlyAfterMoving, &checks.restMeansNoChange,
                         &checks.waitForLateEditor, &checks.confirmParts, &checks.firstPaint })
        *check = false;

    return checks;
}

bool knownLate (const EditorPace& pace)
{
    return pace.lateMs > 0;
}

int frameWait (const EditorPace& pace, const LateRepaintChecks& checks)
{
    if (! checks.waitForLateEditor || ! knownLate (pace))
        return frameWaitMs;

    return std::max (frameWaitMs, pace.lateMs + lookStepMs);
}

int lookLimit (const EditorPace& pace, int waitedMs)
{
    if (! knownLate (pace))
        return waitedMs + quickLookMs;

    return std::max (waitedMs + lookStepMs, std::min (certainRestMs, std::max (waitedMs + lateLookMs, 2 * pace.lateMs)));
}

int movingLookLimit (const EditorPace&, int waitedMs)
{
    // Long enough for the latest drawing and the rest after it.
    return std::max (waitedMs, certainRestMs) + restMs;
}

int budgetLeft (const LateBudget& budget)
{
    if (budget.spent)
        return 0;

    return (int) std::max (0LL, std::max (budget.fixedWaitMs, budget.sureWaitMs) * lateBudgetPercent / 100 - budget.spentMs
                                   - budget.reservedMs);
}

bool affords (LateBudget& budget, int costMs)
{
    if (costMs > budgetLeft (budget))
        budget.spent = true;

    return ! budget.spent;
}

int LateRepaintExtras::beyondInTimeExtras() const
{
    return replacedFrames + residueLooks + hiddenParameterSweeps + partsDropped;
}

namespace
{
    bool differs (const juce::Image& a, const juce::Image& b, const LookArea& area, int tolerance)
    {
        return differsOutside (a, b, area.ignored, area.width, area.height, tolerance);
    }

}

bool differsInPart (const juce::Image& a, const juce::Image& b, juce::Rectangle<int> part, const LookArea& area,
                    int tolerance)
{
    if (! a.isValid() || ! b.isValid())
        return true;

    const juce::Image::BitmapData first (a, juce::Image::BitmapData::readOnly);
    const juce::Image::BitmapData second (b, juce::Image::BitmapData::readOnly);
    const auto inside = part.getIntersection ({ std::min ({ a.getWidth(), b.getWidth(), area.width }),
                                                std::min ({ a.getHeight(), b.getHeight(), area.height }) });

    for (int y = inside.getY(); y < inside.getBottom(); ++y)
        for (int x = inside.getX(); x < inside.getRight(); ++x)
            if (area.ignored[(size_t) y * (size_t) area.width + (size_t) x] == 0
                && pixelsDiffer (first.getPixelPointer (x, y), second.getPixelPointer (x, y), tolerance))
                return true;

    return false;
}

bool sameInPart (const juce::Image& a, const juce::Image& b, juce::Rectangle<int> part, const LookArea& area)
{
    return a.isValid() && b.isValid() && ! differsInPart (a, b, part, area, 0);
}

Look lookUntilRest (const EditorView& view, const juce::Image& before, const LookArea& area,
                    int sinceMs, int untilMs, int movingUntilMs, const LateRepaintChecks& checks,
                    int budgetMs, const juce::Image* expected)
{
    // Movement and rest are told by any change at all: a fade whose every step stays within the
    // colour tolerance is still moving.
    const int tolerance = checks.restMeansNoChange ? 0 : colourTolerance;
    // Rest counts only once the editor has had the time to draw everything, so that a picture
    // caught between two parts of a drawing is never taken for rest.
    const int restFromMs = checks.replaceOnlyAfterMoving ? certainRestMs : 0;

    Look look;
    look.picture = before;
    int elapsed = sinceMs;
    int limit = untilMs;
    int restingSince = 0;

    while (elapsed < limit)
    {
        if (budgetMs < lookStepMs)
        {
            look.cutShort = true;
            look.endMs = elapsed;
            return look;
        }

        budgetMs -= lookStepMs;
        view.wait (lookStepMs, WorkKind::lateRepaints);
        elapsed += lookStepMs;
        const auto picture = view.photograph();

        if (expected != nullptr && ! differs (picture, *expected, area, 0))
        {
            look.outcome = LookOutcome::settled;
            look.picture = picture;
            look.lastChangeMs = elapsed;
            look.endMs = elapsed;
            return look;
        }

        if (look.outcome == LookOutcome::unmoved)
        {
            if (! differs (picture, before, area, tolerance))
                continue;

            // An editor that moves after its wait is late: it gets the time a late editor gets.
            look.outcome = LookOutcome::restless;
            limit = std::max (limit, movingUntilMs);
        }
        else if (! differs (picture, look.picture, area, tolerance))
        {
            if (elapsed - restingSince >= restMs && elapsed >= restFromMs)
            {
                look.outcome = differs (look.picture, before, area, 0) ? LookOutcome::settled : LookOutcome::returned;
                look.endMs = elapsed;
                return look;
            }

            continue;
        }

        look.picture = picture;
        look.lastChangeMs = elapsed;
        restingSince = elapsed;
    }

    look.endMs = elapsed;
    return look;
}

void learnFrom (const Look& look, EditorPace& pace)
{
    // Only a drawing that came to rest teaches a pace: an editor that keeps moving may be
    // something that moves by itself, and would teach ever longer waits.
    if (look.outcome != LookOutcome::settled)
        return;

    pace.lateMs = std::min (latestDrawMs, std::max (pace.lateMs, look.lastChangeMs));
    pace.longestLateMs = std::max (pace.longestLateMs, pace.lateMs);
    pace.quietParameters = 0;
}

void endParameter (EditorPace& pace, bool seenLate)
{
    pace.quietParameters = seenLate ? 0 : pace.quietParameters + 1;

    if (pace.quietParameters >= paceMemoryParameters)
    {
        // The next stale photograph is looked at long again: an editor still as late shows it.
        pace.lateMs = 0;
        pace.quietParameters = 0;
        pace.glanced = false;
    }
}

std::vector<int> repeatedFrames (const juce::Array<juce::Image>& frameImages, const std::vector<int>& precedingFrames,
                                 juce::Rectangle<int> part, const LookArea& area)
{
    const int count = frameImages.size();
    const auto same = [&] (int a, int b) { return sameInPart (frameImages.getReference (a), frameImages.getReference (b), part, area); };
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

std::vector<int> framesLikeANeighbour (const juce::Array<juce::Image>& frameImages, const juce::StringArray& texts,
                                       juce::Rectangle<int> part, const LookArea& area)
{
    const int count = frameImages.size();
    std::vector<int> alike;

    for (int frame = 1; frame < count; ++frame)
        if (sameInPart (frameImages.getReference (frame), frameImages.getReference (frame - 1), part, area))
            alike.push_back (frame);

    // One pair alike in a part that changes everywhere else, whose texts say the values differ:
    // one of the two was photographed before the editor had drawn it.
    if (alike.size() != 1 || count < 4 || texts[alike[0]] == texts[alike[0] - 1])
        return {};

    return { alike[0] - 1, alike[0] };
}

std::vector<int> framesOfOneFlash (const juce::Array<juce::Image>& frameImages, const std::vector<int>& photoOrder,
                                   const juce::Image& baseImage, juce::Rectangle<int> part, const LookArea& area)
{
    std::vector<int> lit;

    for (const int frame : photoOrder)
    {
        const auto& image = frameImages.getReference (frame);

        if (image.isValid() && differsInPart (image, baseImage, part, area, colourTolerance))
            lit.push_back (frame);
    }

    if (lit.empty())
        return {};

    for (const int frame : lit)
        if (! sameInPart (frameImages.getReference (frame), frameImages.getReference (lit[0]), part, area))
            return {};

    return lit;
}

} // namespace brelvana
