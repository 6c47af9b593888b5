// Unidirectional path tracing with next-event estimation, multiple
// importance sampling (power heuristic) and Russian roulette.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>

#include "vyrrender/pt/geometry/ptcamera.h"
#include "vyrrender/pt/shading/ptdiffuse.h"
#include "vyrrender/pt/ptsampler.h"
#include "vyrrender/pt/geometry/ptworld.h"

namespace vyr::pt {

struct IntegratorSettings {
    // Scattering events a path may take (0: emitters and the environment
    // seen directly only).
    int maxDepth = 8;
    // Russian roulette starts after this many bounces.
    int rouletteDepth = 3;
    // The camera of the camera rays, where a backplate needs their place in
    // the frame; it outlives the integrator.
    const CameraModel *camera = nullptr;
};

// Rays cast by one worker, added to the renderer's totals per tile.
struct RayCount {
    uint64_t camera = 0;
    uint64_t bounce = 0;
    uint64_t shadow = 0;
};

struct PathResult {
    Vec3 radiance;
    float alpha = 0;  // 1 when the camera ray met a surface
};

// A path in flight: what it carries from one ray to the next. What the
// tile's sort, the intersection and the batches' gathers read of every
// path shares its first cache line; the rest, the second.
struct alignas(kCacheLine) PathState {
    Ray ray;  // the ray to trace next
    Vec3 beta{1.f};
    int depth = 0;
    int passThrough = 0;
    float lastPdf = 0;
    bool lastDelta = true;  // camera rays and delta bounces see emitters unweighted
    // Inside an absorbing glass: what it takes per unit length.
    bool inMedium = false;
    // The band of the wavelengths a dispersive glass chose; -1: all.
    int wavelength = -1;
    PathResult result;
    // Where the last surface drew a light sample by its glossy lobes too
    // (Bsdf::mixesGlossy()), that sample's density of the ray; else 0.
    float lastGlossyPdf = 0;
    // Where the last surface could draw a light sample through a glass
    // object too (lensLight()), that sample's density of the direction the
    // path left it by, and its Bsdf's; kept along the plain glass's draws
    // that follow, 0 once anything else is met.
    float lensPdf = 0, lensBsdfPdf = 0;
    float travelled = 0;  // along the segment, before the surfaces passed through
    float distance = 0;   // from the camera to the ray's origin, along the path
    Vec3 absorption{0.f};
};
static_assert(offsetof(PathState, result) == kCacheLine);

class PathIntegrator {
public:
    PathIntegrator(const World &world, const IntegratorSettings &settings)
        : m_world(world), m_settings(settings), m_surfaceLights(world.lights().hasSurfaceLights()),
          m_noGround(!world.ground().enabled()),
          m_plainSky(world.environment().plain() && !(world.lights().environmentSelection() > 0)),
          m_skyEmits(world.environment().emits()), m_skyColour(world.environment().radiance(Vec3(0.f, 0.f, -1.f))),
          m_mapSky(!world.environment().plain() && world.environment().emits()), m_bounceSky(m_plainSky || m_mapSky),
          m_mapBackdrop(m_mapSky && world.backgroundIsEnvironment()),
          m_sunLanes(m_surfaceLights && m_mapSky && !world.lights().surfaceChoice()),
          m_spread(settings.camera ? settings.camera->pixelSpread() : 1e-3f),
          m_texturedLanes(world.hasTexturedPlain()), m_textures(world.hasTextures()),
          m_unbatchedKind(world.lights().hasEmitters() ? World::kPlainLayered : World::kNotPlain),
          m_lenses(!world.lenses().empty() && settings.maxDepth + 3 <= int(dim::kLensDraws)),
          m_throughLenses(m_lenses ? uint8_t(1u << World::kPlainDiffuse | 1u << World::kPlainConductor) : uint8_t(0))
    {
        if (m_mapSky)
            m_sky = world.environment().skyLanes();
        const ShadowCatcher &ground = world.ground();
        const EnvironmentMap &env = world.environment();
        const Onb up(Vec3(0.f, 1.f, 0.f));
        const Vec3 sky = env.radiance(up.n);
        const float selection = world.lights().soleEnvironmentSelection();
        m_groundLanes = ground.enabled() && !ground.occlusion() &&
                        (!ground.shadows() || (selection > 0 && env.plain() && env.emits() &&
                                               env.cosineShare() == 1.f && !isBlack(sky)));
        for (int c = 0; c < 3; ++c) {
            m_groundSky.t[c] = up.t[c];
            m_groundSky.b[c] = up.b[c];
            m_groundSky.n[c] = up.n[c];
        }
        m_groundSky.selection = selection;
        m_groundSky.luminance = luminance(sky);
        LightSampler::Directional sun;
        m_directionalLanes = m_surfaceLights && !m_sunLanes && world.lights().soleDirectional(sun);
        if (m_directionalLanes) {
            for (int c = 0; c < 3; ++c) {
                m_directional.t[c] = sun.toSun.t[c];
                m_directional.b[c] = sun.toSun.b[c];
                m_directional.n[c] = sun.toSun.n[c];
                m_directional.towards[c] = sun.towards[c];
                m_directional.power[c] = sun.power[c];
            }
            m_directional.cosMax = sun.cosMax;
            m_coneTurns = sun.cosMax < 1.f && diffuse::coneTurnsExact();
            m_directional.pdf = sun.pdf;
            m_directionalCarrier = sun.carrier;
        }
    }

