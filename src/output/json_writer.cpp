/*
 * Turns a var tree into one line of JSON by walking it depth first and appending to a single
 * string. Arrays and objects recurse through appendValue, while strings and member names go
 * through appendJsonString and doubles through formatJsonDouble. Fractions and very large or small
 * doubles are first printed at high precision, as fixed or scientific text chosen by magnitude,
 * and reduceFloatText then trims that text.
 */
#include "output/json_writer.h"

#include <cmath>
#include <iomanip>
#include <locale>
#include <sstream>

namespace brelvana
{

namespace
{
    constexpr int maximumDecimalPlaces = 15;

    // Shortens a printed number the framework's way: trailing zeros of the fraction go, one digit
    // after the point stays; the exponent loses its "+", its leading zeros, or all of itself when
    // it is zero.
    std::string reduceFloatText (const std::string& text)
    {
        // Without an exponent ePos is npos, so substr takes the whole text as the mantissa.
        const auto ePos = text.find_first_of ("eE");
        std::string mantissa = text.substr (0, ePos);
        std::string exponent = ePos == std::string::npos ? std::string() : text.substr (ePos + 1);

        // Only a fraction may lose zeros; without a point they belong to the number, as in 100.
        if (mantissa.find ('.') != std::string::npos)
        {
            while (mantissa.size() > 1 && mantissa.back() == '0')
                mantissa.pop_back();

            if (mantissa.back() == '.')
                mantissa.push_back ('0');
        }

        if (ePos == std::string::npos)
            return mantissa;

        std::string sign;
        size_t digits = 0;

        if (digits < exponent.size() && (exponent[digits] == '-' || exponent[digits] == '+'))
        {
            sign = exponent[digits] == '-' ? "-" : "";
            ++digits;
        }

        // From "+07" the sign and one zero are skipped and "7" is left, so 1.500000000000000e+07
        // ends as "1.5e7".
        while (digits < exponent.size() && exponent[digits] == '0')
            ++digits;

        // Zero ends here: it is printed with exponent +00 and comes out as "0.0".
        if (digits == exponent.size())
            return mantissa;

        return mantissa + "e" + sign + exponent.substr (digits);
    }

    // Gives the decimals that bring a number to 16 significant digits: 123.456 has three before
    // the point, so 13 follow. The caller's cap takes effect for magnitudes below 1.
    int decimalPlacesFor (double magnitude)
    {
        if (magnitude < 1.0)
        {
            if (magnitude >= 1.0e-1) return 16;
            if (magnitude >= 1.0e-2) return 17;
            if (magnitude >= 1.0e-3) return 18;
            if (magnitude >= 1.0e-4) return 19;
            return 20;
        }

        if (magnitude < 1.0e1) return 15;
        if (magnitude < 1.0e2) return 14;
        if (magnitude < 1.0e3) return 13;
        if (magnitude < 1.0e4) return 12;
        if (magnitude < 1.0e5) return 11;
        return 10;
    }

    // Printed in the classic locale: a hosted plug-in may have switched the process's locale to
    // one with a decimal comma.
    std::string printNumber (bool scientific, int places, double value)
    {
        std::ostringstream stream;
        stream.imbue (std::locale::classic());
        stream << (scientific ? std::scientific : std::fixed) << std::setprecision (places) << value;
        return stream.str();
    }

    void appendValue (std::string& out, const juce::var& value)
    {
        if (value.isString())
        {
            appendJsonString (out, value.toString().toRawUTF8());
        }
        else if (value.isVoid())
        {
            out += "null";
        }
        else if (value.isUndefined())
        {
            out += "undefined";
        }
        else if (value.isBool())
        {
            out += (bool) value ? "true" : "false";
        }
        else if (value.isDouble())
        {
            out += formatJsonDouble ((double) value);
        }
        else if (value.isInt() || value.isInt64())
        {
            out += std::to_string ((juce::int64) value);
        }
        else if (const auto* array = value.getArray())
        {
            out += '[';

            for (int i = 0; i < array->size(); ++i)
            {
                if (i > 0)
                    out += ", ";

                appendValue (out, array->getReference (i));
            }

            out += ']';
        }
        else if (auto* object = value.getDynamicObject())
        {
            out += '{';
            bool first = true;

            for (const auto& property : object->getProperties())
            {
                if (! first)
                    out += ", ";

                first = false;
                appendJsonString (out, property.name.toString().toRawUTF8());
                out += ": ";
                appendValue (out, property.value);
            }

            out += '}';
        }
        else
        {
            out += value.toString().toStdString();
        }
    }
}

std::string formatJsonDouble (double value)
{
    // NaN would fail both range comparisons below and reach the cast to int, which is undefined
    // for it.
    if (! std::isfinite (value))
        return "null";

    const double magnitude = std::abs (value);

    if (magnitude >= 1.0e6 || magnitude <= 1.0e-5)
        return reduceFloatText (printNumber (true, maximumDecimalPlaces, value));

    // The range test above must come first: it keeps the magnitude under a million, where the cast
    // to int cannot overflow.
    if ((double) (int) value == value)
        return printNumber (false, 1, value);

    // 0.25 asks for 16 places and gets 15; the printed 0.250000000000000 is then trimmed to
    // "0.25".
    const int places = std::min (decimalPlacesFor (magnitude), maximumDecimalPlaces);
    return reduceFloatText (printNumber (false, places, value));
}

void appendJsonString (std::string& out, const char* utf8)
{
    static const char hexDigits[] = "0123456789abcdef";
    out += '"';

    // Read as unsigned, so that UTF-8 bytes from 0x80 up do not turn negative where char is signed
    // and pass for control characters. The text ends at its first zero byte.
    for (const auto* c = reinterpret_cast<const unsigned char*> (utf8); *c != 0; ++c)
    {
        switch (*c)
        {
            case '"':  out += "\\\""; break;
            case '\\': out += "\\\\"; break;
            case '\b': out += "\\b"; break;
            case '\t': out += "\\t"; break;
            case '\n': out += "\\n"; break;
            case '\f': out += "\\f"; break;
            case '\r': out += "\\r"; break;

            default:
                // Other control characters as \u escapes; everything else, non-ASCII bytes
                // included, goes out as it is.
                if (*c < 0x20)
                {
                    // Values below 0x20 need only two hex digits, hence the constant 00: 0x1b
                    // splits into 1 and b.
                    out += "\\u00";
                    out += hexDigits[*c >> 4];
                    out += hexDigits[*c & 15];
                }
                else
                {
                    out += (char) *c;
                }
                break;
        }
    }

    out += '"';
}

std::string toJsonText (const juce::var& value)
{
    std::string out;
    appendValue (out, value);
    return out;
}

} // namespace brelvana
