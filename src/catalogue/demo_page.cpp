/*
 * Builds one self-contained HTML page from fixed template pieces, the demo JSON and the player's
 * JavaScript. The JSON is parsed only to find the title, version and width; the text itself is
 * embedded, not written anew from the parsed form. Each insertion is escaped for the place it
 * lands in: HTML text, a JSON data block or a script. Writing a page first removes the old one,
 * then reads and checks demo.json, so a failure on the way leaves no page behind.
 */
#include "catalogue/demo_page.h"

#include "catalogue/player_source.h"

#include <cctype>
#include <charconv>
#include <cmath>

namespace brelvana
{

namespace
{
    const std::string dataId = "brelvana-demo-data";

    // Works in one pass over the input, so the ampersand of an entity just written is not escaped
    // again. Both kinds of quote are covered, which makes the result fit for attribute values as
    // well as for text.
    std::string escapeHtml (const std::string& text)
    {
        std::string escaped;
        escaped.reserve (text.size());

        for (const char c : text)
        {
            switch (c)
            {
                case '&':  escaped += "&amp;"; break;
                case '<':  escaped += "&lt;"; break;
                case '>':  escaped += "&gt;"; break;
                case '"':  escaped += "&quot;"; break;
                case '\'': escaped += "&#39;"; break;
                default:   escaped += c; break;
            }
        }

        return escaped;
    }

    // Inside <script type="application/json"> every "<" becomes the JSON escape \u003c: in valid
    // JSON "<" occurs only inside strings, where the escape means the same character, so neither
    // "</script" nor "<!--" can appear.
    std::string escapeJsonForScript (const std::string& json)
    {
        std::string escaped;
        escaped.reserve (json.size());

        for (const char c : json)
            escaped += c == '<' ? std::string ("\\u003c") : std::string (1, c);

        return escaped;
    }

    // The word must be given in lower case, since only the text's side is lowered. Text that ends
    // before the word does is no match. The cast to unsigned char is needed because tolower is
    // undefined for negative values, which bytes above 127 can be as plain char.
    bool startsWithCaseless (const std::string& text, size_t at, const char* word)
    {
        for (size_t i = 0; word[i] != 0; ++i)
            if (at + i >= text.size() || std::tolower ((unsigned char) text[at + i]) != word[i])
                return false;

        return true;
    }

    // JavaScript source inside a classic <script>: "</script" in any case becomes "<\/script", and
    // "<!--" becomes "<\!--".
    std::string escapeScriptSource (std::string_view source)
    {
        std::string closed;
        closed.reserve (source.size());
        const std::string text (source);

        for (size_t i = 0; i < text.size(); ++i)
        {
            if (text[i] == '<' && i + 1 < text.size() && text[i + 1] == '/' && startsWithCaseless (text, i + 2, "script"))
            {
                // Both characters of the match are consumed here, the slash by the extra
                // increment. The word after them is copied by the following turns and so keeps its
                // own case.
                closed += "<\\/";
                ++i;
                continue;
            }

            closed += text[i];
        }

        std::string escaped;
        escaped.reserve (closed.size());

        for (size_t i = 0; i < closed.size(); ++i)
        {
            // Near the end of the text compare looks at fewer than four characters and finds no
            // match, so no separate bounds check is needed. The loop's own increment adds the
            // fourth step to the three below.
            if (closed.compare (i, 4, "<!--") == 0)
            {
                escaped += "<\\!--";
                i += 3;
                continue;
            }

            escaped += closed[i];
        }

        return escaped;
    }

