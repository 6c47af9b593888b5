/*
 * Gives operations their ids, turns user-level settings into the coefficients stored in the
 * records, and tells graph walkers what an operation's inputs are. Setters differ on bad values:
 * some clamp, some substitute a default and some keep the old value.
 */
#include "kscene/fuse/fuseop.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>

namespace vyr::fuse {

namespace {

std::atomic<uint32_t> g_nextId{1};

constexpr struct {
    OpKind kind;
    const char *name;
} kKindNames[] = {
    {OpKind::ImageSource, "ImageSource"},   {OpKind::LiftGammaGain, "LiftGammaGain"},
    {OpKind::RationalCubic, "RationalCubic"}, {OpKind::Curves, "Curves"},
    {OpKind::Vibrance, "Vibrance"},         {OpKind::Vignette, "Vignette"},
    {OpKind::Bloom, "Bloom"},               {OpKind::Chromatic, "Chromatic"},
    {OpKind::FilmGrain, "FilmGrain"},       {OpKind::LookUp, "LookUp"},
    {OpKind::ColorTransform, "ColorTransform"}, {OpKind::Histogram, "Histogram"},
    {OpKind::AlphaOverColor, "AlphaOverColor"}, {OpKind::AlphaOver, "AlphaOver"},
};

// Null becomes no value, while an empty string remains a stored, empty name.
std::optional<std::string> copyOf(const char *text)
{
    if (!text)
        return std::nullopt;
    return std::string(text);
}

// One xorshift step followed by the multiplier of xorshift64*.
uint64_t scramble(uint64_t s)
{
    s ^= s >> 12;
    s ^= s << 25;
    s ^= s >> 27;
    return s * 0x2545F4914F6CDD1Dull;
}

float unitOf(uint64_t r)
{
    // The half keeps the result above zero: r = 0 gives 2^-65, and r = 2^63 gives 0.5.
    return float((double(r) + 0.5) * 0x1p-64);
}

} // namespace

OpId OpId::next()
{
    // Returns the value before the increment. Relaxed order is enough because only uniqueness
    // matters and no other data is published through the counter.
    return OpId(g_nextId.fetch_add(1, std::memory_order_relaxed));
}

Op::Op(OpKind kind, ChannelKind channel) : id(OpId::next()), kind(kind), channel(channel) {}

Op::~Op() = default;

ImageSource::ImageSource(const char *name) : Op(OpKind::ImageSource), name(copyOf(name)) {}

void LiftGammaGain::setExposureContrast(float g, float c, float pivot)
{
    lift = 0.0f;
    gamma = c;
    // Expands pivot * (g in / pivot)^c into one factor times in^c. With g = 2, c = 2 and pivot =
    // 0.5 the gain is 2 * 4 = 8, so 0.25 maps to 8 * 0.0625 = 0.5. The pivot should be positive.
    gain = std::pow(pivot, 1.0f - c) * std::pow(g, c);
}

void LiftGammaGain::setGainGamma(float g, float a)
{
    // Written as a negated comparison so that NaN is caught too.
    if (!(a > 0.0f) || !std::isfinite(a))
        a = 1.0f;
    lift = 0.0f;
    gamma = 1.0f / a;
    gain = std::pow(g, 1.0f / a);
}

void LiftGammaGain::setLevels(float a, float b, float c)
{
    lift = a;
    gain = c - a;
    // Solves a + (c - a) * 0.5^gamma = b. Levels 0, 0.25, 1 give gamma 2, and 0.5^2 is 0.25. b
    // must lie strictly between a and c, or gamma is not finite and positive.
    gamma = -std::log2((b - a) / (c - a));
}

void RationalCubic::setCoefficients(float a, float b, float c)
{
    // Index i holds the coefficient of L^i. Both quadratic terms are a, so for a nonzero a the
    // curve tends to 1 at large L.
    const float np[4] = {0.0f, b, a, 0.0f};
    const float nq[4] = {1.0f, c, a, 0.0f};
    std::copy(np, np + 4, p);
    std::copy(nq, nq + 4, q);
}

void RationalCubic::setReinhard()
{
    const float np[4] = {0.0f, 1.0f, 0.0f, 0.0f};
    const float nq[4] = {1.0f, 1.0f, 0.0f, 0.0f};
    std::copy(np, np + 4, p);
    std::copy(nq, nq + 4, q);
}

FilmGrain::Delta FilmGrain::noiseDelta() const
{
    const uint64_t r1 = scramble(seed);
    const uint64_t r2 = scramble(r1);
    return {unitOf(r1), unitOf(r2)};
}

void LookUp::setFile(const char *name)
{
    file = copyOf(name);
}

void LookUp::setStrength(float x)
{
    // The argument order matters for NaN: both comparisons fail and `std::min` returns its first
    // argument, 1.
    strength = x < 0.0f ? 0.0f : std::min(1.0f, x);
}

void Histogram::setBins(int32_t n)
{
    if (n >= 2)
        bins = n;
}

void Histogram::setScale(float x)
{
    if (x > 0.0f)
        scale = x;
}

AlphaOverColor::AlphaOverColor(Op *input, const float bottom[4]) : FilterOp(OpKind::AlphaOverColor, input)
{
    setBottom(bottom);
}

void AlphaOverColor::setBottom(const float bottom[4])
{
    std::memcpy(m_bottom, bottom, sizeof m_bottom);
}

void AlphaOverColor::setOpacity(float x)
{
    // Out-of-range values and NaN keep the old opacity; they are not clamped.
    if (x >= 0.0f && x <= 1.0f)
        m_opacity = x;
}

void Display::setFlag(int32_t mask, bool on)
{
    if (on)
        flags |= mask;
    else
        flags &= ~mask;
}

// The casts trust the kind, so a new single-input kind needs a value inside the `isFilterKind`
// range and a record derived from `FilterOp`. Other kinds except AlphaOver count as sources.
// Entries may be null, and those past the returned count are not written.
int inputsOf(const Op &op, Op *out[2])
{
    if (isFilterKind(op.kind)) {
        out[0] = static_cast<const FilterOp &>(op).input;
        return 1;
    }
    if (op.kind == OpKind::AlphaOver) {
        const auto &over = static_cast<const AlphaOver &>(op);
        out[0] = over.inputA;
        out[1] = over.inputB;
        return 2;
    }
    return 0;
}

const char *kindName(OpKind kind)
{
    for (const auto &entry : kKindNames)
        if (entry.kind == kind)
            return entry.name;
    return "Unknown";
}

std::ostream &operator<<(std::ostream &s, OpId id)
{
    return s << "OpId(" << id.value << ")";
}

std::ostream &operator<<(std::ostream &s, OpKind kind)
{
    return s << kindName(kind);
}

std::ostream &operator<<(std::ostream &s, ChannelKind kind)
{
    if (kind == ChannelKind::RGBA)
        s << "RGBA";
    else if (kind == ChannelKind::Histogram)
        s << "Histogram";
    return s;
}

std::ostream &operator<<(std::ostream &s, const Op &op)
{
    return s << kindName(op.kind) << "(id = " << op.id.value << ")";
}

} // namespace vyr::fuse
