/*
 * Compares two demos and reduces what it finds to statuses, counts and pictures. Controls are
 * paired by name, then their parts by overlap or size, and paired parts are compared frame by
 * frame where the editors and frame counts agree. The base images are compared last, outside the
 * parts. Pixel differences inside the animated areas are tallied apart, so movement seen between
 * two runs of one build does not count as a change. Those areas come from learnAnimation, which
 * has to run before compareDemos. Both sides' base images are decoded on demand and shared by the
 * steps of one comparison.
 */
#include "compare/comparison.h"

#include "capture/regions.h"

#include <algorithm>
#include <map>

namespace brelvana
{

// Each name takes the first equal name still free, so duplicates pair in order. Before Gain, Mix,
// Gain against after Gain, Gain, Pan gives (0,0), (1,-1), (2,1), (-1,2). An index of -1 means no
// partner on that side, and names found only in after come last.
std::vector<std::pair<int, int>> matchNames (const juce::StringArray& before, const juce::StringArray& after)
{
    std::vector<std::pair<int, int>> pairs;
    std::vector<bool> taken ((size_t) after.size(), false);

    for (int i = 0; i < before.size(); ++i)
    {
        int partner = -1;

        for (int j = 0; j < after.size() && partner < 0; ++j)
            if (! taken[(size_t) j] && after[j] == before[i])
                partner = j;

        if (partner >= 0)
            taken[(size_t) partner] = true;

        pairs.emplace_back (i, partner);
    }

    for (int j = 0; j < after.size(); ++j)
        if (! taken[(size_t) j])
            pairs.emplace_back (-1, j);

    return pairs;
}

// The tolerance is inclusive and applies to each of x, y, width and height separately. With a
// tolerance of 7, a shift in x from 10 to 17 is still the same place, and one to 18 is a move.
PartChange partChange (juce::Rectangle<int> before, juce::Rectangle<int> after, int tolerance)
{
    const auto near = [tolerance] (int a, int b) { return std::abs (a - b) <= tolerance; };
    const bool samePlace = near (before.getX(), after.getX()) && near (before.getY(), after.getY());
    const bool sameSize = near (before.getWidth(), after.getWidth()) && near (before.getHeight(), after.getHeight());

    if (samePlace && sameSize)
        return PartChange::same;

    if (sameSize)
        return PartChange::moved;

    return samePlace ? PartChange::resized : PartChange::movedAndResized;
}

// Pairs boxes in two passes: the best overlaps first, then leftovers of equal size. Both lists
// must be in the same pixel grid. The result has the form matchNames gives, with -1 for a missing
// partner.
std::vector<std::pair<int, int>> matchParts (const std::vector<juce::Rectangle<int>>& before,
                                             const std::vector<juce::Rectangle<int>>& after, int tolerance)
{
    struct Candidate
    {
        double overlap;
        int i, j;
    };

    std::vector<Candidate> candidates;

    for (int i = 0; i < (int) before.size(); ++i)
        for (int j = 0; j < (int) after.size(); ++j)
        {
            const auto shared = before[(size_t) i].getIntersection (after[(size_t) j]);

            // Boxes that only touch or lie apart are no candidates here. It also keeps the
            // division below away from a union of zero.
            if (shared.isEmpty())
                continue;

            const auto area = [] (juce::Rectangle<int> r) { return (double) r.getWidth() * (double) r.getHeight(); };
            // The score is the shared area over the area of the union. Two 10 by 10 boxes offset
            // by 5 in x share 50, which gives 50 / (100 + 100 - 50), about 0.33; identical boxes
            // give 1.
            candidates.push_back ({ area (shared) / (area (before[(size_t) i]) + area (after[(size_t) j]) - area (shared)), i, j });
        }

    // A stable sort keeps equal overlaps in index order, so the same demos lead to the same pairs
    // on every run.
    std::stable_sort (candidates.begin(), candidates.end(),
                      [] (const Candidate& a, const Candidate& b) { return a.overlap > b.overlap; });

    std::vector<int> partnerOfBefore (before.size(), -1), partnerOfAfter (after.size(), -1);

    // Greedy from the best overlap down: a pair is taken only while both of its boxes are free, so
    // no box gets two partners.
    for (const auto& c : candidates)
        if (partnerOfBefore[(size_t) c.i] < 0 && partnerOfAfter[(size_t) c.j] < 0)
        {
            partnerOfBefore[(size_t) c.i] = c.j;
            partnerOfAfter[(size_t) c.j] = c.i;
        }

    // Parts that moved clear of where they were: the same size, in the same order.
    for (int i = 0; i < (int) before.size(); ++i)
        for (int j = 0; j < (int) after.size() && partnerOfBefore[(size_t) i] < 0; ++j)
            if (partnerOfAfter[(size_t) j] < 0
                 && partChange (before[(size_t) i], after[(size_t) j].withPosition (before[(size_t) i].getPosition()), tolerance)
                        == PartChange::same)
            {
                // The after box was tested at the before box's position, so only width and height
                // could tell them apart. The distance moved plays no part.
                partnerOfBefore[(size_t) i] = j;
                partnerOfAfter[(size_t) j] = i;
            }

    std::vector<std::pair<int, int>> pairs;

    for (int i = 0; i < (int) before.size(); ++i)
        pairs.emplace_back (i, partnerOfBefore[(size_t) i]);

    for (int j = 0; j < (int) after.size(); ++j)
        if (partnerOfAfter[(size_t) j] < 0)
            pairs.emplace_back (-1, j);

    return pairs;
}

// Copies the demo and drops its controls, and with them their sprites. The other fields, the base
// image among them, stay for the report.
Demo demoFacts (const Demo& demo)
{
    auto facts = demo;
    facts.controls.clear();
    return facts;
}

namespace
{
    // The farthest a part's content is looked for when it moved.
    constexpr int shiftReach = 8;
    // The report shows this many areas of base image difference at most; the facts name them all.
    constexpr int maxBasePictures = 8;

