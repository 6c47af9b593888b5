// Cost per textured hit of each catalogue procedural, compiled by the
// scene's conversion, beside a placed image texture's: the material's
// texture program run at 4096 scattered hits. The traced kinds (curvature,
// occlusion) are measured through the tracer's own texture evaluation on
// a sphere in a floor, beside the image on the same hits. x_image is the
// cost over the image's, both in thread CPU time measured together.
#include <benchmark/benchmark.h>

#include <cmath>
#include <ctime>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "checkerimage.h"
#include "vyrrender/core/vyrrender.h"
#include "vyrrender/pt/geometry/ptcamera.h"
#include "vyrrender/pt/geometry/ptworld.h"
#include "vyrrender/pt/shading/pttexprogram.h"
#include "vyrrender/render/vyrscenetopt.h"
#include "vyrrender/scene/vyrscenedb.h"
#include "vyrrender/scenefile/vyrsceneparser.h"

namespace {

using namespace vyr::pt;

// Counts only CPU time spent by the calling thread, so time it spends descheduled is left out. The
// start point is arbitrary; callers use differences only. A double holds whole nanoseconds exactly
// up to 2^53, about 104 days of CPU time.
double threadNs()
{
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) * 1e9 + double(t.tv_nsec);
}

// Indented and closed to sit inside an object block. It has no uvs and serves only to give the
// material something to be on.
const char *const kTriangle = "  mesh {\n    positions 3 (\n      0 0 0\n      1 0 0\n      0 1 0\n    )\n"
                              "    triangles 1 (\n      0 1 2\n    )\n  }\n";

// The scene the conversion makes of `texture` as the base colour of the
// objects `objects` (their mesh and placement) show.
SceneDesc converted(const std::string &texture, const std::string &objects)
{
    // The ids tie the parts together: material slot 0 takes shader 1, whose base colour links to
    // shader 2. So `texture` must define a shader with id 2, and may add others, such as 3, that 2
    // refers to.
    const std::string text = "//---tovrin:oss:010---\n" + texture +
                             "shader \"rtrt_surface\" 1 {\n  specular 0\n  link base_color @2\n}\n"
                             "material \"M\" {\n  slot 0 @1\n  id 0\n}\n" + objects +
                             "camera \"C\" {\n  fov 40.0\n}\n";
    vyrScene *scene = vyr_scene_new();
    std::string error;
    // Stays default-constructed when parsing fails. compiled() then finds no textured material and
    // returns null, and a TracedScene gathers no hits.
    SceneDesc desc;
    if (vyr_scene_parse_text(scene, text, error))
        desc = vyr_scene_to_pt(scene, 8, 8);
    else
        std::fprintf(stderr, "%s\n", error.c_str());
    // Reached on both the parsed and the failed path, so the scene is released either way. The
    // description is returned by value and used after this.
    vyr_scene_delete(scene);
    return desc;
}

// The program the conversion compiles for a base colour of `texture`.
std::shared_ptr<const TextureProgram> compiled(const std::string &texture)
{
    const SceneDesc desc = converted(texture, "object \"O\" visible {\n" + std::string(kTriangle) + "  material_ref 0\n}\n");
    // Takes the first material that carries a program. The shared pointer keeps the program alive
    // after `desc` goes out of scope.
    for (const Material &m : desc.materials)
        if (m.textures)
            return m.textures;
    return nullptr;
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
    // The placement has to run before the sample that uses its coordinates, hence the order in
    // `code`.
    place.op = TexOp::Place2D;
    sample.op = TexOp::Image;
    sample.dst = 1;
    program->code = {place, sample};
    // Names the register holding the base colour. It must match sample.dst, since measure() reads
    // the result through this entry.
    program->output[size_t(TexInput::BaseColor)] = 1;
    return program;
}

