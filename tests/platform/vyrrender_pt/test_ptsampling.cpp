#include <gtest/gtest.h>

#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "vyrrender/pt/shading/ptbsdf.h"
#include "vyrrender/pt/shading/ptdiffuse.h"
#include "vyrrender/pt/geometry/ptworld.h"
#include "vyrrender/pt/lighting/ptenvironment.h"
#include "vyrrender/pt/lighting/ptlenses.h"
#include "vyrrender/pt/system/ptpages.h"
#include "vyrrender/pt/system/ptparallel.h"
#include "ptmaterials.h"
#include "support/pt/ptfixtures.h"

using namespace vyr::pt;

namespace {

Vec3 directionAt(float u, float v)
{
    const float phi = u * 2.f * kPi - kPi, theta = v * kPi;
    return {std::sin(theta) * std::sin(phi), std::cos(theta), -std::sin(theta) * std::cos(phi)};
}

// Integral over the sphere of f(direction) on a fine lat-long grid.
template <class F>
double integrateSphere(F f, int nu = 1024, int nv = 512)
{
    double sum = 0;
    for (int j = 0; j < nv; ++j) {
        const float v = (j + 0.5f) / nv;
        const double w = 2.0 * kPi * kPi * std::sin(v * kPi) / (double(nu) * nv);
        for (int i = 0; i < nu; ++i)
            sum += f(directionAt((i + 0.5f) / nu, v)) * w;
    }
    return sum;
}

Environment hotSpotMap()
{
    Environment env = fixtures::makeSky(64, 32, false);
    // A hot 2x2 texel spot in the upper half.
    for (int y = 9; y < 11; ++y)
        for (int x = 40; x < 42; ++x)
            for (int c = 0; c < 3; ++c)
                env.rgb[(size_t(y) * 64 + x) * 3 + c] = 500.f;
    env.rotation = 70.f;
    env.intensity = 2.f;
    return env;
}

}  // namespace

TEST(PtEnvironment, ImportanceSamplingIsANormalisedDensityThatMatchesItsEvaluation)
{
    EnvironmentMap env;
    env.set(hotSpotMap());
    ASSERT_TRUE(env.emits());

    EXPECT_NEAR(integrateSphere([&](const Vec3 &d) { return env.pdf(d); }), 1.0, 0.01);

    Rng rng(1, 0, 0);
    const int n = 200000;
    int mismatched = 0;
    double estimate = 0;
    for (int i = 0; i < n; ++i) {
        const EnvironmentSample s = env.sample(next2(rng));
        ASSERT_GT(s.pdf, 0.f);
        if (std::fabs(env.pdf(s.direction) - s.pdf) > 1e-3f * s.pdf)
            ++mismatched;  // only where a sample sits on a texel edge
        ASSERT_NEAR(env.radiance(s.direction).x, s.radiance.x, 1e-2f * s.radiance.x);
        estimate += luminance(s.radiance) / s.pdf;
    }
    EXPECT_LT(mismatched, n / 1000);
    const double power = integrateSphere([&](const Vec3 &d) { return double(luminance(env.radiance(d))); });
    EXPECT_NEAR(estimate / n / power, 1.0, 0.02);
}

TEST(PtEnvironment, SamplesAboveANormalLeanOnTheTableAsTheMapsHotSpotsHoldItsLight)
{
    // An even sky mixes in half cosine-weighted directions, a sky with a
    // sun fewer; whatever the share, sampleAbove() gives the density that
    // pdfAbove() evaluates, and it integrates to one.
    Environment even = fixtures::makeSky(128, 64, false);
    Environment sunny = fixtures::makeSky(128, 64, true);
    EnvironmentMap evenMap, sunnyMap;
    evenMap.set(even);
    sunnyMap.set(sunny);
    EXPECT_FLOAT_EQ(evenMap.cosineShare(), 0.5f);
    EXPECT_LT(sunnyMap.cosineShare(), 0.3f);
    EXPECT_GE(sunnyMap.cosineShare(), 0.1f);
    const Vec3 n = normalize(Vec3(0.3f, 1.f, 0.2f));
    for (const EnvironmentMap *map : {&evenMap, &sunnyMap}) {
        EXPECT_NEAR(integrateSphere([&](const Vec3 &d) { return map->pdfAbove(n, d); }), 1.0, 0.01);
        Rng rng(4, 0, 0);
        int mismatched = 0;
        for (int i = 0; i < 20000; ++i) {
            const EnvironmentSample s = map->sampleAbove(n, next2(rng));
            ASSERT_GT(s.pdf, 0.f);
            if (std::fabs(map->pdfAbove(n, s.direction) - s.pdf) > 1e-3f * s.pdf)
                ++mismatched;  // only where a sample sits on a texel edge
        }
        EXPECT_LT(mismatched, 20);
    }
}