    // An image decoded from its data URI the first time it is needed.
    class LazyImage
    {
    public:
        explicit LazyImage (const juce::String& uriToUse) : uri (uriToUse) {}

        const juce::Image& get()
        {
            // A flag of its own, not the state of the image, decides whether to decode, so an
            // image that decodes to nothing is not tried again on each call.
            if (! decoded)
            {
                image = decodePngDataUri (uri);
                decoded = true;
            }

            return image;
        }

    private:
        juce::String uri;
        juce::Image image;
        bool decoded = false;
    };

    // Holds a reference, so the demo must outlive it. It is passed on by reference because get()
    // changes the lazy image, and a copy would decode the base again.
    struct Side
    {
        const Demo& demo;
        LazyImage base;
    };

    juce::StringArray controlNames (const Demo& demo)
    {
        juce::StringArray names;

        for (const auto& control : demo.controls)
            names.add (control.name);

        return names;
    }

    // Before's box in after's pixels, so that parts of editors of different sizes compare by their
    // places relative to the editor.
    juce::Rectangle<int> inGridOf (const DemoPart& part, const Demo& grid)
    {
        // A part at x 0.25 with width 0.1, placed in a grid 600 wide, gets x 150 and width 60.
        // Rounding can move an edge by a pixel, which is one reason the caller allows a tolerance
        // between sizes.
        return { (int) std::lround (part.x * grid.width), (int) std::lround (part.y * grid.height),
                 (int) std::lround (part.w * grid.width), (int) std::lround (part.h * grid.height) };
    }

    // One side's start frame of a part, over the part alone.
    Pictures partAlone (const DemoPart& part, int startFrame, Side& side, bool isBefore)
    {
        Pictures pictures;
        pictures.area = part.box;
        pictures.frame = startFrame;
        const auto view = frameView (decodePngDataUri (part.sprite), part.box, startFrame, side.base.get(), part.box);
        (isBefore ? pictures.before : pictures.after) = view;
        return pictures;
    }

