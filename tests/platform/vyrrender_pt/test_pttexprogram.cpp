#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <random>
#include <vector>

#include "ptbatchsteps.h"
#include "ptmaterials.h"
#include "support/pt/ptfixtures.h"
#include "vyrrender/pt/geometry/ptworld.h"
#include "vyrrender/pt/shading/ptintegrator.h"
#include "vyrrender/pt/shading/pttexprogram.h"

using namespace vyr::pt;

namespace {

// Channels that are straight lines of the texel's place (red along x, green
// along y, blue along both): bilinear between texels, they have slopes
// everywhere, as a finite difference sees them.
std::shared_ptr<Texture> rampImage()
{
    auto t = std::make_shared<Texture>();
    t->width = t->height = 32;
    t->rgb.resize(32 * 32 * 3);
    for (int y = 0; y < 32; ++y)
        for (int x = 0; x < 32; ++x) {
            float *p = &t->rgb[size_t(y * 32 + x) * 3];
            p[0] = 0.1f + 0.8f * float(x) / 31.f;
            p[1] = 0.9f - 0.7f * float(y) / 31.f;
            p[2] = 0.2f + 0.3f * float(x + y) / 62.f;
        }
    return t;
}

TexInstr instr(TexOp op, uint8_t dst, uint8_t a = 0, uint8_t b = 0, uint8_t c = 0, uint16_t data = 0)
{
    TexInstr in;
    in.op = op;
    in.dst = dst;
    in.a = a;
    in.b = b;
    in.c = c;
    in.data = data;
    return in;
}

struct Case {
    const char *name;
    Projection projection;
    // The bump's code after Place2D into 0 and Image into 1; its last
    // register is the height.
    std::vector<TexInstr> tail;
};

}  // namespace