    PathResult trace(const Ray &cameraRay, PathSampler &sampler, RayCount &count) const;
    // With a caller's generator: independent random numbers.
    PathResult trace(const Ray &cameraRay, Rng &rng, RayCount &count) const
    {
        PathSampler sampler(rng);
        return trace(cameraRay, sampler, count);
    }

    // A path one ray at a time, so that many paths can go through each
    // stage together: start() counts the camera ray; step() takes what
    // path.ray met and returns false once the path has ended, its result
    // final.
    PathState start(const Ray &cameraRay, RayCount &count) const
    {
        ++count.camera;
        PathState path;
        path.ray = cameraRay;
        return path;
    }
    bool step(PathState &path, const Hit &hit, PathSampler &sampler, RayCount &count) const;

    // Most bounces of a product scene meet an opaque, untextured surface
    // of one plain lobe, diffuse, a glossy conductor's or smooth glass, or
    // of diffuse under a glossy layer:
    // those are shaded several paths at a time, with the same numbers as
    // step() gives (light sampling, where there are surface lights, one
    // path at a time after the lanes).
    enum class Batched : uint8_t { Continues, Ended, Unbatched };
    // World::PlainKind of a path that is batched at this hit, kNotPlain for
    // one that step() takes. Inline and without branches but for the
    // ground's test of camera rays (all of a tile's first rays, none after):
    // tiles sort every hit by it, hits and misses mixed at random.
    World::PlainKind batchKind(const PathState &path, const Hit &hit, const PathSampler &sampler) const
    {
        return batchKind(path, hit, sampler, clearOfGround(path, hit));
    }
    // Whether step() of the path at this hit only adds what the sky brings
    // and ends it: a plain colour (seen directly where the ground does not
    // show, or by a bounce with no light sampling to weigh against), for
    // which endInSky() is that step(), or a map after a bounce (mapMiss()),
    // for which endInMap() is.
    bool skyMiss(const PathState &path, const Hit &hit) const { return skyMiss(path, hit, clearOfGround(path, hit)); }
    // Whether stepGround() takes the path at this hit: a camera ray that
    // meets the shadow-catching ground first, where a plain sky is all that
    // the ground's light samples can pick.
    bool groundBatched(const PathState &path, const Hit &hit, const PathSampler &sampler) const
    {
        return groundBatched(sampler, clearOfGround(path, hit));
    }
    // batchKind() + skyList * skyMiss() + groundList * groundBatched() for
    // the paths of a tile, whose samplers are all quasi-random, the ground
    // tested once and what it reads of the integrator and the world read
    // once: kept in members, each would be read again after every path's
    // store to its list.
    class TileSorter {
    public:
        TileSorter(const PathIntegrator &integrator, int skyList, int groundList)
            : m_ground(integrator.m_world.ground()), m_plain(integrator.m_world.plainKinds()),
              m_miss(integrator.m_world.missPlainKind()), m_maxDepth(integrator.m_settings.maxDepth),
              m_skyList(skyList), m_groundList(integrator.m_groundLanes ? groundList : 0),
              m_unbatched(integrator.m_unbatchedKind), m_noGround(integrator.m_noGround),
              m_bounceSky(integrator.m_bounceSky)
        {
        }
        int list(const PathState &path, const Hit &hit) const
        {
            bool clear = true;
            int ground = 0;
            if (!((path.depth > 0) | m_noGround) && m_ground.meets(path.ray, hit.valid() ? hit.t : kInfinity)) {
                clear = false;
                ground = m_groundList;
            }
            const uint8_t kind = m_plain[hit.instance < m_miss ? hit.instance : m_miss];
            // Anything set here keeps the path from the batches.
            const unsigned held = unsigned(path.passThrough) | unsigned(path.inMedium) |
                                  unsigned(path.depth >= m_maxDepth) | unsigned(kind == m_unbatched) | unsigned(!clear);
            const bool sky = !hit.valid() & (path.depth == 0 ? clear : m_bounceSky);
            return (held ? 0 : kind) + m_skyList * int(sky) + ground;
        }

