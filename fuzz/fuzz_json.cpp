// The JSON writer on strings and doubles. Strings: the text must undo to the same bytes with only
// the escapes the writer promises (no raw control characters, non-ASCII bytes raw), and valid
// UTF-8 must come back unchanged through juce::JSON::parse. Doubles, from integer ratios or any
// bit pattern: at most 15 decimals, ".0" on whole numbers, and the value back within the
// rounding. Trees of values must parse back to the same tree.

#include "fuzz_check.h"
#include "output/json_writer.h"

#include <cmath>
#include <cstring>
#include <limits>

namespace
{
    // Splits the code point into groups of six bits behind a lead byte that tells the length;
    // U+2028 becomes e2 80 a8. Nothing is checked here, so callers must pass no surrogates and
    // nothing above 0x10ffff.
    void appendUtf8 (std::string& s, std::uint32_t cp)
    {
        if (cp < 0x80)
            s += (char) cp;
        else if (cp < 0x800)
        {
            s += (char) (0xc0 | (cp >> 6));
            s += (char) (0x80 | (cp & 0x3f));
        }
        else if (cp < 0x10000)
        {
            s += (char) (0xe0 | (cp >> 12));
            s += (char) (0x80 | ((cp >> 6) & 0x3f));
            s += (char) (0x80 | (cp & 0x3f));
        }
        else
        {
            s += (char) (0xf0 | (cp >> 18));
            s += (char) (0x80 | ((cp >> 12) & 0x3f));
            s += (char) (0x80 | ((cp >> 6) & 0x3f));
            s += (char) (0x80 | (cp & 0x3f));
        }
    }

    // A string of code points picked by class, so that escapes, multi-byte sequences and the
    // characters that JSON and JavaScript treat specially all turn up.
    std::string readCodePoints (FuzzedDataProvider& in, int maxCount)
    {
        std::string s;
        const int count = in.ConsumeIntegralInRange (0, maxCount);

        // Stops when the input is used up, because the provider then keeps returning the lowest
        // value of a range and would pad the string with one repeated character.
        for (int i = 0; i < count && in.remaining_bytes() > 0; ++i)
        {
            std::uint32_t cp;

            switch (in.ConsumeIntegralInRange (0, 6))
            {
                // Starts at 1: a NUL would cut the string short wherever it is passed on as a C
                // string.
                case 0: cp = in.ConsumeIntegralInRange<std::uint32_t> (1, 0x1f); break;
                case 1: cp = in.ConsumeIntegralInRange<std::uint32_t> (0x20, 0x7f); break;
                // Besides the quote and the backslash, u and 0 are here because after a backslash
                // they can look like the start of an escape.
                case 2: cp = (std::uint32_t) (unsigned char) "\"\\/u0'"[in.ConsumeIntegralInRange (0, 5)]; break;
                case 3: cp = in.ConsumeIntegralInRange<std::uint32_t> (0x80, 0x7ff); break;
                // Draws from a range shortened by the 0x800 surrogates and then steps over them:
                // 0xd7ff stays, 0xd800 becomes 0xe000 and 0xf7ff becomes 0xffff.
                case 4: cp = in.ConsumeIntegralInRange<std::uint32_t> (0x800, 0xffff - 0x800);
                        cp = cp >= 0xd800 ? cp + 0x800 : cp; break;
                // Line separators that JavaScript once treated as line ends, the byte order mark,
                // two noncharacters, a control and a space beyond ASCII, and the last code point.
                case 5: { const std::uint32_t specials[] = { 0x2028, 0x2029, 0xfeff, 0xfffe, 0xffff, 0x85, 0xa0, 0x10ffff };
                          cp = specials[in.ConsumeIntegralInRange (0, 7)]; break; }
                default: cp = in.ConsumeIntegralInRange<std::uint32_t> (0x10000, 0x10ffff); break;
            }

            appendUtf8 (s, cp);
        }

        return s;
    }