TEST(PtEnvironment, TheHotPartIsSampledByItsOwnDensityAndTheRestLeftWhole)
{
    // Surfaces light-sample only what lies above a few times the mean (the
    // spot), BSDF sampling takes the rest: the two parts must add up to the
    // radiance, the hot one's density integrate to one and match its
    // samples, and the samples' estimate find all of the hot light. An even
    // sky has no hot part at all.
    EnvironmentMap env;
    env.set(hotSpotMap());
    ASSERT_TRUE(env.hotEmits());
    const double density = integrateSphere([&](const Vec3 &d) {
        Vec3 hot;
        float pdf;
        const Vec3 l = env.radiance(d, hot, pdf);
        EXPECT_GE(hot.x, 0.f);
        EXPECT_LE(hot.x, l.x);
        EXPECT_FLOAT_EQ(l.x, env.radiance(d).x);
        // Every direction with hot light can be sampled.
        if (luminance(hot) > 0) {
            EXPECT_GT(pdf, 0.f);
        }
        return double(pdf);
    });
    const double hotPower = integrateSphere([&](const Vec3 &d) {
        Vec3 hot;
        float pdf;
        env.radiance(d, hot, pdf);
        return double(luminance(hot));
    });
    EXPECT_NEAR(density, 1.0, 0.01);
    ASSERT_GT(hotPower, 0.0);
    // The spot holds most of the map's light, and all of it is hot.
    const double power = integrateSphere([&](const Vec3 &d) { return double(luminance(env.radiance(d))); });
    EXPECT_GT(hotPower, 0.5 * power);

    Rng rng(5, 0, 0);
    const int n = 100000;
    int mismatched = 0;
    double estimate = 0;
    for (int i = 0; i < n; ++i) {
        const EnvironmentSample s = env.sampleHot(next2(rng));
        if (s.pdf <= 0)
            continue;
        Vec3 hot;
        float pdf;
        const Vec3 l = env.radiance(s.direction, hot, pdf);
        if (std::fabs(pdf - s.pdf) > 1e-3f * s.pdf)
            ++mismatched;  // only where a sample sits on a texel edge
        // The hot part is a difference: the direction's round trip errs by
        // a share of the whole radiance.
        ASSERT_NEAR(hot.x, s.radiance.x, 1e-2f * l.x);
        estimate += luminance(s.radiance) / s.pdf;
    }
    EXPECT_LT(mismatched, n / 1000);
    EXPECT_NEAR(estimate / n / hotPower, 1.0, 0.02);

    EnvironmentMap even;
    even.set(fixtures::makeSky(128, 64, false));
    EXPECT_TRUE(even.emits());
    EXPECT_FALSE(even.hotEmits());
    EXPECT_EQ(even.sampleHot({0.3f, 0.6f}).pdf, 0.f);
}