    private:
        const ShadowCatcher &m_ground;
        const uint8_t *m_plain;
        uint32_t m_miss;
        int m_maxDepth, m_skyList, m_groundList;
        uint8_t m_unbatched;
        bool m_noGround, m_bounceSky;
    };

    // The other paths skyMiss() took.
    void endInSky(PathState &path) const
    {
        if (path.depth == 0)
            path.result.radiance += path.beta * backdrop(path.ray);
        else if (m_skyEmits)
            path.result.radiance += path.beta * m_skyColour;
        if (!isFinite(path.result.radiance))
            path.result.radiance = Vec3(0.f);
    }

    // Where the backdrop is one colour: what any camera ray that meets
    // nothing sees, as its path would end, and true.
    bool plainMiss(PathResult &out) const
    {
        const Vec3 *colour = m_world.plainBackground();
        if (!colour)
            return false;
        out = missSeen(Vec3(1.f) * *colour);
        return true;
    }
    // What n camera rays known to meet nothing see, as their paths would
    // end: the backdrop, unweighed. None of them is traced.
    void cameraMisses(const Ray *rays, int n, PathResult *out) const;

    // Of the paths skyMiss() took, those that see a map: after a bounce, or
    // as the camera's backdrop. startInMap() of paths[index[k]] for k < n
    // fetches what they read of the map ahead; endInMap() of the same,
    // with `in` as it left it, ends them side by side.
    bool mapMiss(const PathState &path) const { return path.depth > 0 ? m_mapSky : m_mapBackdrop; }
    // Whether mapMiss() takes any path at all.
    bool seesMap() const { return m_mapSky; }
    void startInMap(const PathState *paths, const int *index, int n, diffuse::SkyLanes &in) const;
    void endInMap(PathState *paths, const int *index, int n, const diffuse::SkyLanes &in) const;

    // How many paths stepBatch() takes at once on this processor. A short
    // batch too takes the widest lanes: eight lanes cost less than four of
    // the narrower build, and sixteen no more than eight.
    static int batchLanes();
    // step() of paths[index[k]] at hits[index[k]] for k < n <= width, for
    // all of which batchKind() gave `kind`, in `width` lanes (batchLanes(),
    // or a narrower build's 4 or 8). A path in a case too rare to batch
    // comes back Unbatched and untouched, for step().
    void stepBatch(World::PlainKind kind, PathState *paths, const Hit *hits, const PathSampler *samplers,
                   const int *index, int n, RayCount &count, Batched *out, int width = batchLanes()) const;

