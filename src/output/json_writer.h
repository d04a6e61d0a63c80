#pragma once

// A JSON writer over the framework's var trees that produces, on one line, the bytes that JUCE
// 8's JSON::toString (value, true, 15) gives, whichever framework version the build uses: members
// in insertion order, ", " and ": " separators, strings as raw UTF-8 with the short escapes, and
// doubles with at most 15 decimal places.

#include <juce_core/juce_core.h>

#include <string>

namespace brelvana
{

// The text of one double: whole numbers as "5.0", magnitudes from 1e-5 to 1e6 with at most 15
// decimals and no trailing zeros, anything else in exponent form such as "1.5e7"; "null" when the
// value is not finite.
std::string formatJsonDouble (double value);

// Appends the quoted, escaped form of a UTF-8 string.
void appendJsonString (std::string& out, const char* utf8);

// The whole value as one line of JSON.
std::string toJsonText (const juce::var& value);

} // namespace brelvana
