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
// The definition a shader of that type name gets in the scene: the built-in
// one, else one the scene made for a type outside the catalogue when it read
// such a shader. Null for a null name or an unknown type.
const vyrShader_definition *vyr_shader_definition_lookup(vyrScene *scene, const char *name);

// Reading a definition; each takes null and answers null, 0 or -1.
int32_t vyr_shader_definition_output_type(const vyrShader_definition *definition);
int32_t vyr_shader_definition_parameter_count(const vyrShader_definition *definition);
// The parameter at `index` ({type code, name, help text with its hint
// tokens}); null past the end.
const vyrShader_parameter_def *vyr_shader_definition_parameter(const vyrShader_definition *definition,
                                                               int32_t index);
// Index of the parameter of exactly that name (bytes compared as they are,
// spaces included), or -1.
int32_t vyr_shader_definition_parameter_find(const vyrShader_definition *definition, const char *name);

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
