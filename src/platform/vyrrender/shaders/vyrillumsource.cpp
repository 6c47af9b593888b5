#include "vyrrender/shaders/vyrillumsource.h"

#include <algorithm>
#include <cmath>
#include <mutex>
#include <vector>

#include "vyrrender/shaders/vyrillum.h"
#include "vyrrender/render/vyrraycontext.h"
#include "vyrrender/pt/geometry/ptgeometry.h"
#include "vyrrender/pt/geometry/ptworld.h"
#include "vyrrender/pt/lighting/ptlights.h"
#include "vyrrender/pt/ptsampler.h"
#include "vyrrender/pt/system/ptparallel.h"

namespace {

using vyr::pt::PathResult;
using vyr::pt::RayCount;
using vyr::pt::Vec3;

// The ground's lit share is worked out once for each world on a grid of
// this many points a side over the ground, from this many samples at each
// (a 16 x 4 jittered grid), smoothed over its neighbours and read between
// the points.
constexpr int kGroundGrid = 96;
constexpr int kGroundGridSamples = 64;
// Shadow rays towards a light at a distance stop this much short of it.
constexpr float kShadowShorten = 1e-3f;

// The share of the light over a ground point that the scene leaves open,
// as the full render's passes find it on average: each pass weighs its few
// samples of the lights by what each brings to a diffuse ground (or, for
// occlusion shadows, of the sky by its cosine), so the mean here is of as
// many groups of that size.
float openShare(const vyr::pt::World &world, const Vec3 &p, vyr::pt::Rng &rng)
{
    const Vec3 up(0.f, 1.f, 0.f);
    const Vec3 origin = vyr::pt::offsetRayOrigin(p, up);
    constexpr int kAcross = 16, kDown = kGroundGridSamples / kAcross;
    const bool occlusion = world.ground().occlusion();
    const int group = std::max(1, world.ground().samples());
    float total = 0, reaching = 0, lit = 0;
    int groups = 0;
    for (int i = 0; i < kGroundGridSamples; ++i) {
        const vyr::pt::Sample2 s{(float(i % kAcross) + rng.uniform()) / kAcross,
                                 (float(i / kAcross) + rng.uniform()) / kDown};
        vyr::pt::Ray shadow;
        shadow.origin = origin;
        float weight = 1.f;
        bool drawn = true;
        if (occlusion) {
            shadow.direction = vyr::pt::Onb(up).toWorld(vyr::pt::sampleCosineHemisphere(s));
        } else {
            vyr::pt::LightSample ls;
            drawn = world.lights().sampleAny(p, &up, rng.uniform(), s, ls) && ls.wi.y > 0;
            weight = drawn ? vyr::pt::luminance(ls.radiance) * ls.wi.y / ls.pdf : 0.f;
            drawn = drawn && weight > 0 && std::isfinite(weight);
            shadow.direction = ls.wi;
            shadow.tfar = ls.distance < vyr::pt::kInfinity ? ls.distance * (1.f - kShadowShorten) : vyr::pt::kInfinity;
        }
        if (drawn) {
            reaching += weight;
            if (!world.accel().occluded(shadow))
                lit += weight;
        }
        if ((i + 1) % group == 0 || i + 1 == kGroundGridSamples) {
            total += reaching > 0 ? std::min(1.f, lit / reaching) : 1.f;
            ++groups;
            reaching = lit = 0;
        }
    }
    return groups > 0 ? total / float(groups) : 1.f;
}

// The lit share over the ground of one world, smooth between its points.
class GroundShares {
public:
    bool isFor(const std::shared_ptr<const vyr::pt::World> &world) const
    {
        return !m_world.expired() && !m_world.owner_before(world) && !world.owner_before(m_world);
    }

    void make(const std::shared_ptr<const vyr::pt::World> &world, vyr::pt::WorkerPool &pool)
    {
        m_world = world;
        const vyr::pt::ShadowCatcher &ground = world->ground();
        const Vec3 centre = ground.centre();
        m_x0 = centre.x - ground.halfSize();
        m_z0 = centre.z - ground.halfSize();
        m_y = centre.y;
        m_step = 2.f * ground.halfSize() / float(kGroundGrid - 1);
        std::vector<float> raw(size_t(kGroundGrid) * kGroundGrid, 1.f);
        m_shares.assign(raw.size(), 1.f);
        pool.forEach(kGroundGrid, [&](int row) {
            for (int column = 0; column < kGroundGrid; ++column) {
                const uint32_t point = uint32_t(row * kGroundGrid + column);
                vyr::pt::Rng rng(0x67726f75u, 0, point);
                const Vec3 p(m_x0 + m_step * float(column), m_y, m_z0 + m_step * float(row));
                raw[point] = openShare(*world, p, rng);
            }
        });
        // A point's share with its neighbours', so that what is left of the
        // samples' noise shows as no grain.
        for (int row = 0; row < kGroundGrid; ++row)
            for (int column = 0; column < kGroundGrid; ++column) {
                float sum = 0;
                int n = 0;
                for (int dz = -1; dz <= 1; ++dz)
                    for (int dx = -1; dx <= 1; ++dx) {
                        const int z = row + dz, x = column + dx;
                        if (z < 0 || x < 0 || z >= kGroundGrid || x >= kGroundGrid)
                            continue;
                        sum += raw[size_t(z) * kGroundGrid + size_t(x)];
                        ++n;
                    }
                m_shares[size_t(row) * kGroundGrid + size_t(column)] = sum / float(n);
            }
    }

