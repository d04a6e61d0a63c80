/*
 * Turns a finished comparison into report.json and report.html, without comparing anything itself.
 * writeReport builds both texts and saves them. The JSON side nests small helpers that return
 * juce::var values, from plug-in down to frame, with a void value where a side or fact is absent.
 * The HTML side writes the same tree in order into one stream, first a summary table and then a
 * section for each plug-in. Both sides share the name functions and reportAnchor, so a status or a
 * link reads the same in either file. Text from the demos must be escaped once on its way into the
 * page, by whichever helper first turns it into HTML.
 */
#include "compare/report.h"

#include "output/html_text.h"
#include "output/json_writer.h"
#include "output/sprites.h"

#include <algorithm>

namespace brelvana
{

// One plug-in that counts is enough. A report with no plug-ins gives false, and so reads as
// "same".
bool ComparisonReport::counts() const
{
    return std::any_of (plugins.begin(), plugins.end(), [] (const PluginComparison& p) { return p.counts; });
}

// Anchors count from 1, so index 0 gives "plugin-1". The summary table's links, the section ids
// and the JSON all come from here, and the links break if one of them builds its own.
juce::String reportAnchor (int pluginIndex)
{
    return "plugin-" + juce::String (pluginIndex + 1);
}

namespace
{
    // These words are data as well as text: they go into the JSON, and the page's style rules pick
    // out "changed", "new" and "gone" as classes. Renaming one means changing the style too.
    juce::String statusName (PluginStatus status)
    {
        switch (status)
        {
            case PluginStatus::unchanged: return "unchanged";
            case PluginStatus::changed: return "changed";
            case PluginStatus::added: return "new";
            case PluginStatus::removed: return "gone";
            // Listing this value without a default lets a compiler warn when a new status is not
            // handled.
            case PluginStatus::notCompared: break;
        }

        return "not compared";
    }

    // Also used as a CSS class on the control's article, so a name here must stay a single word.
    juce::String controlChangeName (ControlChange change)
    {
        switch (change)
        {
            case ControlChange::added: return "added";
            case ControlChange::removed: return "removed";
            case ControlChange::changed: return "changed";
            case ControlChange::unchanged: break;
        }

        return "unchanged";
    }

    // Used as text and JSON values, not as a class, so a name may contain spaces.
    juce::String partChangeName (PartChange change)
    {
        switch (change)
        {
            case PartChange::moved: return "moved";
            case PartChange::resized: return "resized";
            case PartChange::movedAndResized: return "moved and resized";
            case PartChange::added: return "added";
            case PartChange::removed: return "removed";
            case PartChange::same: break;
        }

        return "same";
    }

    // ---- report.json -----------------------------------------------------------------------

    juce::var object (std::initializer_list<std::pair<const char*, juce::var>> members)
    {
        // The object is reference counted, and the var returned below keeps it alive. Copies of
        // that var share it, which lets callers add members later through getDynamicObject.
        auto* o = new juce::DynamicObject();

        for (const auto& [name, value] : members)
            o->setProperty (name, value);

        return juce::var (o);
    }

    // The shape of every two-sided fact in the JSON. Both keys are set even when a side is absent,
    // so a reader can rely on finding them.
    juce::var pair (const juce::var& before, const juce::var& after)
    {
        return object ({ { "before", before }, { "after", after } });
    }

    // Without `present`, a missing rectangle would look like one of size 0 at (0, 0); a void value
    // keeps the two apart.
    juce::var rectangle (juce::Rectangle<int> r, bool present = true)
    {
        if (! present)
            return {};

        return object ({ { "x", r.getX() }, { "y", r.getY() }, { "w", r.getWidth() }, { "h", r.getHeight() } });
    }

    // An empty list gives an empty array, not a void value. pluginJson relies on the difference
    // for its animated areas.
    juce::var rectangles (const std::vector<juce::Rectangle<int>>& list)
    {
        juce::Array<juce::var> array;

        for (const auto& r : list)
            array.add (rectangle (r));

        return array;
    }