// Scattered hits on a unit sphere with a footprint of a few texels.
const std::vector<TexelContext> &hits()
{
    // Built on the first call and kept, from a fixed seed, so all programs are timed on the same
    // 4096 hits and the setup stays out of the timings.
    static const std::vector<TexelContext> all = [] {
        std::vector<TexelContext> out(4096);
        uint32_t state = 12345;
        auto next = [&] {
            // A linear congruential step that relies on unsigned wrap-around modulo 2^32.
            state = state * 1664525u + 1013904223u;
            // Keeps the upper 24 bits, which a float holds exactly, so the result is in [0, 1) and
            // can't round up to 1. The first draw from seed 12345 is 342300 / 16777216, about
            // 0.0204.
            return float(state >> 8) / 16777216.f;
        };
        for (TexelContext &c : out) {
            // A uniform z with a uniform angle spreads points evenly over the sphere's area. The
            // first draw, 0.0204, gives z of about -0.959 and r of about 0.283. The max keeps
            // rounding from handing sqrt a negative number.
            const float z = 2 * next() - 1, phi = 6.2831853f * next(), r = std::sqrt(std::max(0.f, 1 - z * z));
            c.p = Vec3(r * std::cos(phi), r * std::sin(phi), z);
            // On a unit sphere about the origin the position is also the unit normal.
            c.n = c.p;
            c.view = c.p;
            // Drawn independently of the position, so successive hits land in unrelated places of
            // the image.
            c.u = next();
            c.v = next();
            c.footprint = 2e-3f;
        }
        return out;
    }();
    return all;
}

// Runs of the program over every hit, each in turn with the image's, in
// thread CPU time: ns per hit of each.
void measure(benchmark::State &state, const std::shared_ptr<const TextureProgram> &program)
{
    // Checked before the timed loop, because the base colour's output register is read after each
    // run. SkipWithError does not leave the function, so the return is needed.
    if (!program || !program->drives(TexInput::BaseColor)) {
        state.SkipWithError("the shader compiled to no program");
        return;
    }
    static const std::shared_ptr<const TextureProgram> image = imageProgram();
    Vec4 regs[TextureProgram::kRegisters];
    const auto &contexts = hits();
    float sink = 0;
    // Reads the clock once around the whole batch of hits, so the cost of the clock call is spread
    // over 4096 runs.
    auto once = [&](const TextureProgram &p) {
        const double start = threadNs();
        for (const TexelContext &c : contexts) {
            p.run(c, regs);
            // Summing one component makes the result of each run count, so the compiler can't drop
            // the work.
            sink += regs[p.output[size_t(TexInput::BaseColor)]].x;
        }
        benchmark::DoNotOptimize(sink);
        return threadNs() - start;
    };
    double own = 0, reference = 0;
    // Both programs run within one iteration, so a drift in the processor's speed falls on both
    // alike. The library's own time per iteration therefore covers the two together; the counters
    // below separate them.
    for (auto _ : state) {
        own += once(*program);
        reference += once(*image);
    }
    // Hits per program, not for both: 100 iterations make 409600.
    const double n = double(state.iterations()) * double(contexts.size());
    state.counters["ns_per_hit"] = own / n;
    state.counters["image_ns_per_hit"] = reference / n;
    // The hit count cancels out. At 60 ns a hit against the image's 20, this is 3.
    state.counters["x_image"] = own / reference;
}

// Measures a second copy of the image program against the first, so x_image should come out near
// 1; its distance from 1 shows the noise of the method.
void BM_ImageTexture(benchmark::State &state) { measure(state, imageProgram()); }
BENCHMARK(BM_ImageTexture);

void BM_Procedural(benchmark::State &state, const char *shader)
{
    // Compiles on each call of the benchmark function, before the timed loop starts.
    measure(state, compiled(shader));
}

// Fractal noise of more octaves than its default.
void BM_FractalOctaves(benchmark::State &state)
{
    // Copied because compiled() hands out a pointer to const; the octaves are changed in the copy.
    auto program = std::make_shared<TextureProgram>(*compiled("shader \"vyr_fractal_noise\" 2 {\n}\n"));
    for (Procedural &p : program->procedurals)
        p.p[1] = float(state.range(0));
    measure(state, program);
}
// The 8 is what state.range(0) returns, and so the octave count.
BENCHMARK(BM_FractalOctaves)->Arg(8);

