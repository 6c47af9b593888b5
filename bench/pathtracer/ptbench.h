// What the path-tracer benchmark and the instruction counter share: the
// grey comparison scene, the map-lit metal and glass scene (its metal also
// a measured gold, bare or coated), Embree alone on the renderer's recorded
// queries with the same calls, flags and batches, and a pass timed beside its replay.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include <embree3/rtcore.h>

#include "vyrrender/optics/layerstack.h"
#include "vyrrender/optics/metalpresets.h"
#include "vyrrender/optics/samplelist.h"
#include "vyrrender/pt/geometry/ptaccel.h"
#include "vyrrender/pt/ptrenderer.h"
#include "vyrrender/render/vyrspectralsurface.h"
#include "vyrrender/render/vyrscenetopt.h"
#include "vyrrender/scene/vyrscenedb.h"
#include "vyrrender/scenefile/vyrsceneparser.h"
#include "support/pt/ptfixtures.h"
#include "checkerimage.h"

namespace vyr::pt::bench {

// The product scene with every surface grey diffuse 0.5 under a uniform
// environment of radiance 1.
// The scene file the build writes, read as the application reads it
// (empty where it does not load).
inline SceneDesc productFileScene(const char *path, int width, int height)
{
    const std::unique_ptr<vyrScene, void (*)(vyrScene *)> scene(vyr_scene_new(), vyr_scene_delete);
    std::string error;
    if (!vyr_scene_parse_file(scene.get(), path, error)) {
        std::fprintf(stderr, "%s: %s\n", path, error.c_str());
        return SceneDesc();
    }
    return vyr_scene_to_pt(scene.get(), width, height);
}

inline SceneDesc greyScene()
{
    SceneDesc s = fixtures::productScene();
    Material grey;
    grey.baseColor = vyrColor(0.5f);
    grey.specularWeight = 0.f;
    for (Material &m : s.materials)
        m = grey;
    s.lights.clear();
    s.environment = Environment();
    s.environment.color = vyrColor(1.f);
    return s;
}

// greyScene() with its knot's facets halved both ways (four times the
// triangles): where the coarse and the fine knot agree, their interpolated
// normals shade as the smooth surface does.
inline SceneDesc fineGreyScene()
{
    SceneDesc s = greyScene();
    s.meshes[0] = fixtures::makeTorusKnot(1.f, 0.3f, 2000, 100);
    return s;
}

// greyScene() with a placed image texture on every material's base colour
// and the same image's luminance as its bump map: a 512 x 512 checker of
// grey levels, 8 repeats at 30 degrees on the mesh's UVs.
inline SceneDesc texturedScene()
{
    SceneDesc s = greyScene();
    const auto image = checkerImage();
    auto program = std::make_shared<TextureProgram>();
    ImageSlot slot;
    slot.texture = image;
    program->images.push_back(slot);
    program->placements.push_back(checkerPlacement());
    // Place, sample, luminance; the bump code the same.
    auto instr = [](TexOp op, uint8_t dst, uint8_t a) {
        TexInstr in;
        in.op = op;
        in.dst = dst;
        in.a = a;
        return in;
    };
    program->code = {instr(TexOp::Place2D, 0, 0), instr(TexOp::Image, 1, 0), instr(TexOp::Luminance, 2, 1)};
    program->bumpCode = {instr(TexOp::Place2D, 0, 0), instr(TexOp::Image, 1, 0), instr(TexOp::Luminance, 2, 1)};
    program->output[size_t(TexInput::BaseColor)] = 1;
    program->output[size_t(TexInput::Bump)] = 2;
    // As the compiler shares the height at the hit with the colour's code.
    program->bumpCentre = 2;
    program->bumpScale = 2e-3f;
    for (Material &m : s.materials)
        m.textures = program;
    return s;
}

// What product pictures are lit and made of: the product scene's knot as a
// glossy gold conductor beside a smooth glass ball on a plain diffuse
// ground, lit only by a 1024 x 512 sky map with a small sun 400 times as
// bright as its sky (about 0.2 % of the sphere) and no light of its own.
inline SceneDesc mapScene()
{
    SceneDesc s = fixtures::productScene();
    Material ground;
    ground.baseColor = vyrColor(0.5f);
    ground.specularWeight = 0.f;
    Material gold;
    gold.baseColor = vyrColor(0.95f, 0.75f, 0.4f);
    gold.metallic = 1.f;
    gold.roughness = 0.3f;
    Material glass;
    glass.baseColor = vyrColor(1.f);
    glass.transmission = 1.f;
    glass.roughness = 0.f;
    glass.ior = 1.5f;
    s.materials = {ground, gold, glass};
    s.meshes.push_back(fixtures::makeSphere(0.6f, 64, 32));
    s.instances.push_back({2, 2, fixtures::translation(2.1, 0.6, 1.4)});
    s.lights.clear();
    s.environment = fixtures::makeSky(1024, 512, true);
    return s;
}

// mapScene()'s surfaces under the product scene's sky, which has no sun of
// its own, and its directional sun of one degree.
inline SceneDesc sunScene()
{
    SceneDesc s = mapScene();
    const SceneDesc product = fixtures::productScene();
    s.environment = product.environment;
    s.lights = product.lights;
    return s;
}

// mapScene() with the knot a measured gold, bare or under 300 nm of a film
// of index 1.5: its reflectance by angle from the tables in place of the
// plain conductor's colour.
inline SceneDesc measuredGoldScene(bool coated)
{
    SceneDesc s = mapScene();
    vyr::LayerStack stack;
    stack.base = vyr::metalPreset(1);
    if (coated) {
        vyr::StackLayer film;
        vyr::constantSamples(film.samples, 1.5, 0.0);
        film.thickness = 300.0;
        stack.layers.push_back(film);
    }
    s.materials[1].baseColor = vyrColor(1.f);
    s.materials[1].reflectance = vyr_reflectance_table(stack);
    return s;
}

// The product scene's lacquered knot on a grey diffuse ground beside a
// smooth glass ball, under a small bright square emitter (half a unit wide,
// radiance 40, 2.6 units above the knot) and a dim uniform environment of
// radiance 0.05: a plastic's highlight and shading from a softbox.
inline SceneDesc softboxScene()
{
    SceneDesc s = mapScene();
    s.materials[1] = fixtures::productScene().materials[1];
    Material panel;
    panel.baseColor = vyrColor(0.f);
    panel.specularWeight = 0.f;
    panel.emission = vyrColor(40.f);
    s.materials.push_back(panel);
    s.meshes.push_back(fixtures::makePlane(0.25f));
    s.instances.push_back({3, 3, fixtures::translation(0.5, 4.5, 0.8)});
    s.environment = Environment();
    s.environment.color = vyrColor(0.05f);
    return s;
}

inline bool intersect(RTCScene scene, RTCIntersectContext &ctx, const Ray &r)
{
    RTCRayHit rh;
    fillRayHit(rh, r);
    rtcIntersect1(scene, &ctx, &rh);
    return rh.hit.geomID != RTC_INVALID_GEOMETRY_ID;
}

inline bool occluded(RTCScene scene, RTCIntersectContext &ctx, const Ray &r)
{
    RTCRay ray;
    fillRay(ray, r);
    rtcOccluded1(scene, &ctx, &ray);
    return ray.tfar < 0;
}

// One tile's queries as the renderer made them: the same calls with the same
// context flags, packets in batches of the same size.
inline uint64_t replay(RTCScene scene, const QueryLog &log)
{
    constexpr size_t kBatch = 64;  // as Accel::intersectCoherent
    RTCIntersectContext coherent, incoherent;
    rtcInitIntersectContext(&coherent);
    coherent.flags = RTC_INTERSECT_CONTEXT_FLAG_COHERENT;
    rtcInitIntersectContext(&incoherent);
    incoherent.flags = RTC_INTERSECT_CONTEXT_FLAG_INCOHERENT;
    uint64_t hits = 0;
    const std::vector<QueryLog::Entry> &e = log.entries;
    for (size_t i = 0; i < e.size();) {
        switch (e[i].kind) {
        case QueryLog::Intersect: hits += intersect(scene, incoherent, e[i].ray); ++i; break;
        case QueryLog::IntersectCoherentRay: hits += intersect(scene, coherent, e[i].ray); ++i; break;
        case QueryLog::Occluded: hits += occluded(scene, incoherent, e[i].ray); ++i; break;
        case QueryLog::Packet: {
            const size_t end = std::min(e.size(), i + std::max<size_t>(1, e[i].count));
            RTCRayHit batch[kBatch];
            for (size_t first = i; first < end; first += kBatch) {
                const size_t n = std::min(kBatch, end - first);
                for (size_t k = 0; k < n; ++k)
                    fillRayHit(batch[k], e[first + k].ray);
                rtcIntersect1M(scene, &coherent, batch, unsigned(n), sizeof(RTCRayHit));
                for (size_t k = 0; k < n; ++k)
                    hits += batch[k].hit.geomID != RTC_INVALID_GEOMETRY_ID;
            }
            i = end;
            break;
        }
        }
    }
    return hits;
}

// One pass of the renderer, then replayPass() of a pass recorded earlier
// (recordedRays queries), each timed by seconds(): taken in turn, both see
// the same state of a machine whose speed drifts. The ratio is renderer
// rays per second over replayed rays per second, 0 where a clock stood.
// The renderer traces nothing ahead between the two, and no worker still
// tracing ahead runs beside the replay: in process CPU time that work would
// fall in the replay's share, or the next pass would take it for free.
struct InTurn {
    double ratio = 0, passSeconds = 0, replaySeconds = 0;
};
template <class Clock, class Replay>
InTurn passThenReplay(Renderer &renderer, size_t recordedRays, Clock seconds, Replay replayPass)
{
    InTurn t;
    renderer.resetRayCounts();
    double start = seconds();
    renderer.renderPass();
    t.passSeconds = seconds() - start;
    const double traced = double(renderer.rayCounts().total());
    renderer.restart();
    renderer.stopWorkAhead();
    start = seconds();
    replayPass();
    t.replaySeconds = seconds() - start;
    if (t.passSeconds > 0 && t.replaySeconds > 0)
        t.ratio = (traced / t.passSeconds) / (double(recordedRays) / t.replaySeconds);
    return t;
}

// The middle value (the upper one of an even count); 0 of none.
inline double median(std::vector<double> v)
{
    if (v.empty())
        return 0;
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

} // namespace vyr::pt::bench