    float at(const Vec3 &p) const
    {
        if (m_shares.empty() || !(m_step > 0))
            return 1.f;
        const float fx = std::clamp((p.x - m_x0) / m_step, 0.f, float(kGroundGrid - 1));
        const float fz = std::clamp((p.z - m_z0) / m_step, 0.f, float(kGroundGrid - 1));
        const int x = std::min(int(fx), kGroundGrid - 2), z = std::min(int(fz), kGroundGrid - 2);
        const float tx = fx - float(x), tz = fz - float(z);
        const float *row = &m_shares[size_t(z) * kGroundGrid + size_t(x)];
        const float near = row[0] + (row[1] - row[0]) * tx;
        const float far = row[kGroundGrid] + (row[kGroundGrid + 1] - row[kGroundGrid]) * tx;
        return near + (far - near) * tz;
    }

private:
    std::weak_ptr<const vyr::pt::World> m_world;
    std::vector<float> m_shares;
    float m_x0 = 0, m_z0 = 0, m_y = 0, m_step = 0;
};

class IllumSource final : public vyr::pt::RadianceSource {
public:
    IllumSource(vyrScene *scene, vyrIllum_api *module) : m_scene(scene), m_module(module) {}

    // The ground's shares, for a world whose ground the module shows. The
    // source is one renderer's: its passes read them while none is made.
    void prepare(const std::shared_ptr<const vyr::pt::World> &world, vyr::pt::WorkerPool &pool) const override
    {
        if (!world || !world->ground().enabled() || !world->ground().shadows() || !m_module->shows_surroundings())
            return;
        std::lock_guard<std::mutex> lock(m_groundMutex);
        if (!m_ground.isFor(world))
            m_ground.make(world, pool);
    }

    PathResult trace(const vyr::pt::World &world, const vyr::pt::Ray &cameraRay, vyr::pt::Rng &, RayCount &count,
                     uint32_t sample, uint32_t pixel) const override
    {
        vyrRay_context *context = vyr_ray_context();
        vyrRay ray;
        ray.origin = {cameraRay.origin.x, cameraRay.origin.y, cameraRay.origin.z};
        ray.direction = {cameraRay.direction.x, cameraRay.direction.y, cameraRay.direction.z};
        ray.min_dist = cameraRay.tnear;
        ray.context = context;
        ray.scene = m_scene;
        startSample(ray, sample, pixel);

        const vyrRay_counts before = context->counts;
        vyrColor radiance;
        const bool valid = m_module->compute_radiance(&radiance, &ray) != 0;
        addCounts(count, before, context->counts);

        PathResult result;
        if (valid && std::isfinite(radiance.r) && std::isfinite(radiance.g) && std::isfinite(radiance.b))
            result.radiance = vyr::pt::Vec3(radiance);
        result.alpha = std::isfinite(ray.coverage) ? std::clamp(ray.coverage, 0.f, 1.f) : 0.f;
        if (m_module->shows_surroundings())
            backdrop(world, cameraRay, ray, result);
        return result;
    }

private:
    // The camera sees what the full render shows behind the scene: the
    // backdrop and the shadow ground.
    void backdrop(const vyr::pt::World &world, const vyr::pt::Ray &cameraRay, const vyrRay &ray,
                  PathResult &result) const
    {
        const bool hit = result.alpha > 0.f;
        const float limit = hit && std::isfinite(ray.dist) ? float(ray.dist) : vyr::pt::kInfinity;
        vyr::pt::GroundHit ground;
        if (world.ground().enabled() && world.ground().meets(cameraRay, limit, ground)) {
            // The shares were made before the pass for this world's ground.
            const float share = world.ground().shadows() ? m_ground.at(ground.p) : 1.f;
            const float lit = share + (1.f - share) * ground.edge;
            result.radiance = world.background(cameraRay) * world.ground().tint(lit);
            result.alpha = 0.f;
            return;
        }
        if (!hit)
            result.radiance = world.background(cameraRay);
    }

    static void startSample(vyrRay &ray, uint32_t sample, uint32_t pixel)
    {
        vyrRay_context *context = ray.context;
        context->sample = sample;
        // Rays a module kept from an earlier camera ray are dead by now.
        context->ray_mark = 0;
        context->arena.reset();
        vyr_ray_sample_begin(&ray, uint32_t(vyr::pt::mix64(uint64_t(sample) << 32 | pixel)));
    }

    // The first query of a module is its camera ray; the rest bounce.
    static void addCounts(RayCount &count, const vyrRay_counts &before, const vyrRay_counts &after)
    {
        const uint64_t queries = (after.camera - before.camera) + (after.bounce - before.bounce);
        ++count.camera;
        count.bounce += queries > 0 ? queries - 1 : 0;
        count.shadow += after.shadow - before.shadow;
    }

    vyrScene *m_scene;
    vyrIllum_api *m_module;
    // A few fixed shadow rays at each ground point made the contact shadow
    // rings and left the ground the lights reach past the scene as bright as
    // an open one: the shares come from many samples once per world, and
    // moving the camera costs no shadow ray.
    mutable std::mutex m_groundMutex;
    mutable GroundShares m_ground;
};

}  // namespace

std::shared_ptr<const vyr::pt::RadianceSource> vyr_illum_radiance_source(vyrScene *scene, vyrIllum_api *module)
{
    if (!scene || !module)
        return nullptr;
    return std::make_shared<IllumSource>(scene, module);
}