    // Undoes the writer's escapes, accepting only the ones it promises; returns false on anything
    // else: a raw control character or quote, an unknown escape, a \u escape of a printable or
    // non-ASCII character.
    bool unescape (const std::string& text, std::string& out)
    {
        if (text.size() < 2 || text.front() != '"' || text.back() != '"')
            return false;

        // Runs up to, but not including, the closing quote. Results are appended to out, which the
        // caller passes in empty.
        for (size_t i = 1; i + 1 < text.size(); ++i)
        {
            const auto c = (unsigned char) text[i];

            if (c < 0x20 || c == '"')
                return false;

            if (c != '\\')
            {
                out += (char) c;
                continue;
            }

            // Moves on to the character after the backslash. If that is the closing quote, the
            // backslash has nothing to escape and the text is refused.
            if (++i + 1 >= text.size())
                return false;

            switch (text[i])
            {
                case '"':  out += '"'; break;
                case '\\': out += '\\'; break;
                case 'b':  out += '\b'; break;
                case 'f':  out += '\f'; break;
                case 'n':  out += '\n'; break;
                case 'r':  out += '\r'; break;
                case 't':  out += '\t'; break;
                case 'u':
                {
                    // Here i stands on the u, so the four digits are at i + 1 to i + 4 and the
                    // closing quote can come no earlier than i + 5. The first two must be 00,
                    // since control characters alone may be written this way.
                    if (i + 5 >= text.size() || text.compare (i + 1, 2, "00") != 0)
                        return false;

                    const auto hex = text.substr (i + 3, 2);

                    if (hex.find_first_not_of ("0123456789abcdef") != std::string::npos)
                        return false;

                    const auto value = (char) std::stoi (hex, nullptr, 16);

                    if ((unsigned char) value >= 0x20 || std::strchr ("\b\f\n\r\t", value) != nullptr)
                        return false;

                    out += value;
                    // Leaves i on the last hex digit; the loop's own increment goes on from there.
                    i += 4;
                    break;
                }
                default: return false;
            }
        }

        return true;
    }

    // The parser expects an object or an array at the top level, so a bare string or number is
    // wrapped in brackets. Requiring exactly one element shows that the text was a single value.
    juce::var parseBack (const std::string& text)
    {
        juce::var parsed;
        const auto result = juce::JSON::parse ("[" + juce::String::fromUTF8 (text.data(), (int) text.size()) + "]", parsed);
        FUZZ_CHECK (result.wasOk() && parsed.isArray() && parsed.size() == 1,
                    "does not parse back: " << text << " (" << result.getErrorMessage() << ")");
        return parsed[0];
    }

    // Works in two stages. Any bytes must come back exactly through unescape; well-formed UTF-8
    // must also survive the framework's string class and parser, which cannot be asked of
    // malformed bytes.
    void checkString (const std::string& bytes)
    {
        // The writer takes a C string, so what it is expected to write ends at the first NUL.
        const std::string untilNul (bytes.c_str());
        std::string text;
        brelvana::appendJsonString (text, untilNul.c_str());

        std::string undone;
        FUZZ_CHECK (unescape (text, undone) && undone == untilNul, "written as " << text);

        if (! fuzzing::isStrictUtf8 (untilNul))
            return;

        const auto original = juce::String::fromUTF8 (untilNul.data(), (int) untilNul.size());
        FUZZ_CHECK (brelvana::toJsonText (original) == text, "toJsonText differs from appendJsonString: " << text);

        const auto parsed = parseBack (text);
        FUZZ_CHECK (parsed.isString() && parsed.toString() == original, "came back as " << parsed.toString());
    }

    bool isDigits (const std::string& s)
    {
        return ! s.empty() && s.find_first_not_of ("0123456789") == std::string::npos;
    }

    // How far the text of value may be from it: half a unit of the 15th decimal in fixed form,
    // of the mantissa's 15th decimal in exponent form, plus the last bits of the reading back.
    double allowedError (double value, bool exponentForm)
    {
        const double magnitude = std::abs (value);
        // In fixed form the 15th decimal has the same size for all values below 1, hence the floor
        // of 1. In exponent form the mantissa is at least 1, so the rounding error shrinks along
        // with the value.
        const double scale = exponentForm ? magnitude : std::max (1.0, magnitude);
        // The nextafter difference is the gap to the next double, and four such gaps are allowed.
        // For 0.25 in fixed form this gives 5.05e-16 plus 2.2e-16, about 7.3e-16.
        return 0.5e-15 * scale * 1.01 + 4.0 * (std::nextafter (magnitude, std::numeric_limits<double>::infinity()) - magnitude);
    }