// A unit sphere at (0, 0, -4) set in a floor at y = -0.5, `texture` on both,
// and the camera's hits on the sphere.
struct TracedScene {
    World world;
    // Runs parallel to `directions`: entry i of both belongs to one ray. A hit names an instance
    // of this scene's world, so it must be evaluated there.
    std::vector<Hit> hits;
    std::vector<Vec3> directions;
    // With `program`, that in place of what the texture compiles to.
    explicit TracedScene(const std::string &texture, std::shared_ptr<const TextureProgram> program = nullptr)
    {
        std::string sphere = "  mesh {\n    positions ";
        const int segments = 64, rings = 32;
        std::string positions, uvs, triangles;
        char line[128];
        for (int r = 0; r <= rings; ++r)
            for (int s = 0; s <= segments; ++s) {
                // Latitude runs from pole to pole and longitude once round. With r = 16 and s = 0
                // both are 0, giving (0, 0, -3). Column s = 64 repeats the positions of s = 0 so
                // that its u can be 8 instead of 0.
                const float lat = 3.1415927f * (float(r) / float(rings) - 0.5f), lon = 6.2831853f * float(s) / float(segments);
                std::snprintf(line, sizeof line, "      %g %g %g\n", std::cos(lat) * std::sin(lon), std::sin(lat),
                              std::cos(lat) * std::cos(lon) - 4.f);
                positions += line;
                // Eight repeats of the checker round the sphere.
                std::snprintf(line, sizeof line, "      %g %g\n", 8.f * float(s) / float(segments), 4.f * float(r) / float(rings));
                uvs += line;
            }
        int count = 0;
        for (int r = 0; r < rings; ++r)
            for (int s = 0; s < segments; ++s) {
                // A row has 65 vertices, so the first quad is a = 0, b = 1, c = 65, d = 66, split
                // into 0 1 66 and 0 66 65, counter-clockwise from outside. At the poles one
                // triangle of each quad collapses to a sliver, but is still written and counted.
                const int a = r * (segments + 1) + s, b = a + 1, c = a + segments + 1, d = c + 1;
                std::snprintf(line, sizeof line, "      %d %d %d\n      %d %d %d\n", a, b, d, a, d, c);
                triangles += line;
                count += 2;
            }
        // 33 rows of 65 make 2145, given as the length of both the positions and the uvs.
        const std::string vertices = std::to_string((rings + 1) * (segments + 1));
        sphere += vertices + " (\n" + positions + "    )\n    uvs " + vertices + " (\n" + uvs + "    )\n    triangles " +
                  std::to_string(count) + " (\n" + triangles + "    )\n  }\n";
        // Wound to face up. At y = -0.5 it cuts through the sphere, whose lowest point is at -1,
        // leaving a crease for the traced kinds to find.
        const std::string floor = "  mesh {\n    positions 4 (\n      -4 -0.5 0\n      4 -0.5 0\n      4 -0.5 -9\n"
                                  "      -4 -0.5 -9\n    )\n    triangles 2 (\n      0 1 2\n      0 2 3\n    )\n  }\n";
        SceneDesc desc = converted(texture, "object \"Ball\" visible {\n" + sphere + "  material_ref 0\n}\n"
                                                  "object \"Floor\" visible {\n" + floor + "  material_ref 0\n}\n");
        // Only materials for which the conversion compiled a program are switched, so `texture`
        // must still compile to one. This has to come before setScene(), which receives the
        // description.
        if (program)
            for (Material &m : desc.materials)
                if (m.textures)
                    m.textures = program;
        world.setScene(desc);
        // The same seed for each scene sends the same rays, which is what lets BM_Traced set two
        // scenes of equal geometry side by side.
        uint32_t state = 777;
        auto next = [&] {
            state = state * 1664525u + 1013904223u;
            return float(state >> 8) / 16777216.f;
        };
        // The limit on tries ends the loop when nothing textured can be hit, for example after a
        // failed parse; `hits` then stays empty.
        for (int tries = 0; hits.size() < 1024 && tries < 100000; ++tries) {
            Ray ray;
            ray.direction = normalize(Vec3(0.5f * (next() - 0.5f), 0.5f * (next() - 0.5f), -1.f));
            const Hit hit = world.accel().intersect(ray);
            if (hit.valid() && world.textured(hit.instance)) {
                hits.push_back(hit);
                directions.push_back(ray.direction);
            }
        }
    }
};