    // A number as JavaScript writes it in a template: integers without a point, others in the
    // fewest digits that read back the same.
    std::string javascriptNumber (double value)
    {
        // The result code of to_chars is not looked at, so the buffer must hold the longest text.
        // In fixed form that is about 25 characters, as the format chosen below limits it to
        // magnitudes from 1e-6 up to 1e21.
        char text[64];
        const auto magnitude = std::abs (value);
        // These are the bounds at which JavaScript itself changes to an exponent. Zero is excluded
        // from the small side, or it would be written as "0e+00" and not as "0".
        const auto format = (magnitude >= 1e21 || (magnitude < 1e-6 && value != 0)) ? std::chars_format::scientific
                                                                                       : std::chars_format::fixed;
        const auto end = std::to_chars (text, text + sizeof (text), value, format).ptr;
        std::string written (text, end);

        // JavaScript writes "1e+21" and "1.5e-7" where C++ writes "1e+21" and "1.5e-07".
        const auto e = written.find ('e');

        if (e != std::string::npos)
        {
            // Skips the "e" and the sign, which to_chars writes for positive exponents too. The
            // loop keeps at least one digit: in "1.5e-07" it erases the 0, then stops because 7 is
            // the last character.
            auto digits = e + 2;

            while (digits + 1 < written.size() && written[digits] == '0')
                written.erase (digits, 1);
        }

        return written;
    }

    // Booleans and numeric text are kept out on purpose: a var would convert them to double
    // without complaint, and "width": true would become a width of 1.
    bool isNumber (const juce::var& value)
    {
        return value.isInt() || value.isInt64() || value.isDouble();
    }

    // The page template of viewer/make-demo-html.mjs, in the same words.
    const char* const pageStart = "<!DOCTYPE html>\n"
                                  "<html lang=\"en\">\n"
                                  "<head>\n"
                                  "<meta charset=\"utf-8\">\n"
                                  "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">\n"
                                  "<meta name=\"generator\" content=\"brelvana-probe make-demo-html\">\n"
                                  "<title>";

    const char* const pageStyle = "</title>\n"
                                  "<style>\n"
                                  "  :root { color-scheme: light dark; }\n"
                                  "  body { margin: 0; padding: 24px 16px 40px; font: 15px/1.45 system-ui, -apple-system, \"Segoe UI\", sans-serif;\n"
                                  "         background: #26282c; color: #e8e8ea; }\n"
                                  "  main { max-width: ";

    const char* const pageHeading = "; margin: 0 auto; }\n"
                                    "  h1 { margin: 0 0 4px; font-size: 22px; line-height: 30px; font-weight: 600; }\n"
                                    "  h1 .version { margin-left: 0.5em; font-size: 14px; font-weight: 400; opacity: 0.6; }\n"
                                    "  .hint { margin: 0 0 16px; font-size: 13px; line-height: 18px; opacity: 0.7; }\n"
                                    "  brelvana-demo::part(stage) { box-shadow: 0 4px 24px rgba(0, 0, 0, 0.45); }\n"
                                    "</style>\n"
                                    "</head>\n"
                                    "<body>\n"
                                    "<main>\n"
                                    "<h1>";

