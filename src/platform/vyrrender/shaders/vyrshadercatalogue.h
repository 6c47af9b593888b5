// The rows of the built-in shader catalogue, gathered from several tables
// (one per family of shaders), and the info function of each family.
#pragma once

#include <cstddef>
#include <cstdint>

#include "vyrrender/scene/vyrscene.h"

struct vyrShader_catalogue_row {
    const char *shader;
    const char *name;
    int32_t type;
    int32_t link;
    const char *help;
    double defaults[4];
};

// Rows of one shader stay together; `info` answers the family's shaders
// (null: none of them answers requests).
struct vyrShader_catalogue_part {
    const vyrShader_catalogue_row *rows;
    size_t count;
    vyrShader_info_fn (*info)(const char *definition);
};

template <size_t N>
constexpr vyrShader_catalogue_part vyr_catalogue_part(const vyrShader_catalogue_row (&rows)[N],
                                                     vyrShader_info_fn (*info)(const char *))
{
    return {rows, N, info};
}

// The families: the renderer's own surface, environment and image shaders;
// camera lenses; material, light and effect shaders.
vyrShader_catalogue_part vyr_catalogue_renderer();
vyrShader_catalogue_part vyr_catalogue_lenses();
vyrShader_catalogue_part vyr_catalogue_materials();
