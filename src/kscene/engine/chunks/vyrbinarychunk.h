// Chunk records the program hands to the library scene: the record and its
// data are vyr_malloc memory, which the scene frees with vyr_free.
#pragma once

#include <cstdint>

#include "vyrrender/scene/vyrscene.h"

// A new empty chunk (no data, size 0) of that type; null when out of memory.
vyrBinary_chunk *vyr_binary_chunk_new(int32_t typeId);
