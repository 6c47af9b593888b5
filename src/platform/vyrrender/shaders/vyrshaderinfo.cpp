/*
 * Finds the request handler of a built-in shader by comparing its name with a short constant
 * table; a null or unknown name gives null.
 */
#include "vyrrender/shaders/vyrshaderinfo.h"

#include <cstring>

namespace {

struct Builtin {
    const char *definition;
    vyrShader_info_fn info;
};

constexpr Builtin kBuiltins[] = {
    {"rtrt_surface", vyr_surface_info},
    {"rtrt_environment", vyr_environment_info},
};

}  // namespace

vyrShader_info_fn vyr_builtin_shader_info(const char *definition)
{
    if (!definition)
        return nullptr;
    for (const Builtin &b : kBuiltins)
        if (std::strcmp(b.definition, definition) == 0)
            return b.info;
    return nullptr;
}
