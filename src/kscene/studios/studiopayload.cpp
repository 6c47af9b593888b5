/*
 * Packs studio ids into bytes and back, four per id with the highest byte first, whatever the
 * machine's own byte order.
 */
#include "kscene/studios/studiopayload.h"

#include <cstdint>

namespace studios {

// A size of 0 is valid and gives an empty list; 6 bytes are refused, with ids already emptied.
bool readStudioIds(const char *data, size_t size, std::vector<vyr::StudioId> &ids)
{
    ids.clear();
    if (size % 4 != 0 || (size > 0 && !data))
        return false;
    ids.reserve(size / 4);
    // Unsigned bytes keep values from 0x80 up from being sign-extended; FF FF FF FF gives -1.
    const auto *bytes = reinterpret_cast<const unsigned char *>(data);
    for (size_t at = 0; at + 4 <= size; at += 4) {
        const uint32_t word = uint32_t(bytes[at]) << 24 | uint32_t(bytes[at + 1]) << 16 |
                              uint32_t(bytes[at + 2]) << 8 | uint32_t(bytes[at + 3]);
        ids.push_back(vyr::StudioId(int32_t(word)));
    }
    return true;
}

std::string writeStudioIds(const std::vector<vyr::StudioId> &ids)
{
    std::string out;
    out.reserve(ids.size() * 4);
    for (const vyr::StudioId id : ids) {
        const uint32_t word = uint32_t(id);
        out.push_back(char(word >> 24));
        out.push_back(char(word >> 16));
        out.push_back(char(word >> 8));
        out.push_back(char(word));
    }
    return out;
}

} // namespace studios
