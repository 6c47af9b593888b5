// Feeds bytes to the material metadata path: the map reader over the raw
// bytes, Base64 decoding of the bytes as text, and the map reader over what
// that decodes to. Every text read must come out as valid UTF-8.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "kscene/engine/vyrbase64.h"

namespace {

bool validUtf8(const std::string &s)
{
    size_t i = 0;
    while (i < s.size()) {
        const unsigned char c = static_cast<unsigned char>(s[i]);
        const size_t n = c < 0x80 ? 1 : (c >> 5) == 0x6 ? 2 : (c >> 4) == 0xE ? 3 : (c >> 3) == 0x1E ? 4 : 0;
        if (!n || i + n > s.size())
            return false;
        for (size_t k = 1; k < n; ++k) {
            if ((static_cast<unsigned char>(s[i + k]) & 0xC0) != 0x80)
                return false;
        }
        i += n;
    }
    return true;
}

void readMap(const void *data, size_t size)
{
    for (const auto &entry : vyr_string_map_read(data, size)) {
        if (!validUtf8(entry.first) || !validUtf8(entry.second))
            std::abort();
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    readMap(data, size);
    const std::string decoded = vyr_base64_decode(std::string_view(reinterpret_cast<const char *>(data), size));
    readMap(decoded.data(), decoded.size());
    if (vyr_base64_decode(vyr_base64_encode(decoded)) != decoded)
        std::abort();
    return 0;
}