TEST(PtEnvironment, SkyLanesGiveWhatOneDirectionAtATimeGives)
{
    // Paths that leave the scene after a bounce read the map side by side:
    // the same radiance, hot part and hot density as the one-path look-up,
    // bit for bit, across the seam, at the poles and on texel edges; what
    // the one-path code takes another way (straight up or down, a NaN)
    // comes back flagged.
    EnvironmentMap env;
    env.set(hotSpotMap());
    ASSERT_TRUE(env.hotEmits());
    const diffuse::Sky sky = env.skyLanes();
    Rng rng(9, 0, 0);
    std::vector<Vec3> dirs;
    for (int i = 0; i < 150; ++i) {
        const Sample2 s = next2(rng);
        dirs.push_back(normalize(Vec3(2 * s.u - 1, 2 * rng.uniform() - 1, 2 * s.v - 1)));
    }
    // The hot spot's own directions, and texel edges and the seam in the
    // map's own frame (rotated by 70 degrees).
    for (int i = 0; i < 40; ++i)
        dirs.push_back(env.sampleHot(next2(rng)).direction);
    const float rot = 70.f * kPi / 180.f;
    for (const float u : {0.f, 1.f / 64, 0.5f, 41.f / 64, 63.f / 64, 0.99999994f})
        for (const float v : {1e-4f, 9.f / 32, 10.f / 32, 0.5f, 0.9999f}) {
            const Vec3 d = directionAt(u, v);
            dirs.push_back(
                {std::cos(rot) * d.x + std::sin(rot) * d.z, d.y, -std::sin(rot) * d.x + std::cos(rot) * d.z});
        }
    const size_t special = dirs.size();
    dirs.push_back({0.f, 1.f, 0.f});
    dirs.push_back({0.f, -1.f, 0.f});
    dirs.push_back({std::nanf(""), 0.f, 1.f});
    const int n = int(dirs.size());
    ASSERT_LE(n + 16, diffuse::kMaxSky);
    diffuse::SkyLanes in;
    for (int k = 0; k < n + 16; ++k) {
        for (int c = 0; c < 3; ++c) {
            in.direction[c][k] = k < n ? dirs[size_t(k)][c] : 0.5f;
            in.beta[c][k] = 1.f;
        }
        in.lastPdf[k] = 1.f;
        in.selection[k] = 0.f;
    }
    auto same = [](float a, float b) { return std::memcmp(&a, &b, sizeof a) == 0; };
    // Every width this processor runs.
    for (int width = 4; width <= diffuse::lanes(); width *= 2) {
        SCOPED_TRACE(width);
        diffuse::SkyResult out;
        diffuse::laneBuild(width).skyPlaces(sky, in, n);
        diffuse::laneBuild(width).sky(sky, in, n, out);
        for (int k = 0; k < n; ++k) {
            const bool flagged = (in.fallback[k / 32] >> (k % 32)) & 1;
            ASSERT_EQ(flagged, size_t(k) >= special) << k;
            if (flagged)
                continue;
            Vec3 hot;
            float hotPdf;
            const Vec3 l = env.radiance(dirs[size_t(k)], hot, hotPdf);
            for (int c = 0; c < 3; ++c) {
                EXPECT_TRUE(same(out.radiance[c][k], l[c])) << k << " " << c;
                EXPECT_TRUE(same(out.hot[c][k], hot[c])) << k << " " << c;
            }
            EXPECT_TRUE(same(out.hotPdf[k], hotPdf)) << k;
        }
    }
}

TEST(PtEnvironment, SunLanesSampleTheHotPartAsOneAtATime)
{
    // Batched diffuse bounces draw their light samples side by side: the
    // same direction, radiance and density as sampleHot(), bit for bit,
    // for draws that stay in a texel and draws that take its alias. The
    // sines and cosines behind them hold to the library's.
    EnvironmentMap env;
    env.set(hotSpotMap());
    const diffuse::Sky sky = env.skyLanes();
    auto same = [](float a, float b) { return std::memcmp(&a, &b, sizeof a) == 0; };
    Rng rng(6, 0, 0);
    // The draws come with a bounce off an upward surface.
    diffuse::Lanes in;
    diffuse::Result r;
    for (int k = 0; k < diffuse::kMaxLanes; ++k)
        for (int c = 0; c < 3; ++c) {
            in.direction[c][k] = c == 1 ? -1.f : 0.f;
            in.albedo[c][k] = 0.5f;
            r.normal[c][k] = r.facing[c][k] = c == 1 ? 1.f : 0.f;
            r.point[c][k] = 0.f;
        }
    for (int round = 0; round < 64; ++round) {
        float *u = r.light[0], *v = r.light[1];
        for (int k = 0; k < diffuse::kMaxLanes; ++k) {
            const Sample2 s = next2(rng);
            // The ends of the unit square too.
            u[k] = round == 0 ? (k % 2 ? 0.99999994f : 0.f) : s.u;
            v[k] = round == 0 ? (k < 4 ? 0.99999994f : 0.f) : s.v;
        }
        for (int width = 4; width <= diffuse::lanes(); width *= 2) {
            diffuse::SunResult out;
            diffuse::laneBuild(width).sun(sky, in, r, out);
            for (int k = 0; k < width; ++k) {
                const EnvironmentSample e = env.sampleHot({u[k], v[k]});
                ASSERT_TRUE(same(out.pdf[k], e.pdf)) << round << " " << k;
                for (int c = 0; c < 3; ++c) {
                    ASSERT_TRUE(same(out.radiance[c][k], e.radiance[c])) << round << " " << k;
                    if (e.pdf > 0) {
                        ASSERT_TRUE(same(out.direction[c][k], e.direction[c])) << round << " " << k;
                    }
                }
            }
        }
    }
    for (int i = 0; i <= 4000; ++i) {
        const float x = -kPi + 2.f * kPi * float(i) / 4000.f;
        const Sample2 sc = sinCos(x);
        ASSERT_NEAR(sc.u, std::sin(x), 2e-7f) << x;
        ASSERT_NEAR(sc.v, std::cos(x), 2e-7f) << x;
    }
}