    // Checks the shape of the text first, then which form was chosen, and last the value it reads
    // back as. The later steps rely on the earlier ones, for example on the point being there.
    void checkDouble (double value)
    {
        const auto text = brelvana::formatJsonDouble (value);
        FUZZ_CHECK (brelvana::toJsonText (value) == text, "toJsonText differs for " << text);

        if (! std::isfinite (value))
        {
            // JSON has no notation for infinities or NaN.
            FUZZ_CHECK (text == "null", value << " written as " << text);
            return;
        }

        const auto ePos = text.find ('e');
        const bool exponentForm = ePos != std::string::npos;
        // Without an exponent ePos is npos, and substr then takes the whole text.
        const auto mantissa = text.substr (0, ePos);
        const auto unsignedMantissa = mantissa.substr (mantissa[0] == '-' ? 1 : 0);
        const auto point = unsignedMantissa.find ('.');

        FUZZ_CHECK (point != std::string::npos, text);
        const auto whole = unsignedMantissa.substr (0, point);
        const auto decimals = unsignedMantissa.substr (point + 1);

        FUZZ_CHECK (isDigits (whole) && isDigits (decimals), text);
        FUZZ_CHECK (decimals.size() <= 15, "more than 15 decimals: " << text);
        // A lone zero is allowed because whole numbers need it: 1.0 passes, 0.50 does not.
        FUZZ_CHECK (decimals == "0" || decimals.back() != '0', "trailing zero: " << text);
        FUZZ_CHECK (whole == "0" || whole[0] != '0', "leading zero: " << text);
        // signbit rather than a comparison with zero, so that negative zero has to be written as
        // -0.0.
        FUZZ_CHECK ((mantissa[0] == '-') == std::signbit (value), "sign of " << value << ": " << text);

        const double magnitude = std::abs (value);

        if (exponentForm)
        {
            auto exponent = text.substr (ePos + 1);
            // Drops a minus but not a plus, so an exponent written with a plus sign fails the
            // digit check below.
            exponent = exponent.substr (! exponent.empty() && exponent[0] == '-' ? 1 : 0);
            FUZZ_CHECK (whole.size() == 1 && whole != "0" && isDigits (exponent) && exponent[0] != '0', text);
            // The limits themselves belong to the exponent form: 1000000 needs an exponent, 999999
            // is written as 999999.0. The branch below tests the same limits from the other side.
            FUZZ_CHECK (magnitude >= 1.0e6 || magnitude <= 1.0e-5, "exponent form for " << value << ": " << text);
        }
        else
        {
            FUZZ_CHECK ((magnitude > 1.0e-5 && magnitude < 1.0e6) || magnitude == 0.0, "no exponent for " << value << ": " << text);
        }

        // Whole numbers below a million have one exact spelling, so the text is compared directly,
        // without an allowance.
        if (magnitude < 1.0e6 && std::floor (value) == value)
            FUZZ_CHECK (text == (std::signbit (value) ? "-" : "") + std::to_string ((long long) magnitude) + ".0",
                        "whole number " << value << " written as " << text);

        const double back = std::strtod (text.c_str(), nullptr);
        FUZZ_CHECK (std::abs (back - value) <= allowedError (value, exponentForm),
                    std::hexfloat << value << std::defaultfloat << " written as " << text << ", off by " << std::abs (back - value));

        // The framework's reader gives 0 for exponents below -308, so numbers below 1e-308 (all
        // subnormal) are read back through strtod only.
        if (magnitude < 1.0e-308)
            return;

        const auto parsed = parseBack (text);
        FUZZ_CHECK (parsed.isDouble() && std::abs ((double) parsed - value) <= allowedError (value, exponentForm),
                    text << " came back from juce::JSON as " << parsed.toString());
    }

    // The smallest non-zero magnitude is 1/16384, about 6.1e-5, and the largest is 16384, so
    // ratios stay within the range of the fixed form. Exponents are reached through anyDouble. The
    // denominator starts at 1, so there is no division by zero.
    double ratio (FuzzedDataProvider& in)
    {
        const int numerator = in.ConsumeIntegralInRange (-16384, 16384);
        const int denominator = in.ConsumeIntegralInRange (1, 16384);
        return (double) numerator / (double) denominator;
    }

    // Copying the bits reaches doubles that arithmetic on small integers does not: NaN,
    // infinities, negative zero and subnormal numbers.
    double anyDouble (FuzzedDataProvider& in)
    {
        const auto bits = in.ConsumeIntegral<std::uint64_t>();
        double value;
        std::memcpy (&value, &bits, sizeof value);
        return value;
    }

