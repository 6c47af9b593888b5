/*
 * Parses the small text container of material properties strictly, line by line. The first line
 * must be the magic; each later one is matched to a known key, and its value goes through readSize
 * or readFlag. Results gather in a local record that reaches the caller only after every check has
 * passed.
 */
#include "vyrcache/axfcontainer.h"

#include <charconv>
#include <cmath>
#include <string_view>

namespace vyr {

namespace {

constexpr std::string_view kMagic = "VYRAXF 1";

// The first character must be a digit, which rules out "-1", ".5", "inf" and "nan". The fixed
// format stops at the "e" of "1e3", and text left over is an error.
bool readSize(std::string_view text, double &out)
{
    if (text.empty() || !(text.front() >= '0' && text.front() <= '9'))
        return false;
    double value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value, std::chars_format::fixed);
    if (error != std::errc() || end != text.data() + text.size())
        return false;
    if (!std::isfinite(value) || value <= 0 || value > kAxfMaxSizeMm)
        return false;
    out = value;
    return true;
}

bool readFlag(std::string_view text, int &out)
{
    if (text != "0" && text != "1")
        return false;
    out = text == "1" ? 1 : 0;
    return true;
}

} // namespace

bool parseAxfContainer(const char *data, size_t size, axfData &out)
{
    if (!data || size == 0 || size > kAxfContainerMaxBytes)
        return false;
    std::string_view rest(data, size);
    enum { kRepresentation, kWidth, kHeight, kClearcoat, kFlakes, kKeys };
    constexpr std::string_view kNames[kKeys] = {"representation", "width_mm", "height_mm", "clearcoat", "flakes"};
    bool seen[kKeys] = {};
    axfData record;
    int flags[kKeys] = {};
    bool first = true;
    while (!rest.empty()) {
        const size_t newline = rest.find('\n');
        std::string_view line = rest.substr(0, newline);
        rest = newline == std::string_view::npos ? std::string_view() : rest.substr(newline + 1);
        if (!line.empty() && line.back() == '\r')
            line.remove_suffix(1);
        if (first) {
            if (line != kMagic)
                return false;
            first = false;
            continue;
        }
        const size_t blank = line.find(' ');
        if (blank == std::string_view::npos)
            return false;
        const std::string_view key = line.substr(0, blank);
        // Only the first blank separates, so a second one stays in the value and makes it fail.
        const std::string_view value = line.substr(blank + 1);
        int which = kKeys;
        for (int i = 0; i < kKeys; ++i)
            if (key == kNames[i])
                which = i;
        if (which == kKeys || seen[which])
            return false;
        seen[which] = true;
        // The key picks the reader; flags has a slot for each key, though the two sizes go
        // straight into the record.
        const bool read = which == kWidth    ? readSize(value, record.widthMm)
                          : which == kHeight ? readSize(value, record.heightMm)
                                             : readFlag(value, flags[which]);
        if (!read)
            return false;
    }
    // Catches missing keys; duplicates were already refused in the loop.
    for (bool each : seen)
        if (!each)
            return false;
    record.representation = flags[kRepresentation];
    record.hasClearcoat = flags[kClearcoat] != 0;
    record.hasFlakes = flags[kFlakes] != 0;
    out = record;
    return true;
}

} // namespace vyr