TEST(PtEnvironment, TheHotConeHoldsEveryHotSample)
{
    // A surface whose normal says no hot sample can come from above skips
    // its light sample: no sample may prove it wrong, and the test must
    // still tell the spot's side from the other.
    EnvironmentMap env;
    env.set(hotSpotMap());
    Rng rng(4, 0, 0);
    std::vector<Vec3> hot;
    Vec3 mean(0.f);
    for (int i = 0; i < 20000; ++i) {
        const EnvironmentSample s = env.sampleHot(next2(rng));
        if (s.pdf > 0) {
            hot.push_back(s.direction);
            mean += s.direction;
        }
    }
    ASSERT_FALSE(hot.empty());
    mean = normalize(mean);
    EXPECT_TRUE(env.hotAbove(mean));
    EXPECT_FALSE(env.hotAbove(-mean));
    int skipped = 0;
    for (int i = 0; i < 4000; ++i) {
        const Sample2 s = next2(rng);
        // Normals near the cone's edge as well as anywhere.
        const Vec3 any = normalize(Vec3(2 * s.u - 1, 2 * s.v - 1, 2 * rng.uniform() - 1));
        const Vec3 n = i % 2 ? any : normalize(any * 0.2f - mean);
        if (env.hotAbove(n))
            continue;
        ++skipped;
        for (const Vec3 &d : hot)
            ASSERT_LT(dot(d, n), 0.f) << i;
    }
    EXPECT_GT(skipped, 100);
    // A map whose hot light is everywhere never skips.
    EnvironmentMap plain;
    plain.set(fixtures::makeSky(128, 64, false));
    EXPECT_TRUE(plain.hotAbove(Vec3(0.f, -1.f, 0.f)));
}

TEST(PtEnvironment, RotationTurnsTheMapAboutUp)
{
    Environment desc = hotSpotMap();
    desc.rotation = 0;
    EnvironmentMap still;
    still.set(desc);
    desc.rotation = 90;
    EnvironmentMap turned;
    turned.set(desc);
    // A turn by 90 degrees about +y takes -z to -x.
    for (const Vec3 d : {Vec3(0, 0.3f, -1), Vec3(0.6f, 0.5f, 0.2f)}) {
        const Vec3 n = normalize(d);
        const Vec3 t(n.z, n.y, -n.x);
        EXPECT_NEAR(turned.radiance(t).x, still.radiance(n).x, 1e-4);
        EXPECT_NEAR(turned.pdf(t), still.pdf(n), 1e-3 * still.pdf(n));
    }
}

TEST(PtEnvironment, PlainColourAndBrokenMaps)
{
    struct Case {
        const char *name;
        Environment env;
        bool emits;
    };
    Environment plain;
    plain.color = vyrColor(0.5f);
    Environment shortMap;
    shortMap.width = 8;
    shortMap.height = 4;
    shortMap.rgb.assign(10, 1.f);  // far too few pixels: plain colour (black)
    Environment nanMap;
    nanMap.width = 2;
    nanMap.height = 1;
    nanMap.rgb = {NAN, 1.f, 1.f, -3.f, -3.f, -3.f};
    const Case cases[] = {{"plain", plain, true}, {"short", shortMap, false}, {"nan", nanMap, false}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EnvironmentMap env;
        env.set(c.env);
        EXPECT_EQ(env.emits(), c.emits);
        const Vec3 r = env.radiance(normalize(Vec3(0.2f, 0.4f, -1)));
        EXPECT_TRUE(isFinite(r));
        if (c.emits) {
            EXPECT_NEAR(integrateSphere([&](const Vec3 &d) { return env.pdf(d); }, 256, 128), 1.0, 1e-3);
            EXPECT_FLOAT_EQ(r.x, 0.5f);
        }
    }
}

