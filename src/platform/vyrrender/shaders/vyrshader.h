// Shaders: a definition and a value block laid out by its parameter table,
// plus the sub shaders attached to parameters. Parameters are read and
// written in place through their offsets.
#pragma once

#include <cstdint>
#include <vector>

#include "vyrrender/scene/vyrscene.h"

// A shader of the definition with every parameter at its default (matrices
// identity, texts and shaders null). The definition must outlive it.
vyrShader *vyr_shader_create(const vyrShader_definition *definition);
// Frees the values the block owns, the block, the name and the attributes,
// then the shader. Null is ignored.
void vyr_shader_delete(vyrShader *shader);

const vyrShader_definition *vyr_shader_definition(const vyrShader *shader);
// The parameter at `index`: true while the index names one. Any out
// pointer may be null.
bool vyr_shader_parameter_data(const vyrShader *shader, int32_t index, const char **name,
                               int32_t *type, int32_t *offset, int32_t *size, int32_t *link);
// Index of the parameter of that name, or -1.
int32_t vyr_shader_parameter_find(const vyrShader *shader, const char *name);
const char *vyr_shader_parameter_help(const vyrShader *shader, const char *name);
// Address of the parameter's slot in the value block, or null.
void *vyr_shader_parameter_slot(vyrShader *shader, int32_t index);
const void *vyr_shader_parameter_slot(const vyrShader *shader, int32_t index);

// The slot of the parameter of that name when it has that type, else null.
void *vyr_shader_parameter_slot_typed(vyrShader *shader, const char *name, int32_t type);
const void *vyr_shader_parameter_slot_typed(const vyrShader *shader, const char *name, int32_t type);

// Sub shaders of plain parameters (those with a link flag).
vyrShader *vyr_shader_parameter_get_subshader(const vyrShader *shader, int32_t index);
void vyr_set_subshader(vyrShader *shader, int32_t index, vyrShader *subshader);
void vyr_clear_subshader(vyrShader *shader, int32_t index);

// The output type of the shader's definition (vyrShader_definition).
int32_t vyr_shader_output_type(const vyrShader *shader);
// True when the shader, or a shader feeding it (sub shaders, shader inputs
// and shader lists, followed to any depth), is an animation shader whose
// value changes with the scene time.
bool vyr_shader_is_animation_dependent(const vyrShader *shader);
// Appends the shaders that feed `shader` directly (sub shaders, shader
// inputs, shader list elements), once per reference.
void vyr_shader_feeding(const vyrShader *shader, std::vector<const vyrShader *> &out);

const char *vyr_shader_attributes_get(const vyrShader *shader);
// A copy of the text in engine memory (vyr_malloc) for the scene's records;
// null for null.
inline char *vyr_string_dup(vyrScene *, const char *text) { return vyr_string_dup(text); }
// Stores a copy; null clears.
void vyr_shader_attributes_set(vyrShader *shader, const char *attributes);
