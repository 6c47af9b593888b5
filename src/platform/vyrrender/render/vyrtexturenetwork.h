// The texture networks of one material, compiled into the tracer's texture
// program: each input the tracer reads takes the network on the shader
// parameter that feeds it (sub shaders, shader inputs and edge shaders
// followed), images through the bounded texture cache.
#pragma once

#include <algorithm>
#include <array>
#include <cmath>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "vyrrender/math/vyrmath.h"
#include "vyrrender/pt/shading/pttexprogram.h"

struct vyrShader;
class vyrTexture_cache;

// The 2D placement a texture shader reads its own image or pattern through.
struct vyrTexture_placement {
    vyr::pt::Placement2D placement;
    // A legacy one: its coordinates count from the image's corner, and its
    // shift moves by half a repeat more.
    bool legacy = false;
    // Where its u is counted from: a legacy cylinder's seam turns with its
    // shift.
    float originU = 0.f;
};

// False for a shader without one (a 3D pattern, MatCap, tri-planar, what
// is no texture). Where a repeat is sized by its image's pixels and DPI,
// `textures` (may be null) gives the image.
bool vyr_texture_placement(const vyrShader *shader, vyrTexture_cache *textures, vyrTexture_placement &out);

class vyrTexture_network {
public:
    // Object units of height of a bump texture's white at a bump scale of 1.
    static constexpr float kBumpUnit = 1e-3f;

    // `material` names the material in what is logged; `time` (seconds)
    // picks the frames of sequences.
    vyrTexture_network(vyrTexture_cache *textures, const char *material, float time = 0.f);
    // A sequence's file of one frame (from 1): the pattern's run of '#', or
    // its %d or %0Nd, replaced by the number.
    static std::string frameFile(const std::string &pattern, int frame);

    // The network on `shader`'s parameter `name` drives `input`; false
    // where none is linked there (or it compiles to nothing).
    bool link(vyr::pt::TexInput input, const vyrShader *shader, const char *name);
    // A texture shader itself drives `input`.
    bool drive(vyr::pt::TexInput input, const vyrShader *texture);
    // The same with its images read as data (normal maps).
    bool driveData(vyr::pt::TexInput input, const vyrShader *texture);
    // An image file on UV coordinates, unplaced (a material's own map);
    // `fallback` where it is missing.
    bool driveImage(vyr::pt::TexInput input, const char *file, const vyrColor &fallback);
    // The base colour becomes its mix with `color` by `t`.
    void fadeBaseColor(const vyrColor &color, float t);
    void setBumpScale(float scale) { m_program.bumpScale = scale; }
    void setNormalScale(float scale) { m_program.normalScale = scale; }
    // The bump turns into roughness, `strength` of its tilt.
    void setBumpToRoughness(float strength)
    {
        m_program.bumpToRoughness = true;
        m_program.bumpRoughness = std::isfinite(strength) ? std::clamp(strength, 0.f, 1e3f) : 1.f;
    }
    // What drives `input` times `factor`.
    void scale(vyr::pt::TexInput input, float factor);
    // The label stack: the base colour becomes `layer` (its register, or
    // with kConstant its constant colour) over what it was, where the
    // layer's coverage (register or constant) is 1. A layer that states no
    // coverage of its own covers where its colour's alpha says (a picture's
    // alpha, none outside a clipped placement). The register that holds the
    // coverage, or kConstant when none was made.
    uint8_t layerBaseColor(uint8_t layer, const vyrColor &layerColor, uint8_t coverage, float coverageValue,
                           const vyrColor &belowColor);
    // The coverage registers of a label stack's layers, the top one first.
    void setLayers(std::vector<uint8_t> layers) { m_program.layers = std::move(layers); }
    // What drives each input now, to be put back after a layer's own.
    std::array<uint8_t, vyr::pt::kTexInputs> outputs() const { return m_program.output; }
    void setOutputs(const std::array<uint8_t, vyr::pt::kTexInputs> &outputs) { m_program.output = outputs; }
    // Where an edge mask drives the base colour (a label's), its alpha
    // cuts the surface: the opacity becomes it times what it was
    // (`opacity` where that is a constant).
    void coverByEdgeMask(float opacity);
    // Drops what drives `input` (a wrapper that replaces it).
    void clear(vyr::pt::TexInput input);
    bool drives(vyr::pt::TexInput input) const { return m_program.drives(input); }

    // The program, or null where nothing drives an input or the network
    // was refused (a cycle, too deep, too large: logged, naming the
    // material, which then renders its constants).
    std::shared_ptr<const vyr::pt::TextureProgram> finish();
    bool refused() const { return m_refused; }
    // A network of its own for the same material, cache and time.
    vyrTexture_network sibling() const { return vyrTexture_network(m_textures, m_material.c_str(), m_time); }

    // Of one compile target: the main code or the bump code.
    struct Target {
        std::vector<vyr::pt::TexInstr> *code = nullptr;
        int registers = 0;
        std::map<const vyrShader *, int> done;
    };

private:
    friend struct vyrTexture_compile;
    int emit(Target &target, vyr::pt::TexInstr instr);
    int constant(Target &target, const vyr::pt::Vec4 &value);
    void refuse(const std::string &why);
    // Says once per network what of it the tracer does not show.
    void leftOut(const std::string &what);

    vyrTexture_cache *m_textures;
    std::string m_material;
    float m_time;
    // The constant of the parameter being linked.
    vyrColor m_fallback{0.5f};
    bool m_raw = false;
    // The alpha of an edge mask on the base colour, until the surface's
    // opacity takes it.
    uint8_t m_maskAlpha = vyr::pt::TextureProgram::kConstant;
    std::set<std::string> m_leftOut;
    vyr::pt::TextureProgram m_program;
    Target m_main, m_bump;
    // The shaders being compiled, outermost first: one met again is a cycle.
    std::vector<const vyrShader *> m_stack;
    bool m_refused = false;
};
