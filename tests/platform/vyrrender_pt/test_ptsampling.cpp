#include <gtest/gtest.h>

#include <cmath>

#include "vyrrender/pt/ptbsdf.h"
#include "vyrrender/pt/ptenvironment.h"
#include "vyrrender/pt/ptfixtures.h"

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
    Material diffuse;
    diffuse.baseColor = vyrColor(1.f);
    diffuse.specularWeight = 0.f;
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