    const char* const pagePlayer = "</h1>\n"
                                   "<p class=\"hint\">Drag a control up or down, or use the mouse wheel or arrow keys. Click a step of a selector to choose it. Double-click a control to reset it.</p>\n"
                                   "<brelvana-demo></brelvana-demo>\n"
                                   "</main>\n"
                                   "<script type=\"application/json\" id=\"";
}

std::string demoPageHtml (const std::string& jsonText)
{
    std::string plugin, version;
    double width = 0;
    // Text that does not parse gives a void value, not an error. The page is then made with the
    // default title and width and still embeds the text.
    const auto document = juce::JSON::parse (juce::String::fromUTF8 (jsonText.data(), (int) jsonText.size()));

    if (document.isObject())
    {
        const auto name = document.getProperty ("plugin", {});
        const auto pluginVersion = document.getProperty ("pluginVersion", {});
        const auto documentWidth = document.getProperty ("width", {});
        const auto scale = document.getProperty ("scale", {});

        if (name.isString())
            plugin = name.toString().toStdString();

        if (pluginVersion.isString())
            version = pluginVersion.toString().toStdString();

        // Zero stands for "no usable width" from here on. A width of 1601 with a scale of 2 gives
        // 800.5; a missing, zero or negative scale leaves the width as it is.
        if (isNumber (documentWidth) && std::isfinite ((double) documentWidth) && (double) documentWidth > 0)
            width = (double) documentWidth;

        // A document captured at 2x is shown at half its pixel width (its logical size).
        if (width > 0 && isNumber (scale) && std::isfinite ((double) scale) && (double) scale > 0)
            width /= (double) scale;
    }

    const auto title = plugin.empty() ? std::string ("Plug-in demo") : plugin;
    const auto versionLine = version.empty() ? std::string() : "<span class=\"version\">" + escapeHtml (version) + "</span>";
    // Escaped once, on the first call, and shared by later pages, since the player's source does
    // not change while the program runs.
    static const auto player = escapeScriptSource (playerSource);

    std::string page;
    page.reserve (jsonText.size() + player.size() + 4096);
    page += pageStart;
    page += escapeHtml (title);
    page += pageStyle;
    // A width of 800.5 is written as "800.5px". The fixed width applies when the document gave
    // none that can be used.
    page += width > 0 ? javascriptNumber (width) + "px" : std::string ("960px");
    page += pageHeading;
    page += escapeHtml (title) + versionLine;
    page += pagePlayer;
    // The order of the three script elements matters. Classic inline scripts run as soon as the
    // browser reaches them, so the data and the player must both stand before the last script,
    // which uses them.
    page += dataId + "\">" + escapeJsonForScript (jsonText) + "</script>\n";
    page += "<script>\n" + player + "\n</script>\n";
    page += "<script>\n"
            "(function () {\n"
            "  var player = document.querySelector('brelvana-demo');\n"
            "  player.load(document.getElementById('" + dataId + "').textContent);\n"
            "})();\n"
            "</script>\n"
            "</body>\n"
            "</html>\n";
    return page;
}

juce::String writeDemoPage (const juce::File& folder)
{
    const auto page = folder.getChildFile ("demo.html");
    const auto json = folder.getChildFile ("demo.json");

    // A page left by an earlier run must not pass for this one's.
    page.deleteFile();

    juce::MemoryBlock bytes;

    if (! json.loadFileAsData (bytes))
        return "demo.html not made: cannot read " + json.getFullPathName();

    std::string text (static_cast<const char*> (bytes.getData()), bytes.getSize());

    // A UTF-8 byte order mark is dropped before both parsing and embedding, so the player does not
    // meet it in front of the JSON. Searching backwards from position 0 tests the start of the
    // text only.
    if (text.rfind ("\xEF\xBB\xBF", 0) == 0)
        text.erase (0, 3);

    juce::var parsed;

    // This form of parse reports failure, unlike the one used while building the page, so a broken
    // demo.json ends here with a message.
    if (juce::JSON::parse (juce::String::fromUTF8 (text.data(), (int) text.size()), parsed).failed())
        return "demo.html not made: " + json.getFullPathName() + " is not valid JSON";

    const auto html = demoPageHtml (text);

    // After a failed write the name demo.html is cleared again, so that its presence does not
    // suggest a finished page.
    if (! page.replaceWithData (html.data(), html.size()))
    {
        page.deleteFile();
        return "demo.html not made: cannot write " + page.getFullPathName();
    }

    return {};
}

juce::String readPluginVersion (const juce::File& folder)
{
    // A missing or invalid file parses to a void value, whose properties fall back to the default,
    // so both cases end as an empty text. A version given as a number is ignored too, not
    // converted.
    const auto demo = juce::JSON::parse (folder.getChildFile ("demo.json"));
    const auto version = demo.getProperty ("pluginVersion", {});
    return version.isString() ? version.toString() : juce::String();
}

} // namespace brelvana