    // step() of paths[index[k]] at hits[index[k]] for k < n <= width, for
    // all of which groundBatched() holds: their light samples side by
    // side, as stepBatch() takes its lanes. None comes back Unbatched.
    void stepGround(PathState *paths, const Hit *hits, const PathSampler *samplers, const int *index, int n,
                    RayCount &count, Batched *out, int width = batchLanes()) const;

private:
    // A camera ray's path that met nothing and gained this.
    static PathResult missSeen(const Vec3 &gain)
    {
        PathResult out;
        out.radiance += gain;
        if (!isFinite(out.radiance))
            out.radiance = Vec3(0.f);
        return out;
    }
    // What lane k of the map's lanes brings a path that left the scene
    // along ray with throughput beta: the lanes' gain or, for a lane they
    // left to the one-path code, its look-up (a camera ray's the backdrop).
    Vec3 mapGain(const diffuse::SkyLanes &in, const diffuse::SkyResult &r, int k, const Ray &ray, int depth,
                 const Vec3 &beta, float lastPdf) const;
    bool groundBatched(const PathSampler &sampler, bool clear) const
    {
        return !clear & m_groundLanes & sampler.quasiRandom();
    }
    // Whether a camera ray meets the ground before the hit: step() then
    // shows the ground (the same test as follow()'s).
    bool groundFirst(const PathState &path, const Hit &hit) const
    {
        return m_world.ground().meets(path.ray, hit.valid() ? hit.t : kInfinity);
    }
    // Whether the ground cannot show where the path goes: after a bounce,
    // without a ground, or where the camera ray meets nothing of it first.
    bool clearOfGround(const PathState &path, const Hit &hit) const
    {
        return ((path.depth > 0) | m_noGround) || !groundFirst(path, hit);
    }
    World::PlainKind batchKind(const PathState &path, const Hit &hit, const PathSampler &sampler, bool clear) const
    {
        const World::PlainKind kind = m_world.plainKindOfHit(hit);
        const bool batches = (path.passThrough == 0) & (path.depth < m_settings.maxDepth) & clear &
                             sampler.quasiRandom() & !path.inMedium &
                             (kind != m_unbatchedKind);
        return World::PlainKind(kind & -uint8_t(batches));
    }
    bool skyMiss(const PathState &path, const Hit &hit, bool clear) const
    {
        return !hit.valid() & (path.depth == 0 ? clear : m_bounceSky);
    }
    // What a camera ray that meets nothing sees.
    Vec3 backdrop(const Ray &ray) const
    {
        float image[2];
        const bool placed = m_world.backgroundUsesImage() && m_settings.camera &&
                            m_settings.camera->imagePosition(ray, image[0], image[1]);
        return m_world.background(ray, placed ? image : nullptr);
    }
    // A camera ray that met the ground: what shows there, and whether the
    // path goes on along the ground's mirror image.
    bool groundSeen(PathState &path, const GroundHit &ground, PathSampler &sampler, RayCount &count) const;
    // The same given the share of the light that reaches the ground there
    // (groundLight(), read only where the ground shows shadows).
    bool groundShows(PathState &path, const GroundHit &ground, float light, RayCount &count) const;
    bool follow(PathState &path, const Hit &hit, PathSampler &sampler, RayCount &count) const;
    // The textured lanes of a batch (bits of `textured`, of paths[at[k]] at
    // hits[at[k]]): their diffuse albedos in `in`, and where a map bends a
    // normal, that normal and a bump's slopes there too.
    void texturedLanes(const PathState *paths, const Hit *hits, const int *at, int n, int width, unsigned textured,
                       diffuse::Lanes &in) const;
    // With glossy (see glossyLight()), also the glossy lobes' light sample.
    Vec3 directLight(const Vec3 &p, const Bsdf &bsdf, bool glossy, int depth, PathSampler &sampler,
                     RayCount &count) const;
    // Whether directLight() at this Bsdf draws a second light sample by
    // its glossy lobes alone: where a diffuse lobe under them takes most of
    // sample()'s draws, their highlight of a small light would otherwise
    // come by the rare draws that pick them, each the brighter for it.
    bool glossyLight(const Bsdf &bsdf) const { return bsdf.mixesGlossy() && m_world.lights().hasEmitters(); }
    // The path's last bounce was off glass or a mirror (not the camera's).
    static bool cameByDelta(const PathState &path) { return path.lastDelta && path.depth > 0; }
    // The odds that follow() at this Bsdf, of a path of this throughput and
    // depth, also draws a direction into one of the plain glass objects
    // (World::lenses()) and follows the glass's draws to an emitter: the
    // caustic of a small light in the glass, which the Bsdf's own draws
    // rarely find. 0 where the path could not go on through glass to a
    // light; fewer draws for the paths that carry less, but every one where
    // the path came by glass or a mirror: the surfaces it meets so are
    // mostly those seen through the glass, such as the floor under a ball,
    // lit there by the caustic the draw finds.
    float lensOdds(const Bsdf &bsdf, const PathState &path) const
    {
        if (!m_lenses || !bsdf.hasSmoothLobes() || path.depth + 2 > m_settings.maxDepth)
            return 0.f;
        if (cameByDelta(path))
            return 1.f;
        return std::min(1.f, kLensOdds * maxComponent(path.beta));
    }
    // That sample, drawn at those odds: what the surface at p receives from
    // an emitter along a direction into a glass object and the glass's
    // mirror and refraction draws, weighed against the Bsdf's own draw.
    Vec3 lensLight(const Vec3 &p, const Bsdf &bsdf, int depth, float odds, PathSampler &sampler,
                   RayCount &count) const;
    // Whether an emitter's hit at the end of such a way is one that
    // lensLight() takes too: its material as set (no texture program, no
    // flakes), opaque.
    bool lensEmitter(const Hit &hit) const
    {
        const ShadingParams &params = m_world.material(hit.instance);
        return !m_world.textured(hit.instance) && !hasFlakes(params) && params.opacity >= 1.f;
    }
    // What light sampling adds to the paths of a batch, at[k] for k < n of
    // its lanes, but for those left to step().
    void batchLight(PathState *paths, const Hit *hits, const int *at, int n, int width, const diffuse::Lanes &in,
                    const diffuse::Result &r, RayCount &count) const;
    // directLight() at lane k of a batch, its draws made there, and with
    // drawn its light sample too (false where there is none); `lambert`
    // where the lane's lobe is plain diffuse, of that albedo.
    Vec3 laneLight(const PathState &path, const Hit &hit, const diffuse::Result &r, const LightSample *drawn,
                   bool drawnOk, bool lambert, const Vec3 &albedo, int k, RayCount &count) const;
    // directLight() with draw(ls) for the light's sample and eval(wi, pdf,
    // glossyPdf, all) for the Bsdf's (all its lobes, or its diffuse one
    // alone without a density; glossyPdf that of the glossy lobes' own
    // light sample, 0 for none); facing is its facingNormal().
    template <class Draw, class Eval>
    Vec3 sampleLight(const Vec3 &p, const Vec3 &facing, const Draw &draw, const Eval &eval, RayCount &count) const;
    // What share of the light that would reach a ground point without the
    // scene reaches it.
    float groundLight(const GroundHit &ground, PathSampler &sampler, RayCount &count) const;
    // That share from the weights of the samples that reached it and of
    // those the scene let through, the ground's edge fading it out.
    static float groundShare(float reaching, float lit, float edge)
    {
        const float share = reaching > 0 ? std::min(1.f, lit / reaching) : 1.f;
        return share + (1.f - share) * edge;
    }
    // The share of the light reaching p above n that the scene lets through.
    float litShare(const Vec3 &p, const Vec3 &n, int samples, PathSampler &sampler, RayCount &count) const;
    // A camera ray that met a shadow-catching surface; whether it goes on
    // (a bounce passes through).
    bool caught(PathState &path, const Hit &hit, const SurfacePoint &sp, const ShadingParams &mat,
                PathSampler &sampler, RayCount &count) const;
    // `carrier`: an instance the ray passes through unhindered.
    // Inline where nothing is cut away and nothing carries the light, as
    // for most shadow rays: one occlusion test.
    Vec3 transmittance(const Ray &ray, RayCount &count, uint32_t carrier = kNoCarrier) const
    {
        if (!m_world.hasCutouts() && carrier == kNoCarrier) {
            ++count.shadow;
            return m_world.accel().occluded(ray) ? Vec3(0.f) : Vec3(1.f);
        }
        return passedThrough(ray, count, carrier);
    }
    // The others, through what is cut away and the carrier.
    Vec3 passedThrough(Ray ray, RayCount &count, uint32_t carrier) const;

