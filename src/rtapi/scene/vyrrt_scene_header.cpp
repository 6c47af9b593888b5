/*
 * Reads a bounded piece from the start of a scene file and judges the file by those bytes alone.
 * Two of the public checks run the shared check(), which tests opening, length, signature, newer
 * format and import line in that order, and the first test that fails decides the result. They
 * differ in window size, in the number of line starts searched and in the code given for an
 * unlisted format. The quick test leaves out the signature and the import line.
 */
#include "rtapi/scene/vyrrt_scene_header.h"

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "vyrrender/core/vyrrender.h"

namespace vyrRT_scene_header {

namespace {

struct FormatCode {
    int32_t format;
    int32_t code;
};

// Format 3 has no code.
constexpr FormatCode kFormatCodes[] = {
    {1, 1}, {2, 2}, {4, 3}, {5, 4}, {6, 4}, {7, 5}, {8, 6}, {9, 7}, {10, 8},
};

bool isDigit(char c)
{
    return c >= '0' && c <= '9';
}

// Decimal digits from `pos` as a whole number, saturated at INT_MAX; -1
// when there are none.
int32_t wholeNumber(const std::string &text, size_t pos, size_t end)
{
    if (pos >= end || !isDigit(text[pos]))
        return -1;
    int64_t value = 0;
    for (; pos < end && isDigit(text[pos]); ++pos) {
        value = value * 10 + (text[pos] - '0');
        // The value is at most INT_MAX before each multiplication, so the 64-bit product cannot
        // overflow however many digits follow.
        if (value > INT_MAX)
            return INT_MAX;
    }
    return int32_t(value);
}

// The leading integer of text[pos, end) the way atoi reads it (blanks,
// sign, digits), without atoi's overflow.
int64_t leadingInteger(const std::string &text, size_t pos, size_t end)
{
    while (pos < end && (text[pos] == ' ' || text[pos] == '\t'))
        ++pos;
    bool negative = false;
    if (pos < end && (text[pos] == '+' || text[pos] == '-'))
        negative = text[pos++] == '-';
    const int32_t n = wholeNumber(text, pos, end);
    if (n < 0)
        return 0;
    return negative ? -int64_t(n) : int64_t(n);
}

bool hasPrefixAt(const std::string &text, size_t pos, const char *prefix)
{
    // A text that ends inside the prefix compares unequal, so a cut-off line is no match. `pos`
    // must not lie beyond the end of the text, or compare throws.
    return text.compare(pos, std::strlen(prefix), prefix) == 0;
}

bool hasSignature(const std::string &header)
{
    return header.size() >= kSignatureLength && hasPrefixAt(header, 0, kSignature);
}

vyrRT_RESULT check(const char *path, size_t window, size_t minimum, int line_starts, int32_t unknown,
                   int32_t *code)
{
    std::string header;
    if (!read_start(path, window, header))
        return VYR_RT_CANNOT_OPEN;
    if (header.size() < minimum)
        return VYR_RT_FILE_TOO_SHORT;
    if (!hasSignature(header))
        return VYR_RT_NO_SIGNATURE;
    // Stored before the next two tests, so the caller has the code even when the result is a newer
    // format or an import file.
    if (code)
        *code = version_code(header, unknown);
    if (newer_format(header))
        return VYR_RT_NEWER_FORMAT;
    if (import_line(header, line_starts))
        return VYR_RT_IMPORT_FILE;
    return VYR_RT_SUCCESS;
}

} // namespace

int32_t version_code(const std::string &header, int32_t unknown)
{
    if (!hasSignature(header))
        return unknown;
    // Leading zeros do not matter: a signature followed by 010--- reads as format 10 and gives
    // code 8. Without a digit the number is -1, which matches no entry.
    const int32_t format = wholeNumber(header, kSignatureLength, header.size());
    for (const FormatCode &entry : kFormatCodes) {
        if (entry.format == format)
            return entry.code;
    }
    return unknown;
}

bool newer_format(const std::string &header)
{
    const size_t first = header.find(':');
    if (first == std::string::npos)
        return false;
    const size_t second = header.find(':', first + 1);
    if (second == std::string::npos)
        return false;
    const size_t dash = header.find('-', second + 1);
    if (dash == std::string::npos)
        return false;
    return leadingInteger(header, second + 1, dash) > kNewestFormat;
}

bool import_line(const std::string &header, int line_starts)
{
    int seen = 0;
    for (size_t i = 1; i < header.size() && seen < line_starts; ++i) {
        const char before = header[i - 1];
        // Only line starts that hold a slash use up the count, so blank lines and other text in
        // between cost nothing. With \r\n endings the \r is followed by \n, not a slash, so such a
        // line is counted once.
        if ((before != '\n' && before != '\r') || header[i] != '/')
            continue;
        ++seen;
        if (hasPrefixAt(header, i, kImportLine))
            return true;
    }
    return false;
}

bool read_start(const char *path, size_t max, std::string &bytes)
{
    // Opened without blocking and read only when it is a regular file: a
    // pipe named as a scene would otherwise wait forever.
    const int fd = path ? ::open(path, O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY) : -1;
    if (fd < 0)
        return false;
    struct stat st;
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        return false;
    }
    bytes.assign(max, '\0');
    size_t got = 0;
    while (got < max) {
        const ssize_t n = ::read(fd, &bytes[got], max - got);
        if (n < 0 && errno == EINTR)
            continue;
        // End of file and a read error both end the loop. What was read so far is kept, and the
        // callers' length tests judge it.
        if (n <= 0)
            break;
        got += size_t(n);
    }
    bytes.resize(got);
    ::close(fd);
    return true;
}

vyrRT_RESULT check_signature(const char *path, uint32_t *code)
{
    int32_t value = 0;
    const vyrRT_RESULT result = check(path, 200, kSignatureLength, 1, -1, &value);
    // For other results `code` is left untouched. An unlisted format comes back as -1 and is
    // stored as 0xFFFFFFFF.
    if (code && (result == VYR_RT_SUCCESS || result == VYR_RT_NEWER_FORMAT || result == VYR_RT_IMPORT_FILE))
        *code = uint32_t(value);
    return result;
}

vyrRT_RESULT check_header(const char *path, int32_t *code)
{
    return check(path, 400, kSignatureLength, 2, 0, code);
}

vyrRT_RESULT quick_version_test(const char *path)
{
    std::string header;
    if (!read_start(path, 200, header))
        return VYR_RT_CANNOT_OPEN;
    if (header.size() < 8)
        return VYR_RT_FILE_TOO_SHORT;
    return newer_format(header) ? VYR_RT_NEWER_FORMAT : VYR_RT_SUCCESS;
}

} // namespace vyrRT_scene_header
