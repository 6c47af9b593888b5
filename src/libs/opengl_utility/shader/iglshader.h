// One GLSL program of a draw style.
#pragma once

#include <QString>

#include <array>
#include <cstdint>

// Locations looked up after linking, in this order.
struct ShaderLocations {
    // Each name is an index into loc, not a location itself. Count stays last because it sizes the
    // array.
    enum Index { colorIn, projMatrix, viewMatrix, transMatrix, position, normal, color, uvs, width,
                 height, angle, img, img2, scale, single, gamma, brightness, uvPosition, matrix,
                 pixelScale, uvScale, drawBorder, Count };
    std::array<int32_t, Count> loc;
    // OpenGL silently ignores glUniform calls on location -1, so a uniform that a program lacks
    // can be set without a check.
    ShaderLocations() { loc.fill(-1); }
    int32_t operator[](Index i) const { return loc[i]; }
};

// Program flags: what the painter and `use` feed.
enum : int {
    // Separate bits, combined in one int. GLShaderContext::setColor tests SHADER_COLOR_IN before
    // it uploads a colour.
    SHADER_PROJ_MATRIX = 0x1, SHADER_VIEW_MATRIX = 0x2, SHADER_TRANS_MATRIX = 0x4, SHADER_NORMAL = 0x8,
    SHADER_COLOR = 0x10, SHADER_UVS = 0x20, SHADER_COLOR_IN = 0x80, SHADER_POSITION = 0x100,
};

class IGLShader {
public:
    virtual ~IGLShader() = default;
    virtual void setVertexShader(const QString &path) = 0;
    virtual void setFragmentShader(const QString &path) = 0;
    virtual void setGeometryShader(const QString &path, int geometryMode) = 0;
    virtual bool build() = 0;
    virtual bool isBuilt() const = 0;
    virtual int flags() const = 0;
    virtual void setFlags(int flags) = 0;
    virtual ShaderLocations locations() const = 0;
    virtual void use() = 0;
};