    // Expects editors of one size and a frame count that holds for both strips. Frames with any
    // difference are added to the result, and the pictures kept are those of the frame with the
    // most differing pixels.
    void compareFrames (const DemoPart& before, const DemoPart& after, int frames, Side& beforeSide, Side& afterSide,
                        const std::vector<juce::Rectangle<int>>& animatedAreas, PartComparison& result)
    {
        result.framesCompared = true;

        // The probe encodes the same pixels into the same bytes.
        if (before.box == after.box && before.sprite == after.sprite)
            return;

        const auto beforeStrip = decodePngDataUri (before.sprite);
        const auto afterStrip = decodePngDataUri (after.sprite);
        const auto area = unionOf (before.box, after.box);
        // When the boxes differ, their union reaches beyond at least one of them, and the pixels
        // there have to come from that side's base image. With equal boxes the strips cover the
        // whole area and decoding the bases is avoided.
        const bool needsBase = before.box != after.box;
        const juce::Image none;
        // Starting at -1 lets a frame with only animated differences, whose count is 0, still
        // supply pictures. Later frames replace them only with a strictly higher count, so the
        // first of equals stays.
        int worst = -1;

        for (int frame = 0; frame < frames; ++frame)
        {
            auto beforeView = frameView (beforeStrip, before.box, frame, needsBase ? beforeSide.base.get() : none, area);
            auto afterView = frameView (afterStrip, after.box, frame, needsBase ? afterSide.base.get() : none, area);
            auto mask = differenceMask (beforeView, afterView);
            const auto difference = measureDifference (mask, area, animatedAreas);

            // A frame that differs only in animated areas is still recorded, though partCounts
            // does not let it make the part changed.
            if (difference.pixels == 0 && difference.animatedPixels == 0)
                continue;

            FrameDifference frameDifference { frame, difference, std::nullopt };

            // A shift is looked for with the surroundings too: what came into the part from beside it.
            if (difference.pixels > 0)
            {
                // The margin is clipped to the base image, so the area has to be moved into the
                // coordinates of the clipped view. An area at x 3 with width 20 grows to -5..31,
                // is clipped to 0..31, and lies at x 3 within it.
                const auto around = area.expanded (shiftReach).getIntersection (beforeSide.base.get().getBounds());
                frameDifference.shift = findShift (frameView (beforeStrip, before.box, frame, beforeSide.base.get(), around),
                                                   frameView (afterStrip, after.box, frame, afterSide.base.get(), around),
                                                   area - around.getPosition(), shiftReach);
            }

            if (difference.pixels > worst)
            {
                worst = difference.pixels;
                result.pictures = { area, frame, beforeView, afterView, differencePicture (afterView, mask) };
            }

            result.frames.push_back (frameDifference);
        }
    }

    // A part counts when its box changed or when some frame has differing pixels outside the
    // animated areas.
    bool partCounts (const PartComparison& part)
    {
        return part.change != PartChange::same
            || std::any_of (part.frames.begin(), part.frames.end(), [] (const FrameDifference& f) { return f.difference.pixels > 0; });
    }

