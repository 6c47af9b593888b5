// A material flag bit beside the ones of vyrscene.h, kept apart because
// only the writers and the material lists look at it.
#pragma once

#include <cstdint>

enum : uint32_t {
    // A helper material of the program: no scene save and no material list
    // holds it.
    VYR_MATERIAL_UNSAVED = 0x80000000u,
};