// The bump height's slopes from one run with slopes agree with finite
// differences of plain runs, through each projection and each operation
// with a slope rule, and the run with slopes gives the plain run's values.
TEST(TexturePrograms, SlopesAgreeWithFiniteDifferences)
{
    const Case cases[] = {
        {"uv luminance", Projection::Uv, {instr(TexOp::Luminance, 2, 1)}},
        {"planar channel", Projection::Planar, {instr(TexOp::Channel, 2, 1, 0, 0, 1)}},
        {"box invert", Projection::Box, {instr(TexOp::Invert, 2, 1), instr(TexOp::Luminance, 3, 2)}},
        {"cylinder multiply", Projection::Cylinder,
         {instr(TexOp::Multiply, 2, 1, 1), instr(TexOp::Channel, 3, 2, 0, 0, 0)}},
        {"sphere mix", Projection::Sphere,
         {instr(TexOp::Channel, 2, 1, 0, 0, 2), instr(TexOp::Constant, 3, 0, 0, 0, 2),
          instr(TexOp::Mix, 4, 1, 3, 2), instr(TexOp::Luminance, 5, 4)}},
        {"uv over and scale", Projection::Uv,
         {instr(TexOp::Constant, 2, 0, 0, 0, 3), instr(TexOp::Over, 3, 2, 1), instr(TexOp::Scale, 4, 3, 0, 0, 4),
          instr(TexOp::Add, 5, 4, 1), instr(TexOp::Luminance, 6, 5)}},
        {"coordinates and position", Projection::Uv,
         {instr(TexOp::Coordinates, 2), instr(TexOp::Position, 3), instr(TexOp::Multiply, 4, 2, 3),
          instr(TexOp::Add, 5, 4, 1), instr(TexOp::Channel, 6, 5, 0, 0, 0)}},
    };
    const auto image = rampImage();
    std::mt19937 rng(7);
    std::uniform_real_distribution<float> unit(0.f, 1.f);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        TextureProgram program;
        ImageSlot slot;
        slot.texture = image;
        // Every adjustment, gamma's curve included, has its slope.
        slot.contrast = 1.3f;
        slot.gain = 0.8f;
        slot.bias = 0.05f;
        slot.gamma = 2.2f;
        program.images.push_back(slot);
        Placement2D placement;
        placement.projection = c.projection;
        // Clamped, not repeated: a repeat's seam has no slope to compare.
        placement.repeatU = placement.repeatV = false;
        const float ca = std::cos(0.4f), sa = std::sin(0.4f);
        placement.affine = {0.7f * ca, -0.7f * sa, 0.5f, 0.9f * sa, 0.9f * ca, 0.5f};
        placement.toProjection = {0.8f, 0.1f, 0.f, -0.1f, 0.8f, 0.2f, 0.f, 0.1f, 0.9f, 0.05f, 0.f, 0.1f};
        placement.radius = 0.5f;
        program.placements.push_back(placement);
        program.constants = {Vec4(0, 0, 0, 0), Vec4(0, 0, 0, 0), Vec4(0.3f, 0.6f, 0.2f, 1.f),
                             Vec4(0.3f, 0.6f, 0.9f, 0.4f), Vec4(1.7f, 0, 0, 0)};
        program.bumpCode = {instr(TexOp::Place2D, 0), instr(TexOp::Image, 1, 0)};
        program.bumpCode.insert(program.bumpCode.end(), c.tail.begin(), c.tail.end());
        const uint8_t out = program.bumpCode.back().dst;
        program.output[size_t(TexInput::Bump)] = out;
        ASSERT_TRUE(program.valid());
        const TexturePlan plan = program.plan();
        ASSERT_NE(plan.slopes, 0u) << "every operation here has a slope rule";
        EXPECT_FALSE(plan.inMain);

        int agree = 0, compared = 0;
        for (int i = 0; i < 200; ++i) {
            TexelContext ctx;
            ctx.u = 0.2f + 0.6f * unit(rng);
            ctx.v = 0.2f + 0.6f * unit(rng);
            const float phi = 6.2831853f * unit(rng), z = 1.6f * unit(rng) - 0.8f;
            const float r = std::sqrt(1.f - z * z);
            ctx.n = Vec3(r * std::cos(phi), z, r * std::sin(phi));
            ctx.p = ctx.n * 0.6f;
            const Vec3 dpdu = normalize(cross(ctx.n, Vec3(0.3f, 1.f, 0.2f)));
            const Vec3 dpdv = cross(ctx.n, dpdu);
            Vec4 regs[TextureProgram::kRegisters], du[TextureProgram::kRegisters], dv[TextureProgram::kRegisters];
            program.runWithSlopes(true, ctx, dpdu, dpdv, plan.slopes, regs, du, dv);
            const float h = regs[out].x, slopeU = du[out].x, slopeV = dv[out].x;
            Vec4 plain[TextureProgram::kRegisters];
            EXPECT_EQ(program.height(ctx, plain), h);
            constexpr float e = 1e-3f;
            auto heightAt = [&](float su, float sv) {
                TexelContext at = ctx;
                at.u += su;
                at.v += sv;
                at.p = ctx.p + dpdu * su + dpdv * sv;
                return program.height(at, plain);
            };
            const float fu = (heightAt(e, 0) - heightAt(-e, 0)) / (2 * e);
            const float fv = (heightAt(0, e) - heightAt(0, -e)) / (2 * e);
            ++compared;
            if (std::fabs(fu - slopeU) <= 0.02f * (1.f + std::fabs(fu)) &&
                std::fabs(fv - slopeV) <= 0.02f * (1.f + std::fabs(fv)))
                ++agree;
        }
        // Points within a step of an edge the placement clamps at, or of
        // the cylinder's or sphere's seam, see a jump.
        EXPECT_GE(agree, compared * 95 / 100);
    }
}