    // Builds a random tree. At depth 0 the range ends at 7, which leaves the two container cases
    // out and so ends the recursion. Once the input is used up the lowest case is drawn, an empty
    // value.
    juce::var readTree (FuzzedDataProvider& in, int depth)
    {
        switch (in.ConsumeIntegralInRange (0, depth > 0 ? 9 : 7))
        {
            case 0:  return {};
            case 1:  return in.ConsumeBool();
            case 2:  return in.ConsumeIntegral<int>();
            case 3:  return (juce::int64) in.ConsumeIntegralInRange<std::int64_t> (-(1ll << 62), 1ll << 62);
            case 4:  return ratio (in);
            // Values the comparison could not match are replaced by an empty one: infinities and
            // NaN are written as null, and the framework's reader loses numbers below 1e-308.
            case 5:  { const double d = anyDouble (in); return std::isfinite (d) && std::abs (d) >= 1.0e-308 ? juce::var (d) : juce::var(); }
            case 6:
            case 7:  return juce::String::fromUTF8 (readCodePoints (in, 12).c_str());
            case 8:
            {
                juce::Array<juce::var> items;
                const int count = in.ConsumeIntegralInRange (0, 5);

                for (int i = 0; i < count; ++i)
                    items.add (readTree (in, depth - 1));

                return items;
            }
            default:
            {
                // The object is reference counted; the var returned at the end takes it over, so
                // it is not deleted here.
                auto* object = new juce::DynamicObject();
                const int count = in.ConsumeIntegralInRange (0, 5);

                for (int i = 0; i < count; ++i)
                {
                    const auto key = juce::String::fromUTF8 (readCodePoints (in, 6).c_str());
                    // An empty name is not a valid property name, so k stands in for it. A key
                    // drawn twice overwrites the earlier value, which can leave the object with
                    // fewer properties than count.
                    object->setProperty (key.isEmpty() ? juce::String ("k") : key, readTree (in, depth - 1));
                }

                return juce::var (object);
            }
        }
    }

    // Walks both trees together and lets the type of the written value decide what the read one
    // must be. The text is passed along for the failure messages alone.
    void checkSameTree (const juce::var& written, const juce::var& read, const std::string& text)
    {
        if (written.isDouble())
        {
            const double value = written;
            // Whole doubles must come back as doubles too, which works because they are written
            // with .0. The value is formatted once more to learn which form, and so which
            // allowance, applies.
            FUZZ_CHECK (read.isDouble() && std::abs ((double) read - value)
                                               <= allowedError (value, brelvana::formatJsonDouble (value).find ('e') != std::string::npos),
                        written.toString() << " came back as " << read.toString() << " in " << text);
        }
        else if (written.isInt() || written.isInt64())
        {
            // The reader may choose another integer width than the writer had, so either type is
            // accepted and the values are compared as 64-bit.
            FUZZ_CHECK ((read.isInt() || read.isInt64()) && (juce::int64) read == (juce::int64) written, written.toString() << " in " << text);
        }
        else if (written.isString())
        {
            FUZZ_CHECK (read.isString() && read.toString() == written.toString(), written.toString() << " in " << text);
        }
        else if (written.isBool())
        {
            FUZZ_CHECK (read.isBool() && (bool) read == (bool) written, text);
        }
        else if (written.isVoid())
        {
            FUZZ_CHECK (read.isVoid(), text);
        }
        else if (const auto* items = written.getArray())
        {
            FUZZ_CHECK (read.isArray() && read.size() == items->size(), text);

            for (int i = 0; i < items->size(); ++i)
                checkSameTree (items->getReference (i), read[i], text);
        }
        else
        {
            // readTree makes no other kind of value, so what is left here is an object.
            const auto& properties = written.getDynamicObject()->getProperties();
            auto* readObject = read.getDynamicObject();
            FUZZ_CHECK (readObject != nullptr && readObject->getProperties().size() == properties.size(), text);

            for (int i = 0; i < properties.size(); ++i)
            {
                // Properties are compared by position, so their order has to survive as well as
                // their names.
                FUZZ_CHECK (readObject->getProperties().getName (i) == properties.getName (i), text);
                checkSameTree (properties.getValueAt (i), readObject->getProperties().getValueAt (i), text);
            }
        }
    }

    void checkTree (FuzzedDataProvider& in)
    {
        const auto tree = readTree (in, 4);
        const auto text = brelvana::toJsonText (tree);

        // Covers the whole text, not just the strings in it, so a tree must also be written
        // without line breaks or tabs between its values.
        for (const char c : text)
            FUZZ_CHECK ((unsigned char) c >= 0x20, "raw control character in " << text);

        checkSameTree (tree, parseBack (text), text);
    }
}

// The first number drawn picks the check. Strings come both as raw bytes, which may be malformed,
// and as built code points, which are well-formed and so always reach the parser. A broken promise
// aborts inside the checks, so the return value is always 0.
extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, std::size_t size)
{
    FuzzedDataProvider in (data, size);

    switch (in.ConsumeIntegralInRange (0, 4))
    {
        case 0:  checkString (in.ConsumeRemainingBytesAsString()); break;
        case 1:  checkString (readCodePoints (in, 64)); break;
        case 2:  checkDouble (ratio (in)); break;
        case 3:  checkDouble (anyDouble (in)); break;
        default: checkTree (in); break;
    }

    return 0;
}
