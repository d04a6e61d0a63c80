/*
 * Escapes markup characters by chained replacement, ampersand first so that later entities stay
 * intact.
 */
#include "output/html_text.h"

namespace brelvana
{

juce::String escapeHtml (const juce::String& text)
{
    return text.replace ("&", "&amp;").replace ("<", "&lt;").replace (">", "&gt;")
               .replace ("\"", "&quot;").replace ("'", "&#39;");
}

} // namespace brelvana
