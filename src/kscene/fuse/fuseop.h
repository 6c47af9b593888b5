// The operations of an image-processing graph: their ids, kinds and
// parameter records, the setters that fill the records, and the printers
// of the back ends' log lines. Plain data: nothing here computes pixels
// (the pixel maths of both back ends is in fusepixel.h).
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <ostream>
#include <string>

namespace vyr::fuse {

// Unique across every graph of the process and never reused; 0 is none.
struct OpId {
    uint32_t value = 0;

    constexpr OpId() = default;
    explicit constexpr OpId(uint32_t v) : value(v) {}
    // The next id of the process-wide counter, which starts at 1.
    static OpId next();

    explicit constexpr operator bool() const { return value != 0; }
    constexpr bool operator==(OpId o) const { return value == o.value; }
    constexpr bool operator!=(OpId o) const { return value != o.value; }
    constexpr bool operator<(OpId o) const { return value < o.value; }
};

enum class OpKind : uint32_t {
    ImageSource = 0x1001,
    LiftGammaGain = 0x2001,
    RationalCubic = 0x2002,
    Curves = 0x2003,
    Vibrance = 0x2004,
    Vignette = 0x2005,
    Bloom = 0x2006,
    Chromatic = 0x2007,
    FilmGrain = 0x2008,
    LookUp = 0x2009,
    ColorTransform = 0x200A,
    Histogram = 0x200B,
    AlphaOverColor = 0x200C,
    Display = 0x200D,
    AlphaOver = 0x3001,
};

enum class ChannelKind : uint32_t { RGBA = 0, Histogram = 1 };

// True for the kinds whose record derives from FilterOp (one input).
constexpr bool isFilterKind(OpKind kind)
{
    return uint32_t(kind) >= 0x2001 && uint32_t(kind) <= 0x200D;
}

class Op {
public:
    virtual ~Op();
    Op(const Op &) = delete;
    Op &operator=(const Op &) = delete;

    const OpId id;
    const OpKind kind;
    const ChannelKind channel;

protected:
    explicit Op(OpKind kind, ChannelKind channel = ChannelKind::RGBA);
};

// A single-input operation; the input belongs to the same graph.
class FilterOp : public Op {
public:
    Op *input;

protected:
    FilterOp(OpKind kind, Op *input, ChannelKind channel = ChannelKind::RGBA)
        : Op(kind, channel), input(input)
    {
    }
};

class ImageSource : public Op {
public:
    explicit ImageSource(const char *name);
    // A block layer of the image being rendered (":image" or a render
    // layer), or the name of an image file or named texture.
    std::optional<std::string> name;
    bool isBlockLayer = false;
};

// out = lift + gain * in^gamma per channel.
class LiftGammaGain : public FilterOp {
public:
    explicit LiftGammaGain(Op *input) : FilterOp(OpKind::LiftGammaGain, input) {}
    float lift = 0.0f;
    float gain = 1.0f;
    float gamma = 1.0f;
    // Read by no back end: the map always works per channel.
    bool applyToLum = false;

    // Exposure g, then contrast c around the pivot: pivot * (g in / pivot)^c.
    void setExposureContrast(float g, float c, float pivot);
    // (g in)^(1/a); a not positive or not finite counts as 1.
    void setGainGamma(float g, float a);
    // Input 0 maps to a, 0.5 to b, 1 to c.
    void setLevels(float a, float b, float c);
};

// mix(in, n(in)/d(in), strength) with cubic n and d.
class RationalCubic : public FilterOp {
public:
    explicit RationalCubic(Op *input) : FilterOp(OpKind::RationalCubic, input) {}
    float strength = 1.0f;
    float p[4] = {0, 0, 0, 0};
    float q[4] = {1, 0, 0, 0};