    // An absent text becomes void, while an empty text stays an empty string.
    juce::var optionalText (const std::optional<juce::String>& text)
    {
        return text ? juce::var (*text) : juce::var();
    }

    // A negative index means that the side has no such item. Index 0 is a real one.
    juce::var index (int i)
    {
        return i >= 0 ? juce::var (i) : juce::var();
    }

    // A difference's members, after those given first.
    juce::var differenceJson (const Difference& d, std::initializer_list<std::pair<const char*, juce::var>> first = {})
    {
        auto result = object (first);
        // This points into the object that result holds, so the members set here appear in the
        // value returned.
        auto* o = result.getDynamicObject();
        o->setProperty ("pixels", d.pixels);
        o->setProperty ("animatedPixels", d.animatedPixels);
        // The box has no meaning when no pixel counts, so it is then left void, even if animated
        // pixels were found.
        o->setProperty ("box", rectangle (d.box, d.pixels > 0));
        o->setProperty ("areas", rectangles (d.areas));
        return result;
    }

    juce::var partJson (const PartComparison& part)
    {
        juce::Array<juce::var> frames;

        for (const auto& f : part.frames)
        {
            auto frame = differenceJson (f.difference, { { "frame", f.frame } });
            // The shift is added to the frame's own object after the difference members. It is
            // void when no single offset explains the frame.
            frame.getDynamicObject()->setProperty ("shift", f.shift ? object ({ { "x", f.shift->x }, { "y", f.shift->y } })
                                                                    : juce::var());
            frames.add (frame);
        }

        // Whether a box is present is judged by the index of its side and not by the box, so an
        // empty box of a part that exists is still written.
        return object ({ { "change", partChangeName (part.change) },
                         { "index", pair (index (part.beforeIndex), index (part.afterIndex)) },
                         { "box", pair (rectangle (part.beforeBox, part.beforeIndex >= 0), rectangle (part.afterBox, part.afterIndex >= 0)) },
                         { "framesCompared", part.framesCompared },
                         { "frames", frames } });
    }

    juce::var controlJson (const ControlComparison& control)
    {
        const bool hasBefore = control.beforeIndex >= 0, hasAfter = control.afterIndex >= 0;
        // Blanks the value of a side where the control does not exist. The fields still hold some
        // number or flag there, which would otherwise read as a real one.
        const auto sides = [&] (const juce::var& before, const juce::var& after)
        {
            return pair (hasBefore ? before : juce::var(), hasAfter ? after : juce::var());
        };

        juce::Array<juce::var> texts, parts;

        // Either text may be absent on its own, for instance where one side has fewer frames.
        for (const auto& t : control.texts)
            texts.add (object ({ { "frame", t.frame }, { "before", optionalText (t.before) }, { "after", optionalText (t.after) } }));

        for (const auto& p : control.parts)
            parts.add (partJson (p));

        return object ({ { "name", control.name },
                         { "change", controlChangeName (control.change) },
                         { "index", pair (index (control.beforeIndex), index (control.afterIndex)) },
                         { "frames", sides (control.framesBefore, control.framesAfter) },
                         { "discrete", sides (control.discreteBefore, control.discreteAfter) },
                         { "start", sides (control.startBefore, control.startAfter) },
                         { "texts", texts },
                         { "parts", parts } });
    }

