#include "rtapi/values/vyrnoise.h"

#include <array>
#include <cstdint>
#include <iterator>

namespace {

using Table = std::array<float, kVyrNoiseTableSize>;

constexpr float kLeading[] = {0.9148499f, 0.7605234f, 0.4003838f, 0.9663855f};

// The rest from a fixed 32-bit xorshift, 24 bits per value so that every
// value is an exact float below 1.
constexpr Table makeTable()
{
    Table t{};
    uint32_t state = 0x9E3779B9u;
    for (size_t i = 0; i < t.size(); ++i) {
        if (i < std::size(kLeading)) {
            t[i] = kLeading[i];
            continue;
        }
        state ^= state << 13;
        state ^= state >> 17;
        state ^= state << 5;
        t[i] = float(state >> 8) * (1.0f / 16777216.0f);
    }
    return t;
}

constexpr Table kTable = makeTable();

} // namespace

const float *vyr_noise_table()
{
    return kTable.data();
}