TEST(PtBsdf, SampledDensityMatchesEvaluationAndEnergyIsConserved)
{
    struct Case {
        const char *name;
        Material m;
        // Lowest reflectance expected; 0: too peaked for the uniform
        // reference, which then decides.
        float atLeast;
    };
    const Material diffuse = ptmaterials::whiteDiffuse();
    Material plastic;
    plastic.baseColor = vyrColor(0.9f);
    plastic.roughness = 0.3f;
    Material roughMetal;
    roughMetal.metallic = 1.f;
    roughMetal.baseColor = vyrColor(1.f);
    roughMetal.roughness = 0.8f;
    Material shinyMetal = roughMetal;
    shinyMetal.roughness = 0.08f;
    const Case cases[] = {{"diffuse", diffuse, 0}, {"plastic", plastic, 0}, {"rough metal", roughMetal, 0},
                          {"shiny metal", shinyMetal, 0.95f}};

    const Vec3 n = normalize(Vec3(0.1f, 1.f, 0.2f));
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const ShadingParams p = prepareMaterial(c.m);
        for (const float cosO : {0.9f, 0.4f}) {
            const Onb frame(n);
            const Vec3 wo = frame.toWorld(Vec3(std::sqrt(1 - cosO * cosO), 0, cosO));
            const Bsdf bsdf(p, n, n, wo);
            Rng rng(7, 0, 0);
            const int count = 100000;
            // The same reflectance by plain uniform sampling of the hemisphere.
            Vec3 reference(0.f);
            for (int i = 0; i < count; ++i) {
                const Vec3 u = sampleUniformSphere(next2(rng));
                reference += bsdf.eval(frame.toWorld(Vec3(u.x, u.y, std::fabs(u.z)))) * (2.f * kPi);
            }
            reference *= 1.f / count;
            Vec3 albedo(0.f);
            for (int i = 0; i < count; ++i) {
                BsdfSample s;
                const float lobe = rng.uniform();
                if (!bsdf.sample(lobe, next2(rng), s))
                    continue;
                ASSERT_FALSE(s.delta);
                ASSERT_NEAR(bsdf.pdf(s.wi), s.pdf, 1e-4f * s.pdf);
                const Vec3 w = bsdf.eval(s.wi) * (1.f / s.pdf);
                ASSERT_NEAR(w.x, s.weight.x, 1e-4f * std::max(1.f, w.x));
                albedo += s.weight;
            }
            albedo *= 1.f / count;
            EXPECT_LE(maxComponent(albedo), 1.01f) << cosO;
            if (c.atLeast > 0) {
                EXPECT_GE(albedo.x, c.atLeast) << cosO;
            } else {
                EXPECT_NEAR(albedo.x, reference.x, 0.03f * reference.x) << cosO;
            }
            if (std::string(c.name) == "diffuse") {
                EXPECT_NEAR(albedo.x, 1.f, 0.01f);
            }
        }
    }
}

TEST(PtBsdf, TiltedShadingNormalsLoseNoEnergyAndLetNoLightThrough)
{
    // Shading normals up to 40 degrees off the geometric one, seen from
    // steep to grazing: a white diffuse surface and smooth glass still give
    // back all the light that reaches them, and nothing from below the
    // geometric surface reaches a reflecting lobe.
    const Material white = ptmaterials::whiteDiffuse();
    const Material glass = ptmaterials::clearGlass();
    const Vec3 ng(0, 0, 1);
    for (const Material &m : {white, glass}) {
        const ShadingParams p = prepareMaterial(m);
        for (const float tilt : {0.f, 0.3f, 0.7f}) {
            const Vec3 ns = normalize(Vec3(std::sin(tilt), 0, std::cos(tilt)));
            for (const float cosO : {0.9f, 0.3f, 0.05f}) {
                for (const float side : {-1.f, 1.f}) {
                    SCOPED_TRACE(testing::Message() << "glass " << m.transmission << " tilt " << tilt << " cos "
                                                    << cosO << " side " << side);
                    const Vec3 wo(side * std::sqrt(1 - cosO * cosO), 0, cosO);
                    const Bsdf bsdf(p, ns, ng, wo);
                    const int count = 4096;
                    double kept = 0;
                    for (int i = 0; i < count; ++i) {
                        PathSampler s(3, uint32_t(i), 11);
                        const float lobe = s.get1D();
                        BsdfSample bs;
                        ASSERT_TRUE(bsdf.sample(lobe, s.get2D(), bs));
                        if (m.transmission == 0) {
                            ASSERT_GT(dot(bs.wi, ng), 0.f);
                        }
                        kept += maxComponent(bs.weight);
                        const Vec3 below = normalize(Vec3(s.get1D() - 0.5f, s.get1D() - 0.5f, -s.get1D()));
                        ASSERT_TRUE(isBlack(bsdf.eval(below)));
                    }
                    EXPECT_NEAR(kept / count, 1.0, 1e-3);
                }
            }
        }
    }
}