    juce::var pluginJson (const PluginComparison& p, int i)
    {
        // Takes a function and not a value, because the facts of a side may be read only after
        // checking that they exist. It is generic since each caller passes its own lambda type.
        const auto fact = [&] (auto member) -> juce::var
        {
            return pair (p.beforeFacts ? member (*p.beforeFacts) : juce::var(), p.afterFacts ? member (*p.afterFacts) : juce::var());
        };

        juce::Array<juce::var> controls;

        for (const auto& c : p.controls)
            controls.add (controlJson (c));

        // Counts of controls mean something only when both sides were read. Void says "not known",
        // where 0 would say that nothing changed.
        const bool compared = p.beforeFacts && p.afterFacts;
        auto base = differenceJson (p.base);
        // "compared" lets a reader tell a base image without differences from one that was not
        // examined, as both have 0 pixels. "counts" says whether the pixels weigh in the result.
        base.getDynamicObject()->setProperty ("compared", p.baseCompared);
        base.getDynamicObject()->setProperty ("counts", p.baseCounts);

        // An empty folder or problem becomes void instead of an empty string. For animatedAreas,
        // void means that no animation was learned, and an empty array that it was looked for and
        // none was found.
        return object ({ { "anchor", reportAnchor (i) },
                         { "folder", p.folder.isEmpty() ? juce::var() : juce::var (p.folder) },
                         { "status", statusName (p.status) },
                         { "label", cardLabel (p) },
                         { "counts", p.counts },
                         { "problem", p.problem.isEmpty() ? juce::var() : juce::var (p.problem) },
                         { "plugin", fact ([] (const Demo& d) { return juce::var (d.plugin); }) },
                         { "version", fact ([] (const Demo& d) { return juce::var (d.version); }) },
                         { "size", fact ([] (const Demo& d) { return object ({ { "width", d.width }, { "height", d.height },
                                                                              { "scale", d.scale } }); }) },
                         { "nameChanged", p.nameChanged },
                         { "sizeChanged", p.sizeChanged },
                         { "controlsChanged", compared ? juce::var (p.changedControls()) : juce::var() },
                         { "controlsUnchanged", compared ? juce::var (p.unchangedControls) : juce::var() },
                         { "controls", controls },
                         { "base", base },
                         { "animatedAreas", p.animationLearned ? rectangles (p.animatedAreas) : juce::var() } });
    }

    int countWith (const ComparisonReport& report, PluginStatus status)
    {
        return (int) std::count_if (report.plugins.begin(), report.plugins.end(),
                                    [status] (const PluginComparison& p) { return p.status == status; });
    }

    // ---- report.html -----------------------------------------------------------------------

    juce::String boxText (juce::Rectangle<int> r)
    {
        // The result is HTML because of its entity, so it must not be escaped again. A box at (10,
        // 20) reads "(10, 20) 30 &times; 40".
        return "(" + juce::String (r.getX()) + ", " + juce::String (r.getY()) + ") " + juce::String (r.getWidth()) + " &times; "
             + juce::String (r.getHeight());
    }

    juce::String pluginTitle (const PluginComparison& p)
    {
        // The folder comes first as the title, then the plug-in name from the after side, then
        // from the before side. The result is plain text, so callers escape it before it enters
        // the page.
        if (p.folder.isNotEmpty())
            return p.folder;

        const auto& facts = p.afterFacts ? p.afterFacts : p.beforeFacts;
        return facts ? facts->plugin : juce::String ("plug-in");
    }

    juce::String figure (const juce::Image& image, const juce::String& caption, const juce::String& alt)
    {
        // A side without a picture simply has no figure, so callers can pass all three without
        // checking them.
        if (! image.isValid())
            return {};

        // Small areas are shown enlarged, pixel for pixel.
        const int zoom = juce::jlimit (1, 6, 240 / juce::jmax (1, image.getWidth(), image.getHeight()));
        // A 100 x 40 picture gets zoom 240 / 100 = 2 and is shown at 200 x 80. One of 30 x 30
        // would get 8 and is held to 6, and one wider than 240 stays at 1. The picture is
        // embedded, so the page needs no image files beside it. The caption goes in as HTML and
        // must already be escaped, while the alternative text is escaped here.
        return "<figure><img src=\"" + imageToDataUri (image) + "\" alt=\"" + escapeHtml (alt) + "\" width=\""
             + juce::String (image.getWidth() * zoom) + "\" height=\"" + juce::String (image.getHeight() * zoom)
             + "\"><figcaption>" + caption + "</figcaption></figure>\n";
    }

    // frame: how the captions name the frame shown ("frame 2 (Hot)"), empty for the base image.
    juce::String picturesHtml (const Pictures& pictures, const juce::String& what, const juce::String& frame = {})
    {
        // The two texts follow different rules: `what` is plain and gets escaped as alternative
        // text, while `frame` goes into captions and must arrive as HTML, as frameName returns it.
        return "<div class=\"pictures\">\n" + figure (pictures.before, "before " + frame, what + ", before")
             + figure (pictures.after, "after " + frame, what + ", after")
             + figure (pictures.difference, "difference", what + ", difference") + "</div>\n";
    }

