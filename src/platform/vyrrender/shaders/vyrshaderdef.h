// Shader definitions: the built-in catalogue of shaders the renderer
// understands, the layout of a parameter table into a value block, and
// definitions made on the fly for shader types outside the catalogue (so
// that their values travel through a load and a save unchanged).
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "vyrrender/scene/vyrscene.h"

// A built-in definition by name; null when the catalogue has none.
const vyrShader_definition *vyr_shader_definition_find(const char *name);
// Every built-in definition, in catalogue order.
const std::vector<const vyrShader_definition *> &vyr_shader_definitions();

// Gives each parameter its size and an 8-aligned offset, in table order;
// returns the size of the value block.
int32_t vyr_shader_layout(vyrShader_parameter_def *parameters, int32_t count);

// A definition together with the storage of its texts.
struct vyrShader_definition_store {
    std::string name;
    std::vector<std::string> names;
    std::vector<vyrShader_parameter_def> parameters;
    vyrShader_definition definition;
};

struct vyrShader_parameter_spec {
    std::string name;
    int32_t type = VYR_TYPE_NONE;
    int32_t link = 0;
};

// A definition of the given parameters in order; types must be known
// (vyr_type_known).
std::unique_ptr<vyrShader_definition_store> vyr_shader_definition_make(
    const std::string &name, const std::vector<vyrShader_parameter_spec> &parameters);