TEST(PtBsdf, TheDiffuseLobeAloneWeighsLightAsTheBsdfDoes)
{
    // A batched diffuse bounce weighs its light sample without the Bsdf's
    // frame: where the Bsdf keeps the shading normal, the numbers must be
    // its own, bit for bit, tilted normals and directions below the
    // geometric plane included.
    Material m = ptmaterials::whiteDiffuse();
    m.baseColor = vyrColor(0.8f, 0.5f, 0.2f);
    const ShadingParams p = prepareMaterial(m);
    ASSERT_TRUE(diffuseOnly(p));
    auto same = [](float a, float b) { return std::memcmp(&a, &b, sizeof a) == 0; };
    Rng rng(8, 0, 0);
    int compared = 0;
    for (int i = 0; i < 2000; ++i) {
        const Vec3 ng = normalize(Vec3(rng.uniform() - 0.5f, rng.uniform() - 0.5f, 1.f));
        const Vec3 ns = normalize(ng + Vec3(rng.uniform() - 0.5f, rng.uniform() - 0.5f, rng.uniform() - 0.5f) * 0.8f);
        const Vec3 wo = normalize(Vec3(rng.uniform() - 0.5f, rng.uniform() - 0.5f, rng.uniform()) + ng * 0.05f);
        if (!(dot(wo, ng) > 0) || !(dot(ns, ng) > 0) ||
            !(dot(reflect(wo, ns), ng) >= std::min(0.9f * dot(ng, wo), 0.01f)))
            continue;
        const Bsdf bsdf(p, ns, ng, wo);
        const DiffuseLobe lobe{p.diffuse, dot(ns, wo) <= 1e-4f ? ng : ns, ng};
        for (int j = 0; j < 8; ++j) {
            const Vec3 wi = normalize(Vec3(rng.uniform() - 0.5f, rng.uniform() - 0.5f, rng.uniform() - 0.3f));
            float pdfBsdf, pdfLobe;
            const Vec3 a = bsdf.eval(wi, &pdfBsdf), b = lobe.eval(wi, pdfLobe);
            for (int c = 0; c < 3; ++c)
                ASSERT_TRUE(same(a[c], b[c])) << i << " " << j;
            ASSERT_TRUE(same(pdfBsdf, pdfLobe)) << i << " " << j;
            ++compared;
        }
    }
    EXPECT_GT(compared, 4000);
}

TEST(PtSampler, EveryDrawIsStratifiedOverThePassesAndDecorrelated)
{
    // The first 2^m passes of each 2D draw form a (0, m, 2)-net: one point
    // in every elementary interval of area 2^-m; each 1D draw puts one point
    // in every interval of length 2^-m. Checked at 16 and 256 passes.
    for (const uint32_t pixel : {0u, 1u, 4711u}) {
        for (const uint32_t d : {0u, 2u, 5u, 37u, dim::kPassThrough}) {
            for (const int m : {4, 8}) {
                SCOPED_TRACE(testing::Message() << "pixel " << pixel << " dimension " << d << " 2^" << m);
                const uint32_t n = 1u << m;
                std::vector<Sample2> points;
                std::vector<int> strata(n, 0);
                for (uint32_t i = 0; i < n; ++i) {
                    PathSampler s(9, i, pixel);
                    s.setDimension(d);
                    points.push_back(s.get2D());
                    s.setDimension(d);
                    ++strata[size_t(s.get1D() * float(n))];
                }
                EXPECT_EQ(*std::min_element(strata.begin(), strata.end()), 1);
                for (int a = 0; a <= m; ++a) {
                    std::vector<int> cells(n, 0);
                    for (const Sample2 &p : points)
                        ++cells[size_t(int(p.u * float(1 << a)) << (m - a) | int(p.v * float(1 << (m - a))))];
                    ASSERT_EQ(*std::max_element(cells.begin(), cells.end()), 1) << "cells 2^" << a;
                }
            }
        }
    }

    // Deterministic, and one pixel's numbers say nothing of its neighbour's
    // or of another draw's: the products average 1/4.
    PathSampler a(9, 5, 100), b(9, 5, 100);
    for (int i = 0; i < 8; ++i)
        EXPECT_EQ(a.get1D(), b.get1D());
    double pixels = 0, draws = 0;
    const int count = 4096;
    for (int i = 0; i < count; ++i) {
        PathSampler p(9, uint32_t(i), 100), q(9, uint32_t(i), 101);
        const float u = p.get1D();
        pixels += double(u) * q.get1D();
        draws += double(u) * p.get1D();
    }
    EXPECT_NEAR(pixels / count, 0.25, 0.01);
    EXPECT_NEAR(draws / count, 0.25, 0.01);
}

