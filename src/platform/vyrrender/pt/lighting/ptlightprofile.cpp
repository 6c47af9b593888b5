/*
 * Looks up a light's intensity and tilt factor in tables over angles. valid() checks sizes, ranges
 * and order, and at() relies on them, since it indexes the tables without checking again. at()
 * turns a direction into the system's two angles, brings the horizontal one into the range the
 * table covers, finds both intervals with bracket() and blends four values; mean() averages at()
 * over the sphere.
 */
#include "vyrrender/pt/lighting/ptlightprofile.h"

#include <algorithm>
#include <cmath>

namespace vyr::pt {

namespace {

constexpr float kRadToDeg = 57.29577951308232f;

// An empty list fails, and so do equal neighbours, which would make bracket() divide by zero.
bool ascendingWithin(const std::vector<float> &angles, float lo, float hi)
{
    for (size_t i = 0; i < angles.size(); ++i) {
        if (!std::isfinite(angles[i]) || angles[i] < lo || angles[i] > hi)
            return false;
        if (i > 0 && !(angles[i] > angles[i - 1]))
            return false;
    }
    return !angles.empty();
}

// The interval of `angles` holding a (inside their range) and the weight of
// its upper end.
void bracket(const std::vector<float> &angles, float a, size_t &i, float &t)
{
    // With a single angle there is no entry i + 1, so callers have to guard that read themselves.
    if (angles.size() == 1 || a <= angles.front()) {
        i = 0;
        t = 0;
        return;
    }
    // The last interval with full weight on its upper end, so that i + 1 stays inside the table.
    if (a >= angles.back()) {
        i = angles.size() - 2;
        t = 1;
        return;
    }
    // For angles 0, 30, 90 and a = 45 the first larger one is 90 at index 2, so i = 1 and t = 15 /
    // 60 = 0.25.
    i = size_t(std::upper_bound(angles.begin(), angles.end(), a) - angles.begin()) - 1;
    t = (a - angles[i]) / (angles[i + 1] - angles[i]);
}

// A horizontal angle of system C, 0..360, brought into the part the table
// gives.
float foldC(float h, float first, float last)
{
    if (last - first >= 360.f - 1e-3f)
        return h < first ? h + 360.f : h;
    // Mirrored into one quadrant, in two steps where needed: 200 becomes 160, then 20; 300 becomes
    // 60.
    if (first == 0.f && last == 90.f) {
        if (h > 180.f)
            h = 360.f - h;
        return h > 90.f ? 180.f - h : h;
    }
    if (first == 0.f && last == 180.f)
        return h > 180.f ? 360.f - h : h;
    // The missing half is mirrored: 30 reads as 150, and 300 as 240.
    if (first == 90.f && last == 270.f)
        return h < 90.f ? 180.f - h : h > 270.f ? 540.f - h : h;
    // Other ranges hold their end values; a single angle thus serves all of h.
    return std::clamp(h, first, last);
}

}  // namespace

bool LightProfile::valid() const
{
    const bool c = angles == Angles::C;
    if (!ascendingWithin(vertical, c ? 0.f : -90.f, c ? 180.f : 90.f) ||
        !ascendingWithin(horizontal, c ? 0.f : -90.f, c ? 360.f : 90.f))
        return false;
    if (values.size() != vertical.size() * horizontal.size())
        return false;
    for (float v : values)
        if (!std::isfinite(v) || v < 0)
            return false;
    return tilt.geometry == 0 || tilt.valid();
}

bool LightProfile::Tilt::valid() const
{
    if (geometry < 1 || geometry > 3 || !ascendingWithin(angles, 0.f, 180.f) || factors.size() != angles.size())
        return false;
    for (float f : factors)
        if (!std::isfinite(f) || f < 0)
            return false;
    return true;
}

float LightProfile::tiltFactor(float degrees) const
{
    if (tilt.geometry == 0 || tilt.factors.empty() || !std::isfinite(degrees))
        return 1.f;
    size_t i;
    float t;
    bracket(tilt.angles, degrees, i, t);
    // bracket() gave i = 0 here, and there is no factors[1] to blend with.
    if (tilt.factors.size() == 1)
        return tilt.factors[0];
    return tilt.factors[i] + (tilt.factors[i + 1] - tilt.factors[i]) * t;
}

float LightProfile::at(float x, float y, float z) const
{
    if (values.empty())
        return 0.f;
    float v, h;
    switch (angles) {
    case Angles::C:
        // Rounding can push a unit vector's component just past 1, where acos gives NaN.
        v = std::acos(std::clamp(z, -1.f, 1.f)) * kRadToDeg;
        h = std::atan2(y, x) * kRadToDeg;
        if (h < 0)
            h += 360.f;
        break;
    case Angles::B:
        v = std::atan2(x, z) * kRadToDeg;
        h = std::asin(std::clamp(y, -1.f, 1.f)) * kRadToDeg;
        break;
    default:
        h = std::atan2(y, z) * kRadToDeg;
        v = std::asin(std::clamp(x, -1.f, 1.f)) * kRadToDeg;
        break;
    }
    // The negated test also sends a NaN angle to 0; the slack keeps rounding at the table's end
    // angles from cutting the light off.
    if (!(v >= vertical.front() - 1e-4f && v <= vertical.back() + 1e-4f))
        return 0.f;
    const float first = horizontal.front(), last = horizontal.back();
    // In B and A a table that starts at 0 or above holds one side only, so -30 reads the value at
    // 30.
    if (angles == Angles::C)
        h = foldC(h, first, last);
    else
        h = std::clamp(first >= 0.f ? std::fabs(h) : h, first, last);
    size_t iv, ih;
    float tv, th;
    bracket(vertical, v, iv, tv);
    bracket(horizontal, h, ih, th);
    const size_t nv = vertical.size();
    // On an axis with one angle the upper neighbour is the entry itself, and the blend leaves its
    // value as it is.
    const size_t iv1 = std::min(iv + 1, nv - 1), ih1 = std::min(ih + 1, horizontal.size() - 1);
    const float *row0 = &values[ih * nv], *row1 = &values[ih1 * nv];
    const float a = row0[iv] + (row0[iv1] - row0[iv]) * tv;
    const float b = row1[iv] + (row1[iv1] - row1[iv]) * tv;
    return a + (b - a) * th;
}

float LightProfile::mean() const
{
    // Midpoints in the cosine and the longitude: equal solid angles.
    constexpr int kRings = 128, kSectors = 256;
    double sum = 0;
    for (int i = 0; i < kRings; ++i) {
        const float z = 1.f - 2.f * (float(i) + 0.5f) / kRings;
        const float r = std::sqrt(std::max(0.f, 1.f - z * z));
        for (int j = 0; j < kSectors; ++j) {
            const float phi = 2.f * 3.14159265f * (float(j) + 0.5f) / kSectors;
            sum += at(r * std::cos(phi), r * std::sin(phi), z);
        }
    }
    return float(sum / (double(kRings) * kSectors));
}

}  // namespace vyr::pt