    juce::String shiftText (juce::Point<int> shift)
    {
        // Picture rows count downwards, so a positive y is lower. (-2, 3) gives "drawn 3 px lower
        // and 2 px to the left". A zero offset would leave no words after "drawn", but findShift
        // does not return one.
        juce::StringArray words;

        if (shift.y != 0)
            words.add (juce::String (std::abs (shift.y)) + " px " + (shift.y > 0 ? "lower" : "higher"));

        if (shift.x != 0)
            words.add (juce::String (std::abs (shift.x)) + " px " + (shift.x > 0 ? "to the right" : "to the left"));

        return "drawn " + words.joinIntoString (" and ");
    }

    // "frame 2 (Hot)": a frame and, when there is one, its text.
    juce::String frameName (int frame, const ControlComparison& control)
    {
        const auto text = control.frameTexts[frame];
        // The text is escaped here, so callers must insert the result as it is.
        return "frame " + juce::String (frame) + (text.isNotEmpty() ? " (" + escapeHtml (text) + ")" : juce::String());
    }

    juce::String frameLine (const FrameDifference& f, const ControlComparison& control)
    {
        juce::String line;
        line << frameName (f.frame, control) << ": ";

        if (f.difference.pixels > 0)
            line << f.difference.pixels << " px differ in " << boxText (f.difference.box);

        // The comma depends on the part before it: a frame where only animation differs starts
        // straight after the colon, as in "frame 2 (Hot): 8 px animated (not counted)".
        if (f.difference.animatedPixels > 0)
            line << (f.difference.pixels > 0 ? ", " : "") << f.difference.animatedPixels << " px animated (not counted)";

        if (f.shift)
            line << ", " << shiftText (*f.shift);

        return "<li>" + line + "</li>";
    }

    // The page is written into one stream as it goes: appending to a text copies it whole each time.
    void writePartHtml (juce::MemoryOutputStream& html, const PartComparison& part, int number, const ControlComparison& control)
    {
        // number is the part's place in the control, counted from 1. The shared shift further down
        // is printed only when every listed frame has one and all equal the first; the test for an
        // empty list is needed because all_of is true for no frames.
        html << "<div class=\"part\">\n<p class=\"part-line\"><b>part " << number << "</b>: ";

        // An added part has a place only in the after build and a removed one only in the before
        // build, so each names that side's box. The default covers the kinds that have both and
        // differ, and shows the way from one to the other.
        switch (part.change)
        {
            case PartChange::added: html << "added at " << boxText (part.afterBox); break;
            case PartChange::removed: html << "removed from " << boxText (part.beforeBox); break;
            case PartChange::same: html << "at " << boxText (part.afterBox); break;
            default: html << partChangeName (part.change) << ": " << boxText (part.beforeBox) << " &rarr; " << boxText (part.afterBox);
        }

        // A part whose every differing frame moved alike is said so at once.
        if (! part.frames.empty() && std::all_of (part.frames.begin(), part.frames.end(), [&] (const FrameDifference& f)
                                                  { return f.shift && f.shift == part.frames.front().shift; }))
            html << "; every differing frame " << shiftText (*part.frames.front().shift);

        html << "</p>\n";

        // The note is for parts found on both sides. An added or removed part has nothing to
        // compare with, so it needs no excuse. Unequal frame counts are named first as the reason;
        // with equal counts the editor size is given.
        if (! part.framesCompared && part.beforeIndex >= 0 && part.afterIndex >= 0)
            html << "<p class=\"note\">frames not compared pixel by pixel: "
                 << (control.framesBefore != control.framesAfter ? "their counts differ" : "the editors differ in size") << "</p>\n";

        // One picture is enough to show the row, since an added or removed part may have just one
        // side.
        if (part.pictures.before.isValid() || part.pictures.after.isValid())
            html << picturesHtml (part.pictures, control.name + " part " + juce::String (number), frameName (part.pictures.frame, control));

        if (! part.frames.empty())
        {
            html << "<ul class=\"frames\">\n";

            for (const auto& f : part.frames)
                html << frameLine (f, control) << "\n";

            html << "</ul>\n";
        }

        html << "</div>\n";
    }

