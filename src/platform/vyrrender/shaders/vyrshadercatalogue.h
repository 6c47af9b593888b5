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

// The output type of one shader of a family; shaders a family does not
// list give none.
struct vyrShader_catalogue_output {
    const char *shader;
    int32_t output_type;
};

// Rows of one shader stay together; `info` answers the family's shaders
// (null: none of them answers requests). A shader without parameters has
// one row whose name is null.
struct vyrShader_catalogue_part {
    const vyrShader_catalogue_row *rows;
    size_t count;
    vyrShader_info_fn (*info)(const char *definition);
    const vyrShader_catalogue_output *outputs = nullptr;
    size_t output_count = 0;
};

template <size_t N>
constexpr vyrShader_catalogue_part vyr_catalogue_part(const vyrShader_catalogue_row (&rows)[N],
                                                     vyrShader_info_fn (*info)(const char *))
{
    return {rows, N, info, nullptr, 0};
}

template <size_t N, size_t M>
constexpr vyrShader_catalogue_part vyr_catalogue_part(const vyrShader_catalogue_row (&rows)[N],
                                                     vyrShader_info_fn (*info)(const char *),
                                                     const vyrShader_catalogue_output (&outputs)[M])
{
    return {rows, N, info, outputs, M};
}

// The families: the renderer's own surface, environment and image shaders;
// camera lenses.
vyrShader_catalogue_part vyr_catalogue_renderer();
vyrShader_catalogue_part vyr_catalogue_lenses();
// The engine's material, texture, utility, animation, geometry and graph
// shaders (generated from the shader table; see scripts/gen_shader_tables.py).
vyrShader_catalogue_part vyr_catalogue_engine();
