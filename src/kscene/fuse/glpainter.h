// The GPU back end's executor interface: named textures, lookup tables,
// pooled float render targets and one fragment-program pass at a time.
// Texture row 0 is the bottom row (GL); regions count y from the top and
// read-backs return the top row first.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>
#include <ostream>
#include <string>

#include "kscene/fuse/fuseprogram.h"
#include "rtapi/values/vyrvaluebins.h"

namespace opengl {
class Texture;
}

namespace vyr {
using Histogram = vyr_value_bins;
}

namespace vyr::fusegl {

enum ProgramId : int {
    RationalCubicProgram = 0,
    CurvesProgram = 1,
    LiftGammaGainProgram = 2,
    VibranceProgram = 3,
    ChromaticProgram = 4,
    VignetteProgram = 5,
    SeparableBlurProgram = 6,
    BloomCompositeProgram = 7,
    HighPassProgram = 8,
    LookUpProgram = 9,
    FilmGrainProgram = 10,
    AlphaOverProgram = 11,
    AlphaOverColorProgram = 12,
    DisplayProgram = 13,
    ColorTransformProgram = 14,
    HistogramSampleProgram = 15,
    ProgramCount = 16,
};

// GL name 0 is none, and the sizes are then 0.
struct TextureInfo {
    int id = 0;
    int width = 0;
    int height = 0;
    int depth = 0;
};

enum class UniformType : int {
    Float = 0, Float2 = 1, Float3 = 2, Float4 = 3, FloatArray = 4, Int = 5, Int2 = 6, Int3 = 7, Bool = 8,
    Texture2D = 9, Texture3D = 10,
};

class Uniform {
public:
    Uniform() = default;
    Uniform(const char *name, UniformType type) : name(name), type(type) {}
    Uniform(Uniform &&other) noexcept;
    Uniform &operator=(Uniform &&other) noexcept;
    Uniform(const Uniform &) = delete;
    Uniform &operator=(const Uniform &) = delete;

    static Uniform makeFloat(const char *name, float x);
    static Uniform makeFloat2(const char *name, float x, float y);
    static Uniform makeFloat3(const char *name, float x, float y, float z);
    static Uniform makeFloat4(const char *name, float x, float y, float z, float w);
    // n below 1 gives no array.
    static Uniform makeFloatArray(const char *name, const float *values, int n);
    static Uniform makeInt(const char *name, int x);
    static Uniform makeInt2(const char *name, int x, int y);
    static Uniform makeInt3(const char *name, int x, int y, int z);
    static Uniform makeBool(const char *name, bool on);
    // Texture2D for a depth below 2, else Texture3D.
    static Uniform makeTexture(const char *name, const TextureInfo &info);

    int count() const;

    // A string literal, not owned; null is an invalid uniform.
    const char *name = nullptr;
    UniformType type = UniformType::Float;
    float f[4] = {0, 0, 0, 0};
    int i[3] = {0, 0, 0};
    bool b = false;
    unsigned texture = 0;
    std::unique_ptr<float[]> array;
    int arrayCount = 0;
};

std::ostream &operator<<(std::ostream &s, const Uniform &u);

class Painter : public fuse::ProgramState {
public:
    virtual void setSynchronousUpload(bool on) = 0;
    // Passes write half floats (clamped to their range) instead of floats,
    // and uploaded images are kept so, clamped alike: enough for a picture
    // on screen, and half the memory and its traffic.
    virtual void setHalfFloatTargets(bool on) = 0;
    // One program that runs the given pixel-wise programs one after the other
    // in a single pass, the uniforms of step i named "s<i>_" and their own
    // name; -1 when one of them reads more than its own pixel.
    virtual int chainedProgram(const std::vector<int> &programs) = 0;
    // False when the name is not one of a scratch texture.
    virtual bool releaseTexture(int id) = 0;
    virtual void dropImage(const std::string &name) = 0;
    virtual fuse::RgbaImagePtr readTexture(int id) = 0;
    // Pixels bottom row first (top row first with topRowFirst), 4 floats
    // each with alpha 1, else 3; null allocates only. None when the size is
    // not the image size.
    virtual TextureInfo uploadImage(const std::string &name, int width, int height, int alpha,
                                    const float *pixels, bool topRowFirst = false) = 0;
    // 4 half floats a pixel (alpha too), bottom row first, taken as they
    // are.
    virtual TextureInfo uploadHalfImage(const std::string &name, int width, int height, const uint16_t *pixels) = 0;
    // n x n x n RGB floats, red varying fastest.
    virtual TextureInfo uploadLookupTable(const std::string &name, int n, const float *rgb) = 0;
    // A name not held that does not begin with ':' is loaded as an image file.
    virtual TextureInfo textureInfo(const std::string &name) = 0;
    // A name not held is loaded as a lookup-table image.
    virtual TextureInfo lookupTableInfo(const char *file) = 0;
    virtual void begin() = 0;
    virtual void end() = 0;
    virtual void useProgram(int program, const Uniform *uniforms, int count) = 0;
    virtual void bindTexture(const char *sampler, int id) = 0;
    // The GL name of the scratch target drawn into; 0 on failure.
    virtual int draw() = 0;
    // The same for a pass whose values go to an 8-bit screen: a painter of
    // half-float targets draws it into one of 8-bit channels, a quarter of
    // the memory of floats.
    virtual int drawForScreen() { return draw(); }
    // The screen pass goes straight into the framebuffer of the context
    // (the view's), at the image's size, instead of a target of its own:
    // drawForScreen() then gives kScreen. Off by default.
    static constexpr int kScreen = -1;
    virtual void setDrawsToScreen(bool) {}
    virtual bool drawsToScreen() const { return false; }
    virtual bool computeHistogram(int id, bool perceptual, Histogram &histogram) = 0;
    virtual opengl::Texture *textureById(int id) const = 0;

protected:
    Painter() = default;
};

} // namespace vyr::fusegl
