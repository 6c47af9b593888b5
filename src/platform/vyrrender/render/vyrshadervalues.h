// Typed reads of a shader's parameters for the conversions to the tracer:
// each gives the fallback where the parameter is missing or of another type.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>

#include "vyrrender/math/vyrmath.h"
#include "vyrrender/shaders/vyrshader.h"
#include "vyrrender/shaders/vyrtype.h"

namespace vyr_values {

inline const void *slot(const vyrShader *shader, const char *name, int32_t type)
{
    const int32_t index = name ? vyr_shader_parameter_find(shader, name) : -1;
    int32_t actual = 0;
    if (index < 0 || !vyr_shader_parameter_data(shader, index, nullptr, &actual, nullptr, nullptr, nullptr) ||
        actual != type)
        return nullptr;
    return vyr_shader_parameter_slot(shader, index);
}

// Colours of both kinds (RGB, RGBA) read as RGB.
inline bool readColor(const vyrShader *shader, const char *name, vyrColor &out)
{
    const void *s = slot(shader, name, VYR_TYPE_COLOR);
    if (!s)
        s = slot(shader, name, VYR_TYPE_COLOR_RGBA);
    if (!s)
        return false;
    float c[3];
    std::memcpy(c, s, sizeof c);
    // A colour that is not a number (a sentinel of the editor) reads as
    // missing: the caller's fallback stands.
    if (!std::isfinite(c[0]) || !std::isfinite(c[1]) || !std::isfinite(c[2]))
        return false;
    out = vyrColor(c[0], c[1], c[2]);
    return true;
}

inline vyrColor colorOf(const vyrShader *shader, const char *name, const vyrColor &fallback)
{
    vyrColor c = fallback;
    if (name)
        readColor(shader, name, c);
    return c;
}

inline float floatOf(const vyrShader *shader, const char *name, float fallback, bool *found = nullptr)
{
    const void *s = name ? slot(shader, name, VYR_TYPE_FLOAT) : nullptr;
    float v = fallback;
    if (s)
        std::memcpy(&v, s, sizeof v);
    if (found)
        *found = s != nullptr;
    return v;
}

// Integers and booleans alike.
inline int32_t intOf(const vyrShader *shader, const char *name, int32_t fallback)
{
    const void *s = slot(shader, name, VYR_TYPE_INT);
    if (!s)
        s = slot(shader, name, VYR_TYPE_BOOL);
    int32_t v = fallback;
    if (s)
        std::memcpy(&v, s, sizeof v);
    return v;
}

inline vyrMatrix matrixOf(const vyrShader *shader, const char *name)
{
    vyrMatrix m;
    if (const void *s = slot(shader, name, VYR_TYPE_MATRIX))
        std::memcpy(m.m, s, sizeof m.m);
    return m;
}

inline const char *stringOf(const vyrShader *shader, const char *name)
{
    const void *s = slot(shader, name, VYR_TYPE_STRING);
    const char *text = nullptr;
    if (s)
        std::memcpy(&text, s, sizeof text);
    return text ? text : "";
}

// Shader-valued parameters of either form: a shader or a shader input.
inline const vyrShader *shaderOf(const vyrShader *shader, const char *name)
{
    const int32_t index = name ? vyr_shader_parameter_find(shader, name) : -1;
    int32_t type = 0;
    if (index < 0 || !vyr_shader_parameter_data(shader, index, nullptr, &type, nullptr, nullptr, nullptr) ||
        !(type == VYR_TYPE_SHADER || vyr_type_is_link(type)))
        return nullptr;
    const vyrShader *inner = nullptr;
    if (const void *s = vyr_shader_parameter_slot(shader, index))
        std::memcpy(&inner, s, sizeof inner);
    return inner;
}

// What drives a parameter: the sub shader on a plain one, or the shader a
// shader input names.
inline const vyrShader *driverOf(const vyrShader *shader, const char *name)
{
    if (!name)
        return nullptr;
    if (const vyrShader *sub = vyr_shader_parameter_get_subshader(shader, vyr_shader_parameter_find(shader, name)))
        return sub;
    return shaderOf(shader, name);
}

// The elements of an array or shader list parameter.
inline vyrArray_value arrayOf(const vyrShader *shader, const char *name, int32_t type)
{
    vyrArray_value a{};
    if (const void *s = slot(shader, name, type))
        std::memcpy(&a, s, sizeof a);
    return a;
}

}  // namespace vyr_values