// An operation without a slope rule anywhere in the height's network
// leaves the bump to finite differences; one beside it does not.
TEST(TexturePrograms, PlanFallsBackWhereTheHeightReadsAnOperationWithoutSlopes)
{
    TextureProgram program;
    program.images.resize(1);
    program.images[0].texture = rampImage();
    // Its three projections all of that image.
    program.triplanars.resize(1);
    program.placements.resize(1);
    program.constants = {Vec4(0.5f, 0.5f, 0.5f, 1.f)};
    program.bumpCode = {instr(TexOp::Place2D, 0), instr(TexOp::Triplanar, 1, 0, 0), instr(TexOp::Luminance, 2, 1)};
    program.output[size_t(TexInput::Bump)] = 2;
    ASSERT_TRUE(program.valid());
    EXPECT_EQ(program.plan().slopes, 0u);
    program.triplanars[0].axes[2].image = 1;
    EXPECT_FALSE(program.valid()) << "a projection of an image the program lacks";
    program.triplanars[0].axes[2].image = 0;

    // The main code holds the height; the tri-planar colour beside it is
    // no part of it.
    program.code = {instr(TexOp::Place2D, 0), instr(TexOp::Image, 1, 0), instr(TexOp::Luminance, 2, 1),
                    instr(TexOp::Position, 3), instr(TexOp::Constant, 4), instr(TexOp::Triplanar, 5, 3, 4)};
    program.output[size_t(TexInput::BaseColor)] = 5;
    program.bumpCode = {instr(TexOp::Place2D, 0), instr(TexOp::Image, 1, 0), instr(TexOp::Luminance, 2, 1)};
    program.bumpCentre = 2;
    ASSERT_TRUE(program.valid());
    const TexturePlan plan = program.plan();
    EXPECT_TRUE(plan.inMain);
    EXPECT_EQ(plan.slopes, 0b111u);
    EXPECT_TRUE(plan.position);
}

// A ray mask gives each kind of ray its own value.
TEST(TexturePrograms, RayMaskGivesEachKindOfRayItsValue)
{
    TextureProgram program;
    program.constants = {Vec4(0.1f, 0.1f, 0.1f, 1.f), Vec4(0.2f, 0.2f, 0.2f, 1.f), Vec4(0.3f, 0.3f, 0.3f, 1.f)};
    program.code = {instr(TexOp::Constant, 0, 0, 0, 0, 0), instr(TexOp::Constant, 1, 0, 0, 0, 1),
                    instr(TexOp::Constant, 2, 0, 0, 0, 2), instr(TexOp::RayMask, 3, 0, 1, 2)};
    program.output[size_t(TexInput::Opacity)] = 3;
    ASSERT_TRUE(program.valid());
    const struct {
        RayKind ray;
        float value;
    } cases[] = {{RayKind::Camera, 0.1f}, {RayKind::Bounce, 0.2f}, {RayKind::Shadow, 0.3f}};
    for (const auto &c : cases) {
        TexelContext ctx;
        ctx.ray = c.ray;
        Vec4 regs[TextureProgram::kRegisters];
        program.run(ctx, regs);
        EXPECT_EQ(regs[3].x, c.value) << int(c.ray);
    }
}