    void writeControlHtml (juce::MemoryOutputStream& html, const ControlComparison& control)
    {
        html << "<article class=\"control " << controlChangeName (control.change) << "\">\n<h3>" << escapeHtml (control.name)
             << " <span class=\"tag\">" << controlChangeName (control.change) << "</span></h3>\n";

        // Collects HTML pieces, entities included, that are joined below without further escaping.
        juce::StringArray facts;

        // A changed control lists just the facts that differ, so it may list none when the change
        // lies in its texts or parts. The others have one frame count to tell, taken from the
        // after side for an added control and otherwise from the before side.
        if (control.change == ControlChange::changed)
        {
            if (control.framesBefore != control.framesAfter)
                facts.add ("frames " + juce::String (control.framesBefore) + " &rarr; " + juce::String (control.framesAfter));

            // The two flags are known to differ here, so the after value alone tells the
            // direction.
            if (control.discreteBefore != control.discreteAfter)
                facts.add (control.discreteAfter ? "now stepped" : "no longer stepped");

            if (control.startBefore != control.startAfter)
                facts.add ("default frame " + juce::String (control.startBefore) + " &rarr; " + juce::String (control.startAfter));
        }
        else
        {
            facts.add (juce::String (control.change == ControlChange::added ? control.framesAfter : control.framesBefore) + " frames");
        }

        if (! facts.isEmpty())
            html << "<p class=\"facts\">" << facts.joinIntoString ("; ") << "</p>\n";

        // The dash marks a side with no text for the frame, while a text that is there but empty
        // leaves the cell blank.
        if (! control.texts.empty())
        {
            html << "<table class=\"texts\"><tr><th>frame</th><th>before</th><th>after</th></tr>\n";

            for (const auto& t : control.texts)
                html << "<tr><td>" << t.frame << "</td><td>" << (t.before ? escapeHtml (*t.before) : "&mdash;") << "</td><td>"
                     << (t.after ? escapeHtml (*t.after) : "&mdash;") << "</td></tr>\n";

            html << "</table>\n";
        }

        for (size_t i = 0; i < control.parts.size(); ++i)
        {
            // The number shown is the position in the full list, skipped parts included. If the
            // second of three parts is unchanged, the page shows part 1 and part 3, which keeps
            // the numbers in step with the order of parts in the JSON.
            const auto& part = control.parts[i];
            // A part that stayed in place is still shown when some of its frames differ.
            const bool worthShowing = part.change != PartChange::same || ! part.frames.empty();

            if (worthShowing)
                writePartHtml (html, part, (int) i + 1, control);
        }

        html << "</article>\n";
    }

    juce::String baseLine (const PluginComparison& p)
    {
        const auto& base = p.base;

        // An empty result tells writePluginHtml to leave the item out of its list.
        if (base.pixels == 0 && base.animatedPixels == 0)
            return {};

        juce::String line;

        // Counted and animated pixels are reported separately, and either may occur alone. The
        // areas go in brackets after the box that surrounds them all.
        if (base.pixels > 0)
        {
            juce::StringArray areas;

            for (const auto& area : base.areas)
                areas.add (boxText (area));

            line << base.pixels << " px of the base image differ outside every control, in " << boxText (base.box);

            if (areas.size() > 0)
                line << " (areas: " << areas.joinIntoString (", ") << ")";

            // The pixels are reported either way; the ending tells the reader whether they
            // affected the verdict.
            line << (p.baseCounts ? "; counted (--strict)" : "; not counted without --strict");
        }

        // The semicolon is needed only after a sentence about counted pixels. Without one, this
        // text opens the line.
        if (base.animatedPixels > 0)
            line << (line.isEmpty() ? "" : "; ") << base.animatedPixels << " px of the base image animated (not counted)";

        return line;
    }

