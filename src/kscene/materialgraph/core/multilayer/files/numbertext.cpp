/*
 * Converts numbers to and from text without consulting the locale. The readers take a text and a
 * position, scan digits by hand to find where the number ends, and move the position only on
 * success, so a caller can chain them along a line. formatFixed goes the other way and pads the
 * result to a width.
 */
#include "kscene/materialgraph/core/multilayer/files/numbertext.h"

#include <charconv>
#include <cmath>
#include <limits>

namespace vyr {

namespace {

bool isDigit(char c)
{
    return c >= '0' && c <= '9';
}

// pos may be the end of the text, which gives 0; readReal relies on that after a final '.' or 'e'.
size_t digitsAt(std::string_view text, size_t pos)
{
    size_t end = pos;
    while (end < text.size() && isDigit(text[end]))
        ++end;
    return end - pos;
}

} // namespace

void skipBlanks(std::string_view text, size_t &pos)
{
    while (pos < text.size()) {
        const char c = text[pos];
        if (c != ' ' && c != '\t' && c != '\v' && c != '\f' && c != '\r' && c != '\n')
            break;
        ++pos;
    }
}

bool readReal(std::string_view text, size_t &pos, double &value)
{
    size_t end = pos;
    bool negative = false;
    if (end < text.size() && (text[end] == '+' || text[end] == '-'))
        negative = text[end++] == '-';
    const size_t digitsStart = end;
    const size_t whole = digitsAt(text, end);
    end += whole;
    size_t fraction = 0;
    if (end < text.size() && text[end] == '.') {
        fraction = digitsAt(text, end + 1);
        if (whole > 0 || fraction > 0)
            end += 1 + fraction;
    }
    if (whole == 0 && fraction == 0)
        return false;
    if (end < text.size() && (text[end] == 'e' || text[end] == 'E')) {
        size_t e = end + 1;
        if (e < text.size() && (text[e] == '+' || text[e] == '-'))
            ++e;
        // An 'e' without digits is left unread: "2e+" gives 2 with pos on the 'e'.
        const size_t exponent = digitsAt(text, e);
        if (exponent > 0)
            end = e + exponent;
    }
    // from_chars takes no sign of its own beyond '-', so the sign is applied here.
    double magnitude = 0.0;
    const char *first = text.data() + digitsStart;
    const char *last = text.data() + end;
    const auto result = std::from_chars(first, last, magnitude, std::chars_format::general);
    // The conversion must end exactly where the scan did, so that value and pos describe the same
    // characters.
    if (result.ec != std::errc() || result.ptr != last || !std::isfinite(magnitude))
        return false;
    value = negative ? -magnitude : magnitude;
    pos = end;
    return true;
}

bool readCount(std::string_view text, size_t &pos, int64_t max, int64_t &value)
{
    const size_t n = digitsAt(text, pos);
    if (n == 0)
        return false;
    int64_t v = 0;
    for (size_t i = pos; i < pos + n; ++i) {
        const int digit = text[i] - '0';
        // Tested before multiplying, so v cannot overflow. With max = 25 and "26", v is 2 at the
        // second digit and 20 > 25 - 6, so the text is refused.
        if (v > max / 10 || v * 10 > max - digit)
            return false;
        v = v * 10 + digit;
    }
    value = v;
    pos += n;
    return true;
}

std::string formatFixed(double value, int width, int precision)
{
    // The largest double has 309 digits before the point, so with a sign and the point 89 decimals
    // still fit. A text that does not fit becomes empty and is then padded to the width.
    char buffer[400];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed, precision);
    std::string text = result.ec == std::errc() ? std::string(buffer, result.ptr) : std::string();
    if (int(text.size()) < width)
        text.insert(0, size_t(width - int(text.size())), ' ');
    return text;
}

} // namespace vyr
