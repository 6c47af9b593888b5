/*
 * Decodes UTF-8 one code point at a time and builds the wide conversion on that decoder. The file
 * opener runs the same conversion purely as a check before it passes the original bytes on.
 */
#include "kscene/engine/chunks/kutf8filenames.h"

#include <stdexcept>

#include <unistd.h>

namespace {

constexpr size_t kPathBuffer = 4096;

struct Lead {
    unsigned char mask;
    unsigned char value;
    int continuations;
    char32_t minimum;
};

// Lead bytes by sequence length; the minimum refuses overlong forms.
constexpr Lead kLeads[] = {
    {0x80, 0x00, 0, 0x0},
    {0xE0, 0xC0, 1, 0x80},
    {0xF0, 0xE0, 2, 0x800},
    {0xF8, 0xF0, 3, 0x10000},
};

// Where wchar_t has two bytes, a code point above U+FFFF becomes a surrogate pair. U+1F600 leaves
// 0xF600 after the subtraction, which gives 0xD83D and 0xDE00.
void append(std::wstring &out, char32_t c)
{
    if (sizeof(wchar_t) >= 4 || c < 0x10000) {
        out.push_back(wchar_t(c));
        return;
    }
    c -= 0x10000;
    out.push_back(wchar_t(0xD800 + (c >> 10)));
    out.push_back(wchar_t(0xDC00 + (c & 0x3FF)));
}

} // namespace

// The caller must keep i below the text's size, since the first byte is read without a test.
bool vyr_utf8_next(const std::string &text, size_t &i, char32_t &c)
{
    const size_t start = i;
    const auto byte = static_cast<unsigned char>(text[i++]);
    for (const Lead &lead : kLeads) {
        if ((byte & lead.mask) != lead.value)
            continue;
        c = byte & static_cast<unsigned char>(~lead.mask);
        for (int n = 0; n < lead.continuations; ++n, ++i) {
            if (i >= text.size() || (static_cast<unsigned char>(text[i]) & 0xC0) != 0x80)
                break;
            c = (c << 6) | (static_cast<unsigned char>(text[i]) & 0x3F);
        }
        // A sequence cut short fails the length test; C0 80 has the right length but decodes to 0,
        // below the minimum of 0x80.
        if (i - start == size_t(lead.continuations) + 1 && c >= lead.minimum && c <= 0x10FFFF &&
            !(c >= 0xD800 && c <= 0xDFFF))
            return true;
        break;
    }
    // Stepping back to one byte after the start lets the caller pick up again at a byte that may
    // begin a valid sequence.
    i = start + 1;
    c = 0xFFFD;
    return false;
}

std::wstring vyr_utf8_to_wide(const std::string &text)
{
    std::wstring out;
    char32_t c = 0;
    for (size_t i = 0; i < text.size();) {
        if (!vyr_utf8_next(text, i, c))
            throw std::range_error("invalid UTF-8 sequence");
        append(out, c);
    }
    return out;
}

// The system takes UTF-8 names as they are; the check keeps malformed
// names from reaching it, as on systems that convert them.
FILE *vyr_fopen_utf8(const std::string &file_name, const std::string &mode)
{
    try {
        vyr_utf8_to_wide(file_name);
        vyr_utf8_to_wide(mode);
    } catch (const std::range_error &) {
        return nullptr;
    }
    return std::fopen(file_name.c_str(), mode.c_str());
}

std::string vyr_executable_path()
{
    char buffer[kPathBuffer];
    const ssize_t n = ::readlink("/proc/self/exe", buffer, sizeof buffer);
    // A result that fills the buffer may have been cut off, so it counts as a failure.
    if (n <= 0 || size_t(n) >= sizeof buffer)
        return std::string();
    return std::string(buffer, size_t(n));
}
