// Feeds bytes as the shader text of a material (its surface is shader 1) to
// the scene parser and the conversion to the tracer, then runs every
// compiled texture program at a spread of hits (with the bump's slopes where
// it has them): a program is always valid,
// stays in its register file and gives the tracer finite inputs. Image
// files are named but never read (the texture cache has no budget).
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "vyrrender/core/vyrrender.h"
#include "vyrrender/pt/shading/ptbsdf.h"
#include "vyrrender/pt/shading/pttexprogram.h"
#include "vyrrender/render/vyrscenetopt.h"
#include "vyrrender/render/vyrscenetopt_parts.h"
#include "vyrrender/scene/vyrscenedb.h"
#include "vyrrender/scenefile/vyrsceneparser.h"

namespace {

const char kObject[] = "material \"Fuzzed\" {\n  slot 0 @1\n  id 0\n}\n"
                       "object \"Quad\" visible {\n  mesh {\n    positions 3 (\n      0 0 0\n      1 0 0\n"
                       "      0 1 0\n    )\n    uvs 3 (\n      0 0\n      1 0\n      0 1\n    )\n"
                       "    triangles 1 (\n      0 1 2\n    )\n  }\n  material_ref 0\n}\n";

void check(const vyr::pt::Material &material)
{
    const vyr::pt::TextureProgram *program = material.textures.get();
    if (!program)
        return;
    if (!program->valid())
        std::abort();
    vyr::pt::Vec4 regs[vyr::pt::TextureProgram::kRegisters];
    vyr::pt::Vec4 du[vyr::pt::TextureProgram::kRegisters], dv[vyr::pt::TextureProgram::kRegisters];
    const vyr::pt::TexturePlan plan = program->plan();
    const float places[][3] = {{0.25f, 0.25f, 0.f}, {-3.5f, 7.25f, 1.f}, {1e6f, -1e-6f, 0.5f}};
    for (const auto &at : places) {
        vyr::pt::TexelContext ctx;
        ctx.u = at[0];
        ctx.v = at[1];
        ctx.p = vyr::pt::Vec3(at[0], at[1], at[2]);
        ctx.n = vyr::pt::Vec3(0.f, 0.f, 1.f);
        ctx.view = ctx.n;
        ctx.back = at[2] > 0.75f;
        ctx.footprint = at[2];
        ctx.color = vyr::pt::Vec4(at[0], at[1], at[2], 1.f - at[2]);
        ctx.screenX = at[0];
        ctx.screenY = at[1];
        // The bump's slopes in one run, where its plan has them.
        if (plan.slopes)
            program->runWithSlopes(!plan.inMain, ctx, vyr::pt::Vec3(1.f, 0.f, 0.f), vyr::pt::Vec3(0.f, 1.f, 0.f),
                                   plan.slopes, regs, du, dv);
        program->run(ctx, regs);
        (void)program->height(ctx, regs);
        // What the world makes of them: each input its register where
        // finite, else its constant.
        vyr::pt::MaterialInputs in = vyr::pt::constantInputs(material);
        const uint8_t base = program->output[size_t(vyr::pt::TexInput::BaseColor)];
        if (base != vyr::pt::TextureProgram::kConstant && std::isfinite(regs[base].x) &&
            std::isfinite(regs[base].y) && std::isfinite(regs[base].z))
            in.baseColor = vyrColor(regs[base].x, regs[base].y, regs[base].z);
        const vyr::pt::ShadingParams p = vyr::pt::prepareMaterial(material, in);
        if (!vyr::pt::isFinite(p.diffuse) || !std::isfinite(p.opacity))
            std::abort();
    }
}

// What the conversion reports (missing images, refused networks) would
// flood the run's output.
void quiet(vyrMessageLevel, const char *, void *) {}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static const bool silenced = (vyr_set_message_sink(&quiet, nullptr), true);
    (void)silenced;
    const std::string text =
        "//---tovrin:oss:010---\n" + std::string(reinterpret_cast<const char *>(data), size) + "\n" + kObject;
    vyrScene *scene = vyr_scene_new();
    std::string error;
    if (vyr_scene_parse_text(scene, text, error)) {
        // Room for no image at all: none is looked for.
        vyrTexture_cache noImages(1, 0);
        const vyr::pt::SceneDesc desc = vyr_scene_objects_to_pt(scene, nullptr, &noImages);
        for (const vyr::pt::Material &m : desc.materials)
            check(m);
    }
    vyr_scene_delete(scene);
    return 0;
}