// The texture evaluation of the tracer at the scene's hits, in turn with
// the image's on the same hits.
void BM_Traced(benchmark::State &state, const char *shader)
{
    // Built once and shared by the captures. The noise shader is there only so that the material
    // has a program for imageProgram() to replace.
    static TracedScene image("shader \"vyr_noise\" 2 {\n}\n", imageProgram());
    TracedScene traced(shader);
    // The counts must match because both totals are divided by the traced scene's count further
    // down.
    if (traced.hits.empty() || image.hits.size() != traced.hits.size()) {
        state.SkipWithError("no textured hits");
        return;
    }
    // Of the world's axes.
    CameraModel camera;
    float sink = 0;
    auto once = [&](const TracedScene &scene) {
        const double start = threadNs();
        for (size_t i = 0; i < scene.hits.size(); ++i) {
            // Constructed afresh for each hit inside the timed span, a cost that both scenes bear
            // equally.
            World::TexturedHit out;
            scene.world.evaluateTextures(scene.hits[i], scene.directions[i], 2e-3f, &camera, RayKind::Camera, out);
            sink += out.inputs.baseColor.r;
        }
        benchmark::DoNotOptimize(sink);
        return threadNs() - start;
    };
    double own = 0, reference = 0;
    for (auto _ : state) {
        own += once(traced);
        reference += once(image);
    }
    // Valid for the image's counter too, as the hit counts were found equal above.
    const double n = double(state.iterations()) * double(traced.hits.size());
    state.counters["ns_per_hit"] = own / n;
    state.counters["image_ns_per_hit"] = reference / n;
    state.counters["x_image"] = own / reference;
}
BENCHMARK_CAPTURE(BM_Traced, curvature, "shader \"vyr_curvature\" 2 {\n  radius 0.1\n}\n");
// Leaves the sample count to the shader's default; the next entry sets it, so the two show how the
// cost grows with samples.
BENCHMARK_CAPTURE(BM_Traced, occlusion_16, "shader \"vyr_occlusion_tex\" 2 {\n  radius 0.3\n}\n");
BENCHMARK_CAPTURE(BM_Traced, occlusion_64, "shader \"vyr_occlusion_tex\" 2 {\n  radius 0.3\n  samples 64\n}\n");

// The name becomes the suffix of the benchmark's name, and the text goes through BM_Procedural to
// compiled(), so it must define shader 2.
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
// The number in brackets counts stops: two rgba stops take eight numbers, and the locations need
// one value per stop.
VYR_PROCEDURAL(color_gradient, "shader \"vyr_color_gradient\" 2 {\n  stop_colors rgba[2](0, 0, 0, 1, 1, 1, 1, 1)\n"
                               "  stop_location float[2](0.0, 1.0)\n}\n");
VYR_PROCEDURAL(mesh, "shader \"vyr_mesh\" 2 {\n  \"mesh\" 1\n}\n");
VYR_PROCEDURAL(mapping2d, "shader \"mapping2d\" 2 {\n  uv_projection 0\n}\n");
VYR_PROCEDURAL(flakes, "shader \"vyr_flakes\" 2 {\n  size 0.05\n}\n");
VYR_PROCEDURAL(bubbles, "shader \"vyr_bubbles\" 2 {\n  size 0.1\n  density 500.0\n}\n");
VYR_PROCEDURAL(object_info, "shader \"vyr_object_info\" 2 {\n}\n");
VYR_PROCEDURAL(color_gradient_angular, "shader \"vyr_color_gradient\" 2 {\n  gradient_type 4\n"
                                       "  stop_colors rgba[3](0, 0, 0, 1, 1, 0, 0, 1, 1, 1, 1, 1)\n"
                                       "  stop_location float[3](0.0, 0.5, 1.0)\n}\n");
// From here the entries feed a noise, shader 3, into the shader being measured. Their cost can
// include that noise, so read them against the plain noise entry.
VYR_PROCEDURAL(fade, "shader \"vyr_noise\" 3 {\n}\nshader \"vyr_fade\" 2 {\n  \"shader\" @3\n  fade 0.5\n}\n");
VYR_PROCEDURAL(curve_randomize, "shader \"vyr_noise\" 3 {\n}\nshader \"vyr_curve_randomize\" 2 {\n  link color @3\n}\n");
VYR_PROCEDURAL(color_blend_overlay, "shader \"vyr_noise\" 3 {\n}\nshader \"vyr_color_blend\" 2 {\n  link color1 @3\n"
                                    "  mode 4\n}\n");
VYR_PROCEDURAL(color_invert, "shader \"vyr_noise\" 3 {\n}\nshader \"vyr_color_invert\" 2 {\n  link color @3\n}\n");
VYR_PROCEDURAL(color_distance, "shader \"vyr_noise\" 3 {\n}\nshader \"vyr_color_distance\" 2 {\n  link source @3\n}\n");
VYR_PROCEDURAL(color_to_number, "shader \"vyr_noise\" 3 {\n}\nshader \"convert_rgba_to_float\" 2 {\n  link color @3\n}\n");
VYR_PROCEDURAL(color_adjust, "shader \"vyr_noise\" 3 {\n}\nshader \"vyr_color_adjust\" 2 {\n  link color @3\n"
                             "  hue 30.0\n}\n");

}  // namespace

// Stands outside the unnamed namespace because it defines main, which must be at global scope.
BENCHMARK_MAIN();
