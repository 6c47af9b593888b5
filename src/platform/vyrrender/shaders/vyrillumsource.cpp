#include "vyrrender/shaders/vyrillumsource.h"

#include <algorithm>
#include <cmath>

#include "vyrrender/shaders/vyrillum.h"
#include "vyrrender/render/vyrraycontext.h"
#include "vyrrender/pt/geometry/ptgeometry.h"
#include "vyrrender/pt/geometry/ptworld.h"

namespace {

using vyr::pt::PathResult;
using vyr::pt::RayCount;

class IllumSource final : public vyr::pt::RadianceSource {
public:
    IllumSource(vyrScene *scene, vyrIllum_api *module) : m_scene(scene), m_module(module) {}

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
            backdrop(world, cameraRay, ray, result, count);
        return result;
    }

private:
    // The camera sees what the full render shows behind the scene: the
    // backdrop and the shadow ground.
    static void backdrop(const vyr::pt::World &world, const vyr::pt::Ray &cameraRay, const vyrRay &ray,
                         PathResult &result, RayCount &count)
    {
        const bool hit = result.alpha > 0.f;
        const float limit = hit && std::isfinite(ray.dist) ? float(ray.dist) : vyr::pt::kInfinity;
        vyr::pt::GroundHit ground;
        if (world.ground().enabled() && world.ground().meets(cameraRay, limit, ground)) {
            const float lit = groundLight(world, ground, count);
            result.radiance = world.background(cameraRay) * world.ground().tint(lit);
            result.alpha = 0.f;
            return;
        }
        if (!hit)
            result.radiance = world.background(cameraRay);
    }

    // The share of the sky over the ground point that the scene leaves
    // open, from a few fixed directions weighted by their cosine: a soft
    // contact shadow without the noise of light samples.
    static float groundLight(const vyr::pt::World &world, const vyr::pt::GroundHit &ground, RayCount &count)
    {
        using vyr::pt::Vec3;
        const Vec3 up(0.f, 1.f, 0.f);
        // Up, and four 15 degrees off it.
        constexpr float kSin = 0.25881904f, kCos = 0.96592583f;
        const Vec3 directions[] = {up, {kSin, kCos, 0.f}, {-kSin, kCos, 0.f}, {0.f, kCos, kSin}, {0.f, kCos, -kSin}};
        float open = 0, all = 0;
        for (const Vec3 &d : directions) {
            vyr::pt::Ray shadow;
            shadow.origin = vyr::pt::offsetRayOrigin(ground.p, up);
            shadow.direction = d;
            ++count.shadow;
            all += d.y;
            if (!world.accel().occluded(shadow))
                open += d.y;
        }
        const float share = open / all;
        return share + (1.f - share) * ground.edge;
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
};

}  // namespace

std::shared_ptr<const vyr::pt::RadianceSource> vyr_illum_radiance_source(vyrScene *scene, vyrIllum_api *module)
{
    if (!scene || !module)
        return nullptr;
    return std::make_shared<IllumSource>(scene, module);
}
