// Cost per textured hit of each catalogue procedural, compiled by the
// scene's conversion, beside a placed image texture's: the material's
// texture program run at 4096 scattered hits.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "checkerimage.h"
#include "vyrrender/core/vyrrender.h"
#include "vyrrender/pt/shading/pttexprogram.h"
#include "vyrrender/render/vyrscenetopt.h"
#include "vyrrender/scene/vyrscenedb.h"
#include "vyrrender/scenefile/vyrsceneparser.h"

namespace {

using namespace vyr::pt;

// The program the conversion compiles for a base colour of `texture`.
std::shared_ptr<const TextureProgram> compiled(const std::string &texture)
{
    const std::string text = "//---tovrin:oss:010---\n" + texture +
                             "shader \"rtrt_surface\" 1 {\n  specular 0\n  link base_color @2\n}\n"
                             "material \"M\" {\n  slot 0 @1\n  id 0\n}\n"
                             "object \"O\" visible {\n  mesh {\n    positions 3 (\n      0 0 0\n      1 0 0\n"
                             "      0 1 0\n    )\n    triangles 1 (\n      0 1 2\n    )\n  }\n  material_ref 0\n}\n"
                             "camera \"C\" {\n  fov 40.0\n}\n";
    vyrScene *scene = vyr_scene_new();
    std::string error;
    std::shared_ptr<const TextureProgram> program;
    if (vyr_scene_parse_text(scene, text, error)) {
        const SceneDesc desc = vyr_scene_to_pt(scene, 8, 8);
        for (const Material &m : desc.materials)
            if (m.textures && !program)
                program = m.textures;
    }
    else
        std::fprintf(stderr, "%s\n", error.c_str());
    vyr_scene_delete(scene);
    return program;
}

// A 512 x 512 grey checker on the mesh's coordinates, 8 repeats turned 30
// degrees: the image texture each procedural is measured against.
std::shared_ptr<const TextureProgram> imageProgram()
{
    const auto image = bench::checkerImage();
    auto program = std::make_shared<TextureProgram>();
    ImageSlot slot;
    slot.texture = image;
    program->images.push_back(slot);
    program->placements.push_back(bench::checkerPlacement());
    TexInstr place, sample;
    place.op = TexOp::Place2D;
    sample.op = TexOp::Image;
    sample.dst = 1;
    program->code = {place, sample};
    program->output[size_t(TexInput::BaseColor)] = 1;
    return program;
}

// Scattered hits on a unit sphere with a footprint of a few texels.
const std::vector<TexelContext> &hits()
{
    static const std::vector<TexelContext> all = [] {
        std::vector<TexelContext> out(4096);
        uint32_t state = 12345;
        auto next = [&] {
            state = state * 1664525u + 1013904223u;
            return float(state >> 8) / 16777216.f;
        };
        for (TexelContext &c : out) {
            const float z = 2 * next() - 1, phi = 6.2831853f * next(), r = std::sqrt(std::max(0.f, 1 - z * z));
            c.p = Vec3(r * std::cos(phi), r * std::sin(phi), z);
            c.n = c.p;
            c.view = c.p;
            c.u = next();
            c.v = next();
            c.footprint = 2e-3f;
        }
        return out;
    }();
    return all;
}

double runNs(const TextureProgram &program, benchmark::State *state)
{
    Vec4 regs[TextureProgram::kRegisters];
    const auto &contexts = hits();
    float sink = 0;
    auto once = [&] {
        for (const TexelContext &c : contexts) {
            program.run(c, regs);
            sink += regs[program.output[size_t(TexInput::BaseColor)]].x;
        }
        benchmark::DoNotOptimize(sink);
    };
    if (state) {
        for (auto _ : *state)
            once();
        return 0;
    }
    // The image's cost once, for the ratio counter.
    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < 50; ++i)
        once();
    const double ns = std::chrono::duration<double, std::nano>(std::chrono::steady_clock::now() - start).count();
    return ns / (50.0 * double(contexts.size()));
}

double imageNs()
{
    static const double ns = runNs(*imageProgram(), nullptr);
    return ns;
}

void measure(benchmark::State &state, const std::shared_ptr<const TextureProgram> &program)
{
    if (!program || !program->drives(TexInput::BaseColor)) {
        state.SkipWithError("the shader compiled to no program");
        return;
    }
    const double image = imageNs();
    runNs(*program, &state);
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(hits().size()));
    state.counters["ns_per_hit"] =
        benchmark::Counter(double(hits().size()), benchmark::Counter::kIsIterationInvariantRate |
                                                      benchmark::Counter::kInvert);
    state.counters["image_ns_per_hit"] = image;
}

void BM_ImageTexture(benchmark::State &state) { measure(state, imageProgram()); }
BENCHMARK(BM_ImageTexture);

void BM_Procedural(benchmark::State &state, const char *shader)
{
    measure(state, compiled(shader));
}

#define VYR_PROCEDURAL(name, text) BENCHMARK_CAPTURE(BM_Procedural, name, text)
VYR_PROCEDURAL(noise, "shader \"vyr_noise\" 2 {\n}\n");
VYR_PROCEDURAL(fractal_noise, "shader \"vyr_fractal_noise\" 2 {\n}\n");
VYR_PROCEDURAL(worley, "shader \"vyr_worley\" 2 {\n  density 4.0\n}\n");
VYR_PROCEDURAL(scratches_worley, "shader \"vyr_scratches_worley\" 2 {\n}\n");
VYR_PROCEDURAL(spots, "shader \"vyr_spots\" 2 {\n}\n");
VYR_PROCEDURAL(granite, "shader \"vyr_granite\" 2 {\n}\n");
VYR_PROCEDURAL(marble, "shader \"vyr_marble\" 2 {\n}\n");
VYR_PROCEDURAL(wood, "shader \"vyr_wood\" 2 {\n}\n");
VYR_PROCEDURAL(wood2, "shader \"vyr_wood2\" 2 {\n}\n");
VYR_PROCEDURAL(camouflage, "shader \"vyr_camouflage\" 2 {\n}\n");
VYR_PROCEDURAL(leather, "shader \"vyr_leather_tex\" 2 {\n}\n");
VYR_PROCEDURAL(brushed_solid, "shader \"vyr_brushed_solid\" 2 {\n}\n");
VYR_PROCEDURAL(carbon, "shader \"vyr_carbon\" 2 {\n}\n");
VYR_PROCEDURAL(weave, "shader \"vyr_weave\" 2 {\n}\n");
VYR_PROCEDURAL(weave2, "shader \"vyr_weave2\" 2 {\n}\n");
VYR_PROCEDURAL(lattice_circular, "shader \"vyr_lattice_circular\" 2 {\n}\n");
VYR_PROCEDURAL(lattice_polygon, "shader \"vyr_lattice_polygon\" 2 {\n}\n");
VYR_PROCEDURAL(brushed, "shader \"vyr_brushed\" 2 {\n}\n");
VYR_PROCEDURAL(brushed2, "shader \"vyr_brushed2\" 2 {\n}\n");
VYR_PROCEDURAL(color_gradient, "shader \"vyr_color_gradient\" 2 {\n  stop_colors rgba[2](0, 0, 0, 1, 1, 1, 1, 1)\n"
                               "  stop_location float[2](0.0, 1.0)\n}\n");
VYR_PROCEDURAL(color_adjust, "shader \"vyr_noise\" 3 {\n}\nshader \"vyr_color_adjust\" 2 {\n  link color @3\n"
                             "  hue 30.0\n}\n");

}  // namespace

BENCHMARK_MAIN();