    // f(L) = (b L + a L^2) / (1 + c L + a L^2).
    void setCoefficients(float a, float b, float c);
    // f(L) = L / (1 + L).
    void setReinhard();
};

// Piecewise cubic Bezier per colour channel, a straight line after the
// last knot.
class Curves : public FilterOp {
public:
    static constexpr int kMaxKnots = 8;
    static constexpr int kMaxValues = 22;
    explicit Curves(Op *input) : FilterOp(OpKind::Curves, input) {}
    bool luminance = false;
    int32_t count = 0;
    float x[kMaxKnots] = {};
    // Segment i uses y[3i] to y[3i + 3].
    float y[kMaxValues] = {};
    float outSlope = 0.0f;
};

class Vibrance : public FilterOp {
public:
    Vibrance(Op *input, float vibrance, float saturation)
        : FilterOp(OpKind::Vibrance, input), vibrance(vibrance), saturation(saturation)
    {
    }
    // Offsets around 0 (0 leaves the image as it is).
    float vibrance;
    float saturation;
};

class Vignette : public FilterOp {
public:
    explicit Vignette(Op *input) : FilterOp(OpKind::Vignette, input) {}
    float color[3] = {0, 0, 0};
    float width = 1.0f;
    float intensity = 1.0f;
};

class Bloom : public FilterOp {
public:
    explicit Bloom(Op *input) : FilterOp(OpKind::Bloom, input) {}
    // Pixels of the glow's blur.
    float radius = 0.0f;
    float strength = 0.5f;
    // Luminance band of the highlight pass.
    float L0 = 0.0f;
    float L1 = 0.0f;
};

// Chromatic aberration: per-channel displacement factors.
class Chromatic : public FilterOp {
public:
    explicit Chromatic(Op *input) : FilterOp(OpKind::Chromatic, input) {}
    float red = 1.0f;
    float green = 0.0f;
    float blue = 0.0f;
};

class FilmGrain : public FilterOp {
public:
    explicit FilmGrain(Op *input) : FilterOp(OpKind::FilmGrain, input) {}
    float shot = 0.0f;
    float thermal = 0.0f;
    uint64_t seed = 0;

    struct Delta {
        float first;
        float second;
    };
    // Two values in (0, 1) from the seed, the same for the same seed.
    Delta noiseDelta() const;
};

class LookUp : public FilterOp {
public:
    explicit LookUp(Op *input) : FilterOp(OpKind::LookUp, input) {}
    std::optional<std::string> file;
    float strength = 0.0f;

    // Null stores none.
    void setFile(const char *name);
    // Kept inside [0, 1].
    void setStrength(float x);
};

// out.c = sum over i of in.i * matrix[i][c] for r, g, b; alpha unchanged.
class ColorTransform : public FilterOp {
public:
    explicit ColorTransform(Op *input) : FilterOp(OpKind::ColorTransform, input) {}
    // Row-major, identity by default.
    double matrix[4][4] = {{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}};

    // The white balance of a slider value in [-1, 1] (whitebalance.cpp).
    void setWhiteBalance(float w);
};

class Histogram : public FilterOp {
public:
    explicit Histogram(Op *input) : FilterOp(OpKind::Histogram, input, ChannelKind::Histogram) {}
    float scale = 1.0f;
    int32_t bins = 64;
    bool perceptual = false;

    // Taken only when n >= 2.
    void setBins(int32_t n);
    // Taken only when x > 0.
    void setScale(float x);
    void setPerceptual(bool on) { perceptual = on; }
};

class AlphaOverColor : public FilterOp {
public:
    AlphaOverColor(Op *input, const float bottom[4]);
    const float *bottom() const { return m_bottom; }
    void setBottom(const float bottom[4]);
    float opacity() const { return m_opacity; }
    // Taken only inside [0, 1].
    void setOpacity(float x);

private:
    float m_bottom[4];
    float m_opacity = 1.0f;
};

class Display : public FilterOp {
public:
    enum Flag : int32_t { ShowAlpha = 1, ShowClamping = 2, Clamp = 4, ShowBadPixels = 8 };
    Display(int32_t flags, Op *input) : FilterOp(OpKind::Display, input), flags(flags) {}
    int32_t flags;

    void setFlag(int32_t mask, bool on);
};

// A over B.
class AlphaOver : public Op {
public:
    AlphaOver(Op *a, Op *b) : Op(OpKind::AlphaOver), inputA(a), inputB(b) {}
    Op *inputA;
    Op *inputB;
    float opacity = 1.0f;
};

// The inputs of an operation in order (none for a source); at most two.
int inputsOf(const Op &op, Op *out[2]);

std::ostream &operator<<(std::ostream &s, OpId id);
std::ostream &operator<<(std::ostream &s, OpKind kind);
std::ostream &operator<<(std::ostream &s, ChannelKind kind);
std::ostream &operator<<(std::ostream &s, const Op &op);
// The printed name of a kind: "Unknown" for any kind without one.
const char *kindName(OpKind kind);

} // namespace vyr::fuse

template <>
struct std::hash<vyr::fuse::OpId> {
    size_t operator()(vyr::fuse::OpId id) const noexcept { return std::hash<uint32_t>()(id.value); }
};
