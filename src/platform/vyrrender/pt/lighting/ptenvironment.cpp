#include "vyrrender/pt/lighting/ptenvironment.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <cmath>
#include <new>

#include <xmmintrin.h>

#include "vyrrender/pt/system/ptparallel.h"

namespace vyr::pt {

namespace {

constexpr float kDegToRad = kPi / 180.f;
constexpr float kOneBelowOne = 0.99999994f;
// sin(theta) below which the lat-long density is taken as zero (the poles).
constexpr float kMinSinTheta = 1e-6f;
// Share of the samples above a normal that a map draws cosine-weighted:
// half for an even map; less, down to the least once half the map's light
// comes from texels of many times the mean weight (a sun), which cosine
// directions find only by chance.
constexpr float kMostCosineShare = 0.5f, kLeastCosineShare = 0.1f;
constexpr float kHotTexel = 8.f;  // times the mean weight
// Radiance above this many times the map's mean luminance is its hot part.
// Below it BSDF sampling alone is about as good as light sampling and costs
// no shadow ray.
constexpr float kHotLevel = 4.f;
// The hot weights start a little below the level: rounding must not leave a
// look-up with a hot part in a texel that has no weight.
constexpr float kHotMargin = 1e-3f;

// std::floor for the map's coordinates (well inside int range): without
// SSE4.1 the library's floor is a call.
float floorFast(float x)
{
    const float t = float(int(x));
    return t > x ? t - 1.f : t;
}

float cosinePdf(const Vec3 &n, const Vec3 &d) { return std::max(0.f, dot(n, d)) * kInvPi; }

Vec3 directionFromUv(float u, float v)
{
    const float phi = u * 2.f * kPi - kPi;
    const float theta = v * kPi;
    const float st = std::sin(theta);
    return {st * std::sin(phi), std::cos(theta), -st * std::cos(phi)};
}

// Also gives sin(theta), which costs nothing here.
void uvFromDirection(const Vec3 &d, float &u, float &v, float &sinTheta)
{
    const float y = std::clamp(d.y, -1.f, 1.f);
    u = (atan2Fast(d.x, -d.z) + kPi) * (0.5f * kInvPi);
    sinTheta = std::sqrt(std::max(0.f, 1.f - y * y));
    // acos(y), from the sine in hand.
    v = atan2Fast(sinTheta, y) * kInvPi;
}

// Rows of a map per job.
constexpr int kRowsPerJob = 8;
// Rows per job of the pass that weighs the texels, which also makes the
// rows either side of its band's.
constexpr int kRowsPerWeighingJob = 16;

// body(y0, y1) over [0, rows) in bands, on the pool's workers or here.
template <class Body>
void forRowBands(WorkerPool *pool, int rows, const Body &body, int rowsPerJob = kRowsPerJob)
{
    const int jobs = (rows + rowsPerJob - 1) / rowsPerJob;
    auto band = [&](int job) { body(job * rowsPerJob, std::min(rows, (job + 1) * rowsPerJob)); };
    if (pool && jobs > 1)
        pool->forEach(jobs, band);
    else
        for (int job = 0; job < jobs; ++job)
            band(job);
}

}  // namespace

double AliasTable1D::build(const float *weights, int count, Entry *table)
{
    double sum = 0;
    for (int i = 0; i < count; ++i)
        sum += weights[i];
    // Each segment's weight in units of the mean; those below one are topped
    // up from one above. A map builds a table per row: the scratch stays
    // with the thread, and both stacks share one array, those below one
    // from its front, the others from its back.
    thread_local std::vector<double> scaled;
    thread_local std::vector<int> stacks;
    scaled.assign(size_t(count), 1.0);
    stacks.resize(size_t(count));
    int *const below = stacks.data();
    int *const back = stacks.data() + count;
    int belowCount = 0, aboveCount = 0;
    for (int i = 0; i < count; ++i) {
        if (sum > 0)
            scaled[i] = double(weights[i]) * count / sum;
        if (scaled[i] < 1.0)
            below[belowCount++] = i;
        else
            back[-1 - aboveCount++] = i;
        new (&table[i]) Entry{1.f, uint32_t(i)};
    }
    while (belowCount > 0 && aboveCount > 0) {
        const int small = below[--belowCount], large = back[-aboveCount];
        table[small] = {float(scaled[small]), uint32_t(large)};
        scaled[large] -= 1.0 - scaled[small];
        if (scaled[large] < 1.0) {
            --aboveCount;
            below[belowCount++] = large;
        }
    }
    // What is left is one up to rounding and keeps itself.
    return sum;
}

int AliasTable1D::sample(const Entry *table, int count, float s, float &offset)
{
    const float scaled = s * float(count);
    const int i = std::clamp(int(scaled), 0, count - 1);
    const float f = std::clamp(scaled - float(i), 0.f, kOneBelowOne);
    const Entry &e = table[i];
    if (f < e.keep) {
        offset = std::min(f / e.keep, kOneBelowOne);
        return i;
    }
    offset = std::min((f - e.keep) / (1.f - e.keep), kOneBelowOne);
    return int(e.alias);
}

void EnvironmentMap::set(const Environment &env, WorkerPool *pool)
{
    const float rot = env.rotation * kDegToRad;
    m_cosRot = std::cos(rot);
    m_sinRot = std::sin(rot);
    const float scale = std::isfinite(env.intensity) ? std::max(0.f, env.intensity) : 0.f;
    const float gain = std::isfinite(env.gain) ? std::max(0.f, env.gain) : 1.f;
    const float invGamma = std::isfinite(env.gamma) && env.gamma > 0 ? 1.f / env.gamma : 1.f;
    // Negative and non-finite values count as black.
    auto shade = [&](const Vec3 &c) {
        if (!isFinite(c))
            return Vec3(0.f);
        const Vec3 g = vmax(c * gain, Vec3(0.f));
        if (invGamma == 1.f)
            return g * scale;
        return Vec3(std::pow(g.x, invGamma), std::pow(g.y, invGamma), std::pow(g.z, invGamma)) * scale;
    };
    m_color = shade(Vec3(env.color));
    if (!isFinite(m_color))
        m_color = Vec3(0.f);
    m_mean = m_color;

    const PageVector<float> &rgb = env.pixels();
    const bool mapValid = env.width > 0 && env.height > 0 && rgb.size() >= size_t(env.width) * size_t(env.height) * 3;
    m_width = mapValid ? env.width : 0;
    m_height = mapValid ? env.height : 0;
    m_texels = PageArray<Texel>(size_t(m_width) * m_height);
    m_columns = PageArray<AliasTable1D::Entry>();
    m_invMean = 0.f;
    m_cosineShare = 1.f;
    m_hotLevel = m_hotWeightLevel = m_invHotMean = 0.f;
    m_hotTexels.clear();
    m_hotTable.clear();
    m_hotPlaces.clear();
    m_hotAxis = Vec3(0.f);
    m_hotLimit = -2.f;
    m_rowSin.clear();
    if (m_width == 0) {
        m_emits = !isBlack(m_color);
        return;
    }
    const int w = m_width, h = m_height;
    m_columns = PageArray<AliasTable1D::Entry>(size_t(w) * h);
    m_rowSin.resize(size_t(h));
    for (int y = 0; y < h; ++y)
        m_rowSin[size_t(y)] = std::sin((y + 0.5f) / h * kPi);
    // Bilinear lookups spread a texel into its neighbours; weighting by the
    // brightest texel around keeps the density above zero wherever the
    // lookup can be bright, or BSDF rays would meet unsampled hot spots.
    // The 3 x 3 maximum is taken along the rows first (wrapping around in
    // longitude), then down the columns (clamped at the poles). The map is
    // big and each pass over it costs its reading and a join of the
    // workers: a band of rows makes its texels, their maxima along the rows
    // (with a row either side, in scratch that stays in the cache), their
    // weights and their rows' tables in one, and the weights go where the
    // texels are.
    // Each row's sums apart, added in order after: the mean and the total
    // do not depend on how the rows were shared out.
    std::vector<double> rowColour(size_t(h) * 3);
    std::vector<float> rowSums(h), rowMost(rowSums);
    forRowBands(
        pool, h,
        [&](int y0, int y1) {
            const int a0 = std::max(y0 - 1, 0), a1 = std::min(y1 + 1, h);
            std::vector<float> lum(size_t(w) + 2), across(size_t(a1 - a0) * w), row(static_cast<size_t>(w));
            for (int y = a0; y < a1; ++y) {
                const bool own = y >= y0 && y < y1;
                const size_t first = size_t(y) * w;
                double sum[3] = {0, 0, 0};
                // lum[x + 1] is texel x's; both ends wrap around.
                for (int x = 0; x < w; ++x) {
                    const size_t i = first + size_t(x);
                    const Vec3 radiance = shade(Vec3(rgb[3 * i], rgb[3 * i + 1], rgb[3 * i + 2]));
                    lum[size_t(x) + 1] = luminance(radiance);
                    if (own) {
                        new (&m_texels[i]) Texel{radiance, 0.f};
                        sum[0] += radiance.x;
                        sum[1] += radiance.y;
                        sum[2] += radiance.z;
                    }
                }
                if (own)
                    std::copy(sum, sum + 3, &rowColour[size_t(y) * 3]);
                lum[0] = lum[size_t(w)];
                lum[size_t(w) + 1] = lum[1];
                float *out = &across[size_t(y - a0) * w];
                for (int x = 0; x < w; ++x)
                    out[x] = std::max(std::max(std::max(0.f, lum[size_t(x)]), lum[size_t(x) + 1]), lum[size_t(x) + 2]);
            }
            for (int y = y0; y < y1; ++y) {
                const float sinTheta = m_rowSin[size_t(y)];
                const float *above = &across[size_t(std::max(y - 1, 0) - a0) * w];
                const float *here = &across[size_t(y - a0) * w];
                const float *below = &across[size_t(std::min(y + 1, h - 1) - a0) * w];
                for (int x = 0; x < w; ++x)
                    row[size_t(x)] = std::max(std::max(above[x], here[x]), below[x]) * sinTheta;
                rowSums[y] = float(AliasTable1D::build(row.data(), w, &m_columns[size_t(y) * w]));
                Texel *texels = &m_texels[size_t(y) * w];
                float most = 0.f;
                for (int x = 0; x < w; ++x) {
                    texels[x].weight = row[size_t(x)];
                    most = std::max(most, row[size_t(x)]);
                }
                rowMost[size_t(y)] = most;
            }
        },
        kRowsPerWeighingJob);
    double total = 0;
    for (int y = 0; y < h; ++y)
        total += rowSums[y];
    m_rows.assign(size_t(h), AliasTable1D::Entry());
    AliasTable1D::build(rowSums.data(), h, m_rows.data());
    m_emits = total > 0;
    m_invMean = m_emits ? float(double(w) * h / total) : 0.f;
    // Rows of a lat-long map cover the sphere in proportion to sin(theta).
    double mean[3] = {0, 0, 0}, weight = 0;
    for (int y = 0; y < h; ++y) {
        const double sinTheta = std::sin((y + 0.5) / h * 3.14159265358979323846);
        for (int c = 0; c < 3; ++c)
            mean[c] += sinTheta * rowColour[size_t(y) * 3 + size_t(c)];
        weight += sinTheta * double(w);
    }
    m_mean = Vec3(float(mean[0] / weight), float(mean[1] / weight), float(mean[2] / weight));
    buildHot(pool, total, rowMost);
}

void EnvironmentMap::buildHot(WorkerPool *pool, double total, const std::vector<float> &rowMost)
{
    const int w = m_width, h = m_height;
    m_hotLevel = kHotLevel * luminance(m_mean);
    m_hotWeightLevel = m_hotLevel * (1.f - kHotMargin);
    const bool listed = m_emits && m_hotLevel > 0 && std::isfinite(m_hotLevel);
    // The share of the weight in hot texels (above another level), summed
    // per row and the rows in order, and the hot part's texels, listed per
    // band and the bands in order: the same on any number of workers.
    std::vector<double> hotRows(size_t(h), 0.0);
    std::vector<std::vector<uint32_t>> bands(size_t((h + kRowsPerJob - 1) / kRowsPerJob));
    const float hot = float(kHotTexel * total / (double(w) * h));
    forRowBands(pool, h, [&](int y0, int y1) {
        std::vector<uint32_t> &found = bands[size_t(y0 / kRowsPerJob)];
        for (int y = y0; y < y1; ++y) {
            // Most rows of a sky hold no hot texel at all, and the pass
            // would read all of them.
            const float most = rowMost[size_t(y)];
            if (most <= hot && !(listed && most - m_hotWeightLevel * m_rowSin[size_t(y)] > 0.f))
                continue;
            const Texel *texels = &m_texels[size_t(y) * w];
            double sum = 0;
            for (int x = 0; x < w; ++x)
                sum += texels[x].weight > hot ? texels[x].weight : 0.f;
            hotRows[size_t(y)] = sum;
            if (listed)
                for (int x = 0; x < w; ++x)
                    if (hotWeight(size_t(y) * w + size_t(x), y) > 0.f)
                        found.push_back(uint32_t(size_t(y) * w + size_t(x)));
        }
    });
    double hotSum = 0;
    for (double r : hotRows)
        hotSum += r;
    const float hotShare = total > 0 ? float(std::clamp(hotSum / total, 0.0, 1.0)) : 0.f;
    m_cosineShare = kLeastCosineShare + (kMostCosineShare - kLeastCosineShare) * std::max(0.f, 1.f - 2.f * hotShare);
    for (const std::vector<uint32_t> &found : bands)
        m_hotTexels.insert(m_hotTexels.end(), found.begin(), found.end());
    const size_t count = m_hotTexels.size();
    if (count == 0)
        return;
    std::vector<float> weights(count);
    for (size_t k = 0; k < count; ++k) {
        const uint32_t texel = m_hotTexels[k];
        weights[k] = hotWeight(texel, int(texel / uint32_t(w)));
    }
    m_hotTable.resize(count);
    const double hotTotal = AliasTable1D::build(weights.data(), int(count), m_hotTable.data());
    m_invHotMean = float(double(w) * h / hotTotal);
    m_hotPlaces.resize(count);
    for (size_t k = 0; k < count; ++k) {
        const uint32_t texel = m_hotTexels[k];
        m_hotPlaces[k] = {float(texel % uint32_t(w)), float(texel / uint32_t(w)), weights[k] * m_invHotMean};
    }
    buildHotCone();
}

void EnvironmentMap::buildHotCone()
{
    // In double, about the texels' centres; any point of a texel lies
    // within half its height plus half its width (at the equator) of its
    // centre. The sines and cosines are a row's and a column's: thousands
    // of hot texels share a few of each.
    const int w = m_width, h = m_height;
    const double pi = 3.14159265358979323846;
    std::vector<double> rowSin(static_cast<size_t>(h)), rowCos(rowSin);
    std::vector<double> columnSin(static_cast<size_t>(w)), columnCos(columnSin);
    for (int y = 0; y < h; ++y) {
        const double theta = (y + 0.5) / h * pi;
        rowSin[size_t(y)] = std::sin(theta);
        rowCos[size_t(y)] = std::cos(theta);
    }
    for (int x = 0; x < w; ++x) {
        const double phi = (x + 0.5) / w * 2 * pi - pi;
        columnSin[size_t(x)] = std::sin(phi);
        columnCos[size_t(x)] = std::cos(phi);
    }
    auto centre = [&](uint32_t texel) {
        const size_t x = texel % uint32_t(w), y = texel / uint32_t(w);
        const double local[3] = {rowSin[y] * columnSin[x], rowCos[y], -rowSin[y] * columnCos[x]};
        return std::array<double, 3>{m_cosRot * local[0] + m_sinRot * local[2], local[1],
                                     -m_sinRot * local[0] + m_cosRot * local[2]};
    };
    double axis[3] = {0, 0, 0};
    for (uint32_t texel : m_hotTexels) {
        const auto c = centre(texel);
        for (int i = 0; i < 3; ++i)
            axis[i] += c[size_t(i)];
    }
    const double length = std::sqrt(axis[0] * axis[0] + axis[1] * axis[1] + axis[2] * axis[2]);
    if (!(length > 0))
        return;
    for (double &a : axis)
        a /= length;
    const double reach = 0.5 * (pi / h + 2 * pi / w);
    // The widest texel is the one of the least cosine: one arc cosine.
    double least = 1;
    for (uint32_t texel : m_hotTexels) {
        const auto c = centre(texel);
        least = std::min(least, std::clamp(c[0] * axis[0] + c[1] * axis[1] + c[2] * axis[2], -1.0, 1.0));
    }
    const double half = std::acos(least) + reach;
    // The margin is far above the rounding of a sample's direction and of
    // the dot product with a normal.
    constexpr double kMargin = 1e-3;
    if (half + kMargin >= 0.5 * pi)
        return;
    m_hotAxis = Vec3(float(axis[0]), float(axis[1]), float(axis[2]));
    m_hotLimit = float(-std::sin(half + kMargin));
}

Vec3 EnvironmentMap::lookup(float u, float v, float *weight, int *row) const
{
    // Bilinear; wraps around in longitude, clamps at the poles.
    const float fx = u * m_width - 0.5f, fy = v * m_height - 0.5f;
    const float x0f = floorFast(fx), y0f = floorFast(fy);
    const float ax = fx - x0f, ay = fy - y0f;
    int x0 = int(x0f);
    x0 = x0 < 0 ? x0 + m_width : x0 >= m_width ? x0 - m_width : x0;
    const int x1 = x0 + 1 == m_width ? 0 : x0 + 1;
    const int y0 = std::clamp(int(y0f), 0, m_height - 1);
    const int y1 = std::min(int(y0f) + 1, m_height - 1);
    const Texel *row0 = &m_texels[size_t(y0) * m_width], *row1 = &m_texels[size_t(y1) * m_width];
    if (weight) {
        // The texel holding (u, v) is the one at or right of fx, below or
        // at fy: floor(u w) is floor(u w - 0.5) or one more.
        const int x = std::min(int(u * m_width), m_width - 1);
        const int y = std::min(int(v * m_height), m_height - 1);
        const Texel *holder = y == y0 ? row0 : row1;
        *weight = (x == int(x0f) ? holder[x0] : holder[x1]).weight;
        if (row)
            *row = y;
    }
    // A texel is four floats, its weight last: the three channels side by
    // side, each with the arithmetic it would have alone.
    static_assert(sizeof(Texel) == 4 * sizeof(float));
    auto load = [](const Texel &t) { return _mm_loadu_ps(&t.radiance.x); };
    const __m128 bx = _mm_set1_ps(ax), ax1 = _mm_set1_ps(1 - ax);
    const __m128 top = _mm_add_ps(_mm_mul_ps(load(row0[x0]), ax1), _mm_mul_ps(load(row0[x1]), bx));
    const __m128 bottom = _mm_add_ps(_mm_mul_ps(load(row1[x0]), ax1), _mm_mul_ps(load(row1[x1]), bx));
    const __m128 l = _mm_add_ps(_mm_mul_ps(top, _mm_set1_ps(1 - ay)), _mm_mul_ps(bottom, _mm_set1_ps(ay)));
    alignas(16) float out[4];
    _mm_store_ps(out, l);
    return {out[0], out[1], out[2]};
}

Vec3 EnvironmentMap::radiance(const Vec3 &direction, float *pdf) const
{
    if (m_width == 0) {
        if (pdf)
            *pdf = m_emits ? kUniformSpherePdf : 0.f;
        return m_color;
    }
    float u, v, sinTheta;
    uvFromDirection(toLocal(direction), u, v, sinTheta);
    if (!pdf)
        return lookup(u, v);
    float weight;
    const Vec3 l = lookup(u, v, &weight);
    *pdf = m_emits && sinTheta > kMinSinTheta ? weight * m_invMean / (2.f * kPi * kPi * sinTheta) : 0.f;
    return l;
}

Vec3 EnvironmentMap::radiance(const Vec3 &direction, Vec3 &hot, float &hotPdf) const
{
    hot = Vec3(0.f);
    hotPdf = 0.f;
    if (m_width == 0)
        return m_color;
    float u, v, sinTheta;
    uvFromDirection(toLocal(direction), u, v, sinTheta);
    if (m_hotTexels.empty())
        return lookup(u, v);
    float weight;
    int y;
    const Vec3 l = lookup(u, v, &weight, &y);
    hot = hotPart(l);
    if (sinTheta > kMinSinTheta)
        hotPdf = std::max(0.f, weight - m_hotWeightLevel * m_rowSin[size_t(y)]) * m_invHotMean /
                 (2.f * kPi * kPi * sinTheta);
    return l;
}

float EnvironmentMap::pdf(const Vec3 &direction) const
{
    float p;
    radiance(direction, &p);
    return p;
}

EnvironmentSample EnvironmentMap::sample(Sample2 s) const
{
    EnvironmentSample out;
    if (!m_emits)
        return out;
    if (m_width == 0) {
        out.direction = sampleUniformSphere(s);
        out.radiance = m_color;
        out.pdf = kUniformSpherePdf;
        return out;
    }
    float dv, du;
    const int y = AliasTable1D::sample(m_rows.data(), m_height, s.v, dv);
    const int x = AliasTable1D::sample(&m_columns[size_t(y) * m_width], m_width, s.u, du);
    const float u = (x + du) / m_width, v = (y + dv) / m_height;
    const float sinTheta = std::sin(v * kPi);
    if (sinTheta <= kMinSinTheta)
        return out;
    out.direction = toWorld(directionFromUv(u, v));
    out.radiance = lookup(u, v);
    out.pdf = density(size_t(y) * m_width + x) / (2.f * kPi * kPi * sinTheta);
    return out;
}

diffuse::Sky EnvironmentMap::skyLanes() const
{
    static_assert(sizeof(Texel) == 4 * sizeof(float) && offsetof(Texel, weight) == 3 * sizeof(float));
    diffuse::Sky sky;
    sky.texels = &m_texels.data()->radiance.x;
    sky.rowSin = m_rowSin.data();
    sky.width = m_width;
    sky.height = m_height;
    sky.cosRot = m_cosRot;
    sky.sinRot = m_sinRot;
    static_assert(sizeof(AliasTable1D::Entry) == 2 * sizeof(float) && sizeof(HotTexel) == 3 * sizeof(float));
    if (!m_hotTexels.empty()) {
        sky.hotTable = &m_hotTable.data()->keep;
        sky.hotPlaces = &m_hotPlaces.data()->x;
        sky.hotCount = int(m_hotTable.size());
        sky.hotLevel = m_hotLevel;
        for (int c = 0; c < 3; ++c)
            sky.hotAxis[c] = m_hotAxis[c];
        sky.hotLimit = m_hotLimit;
        sky.hotWeightLevel = m_hotWeightLevel;
        sky.invHotMean = m_invHotMean;
    }
    return sky;
}

EnvironmentSample EnvironmentMap::sampleHot(Sample2 s) const
{
    EnvironmentSample out;
    if (m_hotTexels.empty())
        return out;
    float du;
    const int k = AliasTable1D::sample(m_hotTable.data(), int(m_hotTexels.size()), s.u, du);
    const HotTexel &place = m_hotPlaces[size_t(k)];
    const float u = (place.x + du) / m_width, v = (place.y + std::min(s.v, kOneBelowOne)) / m_height;
    // As directionFromUv(), the sines and cosines as the sun lanes make them.
    const Sample2 theta = sinCos(v * kPi), phi = sinCos(u * 2.f * kPi - kPi);
    const float sinTheta = theta.u;
    if (sinTheta <= kMinSinTheta)
        return out;
    out.direction = toWorld({sinTheta * phi.u, theta.v, -sinTheta * phi.v});
    out.radiance = hotPart(lookup(u, v));
    out.pdf = place.density / (2.f * kPi * kPi * sinTheta);
    return out;
}

EnvironmentSample EnvironmentMap::sampleAbove(const Vec3 &n, Sample2 s) const
{
    EnvironmentSample out;
    if (!m_emits)
        return out;
    const float share = m_cosineShare;
    if (s.u < share) {
        s.u = std::min(s.u / share, kOneBelowOne);
        out.direction = Onb(n).toWorld(sampleCosineHemisphere(s));
        float mapPdf = 0;
        out.radiance = m_width == 0 ? m_color : radiance(out.direction, &mapPdf);
        out.pdf = share * cosinePdf(n, out.direction) + (1.f - share) * mapPdf;
        return out;
    }
    s.u = std::min((s.u - share) / (1.f - share), kOneBelowOne);
    out = sample(s);
    out.pdf = share * cosinePdf(n, out.direction) + (1.f - share) * out.pdf;
    return out;
}

float EnvironmentMap::pdfAbove(const Vec3 &n, const Vec3 &direction) const
{
    return pdfAbove(n, direction, m_width == 0 ? 0.f : pdf(direction));
}

float EnvironmentMap::pdfAbove(const Vec3 &n, const Vec3 &direction, float mapPdf) const
{
    if (!m_emits)
        return 0.f;
    if (m_width == 0)
        return cosinePdf(n, direction);
    return m_cosineShare * cosinePdf(n, direction) + (1.f - m_cosineShare) * mapPdf;
}

}  // namespace vyr::pt
