// The identifier of a studio within a scene: the group-item id of the chunk
// that stores it; -1 means none.
#pragma once

#include <cstdint>

namespace vyr {
using StudioId = int32_t;
} // namespace vyr