TEST(PtSampler, LanesDrawTheSameJitterAsOneAtATime)
{
    // 37 pixels (not a multiple of any width) of assorted blocks.
    diffuse::Jitter in;
    std::vector<PathSampler> samplers;
    const int n = 37;
    for (int i = 0; i < n + 16; ++i) {
        samplers.emplace_back(3, 12345, uint32_t(i * 7919));
        in.key[i] = samplers.back().key();
        in.x0[i] = float(i % 640);
        in.y0[i] = float(i / 3);
        in.w[i] = float(1 << (i % 3));
        in.h[i] = float(1 << (i % 2));
    }
    in.reversedIndex = samplers[0].reversedIndex();
    // Every width this processor runs.
    for (int width = 4; width <= diffuse::lanes(); width *= 2) {
        SCOPED_TRACE(width);
        alignas(64) float x[diffuse::kMaxJitter], y[diffuse::kMaxJitter];
        diffuse::laneBuild(width).jitter(in, n, x, y);
        for (int i = 0; i < n; ++i) {
            PathSampler s = samplers[size_t(i)];
            s.setDimension(dim::kJitter);
            const Sample2 u = s.get2D();
            EXPECT_EQ(x[i], in.x0[i] + u.u * in.w[i]) << i;
            EXPECT_EQ(y[i], in.y0[i] + u.v * in.h[i]) << i;
        }
    }
}

TEST(PtSampler, LanesTurnAboutTheConeAsTheLibraryDoesForEveryDraw)
{
    // A directional light's cone angle 2 pi u for every draw u: the lanes'
    // cosine and sine are the library's bit for bit, or the lanes are not
    // used.
    const bool runs = __builtin_cpu_supports("avx2") && __builtin_cpu_supports("fma");
    ASSERT_EQ(diffuse::coneTurnsExact(), runs);
    if (!runs)
        return;
    // Every width this processor runs.
    for (int width = 8; width <= diffuse::lanes(); width *= 2) {
        SCOPED_TRACE(width);
        int differ = 0;
        for (uint32_t first = 0; first < (1u << 24); first += uint32_t(width)) {
            alignas(64) float u[diffuse::kMaxLanes], c[diffuse::kMaxLanes], s[diffuse::kMaxLanes];
            for (uint32_t k = 0; k < uint32_t(width); ++k)
                u[k] = float(first + k) * (1.f / 16777216.f);
            diffuse::laneBuild(width).coneTurns(u, c, s);
            for (int k = 0; k < width; ++k) {
                const float phi = 2.f * kPi * u[k];
                const float cosPhi = std::cos(phi), sinPhi = std::sin(phi);
                differ += std::memcmp(&c[k], &cosPhi, sizeof(float)) != 0 || std::memcmp(&s[k], &sinPhi, sizeof(float)) != 0;
            }
        }
        EXPECT_EQ(differ, 0);
    }
}

TEST(PtEnvironment, TablesBuiltOnWorkersAreTheSameAsOnOneThread)
{
    // Odd sizes, so that the last band of rows is short and columns wrap.
    Environment odd = fixtures::makeSky(37, 19, false);
    odd.rgb[(5 * 37 + 36) * 3] = 300.f;
    odd.rgb[(18 * 37 + 0) * 3 + 1] = -1.f;
    odd.rgb[(0 * 37 + 3) * 3 + 2] = std::nanf("");
    for (const Environment &map : {hotSpotMap(), odd}) {
        EnvironmentMap one, many;
        WorkerPool pool(4);
        one.set(map);
        many.set(map, &pool);
        Rng rng(7, 0, 0);
        for (int i = 0; i < 20000; ++i) {
            const Sample2 s = next2(rng);
            const EnvironmentSample a = one.sample(s), b = many.sample(s);
            ASSERT_EQ(a.pdf, b.pdf);
            ASSERT_EQ(a.direction.x, b.direction.x);
            ASSERT_EQ(a.direction.y, b.direction.y);
            ASSERT_EQ(a.radiance.z, b.radiance.z);
            const Vec3 d = directionAt(s.u, s.v);
            ASSERT_EQ(one.pdf(d), many.pdf(d));
            const EnvironmentSample hotA = one.sampleHot(s), hotB = many.sampleHot(s);
            ASSERT_EQ(hotA.pdf, hotB.pdf);
            ASSERT_EQ(hotA.direction.z, hotB.direction.z);
        }
        EXPECT_TRUE(one.hotEmits());
        EXPECT_EQ(one.cosineShare(), many.cosineShare());
    }

    // The density at each texel's centre is its weight: the brightest
    // luminance of the 3 x 3 texels around (wrapping in longitude, clamped
    // at the poles) times sin(theta), over the mean weight.
    EnvironmentMap map;
    map.set(odd);
    const int w = odd.width, h = odd.height;
    auto lum = [&](int x, int y) {
        const float *p = &odd.rgb[(size_t(y) * w + x) * 3];
        const Vec3 c(p[0], p[1], p[2]);
        return isFinite(c) ? luminance(vmax(c, Vec3(0.f))) : 0.f;
    };
    std::vector<double> weight(size_t(w) * h);
    double total = 0;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            float m = 0;
            for (int dy = -1; dy <= 1; ++dy)
                for (int dx = -1; dx <= 1; ++dx)
                    m = std::max(m, lum((x + dx + w) % w, std::clamp(y + dy, 0, h - 1)));
            weight[size_t(y) * w + x] = double(m) * std::sin((y + 0.5) / h * kPi);
            total += weight[size_t(y) * w + x];
        }
    for (int y = 1; y < h - 1; ++y)
        for (int x = 0; x < w; ++x) {
            const Vec3 d = directionAt((x + 0.5f) / w, (y + 0.5f) / h);
            const double sinTheta = std::sqrt(std::max(0.0, 1.0 - double(d.y) * d.y));
            const double expected = weight[size_t(y) * w + x] * w * h / total / (2 * kPi * kPi * sinTheta);
            ASSERT_NEAR(map.pdf(d), expected, 1e-3 * expected + 1e-6) << x << ", " << y;
        }
}