    juce::String summaryLine (const PluginComparison& p)
    {
        juce::StringArray notes;

        // Goes through all the controls held in p.controls, whatever their change. Unchanged
        // controls have a tally of their own, unchangedControls, which is not used here.
        for (const auto& c : p.controls)
            notes.add (escapeHtml (c.name) + " (" + controlChangeName (c.change) + ")");

        // Mentioned when the difference does not count, since the result column then gives no hint
        // of it.
        if (p.base.pixels > 0 && ! p.baseCounts)
            notes.add ("base image differs outside the controls");

        return notes.joinIntoString (", ");
    }

    void writePluginHtml (juce::MemoryOutputStream& html, const PluginComparison& p, int i)
    {
        // The space in "not compared" would split into two classes, so it becomes "not-compared".
        // The id must match the link that reportHtml puts in its table for the same index.
        html << "<section class=\"plugin " << statusName (p.status).replace (" ", "-") << "\" id=\"" << reportAnchor (i) << "\">\n<h2>"
             << escapeHtml (pluginTitle (p)) << " <span class=\"tag\">" << escapeHtml (cardLabel (p)) << "</span></h2>\n";

        // The entries are HTML and are joined without escaping, so text from the demos is escaped
        // as it is added.
        juce::StringArray facts;
        const auto& before = p.beforeFacts;
        const auto& after = p.afterFacts;

        if (p.problem.isNotEmpty())
            facts.add (escapeHtml (p.problem));

        // Version, size and tallies compare two sides. A plug-in found on one side alone skips
        // them and keeps its heading, its problem if any, and whatever controls it lists.
        if (before && after)
        {
            if (p.nameChanged)
                facts.add ("plug-in name " + escapeHtml (before->plugin) + " &rarr; " + escapeHtml (after->plugin));

            facts.add (before->version == after->version ? "version " + escapeHtml (after->version)
                                                         : "version " + escapeHtml (before->version) + " &rarr; " + escapeHtml (after->version));

            const auto size = [] (const Demo& d)
            {
                // The scale is left out when it is 1, so a usual editor reads "400 &times; 300"
                // and a doubled one ends in "at 2.0x" or the like.
                return juce::String (d.width) + " &times; " + juce::String (d.height) + (d.scale != 1.0 ? " at " + juce::String (d.scale) + "x" : "");
            };

            // When the sizes differ, the reader is told that places were compared relative to the
            // editor, because equal pixel positions would then mean little.
            facts.add (p.sizeChanged ? "editor " + size (*before) + " &rarr; " + size (*after) + ": controls compared by their places relative to the editor"
                                     : "editor " + size (*after));
            facts.add (juce::String (p.unchangedControls) + (p.unchangedControls == 1 ? " control unchanged" : " controls unchanged"));

            if (const auto base = baseLine (p); base.isNotEmpty())
                facts.add (base);

            // Asks whether animation was learned and not whether areas exist, so "0 animated
            // areas" can appear and shows that the second run was used.
            if (p.animationLearned)
                facts.add (juce::String ((int) p.animatedAreas.size()) + (p.animatedAreas.size() == 1 ? " animated area" : " animated areas")
                           + " learned from the second run of the before build");
        }

        if (! facts.isEmpty())
            html << "<ul class=\"facts\">\n<li>" << facts.joinIntoString ("</li>\n<li>") << "</li>\n</ul>\n";

        for (const auto& c : p.controls)
            writeControlHtml (html, c);

        // The heading is written once and only when pictures follow, so it does not stand over
        // nothing.
        if (! p.basePictures.empty())
            html << "<h3 class=\"base\">Base image outside the controls</h3>\n";

        // Each picture set is one area of the base image. No frame name is passed, as the base
        // image has no frames.
        for (const auto& pictures : p.basePictures)
            html << "<p class=\"part-line\">area " << boxText (pictures.area) << "</p>\n"
                 << picturesHtml (pictures, pluginTitle (p) + " base image");

        html << "</section>\n";
    }