    const World &m_world;
    IntegratorSettings m_settings;
    // Batched diffuse bounces sample the surface lights one path at a time.
    bool m_surfaceLights;
    // Camera rays are batched where they cannot meet the ground, or meet
    // their hit before it.
    bool m_noGround;
    bool m_plainSky, m_skyEmits;
    Vec3 m_skyColour;
    bool m_mapSky;
    bool m_bounceSky;  // either of the two
    bool m_mapBackdrop;  // the camera sees the map as it lights
    // The map's hot part is the only light: batched bounces sample it side
    // by side.
    bool m_sunLanes;
    // Of a ray's footprint per unit of distance along its path (textures'
    // mip levels).
    float m_spread;
    bool m_texturedLanes;
    // Any surface textured: paths keep their length for the footprints.
    bool m_textures;
    // Layered surfaces are batched where no emitter asks for their glossy
    // lobes' own light sample (glossyLight()): else this is their kind
    // (kNotPlain, which is never batched, where none is left out).
    World::PlainKind m_unbatchedKind;
    // Whether surfaces under emitters also draw light through the plain
    // glass objects (lensLight()).
    bool m_lenses;
    // Bits of the plain kinds whose lanes draw nothing through the glass:
    // stepBatch() hands their paths that came by a delta bounce back to
    // step(), for lensOdds() draws at all of those (none without lenses).
    uint8_t m_throughLenses;
    // lensOdds() of a path that carries all its light. Most draws into a
    // glass object miss the light it brings: at a quarter of the camera
    // rays' hits the caustic's noise per CPU second was about the lowest.
    static constexpr float kLensOdds = 0.25f;
    // Camera rays that meet the ground first are stepped side by side
    // (stepGround()): it shows no occlusion, and a plain sky is all its
    // light samples can pick, drawn as m_groundSky says.
    bool m_groundLanes = false;
    diffuse::GroundSky m_groundSky;
    diffuse::Sky m_sky;
    // One directional light is all that light sampling picks: batched
    // bounces draw its sample side by side.
    bool m_directionalLanes = false;
    diffuse::Directional m_directional;
    uint32_t m_directionalCarrier = kNoCarrier;
    // The cone's angles are the library's in the lanes too.
    bool m_coneTurns = false;
};

}  // namespace vyr::pt