    // Compares two controls already paired by name. The result is changed if the frame count,
    // discreteness, start frame, a text or a part differs, and compareDemos uses that to decide
    // whether to keep the details.
    ControlComparison compareControls (const DemoControl& before, const DemoControl& after, Side& beforeSide, Side& afterSide,
                                       bool sameSize, const std::vector<juce::Rectangle<int>>& animatedAreas)
    {
        ControlComparison result;
        result.name = before.name;
        result.framesBefore = before.frames;
        result.framesAfter = after.frames;
        result.discreteBefore = before.discrete;
        result.discreteAfter = after.discrete;
        result.startBefore = before.start;
        result.startAfter = after.start;
        result.frameTexts = after.texts;

        // Runs to the longer of the two lists. With three texts before and two after, frame 2 has
        // a before text and no after text, which counts as a change; a missing text also differs
        // from an empty one.
        for (int frame = 0; frame < std::max (before.texts.size(), after.texts.size()); ++frame)
        {
            TextChange change { frame, std::nullopt, std::nullopt };

            if (frame < before.texts.size())
                change.before = before.texts[frame];

            if (frame < after.texts.size())
                change.after = after.texts[frame];

            if (change.before != change.after)
                result.texts.push_back (change);
        }

        std::vector<juce::Rectangle<int>> beforeBoxes, afterBoxes;

        // Before's boxes are converted to after's grid for matching only. The boxes stored in the
        // result further down stay in each demo's own pixels.
        for (const auto& part : before.parts)
            beforeBoxes.push_back (inGridOf (part, afterSide.demo));

        for (const auto& part : after.parts)
            afterBoxes.push_back (part.box);

        // Regions are found on 6-pixel cells: across editor sizes, a cell and its 1-pixel margin.
        const int tolerance = sameSize ? 0 : cellSize + 1;
        bool changed = before.frames != after.frames || before.discrete != after.discrete || before.start != after.start
                    || ! result.texts.empty();

        for (const auto& [i, j] : matchParts (beforeBoxes, afterBoxes, tolerance))
        {
            PartComparison part;
            part.beforeIndex = i;
            part.afterIndex = j;

            if (i >= 0)
                part.beforeBox = before.parts[(size_t) i].box;

            if (j >= 0)
                part.afterBox = after.parts[(size_t) j].box;

            if (i < 0)
            {
                part.change = PartChange::added;
                // A part on one side has no frame to compare with, so it is shown at its own
                // control's start frame.
                part.pictures = partAlone (after.parts[(size_t) j], after.start, afterSide, false);
            }
            else if (j < 0)
            {
                part.change = PartChange::removed;
                part.pictures = partAlone (before.parts[(size_t) i], before.start, beforeSide, true);
            }
            else
            {
                // Uses the converted boxes, so a part that merely scaled with the editor can come
                // out as the same.
                part.change = partChange (beforeBoxes[(size_t) i], afterBoxes[(size_t) j], tolerance);

                // Frame i of either stands for the same value only when the counts agree, and
                // pixels compare only at one size.
                if (sameSize && before.frames == after.frames)
                    compareFrames (before.parts[(size_t) i], after.parts[(size_t) j], before.frames, beforeSide, afterSide,
                                   animatedAreas, part);
            }

            // Added and removed parts count here too, because their change is not
            // PartChange::same.
            changed = changed || partCounts (part);
            result.parts.push_back (part);
        }

        result.change = changed ? ControlChange::changed : ControlChange::unchanged;
        return result;
    }

    // Describes a control without a partner. Only the fields of the side it is on are filled and
    // the others keep their defaults; each of its parts is listed as added or removed with a
    // picture.
    ControlComparison controlOnOneSide (const DemoControl& control, Side& side, bool isBefore)
    {
        ControlComparison result;
        result.name = control.name;
        result.change = isBefore ? ControlChange::removed : ControlChange::added;
        (isBefore ? result.framesBefore : result.framesAfter) = control.frames;
        (isBefore ? result.discreteBefore : result.discreteAfter) = control.discrete;
        (isBefore ? result.startBefore : result.startAfter) = control.start;
        result.frameTexts = control.texts;

        for (int i = 0; i < (int) control.parts.size(); ++i)
        {
            PartComparison part;
            part.change = isBefore ? PartChange::removed : PartChange::added;
            (isBefore ? part.beforeIndex : part.afterIndex) = i;
            (isBefore ? part.beforeBox : part.afterBox) = control.parts[(size_t) i].box;
            part.pictures = partAlone (control.parts[(size_t) i], control.start, side, isBefore);
            result.parts.push_back (part);
        }

        return result;
    }