// Textured diffuse hits shaded in the batched lanes give what step() gives
// one path at a time, bit for bit: an image's colour with a bump by slopes
// (the lanes run that program themselves, also placed clamped, clipped,
// one-sided and from the coordinates' corner), the colour alone, a bump by
// finite differences, a normal map and a bump that roughens, on
// smooth spheres (one scaled and turned), one of bare facets and one
// without texture coordinates, under a plain environment, a map with a sun
// and a light, and the map alone.
TEST(TexturePrograms, TexturedBatchesAreTheOneByOneStepsBitForBit)
{
    enum Network { SlopedBump, ClampedBump, ColourOnly, DifferencedBump, NormalMap, RoughBump };
    for (const Network network : {SlopedBump, ClampedBump, ColourOnly, DifferencedBump, NormalMap, RoughBump})
    for (const int lighting : {0, 1, 2}) {
        SCOPED_TRACE(testing::Message() << "network " << int(network) << ", lighting " << lighting);
        auto program = std::make_shared<TextureProgram>();
        program->images.resize(1);
        const std::shared_ptr<Texture> image = rampImage();
        image->buildMips();
        program->images[0].texture = image;
        // Data, not colour: no slope rule, the bump's heights differenced.
        program->images[0].raw = network == DifferencedBump || network == NormalMap;
        Placement2D placement;
        placement.affine = {3.f, -1.f, 0.1f, 1.f, 3.f, 0.2f};
        if (network == ClampedBump) {
            placement.affine = {1.5f, -0.5f, 0.1f, 0.5f, 1.5f, -0.2f};
            placement.repeatU = false;
            placement.clipV = true;
            placement.twoSided = false;
            placement.uvCorner = true;
        }
        program->placements = {placement};
        program->code = {instr(TexOp::Place2D, 0), instr(TexOp::Image, 1, 0), instr(TexOp::Luminance, 2, 1)};
        program->output[size_t(TexInput::BaseColor)] = 1;
        if (network == ColourOnly) {
            program->code.pop_back();
        } else if (network == NormalMap) {
            program->output[size_t(TexInput::Normal)] = 1;
            program->normalScale = 0.2f;
        } else {
            program->bumpCode = program->code;
            program->output[size_t(TexInput::Bump)] = 2;
            program->bumpScale = 0.05f;
            if (network != DifferencedBump)
                program->bumpCentre = 2;
            program->bumpToRoughness = network == RoughBump;
        }
        ASSERT_TRUE(program->valid());
        ASSERT_EQ(program->plan().slopes != 0, network == SlopedBump || network == ClampedBump || network == RoughBump);

        SceneDesc scene;
        Mesh facets = fixtures::makeSphere(1.f, 12, 6), bare = facets;
        facets.normals.clear();
        bare.uvs.clear();
        scene.meshes = {fixtures::makeSphere(1.f, 10, 5), fixtures::makeSphere(1.f, 64, 32), facets, bare};
        vyrMatrix turned;
        turned.scale(2.0, 0.5, 1.0);
        turned.rotate_deg(30, 10, 0);
        turned.translate(2.5, 0, 0);
        scene.instances = {{0, 0, vyrMatrix()}, {1, 0, turned}, {2, 0, fixtures::translation(-2.5, 0, 0)},
                           {3, 0, fixtures::translation(0, 2.5, 0)}};
        Material textured = ptmaterials::whiteDiffuse();
        textured.textures = program;
        scene.materials = {textured};
        scene.environment.color = vyrColor(1.f);
        if (lighting > 0) {
            scene.environment = fixtures::makeSky(64, 32, true);
            Light point;
            point.position = vyrVector(0, 3, 3);
            point.intensity = 5.f;
            if (lighting == 1)
                scene.lights = {point};
        }
        World world;
        world.setScene(scene);
        const PathIntegrator integrator(world, {8, 2});
        EXPECT_EQ(world.lanesProgram(0) != nullptr,
                  network == SlopedBump || network == ClampedBump || network == ColourOnly);

        Rng rng(7, 0, 0);
        std::vector<PathState> paths;
        std::vector<Hit> hits;
        std::vector<PathSampler> samplers;
        RayCount count;
        bool seen[4] = {false, false, false, false};
        for (int attempt = 0; attempt < 100000 && paths.size() < 1024; ++attempt) {
            PathState p = integrator.start({}, count);
            p.ray.origin = Vec3(rng.uniform() * 10.f - 5.f, rng.uniform() * 9.f - 4.f, 5.f);
            p.ray.direction = normalize(Vec3((rng.uniform() - 0.5f) * 0.5f, (rng.uniform() - 0.5f) * 0.5f, -1.f));
            // Inside too, where the ray meets a surface's back.
            if (paths.size() % 5 == 0)
                p.ray.origin = Vec3(0.f, 0.f, 0.f);
            p.depth = int(paths.size() % 7);
            p.lastDelta = p.depth == 0;
            p.distance = rng.uniform() * 3.f;
            p.beta = Vec3(rng.uniform(), rng.uniform(), rng.uniform());
            const Hit hit = world.accel().intersect(p.ray);
            PathSampler sampler(5, uint32_t(paths.size() / 3), uint32_t(paths.size()));
            if (integrator.batchKind(p, hit, sampler) != World::kPlainDiffuse)
                continue;
            seen[hit.instance] = true;
            paths.push_back(p);
            hits.push_back(hit);
            samplers.push_back(sampler);
        }
        ASSERT_EQ(paths.size(), 1024u);
        for (const bool s : seen)
            ASSERT_TRUE(s);

        // In every width this processor runs, in batches short of it and
        // of its half (the last lanes repeat a path).
        for (const auto &[lanes, group] : testbatch::widthsAndGroups()) {
            SCOPED_TRACE(testing::Message() << lanes << " lanes, batches of " << group);
            const testbatch::BatchRun run = testbatch::stepInBatchesAndAlone(integrator, World::kPlainDiffuse, paths,
                                                                             hits, samplers, lanes, group, true);
            const int *outcomes = run.outcomes;
            EXPECT_GT(outcomes[0], 512);
            EXPECT_GT(outcomes[1], 20);
        }
    }
}