TEST(PtLenses, DirectionsIntoTheGlassObjectsAreANormalisedDensityThatMatchesItsDraws)
{
    // Two plain glass balls, the far one partly behind the near one, a
    // grey ball and a lamp: the balls' cones add where they overlap, the
    // grey ball is no glass, and from inside a ball only the other is drawn.
    SceneDesc scene;
    scene.meshes = {fixtures::makeSphere(0.5f, 32, 16), fixtures::makePlane(0.2f)};
    Material glass;
    glass.transmission = 1.f;
    glass.roughness = 0.f;
    Material grey;
    grey.baseColor = vyrColor(0.5f);
    Material lamp;
    lamp.emission = vyrColor(10.f);
    scene.materials = {glass, grey, lamp};
    scene.instances = {{0, 0, fixtures::translation(0, 0, -3)},
                       {0, 0, fixtures::translation(0.5, 0.2, -4.5)},
                       {0, 1, fixtures::translation(-2, 0, -3)},
                       {1, 2, fixtures::translation(0, 4, 0)}};
    World world;
    world.setScene(scene);
    const LensSampler &lenses = world.lenses();
    ASSERT_FALSE(lenses.empty());

    struct Case {
        const char *name;
        Vec3 from;
        double mass;  // of the density over the sphere: the share of draws that can be made
    };
    const Case cases[] = {{"outside", Vec3(0.f), 1.0}, {"inside the near ball", Vec3(0.f, 0.f, -3.f), 0.5}};
    const Vec3 centres[2] = {Vec3(0.f, 0.f, -3.f), Vec3(0.5f, 0.2f, -4.5f)};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_NEAR(integrateSphere([&](const Vec3 &d) { return lenses.pdf(c.from, d); }), c.mass, 0.02);
        Rng rng(3, 0, 0);
        const int n = 20000;
        int drawn = 0;
        for (int i = 0; i < n; ++i) {
            Vec3 wi;
            float pdf;
            const float choice = rng.uniform();
            if (!lenses.sample(c.from, choice, next2(rng), wi, pdf))
                continue;
            ++drawn;
            ASSERT_FLOAT_EQ(pdf, lenses.pdf(c.from, wi));
            // Along a ball's cone: at most its radius from its centre.
            float nearest = kInfinity;
            for (const Vec3 &centre : centres) {
                const Vec3 d = centre - c.from;
                if (dot(d, d) > 0.3f)
                    nearest = std::min(nearest, length(d - wi * dot(d, wi)));
            }
            ASSERT_LE(nearest, 0.5f * 1.001f);
        }
        EXPECT_NEAR(double(drawn) / n, c.mass, 0.02);
    }

    // Without a light that a bounce can meet nothing is drawn through glass.
    scene.instances.pop_back();
    world.setScene(scene);
    EXPECT_TRUE(world.lenses().empty());
}

// Whatever scratch a map's tables are built through leaves no page resident
// behind it in the pool the next buffer of the map's size takes.
TEST(PtEnvironment, TheBuildsScratchGivesItsPagesBack)
{
    pages::trim();
    const Environment map = fixtures::makeSky(1024, 512, false);
    {
        EnvironmentMap built;
        built.set(map);
        const size_t bytes = size_t(map.width) * size_t(map.height) * sizeof(float);
        PageFloats next(size_t(map.width) * size_t(map.height));
        std::vector<unsigned char> resident(bytes / size_t(sysconf(_SC_PAGESIZE)));
        ASSERT_EQ(mincore(next.data(), bytes, resident.data()), 0);
        EXPECT_EQ(std::count_if(resident.begin(), resident.end(), [](unsigned char r) { return r & 1u; }), 0);
    }
    pages::trim();
}