    // The base images' differences outside every part of either demo.
    void compareBases (Side& before, Side& after, const std::vector<juce::Rectangle<int>>& animatedAreas,
                       PluginComparison& result)
    {
        // Set before the early returns, so identical bases are reported as compared and without
        // difference, unlike editors of two sizes, for which this function is not called.
        result.baseCompared = true;

        if (before.demo.base == after.demo.base)
            return;

        const auto& beforeBase = before.base.get();
        const auto& afterBase = after.base.get();
        const juce::Rectangle<int> editor (0, 0, before.demo.width, before.demo.height);

        // The mask is indexed by the editor's size, so an image of another size cannot be compared
        // by pixel. The whole editor is then taken as different: 800 by 600 gives 480000 pixels,
        // with no pictures.
        if (beforeBase.getBounds() != editor || afterBase.getBounds() != editor)
        {
            result.base.pixels = editor.getWidth() * editor.getHeight();
            result.base.box = editor;
            return;
        }

        auto mask = differenceMask (beforeBase, afterBase);

        // Parts are compared frame by frame elsewhere, so their boxes are cleared from the mask.
        // Both demos' parts are cleared, since a part that moved leaves its old place different in
        // the base as well.
        for (const auto* demo : { &before.demo, &after.demo })
            for (const auto& control : demo->controls)
                for (const auto& part : control.parts)
                {
                    // Clipping to the editor keeps the row fills below inside the mask when a box
                    // reaches past the edge.
                    const auto box = part.box.getIntersection (editor);

                    for (int y = box.getY(); y < box.getBottom(); ++y)
                        std::fill_n (mask.begin() + (std::ptrdiff_t) y * editor.getWidth() + box.getX(), box.getWidth(), 0);
                }

        result.base = measureDifference (mask, editor, animatedAreas);

        if (result.base.pixels + result.base.animatedPixels == 0)
            return;

        // Each area where they differ, animated or not, with a margin to see it in its place.
        auto areas = findRegions (mask, editor.getWidth(), editor.getHeight());
        // The size can only shrink here, and the pixel totals measured above still cover the areas
        // left out.
        areas.resize (std::min (areas.size(), (size_t) maxBasePictures));

        for (const auto& area : areas)
        {
            const auto shown = area.expanded (cellSize).getIntersection (editor);
            // The cut-out has its own row width, so the mask is copied pixel by pixel, with the
            // position of the shown area added on the editor's side.
            auto shownMask = makeMask (shown.getWidth(), shown.getHeight());

            for (int y = 0; y < shown.getHeight(); ++y)
                for (int x = 0; x < shown.getWidth(); ++x)
                    shownMask[(size_t) y * (size_t) shown.getWidth() + (size_t) x]
                        = mask[(size_t) (y + shown.getY()) * (size_t) editor.getWidth() + (size_t) (x + shown.getX())];

            // An empty strip and box leave only the base image in the view. The pictures carry
            // frame -1, as they belong to no frame of a control.
            const auto afterView = frameView ({}, {}, 0, afterBase, shown);
            result.basePictures.push_back ({ shown, -1, frameView ({}, {}, 0, beforeBase, shown), afterView,
                                             differencePicture (afterView, shownMask) });
        }
    }
}

// The animated areas must be in the pixels of these editors. Differences in the base image are
// measured in either mode, but they make the plug-in changed only when strict is set.
PluginComparison compareDemos (const Demo& before, const Demo& after,
                               const std::vector<juce::Rectangle<int>>& animatedAreas, bool strict)
{
    PluginComparison result;
    result.beforeFacts = demoFacts (before);
    result.afterFacts = demoFacts (after);
    result.nameChanged = before.plugin != after.plugin;
    result.sizeChanged = before.width != after.width || before.height != after.height || before.scale != after.scale;
    result.baseCounts = strict;
    result.animatedAreas = animatedAreas;

    // One Side per demo serves all controls, so each base image is decoded at most once here, and
    // not at all if no step asks for it.
    Side beforeSide { before, LazyImage (before.base) };
    Side afterSide { after, LazyImage (after.base) };
    const bool sameSize = before.width == after.width && before.height == after.height;

    for (const auto& [i, j] : matchNames (controlNames (before), controlNames (after)))
    {
        ControlComparison control;

        if (i < 0)
            control = controlOnOneSide (after.controls[(size_t) j], afterSide, false);
        else if (j < 0)
            control = controlOnOneSide (before.controls[(size_t) i], beforeSide, true);
        else
            control = compareControls (before.controls[(size_t) i], after.controls[(size_t) j], beforeSide, afterSide,
                                       sameSize, animatedAreas);

        // The helpers above do not know the positions within the demos, so the indices are added
        // here; -1 marks the side without the control.
        control.beforeIndex = i;
        control.afterIndex = j;

        // Unchanged controls are only counted. That includes those whose sole differences lie in
        // animated areas, so their frame details are dropped.
        if (control.change == ControlChange::unchanged)
            ++result.unchangedControls;
        else
            result.controls.push_back (std::move (control));
    }

    if (sameSize)
        compareBases (beforeSide, afterSide, animatedAreas, result);

    // The list holds only changed, added and removed controls, so one entry is enough to count. A
    // new scale counts through sizeChanged even at equal width and height.
    result.counts = result.nameChanged || result.sizeChanged || ! result.controls.empty()
                 || (strict && result.base.pixels > 0);
    result.status = result.counts ? PluginStatus::changed : PluginStatus::unchanged;
    return result;
}

// Expects two runs of one build and returns the areas where they differ, gathered over the base
// image and the frames of matching parts. Order does not matter, as a pixel is marked when it
// differs in either direction.
std::vector<juce::Rectangle<int>> learnAnimation (const Demo& first, const Demo& second)
{
    // Both runs are marked in one mask of the editor's size. With two sizes there is no common
    // grid, so nothing is learned.
    if (first.width != second.width || first.height != second.height)
        return {};

    const juce::Rectangle<int> editor (0, 0, first.width, first.height);
    auto animated = makeMask (first.width, first.height);

    // Marks in the editor's mask the pixels of a picture over area that differ.
    const auto mark = [&] (const juce::Image& a, const juce::Image& b, juce::Rectangle<int> area)
    {
        const auto mask = differenceMask (a, b);

        // The mask is in the area's own coordinates and is shifted by the area's position. Pixels
        // outside the editor are skipped, as their index would fall outside the editor's mask or
        // into another row.
        for (int y = 0; y < area.getHeight(); ++y)
            for (int x = 0; x < area.getWidth(); ++x)
                if (mask[(size_t) y * (size_t) area.getWidth() + (size_t) x] != 0 && editor.contains (area.getX() + x, area.getY() + y))
                    animated[(size_t) (area.getY() + y) * (size_t) first.width + (size_t) (area.getX() + x)] = 1;
    };

    if (first.base != second.base)
        mark (decodePngDataUri (first.base), decodePngDataUri (second.base), editor);

    for (const auto& [i, j] : matchNames (controlNames (first), controlNames (second)))
    {
        if (i < 0 || j < 0)
            continue;

        const auto& a = first.controls[(size_t) i];
        const auto& b = second.controls[(size_t) j];

        // Frames and parts are paired by index here, without matchParts, so both counts have to
        // agree for the pairs to mean the same thing.
        if (a.frames != b.frames || a.parts.size() != b.parts.size())
            continue;

        for (size_t p = 0; p < a.parts.size(); ++p)
        {
            const auto& partA = a.parts[p];
            const auto& partB = b.parts[p];

            // Different boxes would give pictures of different areas, so such a pair is left out.
            // Equal sprites have nothing to mark and need no decoding.
            if (partA.box != partB.box || partA.sprite == partB.sprite)
                continue;

            const auto stripA = decodePngDataUri (partA.sprite);
            const auto stripB = decodePngDataUri (partB.sprite);

            // The view covers just the part's box, which the strip fills, so no base image is
            // passed. Marks add up over the frames, so a pixel that moved in a single frame is
            // enough.
            for (int frame = 0; frame < a.frames; ++frame)
                mark (frameView (stripA, partA.box, frame, {}, partA.box), frameView (stripB, partB.box, frame, {}, partB.box),
                      partA.box);
        }
    }

    // Turns the marked pixels into rectangles, the form in which compareDemos takes the animated
    // areas.
    return findRegions (animated, first.width, first.height);
}

juce::String cardLabel (const PluginComparison& comparison)
{
    switch (comparison.status)
    {
        case PluginStatus::added: return "new";
        case PluginStatus::removed: return "gone";
        case PluginStatus::notCompared: return "not compared";
        case PluginStatus::unchanged: return "unchanged";
        // The one status that needs more than a fixed word; it leaves the switch for the details
        // below.
        case PluginStatus::changed: break;
    }

    const int changed = comparison.changedControls();

    // Without changed controls the label names the other causes, joined as in "renamed, resized".
    // When controls did change, only their number is shown and these causes are left out.
    if (changed == 0)
    {
        juce::StringArray what;

        if (comparison.nameChanged)
            what.add ("renamed");

        if (comparison.sizeChanged)
            what.add ("resized");

        // Tied to baseCounts, so a base difference that was measured but does not count is not
        // given as a cause.
        if (comparison.baseCounts && comparison.base.pixels > 0)
            what.add ("base image changed");

        return what.joinIntoString (", ");
    }

    return juce::String (changed) + (changed == 1 ? " control changed" : " controls changed");
}

} // namespace brelvana