    // Placed in the page itself, so the report needs no separate style file. The class names must
    // match those the writers above produce, including the words of statusName. Pixelated
    // rendering keeps the enlarged pictures sharp, so single pixels can be told apart.
    constexpr const char* pageStyle =
        "  body { margin: 0; padding: 24px 16px 40px; font: 15px/1.45 system-ui, sans-serif; background: #26282c; color: #e8e8ea; }\n"
        "  h1 { margin: 0 0 4px; font-size: 22px; font-weight: 600; }\n"
        "  .summary { margin: 0 0 4px; opacity: 0.7; overflow-wrap: anywhere; }\n"
        "  .verdict { margin: 0 0 16px; font-weight: 600; }\n"
        "  .verdict.different { color: #ff9c97; }\n"
        "  table { border-collapse: collapse; margin: 6px 0 12px; }\n"
        "  td, th { padding: 3px 10px 3px 0; text-align: left; vertical-align: top; font-size: 14px; }\n"
        "  th { font-weight: 600; opacity: 0.7; }\n"
        "  a { color: inherit; }\n"
        "  .plugin { background: #32353a; border-radius: 6px; padding: 12px 14px; margin: 16px 0; }\n"
        "  .plugin.changed, .plugin.new, .plugin.gone { border-left: 4px solid #ff4fc0; }\n"
        "  h2 { margin: 0 0 6px; font-size: 17px; font-weight: 600; overflow-wrap: anywhere; }\n"
        "  h3 { margin: 14px 0 4px; font-size: 15px; font-weight: 600; }\n"
        "  .tag { margin-left: 0.4em; padding: 1px 7px; border-radius: 9px; font-size: 12px; font-weight: 500; background: #4a4e55; }\n"
        "  .changed > h2 .tag, .control .tag { background: #7a2a63; }\n"
        "  ul { margin: 4px 0; padding-left: 20px; }\n"
        "  li { font-size: 13px; }\n"
        "  .facts, .note { font-size: 13px; opacity: 0.85; }\n"
        "  .control, h3.base { border-top: 1px solid #44484f; margin-top: 10px; }\n"
        "  h3.base { padding-top: 10px; }\n"
        "  .part-line { margin: 8px 0 4px; font-size: 13px; }\n"
        "  .pictures { display: flex; flex-wrap: wrap; gap: 14px; align-items: flex-start; }\n"
        "  figure { margin: 0; }\n"
        "  figure img { display: block; image-rendering: pixelated; background: #1d1f22; border: 1px solid #55595f; }\n"
        "  figcaption { font-size: 12px; opacity: 0.7; margin-top: 2px; }\n"
        "  .legend { font-size: 12px; opacity: 0.8; }\n"
        "  .swatch { display: inline-block; width: 10px; height: 10px; margin: 0 4px 0 10px; vertical-align: middle; }\n";
}

std::string reportJson (const ComparisonReport& report)
{
    juce::Array<juce::var> plugins;

    // The index passed along becomes the anchor, so the order here must be the one reportHtml
    // uses.
    for (int i = 0; i < (int) report.plugins.size(); ++i)
        plugins.add (pluginJson (report.plugins[(size_t) i], i));

    // Sorts plug-ins by status. The five numbers add up to the number of plug-ins as long as every
    // status has an entry here.
    const auto summary = object ({ { "unchanged", countWith (report, PluginStatus::unchanged) },
                                   { "changed", countWith (report, PluginStatus::changed) },
                                   { "new", countWith (report, PluginStatus::added) },
                                   { "gone", countWith (report, PluginStatus::removed) },
                                   { "notCompared", countWith (report, PluginStatus::notCompared) } });

    // The outcome comes from counts() and not from the summary, so a reader of the JSON should
    // take the verdict from it instead of working it out from the tallies. An empty sameBuild
    // becomes void.
    const auto document = object ({ { "format", reportFormat },
                                    { "before", report.before },
                                    { "after", report.after },
                                    { "kind", report.catalogues ? "catalogues" : "demos" },
                                    { "strict", report.strict },
                                    { "sameBuild", report.sameBuild.isEmpty() ? juce::var() : juce::var (report.sameBuild) },
                                    { "outcome", report.counts() ? "different" : "same" },
                                    { "summary", summary },
                                    { "plugins", plugins } });
    return toJsonText (document) + "\n";
}

std::string reportHtml (const ComparisonReport& report)
{
    const int total = (int) report.plugins.size();
    juce::String counts;
    // Made of numbers and fixed words, so it goes into the page without escaping.
    counts << total << (total == 1 ? " plug-in: " : " plug-ins: ") << countWith (report, PluginStatus::unchanged) << " unchanged, "
           << countWith (report, PluginStatus::changed) << " changed, " << countWith (report, PluginStatus::added) << " new, "
           << countWith (report, PluginStatus::removed) << " gone";

    // Plug-ins that were not compared are part of the total above, so leaving them out here would
    // make the numbers fall short. They are not mentioned when there are none.
    if (const int skipped = countWith (report, PluginStatus::notCompared); skipped > 0)
        counts << ", " << skipped << " not compared";

    juce::MemoryOutputStream html;
    // BRELVANA_VERSION stands between two string literals without an operator, so it must itself
    // be a string literal. The two paths and the second run come from outside and are escaped. The
    // swatches repeat the mark colours that differencePicture draws, and the legend is wrong if
    // one side changes alone.
    html << "<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n"
         << "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">\n"
         << "<meta name=\"generator\" content=\"brelvana-compare " BRELVANA_VERSION "\">\n"
         << "<title>Editor comparison</title>\n<style>\n" << pageStyle << "</style>\n</head>\n<body>\n"
         << "<h1>Editor comparison</h1>\n"
         << "<p class=\"summary\">before: " << escapeHtml (report.before) << "<br>after: " << escapeHtml (report.after)
         << (report.sameBuild.isNotEmpty() ? "<br>second run of the before build: " + escapeHtml (report.sameBuild) : juce::String())
         << (report.strict ? "<br>--strict: base image differences count" : juce::String()) << "</p>\n"
         << "<p class=\"verdict " << (report.counts() ? "different" : "same") << "\">" << counts << ". "
         << (report.counts() ? "Something that counts differs." : "Nothing that counts differs.") << "</p>\n"
         << "<p class=\"legend\">In the difference pictures:<span class=\"swatch\" style=\"background:#ff1fb4\"></span>differs"
         << "<span class=\"swatch\" style=\"background:#ffb020\"></span>animated (differs between two runs of the before build; not counted)</p>\n"
         << "<table class=\"plugins\">\n<tr><th>plug-in</th><th>result</th><th>what</th></tr>\n";

    // The table comes before all sections so that the results can be read at the top. The same
    // index makes the link here and the id further down.
    for (int i = 0; i < total; ++i)
    {
        const auto& p = report.plugins[(size_t) i];
        // summaryLine has already escaped its names, while the title and the label are plain text
        // and are escaped here.
        html << "<tr><td><a href=\"#" << reportAnchor (i) << "\">" << escapeHtml (pluginTitle (p)) << "</a></td><td>"
             << escapeHtml (cardLabel (p)) << "</td><td>" << summaryLine (p) << "</td></tr>\n";
    }

    html << "</table>\n";

    for (int i = 0; i < total; ++i)
        writePluginHtml (html, report.plugins[(size_t) i], i);

    html << "</body>\n</html>\n";
    // The length is given explicitly, so the text is copied whole and does not depend on a closing
    // zero.
    return std::string (static_cast<const char*> (html.getData()), html.getDataSize());
}

// Returns an empty string on success, otherwise the path of the folder or file that could not be
// written, ready for the caller's message.
juce::String writeReport (const juce::File& folder, const ComparisonReport& report)
{
    if (! folder.createDirectory())
        return folder.getFullPathName();

    // Both texts are complete before the first file is touched.
    const std::pair<const char*, std::string> files[] = {
        { "report.html", reportHtml (report) },
        { "report.json", reportJson (report) },
    };

    // Writing stops at the first failure. If report.json fails, the new report.html is already in
    // place, so the two files may then come from different runs.
    for (const auto& [name, text] : files)
        if (const auto file = folder.getChildFile (name); ! file.replaceWithData (text.data(), text.size()))
            return file.getFullPathName();

    return {};
}

} // namespace brelvana
