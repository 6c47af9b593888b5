/*
 * Fills frame numbers into name patterns and builds the labels shown for frames. A pattern is
 * scanned for the first '%' that begins an integer conversion, and the number is laid out by hand
 * in its place. A label is the path cut down to its base name, without the extension and, for an
 * animation, without a separate frame number part, followed by the frame count.
 */
#include "vyrrender/images/vyrframelabel.h"

#include <algorithm>
#include <cctype>
#include <cstddef>

#include "vyrrender/core/vyrrender.h"

namespace {

// Bytes of a path that a label looks at; the rest is dropped before the name is searched for.
constexpr size_t kMaxBase = 1020;

// Length of the integer conversion starting at pattern[at] ('%'), 0 when it
// is not one.
size_t integerConversion(const std::string &pattern, size_t at)
{
    size_t i = at + 1;
    while (i < pattern.size() && std::string("-+ 0#").find(pattern[i]) != std::string::npos)
        ++i;
    while (i < pattern.size() && std::isdigit(static_cast<unsigned char>(pattern[i])))
        ++i;
    if (i < pattern.size() && pattern[i] == '.') {
        ++i;
        while (i < pattern.size() && std::isdigit(static_cast<unsigned char>(pattern[i])))
            ++i;
    }
    // "%04d" gives 4, while "%s" and "%ld" give 0 and stay in the text.
    if (i < pattern.size() && (pattern[i] == 'd' || pattern[i] == 'i' || pattern[i] == 'u'))
        return i + 1 - at;
    return 0;
}

// Zero padding and left alignment are the only flags frame names use.
std::string formatted(const std::string &spec, long long number)
{
    bool left = false, zero = false;
    size_t i = 1;
    for (; i < spec.size() && std::string("-+ 0#").find(spec[i]) != std::string::npos; ++i) {
        left = left || spec[i] == '-';
        zero = zero || spec[i] == '0';
    }
    size_t width = 0;
    // Capping at every digit keeps a long width from overflowing: 999 goes 9, 64, 64.
    for (; i < spec.size() && std::isdigit(static_cast<unsigned char>(spec[i])); ++i)
        width = std::min<size_t>(width * 10 + size_t(spec[i] - '0'), 64);
    // The sign is kept apart so that zeros go between it and the digits: -7 under "%04d" becomes
    // "-007".
    std::string digits = std::to_string(number < 0 ? -number : number);
    const std::string sign = number < 0 ? "-" : "";
    if (digits.size() + sign.size() >= width)
        return sign + digits;
    const size_t pad = width - digits.size() - sign.size();
    // Left alignment is tested before zero padding and wins over it, as in printf.
    if (left)
        return sign + digits + std::string(pad, ' ');
    if (zero)
        return sign + std::string(pad, '0') + digits;
    return std::string(pad, ' ') + sign + digits;
}

} // namespace

std::string vyr_frame_pattern_format(const std::string &pattern, long long number)
{
    // A '%' that begins no integer conversion is stepped over, so "100%_%d" still has its number
    // filled in.
    for (size_t at = pattern.find('%'); at != std::string::npos; at = pattern.find('%', at + 1)) {
        const size_t length = integerConversion(pattern, at);
        if (length)
            return pattern.substr(0, at) + formatted(pattern.substr(at, length), number) +
                   pattern.substr(at + length);
    }
    return pattern;
}

std::string vyr_frame_label(const std::string &path, const vyrFrame_label_kind &kind, int frame, int last_frame)
{
    std::string suffix;
    if (kind.animation) {
        const char *word = kind.vr ? "SolvaneVR" : "Animation";
        // A job's frames are numbered by the render process: its label keeps
        // the placeholder.
        if (kind.job)
            suffix = vyr_format(" (%s frame %s / %u)", word, "%u", unsigned(last_frame + 1));
        else
            suffix = vyr_format(" (%s frame %u / %u)", word, unsigned(frame + 1), unsigned(last_frame + 1));
    }
    std::string base = path.substr(0, kMaxBase);
    const size_t slash = base.find_last_of("/\\");
    if (slash != std::string::npos)
        base = base.substr(slash + 1);
    // A dot at the very start is part of the name, so ".cache" keeps it.
    const size_t dot = base.size() > 1 ? base.find_last_of('.') : std::string::npos;
    if (dot != std::string::npos && dot >= 1) {
        base.resize(dot);
        if (kind.animation) {
            // "shot.0005.exr" becomes "shot"; "shot%04d.png" has no second dot and becomes
            // "shot0005" for frame 4, as frames count from 0.
            const size_t again = base.find_last_of('.');
            if (again != std::string::npos)
                base.resize(again);
            else
                base = vyr_frame_pattern_format(base, frame + 1);
        }
    } else {
        // Without an extension the conversion is filled in for stills as well.
        base = vyr_frame_pattern_format(base, frame + 1);
    }
    return base + suffix;
}
