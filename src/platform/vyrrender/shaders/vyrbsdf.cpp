/*
 * Turns a shader at a ray's hit into a list of separately sampled lobes, plus one surface record
 * for evaluation. vyr_shader_bsdf clears the result, then adds one emission component for an
 * environment, or converts the shader to path-tracer parameters and adds components for the lobes
 * that have weight. Sampling a reflecting or transmitting component goes through sampleWith, which
 * takes the frame from the incoming ray, lets the lobe choose direction and weight, and aims the
 * next ray. vyrBSDF::eval does not walk the components: it uses the stored surface or the
 * environment shader.
 */
#include "vyrrender/shaders/vyrbsdf.h"

#include <cmath>

#include "vyrrender/pt/shading/ptbsdf.h"
#include "vyrrender/render/vyrraycontext.h"
#include "vyrrender/render/vyrscenetopt_parts.h"
#include "vyrrender/shaders/vyrrtrtshader.h"
#include "vyrrender/shaders/vyrshaderinfo.h"
#include "vyrrender/render/vyrtracehit.h"

using vyr::pt::Onb;
using vyr::pt::ShadingParams;
using vyr::pt::Vec3;

// The normals are copied when the BSDF is built, so eval stays with that hit, while sample works
// out its frame again from the ray it is given.
struct vyrBSDF_surface {
    ShadingParams params;
    Vec3 ns, ng;
};

namespace {

// GGX roughness (alpha) up to which a reflection counts as a mirror.
constexpr float kSpecularAlpha = 0.0025f;

using vyrtrace::hasHit;
using vyrtrace::isUnit;
using vyrtrace::toColor;
using vyrtrace::toVector;
using vyrtrace::unit;
using Frame = vyrtrace::Hit_frame;

using vyr::pt::reflect;

float uniform(vyrRay *ray) { return vyr_ray_random(ray); }

// Points `next` from the hit of `in` along `direction`.
int32_t aim(vyrRay *in, vyrRay *next, const Vec3 &direction)
{
    if (!isUnit(direction))
        return 0;
    next->origin = in->hit_pos;
    next->direction = toVector(direction);
    // The search starts a little way out, by an amount taken from the hit position, so that the
    // new ray does not find the surface it leaves.
    next->min_dist = vyr_ray_offset(in->hit_pos);
    next->dist = vyrRay::kNoHit;
    next->hit_object = nullptr;
    next->hit_material = nullptr;
    return 1;
}

// The sampler fills weight and direction and returns false to refuse the draw. Results are stored
// only after every check, so a failed call leaves both `weight` and `next` as they were.
template <class Sampler> int32_t sampleWith(vyrColor *weight, vyrRay *in, vyrRay *next, Sampler sampler)
{
    if (!weight || !in || !next)
        return 0;
    const Frame frame(*in);
    if (!frame.valid)
        return 0;
    Vec3 w, direction;
    if (!sampler(frame, w, direction) || !aim(in, next, direction))
        return 0;
    *weight = toColor(w);
    return 1;
}

class Emission final : public vyrBSDF_component {
public:
    explicit Emission(const vyrColor &c)
    {
        color = c;
        type = VYR_BSDF_EMISSION;
    }
    // Emission scatters nothing; a caller reads it from `color`.
    int32_t sample(vyrColor *, vyrRay *, vyrRay *) override { return 0; }
};

class Diffuse final : public vyrBSDF_component {
public:
    Diffuse(const Vec3 &albedo, vyrShader *shader, bool textured) : m_shader(shader)
    {
        color = toColor(albedo);
        type = VYR_BSDF_DIFFUSE | (textured ? VYR_BSDF_EVAL_DIFFUSE : 0u);
    }

    int32_t sample(vyrColor *weight, vyrRay *in, vyrRay *next) override
    {
        return sampleWith(weight, in, next, [&](const Frame &f, Vec3 &w, Vec3 &wi) {
            // Braced initialisers are evaluated left to right, so the two random numbers keep a
            // fixed order.
            const Vec3 local = vyr::pt::sampleCosineHemisphere({uniform(in), uniform(in)});
            wi = Onb(f.n).toWorld(local);
            w = Vec3(albedo(in));
            // The hemisphere stands around `n`, which can lean away from the geometric normal, so
            // a direction that falls behind the surface is refused.
            return dot(wi, f.ngFacing) > 0;
        });
    }

private:
    // Cosine-weighted sampling leaves the albedo as the weight.
    vyrColor albedo(vyrRay *in) const
    {
        // Starts from the stored colour, which stands unless the shader writes another.
        vyrColor c = color;
        if (type & VYR_BSDF_EVAL_DIFFUSE)
            vyr_call_info_shader(in, m_shader, VYR_INFO_DIFFUSE_EVAL, &c);
        return c;
    }

    vyrShader *m_shader;
};

// The specular layer and the conductor of the layered material, sampled as
// the path tracer samples them.
class Glossy final : public vyrBSDF_component {
public:
    explicit Glossy(const ShadingParams &lobe) : m_lobe(lobe)
    {
        // Reflectance seen head-on: a dielectricSpec of 1 with f0 0.04 and no metal gives 0.04.
        // The sampled weight comes from the path tracer's Bsdf instead.
        color = toColor(lobe.dielectricSpec * lobe.f0 + lobe.metal);
        type = lobe.alpha <= kSpecularAlpha ? VYR_BSDF_SPECULAR : VYR_BSDF_GLOSSY;
    }

    int32_t sample(vyrColor *weight, vyrRay *in, vyrRay *next) override
    {
        return sampleWith(weight, in, next, [&](const Frame &f, Vec3 &w, Vec3 &wi) {
            const vyr::pt::Bsdf bsdf(m_lobe, f.ns, f.ng, f.wo);
            vyr::pt::BsdfSample s;
            // Drawn before the call because C++ does not fix the order in which arguments are
            // evaluated; inline, the random sequence could differ between compilers.
            const float choice = uniform(in);
            if (!bsdf.sample(choice, {uniform(in), uniform(in)}, s))
                return false;
            w = s.weight;
            wi = s.wi;
            return true;
        });
    }

private:
    ShadingParams m_lobe;
};

// The smooth reflection of glass.
class GlassReflection final : public vyrBSDF_component {
public:
    GlassReflection(float glass, float f0, float ior) : m_glass(glass), m_ior(ior)
    {
        color = vyrColor(glass * f0);
        type = VYR_BSDF_SPECULAR;
    }

    int32_t sample(vyrColor *weight, vyrRay *in, vyrRay *next) override
    {
        return sampleWith(weight, in, next, [&](const Frame &f, Vec3 &w, Vec3 &wi) {
            float cosT;
            // The ratio is incident over transmitted index: with an ior of 1.5 it is 0.667
            // entering and 1.5 leaving.
            const float fr = vyr::pt::fresnelDielectric(dot(f.wo, f.n), f.entering ? 1.f / m_ior : m_ior, cosT);
            wi = reflect(f.wo, f.n);
            w = Vec3(m_glass * fr);
            return dot(wi, f.ngFacing) > 0;
        });
    }

private:
    float m_glass, m_ior;
};

// Refraction through smooth glass; what total internal reflection keeps
// inside goes back as reflection. The tint is the surface's to report (the
// transmission request) and stays in `color`: the sampled weight leaves it
// out, so a caller that filters by the reported tint applies it once.
class Transmission final : public vyrBSDF_component {
public:
    Transmission(const Vec3 &tint, float weight, float ior) : m_weight(weight), m_ior(ior)
    {
        color = toColor(tint * weight);
        type = VYR_BSDF_TRANSMISSION;
    }

    int32_t sample(vyrColor *weight, vyrRay *in, vyrRay *next) override
    {
        return sampleWith(weight, in, next, [&](const Frame &f, Vec3 &w, Vec3 &wi) {
            const float eta = f.entering ? 1.f / m_ior : m_ior;
            const float cosI = dot(f.wo, f.n);
            float cosT;
            const float fr = vyr::pt::fresnelDielectric(cosI, eta, cosT);
            // A zero cosT marks total internal reflection: leaving glass of ior 1.5, this happens
            // beyond about 42 degrees from the normal.
            if (cosT == 0) {
                wi = reflect(f.wo, f.n);
                w = Vec3(m_weight);
                return dot(wi, f.ngFacing) > 0;
            }
            // Snell's law in vector form. Head-on, with wo equal to n, both cosines 1 and eta
            // 0.667, it gives -0.667n - 0.333n = -n, straight through.
            wi = normalize(-f.wo * eta + f.n * (eta * cosI - cosT));
            // The Fresnel share fr belongs to GlassReflection; with weight 1 and fr 0.04, 0.96
            // passes through.
            w = Vec3(m_weight * (1.f - fr));
            return dot(wi, f.ngFacing) < 0;
        });
    }

private:
    float m_weight;
    float m_ior;
};

// Runs before any check in vyr_shader_bsdf, so a reused BSDF never keeps components or a surface
// from an earlier hit when the call answers 0.
void clear(vyrBSDF &bsdf)
{
    bsdf.components.clear();
    bsdf.shader = nullptr;
    bsdf.environment = false;
    bsdf.surface.reset();
}

int buildEnvironment(vyrBSDF &bsdf, vyrRay *ray, vyrShader *shader)
{
    bsdf.environment = true;
    // Without a ray there is no direction to look along, so the environment's mean stands in.
    const vyrColor seen = ray ? vyr_environment_radiance(shader, ray->scene, ray->direction)
                              : vyr_environment_mean(shader, nullptr);
    bsdf.components.push_back(std::make_unique<Emission>(seen));
    return 1;
}

// The surface as the frame renders it: every shader kind the tracer
// converts, not only the real-time surface (others would all read grey).
vyr::pt::Material surfaceOf(const vyrShader *shader)
{
    vyr::pt::Material material;
    if (vyr_surface_shader_to_pt(shader, material))
        return material;
    return vyr_rtrt_surface(shader);
}

int buildSurface(vyrBSDF &bsdf, vyrRay *ray, vyrShader *shader)
{
    const ShadingParams p = vyr::pt::prepareMaterial(surfaceOf(shader));
    auto surface = std::make_shared<vyrBSDF_surface>();
    surface->params = p;
    // Validity is not tested here: components are listed even for an unusable frame, and
    // sampleWith or eval then refuses it.
    const Frame frame(*ray);
    surface->ns = frame.ns;
    surface->ng = frame.ng;
    bsdf.surface = std::move(surface);

    if (p.emissive)
        bsdf.components.push_back(std::make_unique<Emission>(toColor(p.emission)));
    if (maxComponent(p.diffuse) > 0)
        bsdf.components.push_back(std::make_unique<Diffuse>(p.diffuse, shader, vyr_rtrt_surface_textured(shader)));
    if (maxComponent(p.dielectricSpec) > 0 || p.metalWeight > 0) {
        // Diffuse and glass have components of their own, so they are zeroed in this copy;
        // otherwise Glossy could draw them a second time. The stored surface keeps the full
        // parameters.
        ShadingParams lobe = p;
        lobe.diffuse = Vec3(0.f);
        lobe.glass = 0;
        bsdf.components.push_back(std::make_unique<Glossy>(lobe));
    }
    if (p.glass > 0) {
        bsdf.components.push_back(std::make_unique<GlassReflection>(p.glass, p.f0, p.ior));
        bsdf.components.push_back(std::make_unique<Transmission>(p.glassTint, p.glass, p.ior));
    }
    return int(bsdf.components.size());
}

}  // namespace

vyrBSDF_component::~vyrBSDF_component() = default;

int32_t vyrBSDF::eval(vyrColor *out, vyrRay *in, vyrRay *next) const
{
    if (!out || !next)
        return 0;
    const Vec3 wi = unit(next->direction);
    if (!isUnit(wi))
        return 0;
    // Needs no hit and no `in`; the scene comes from `next` first, then from `in`, else null.
    if (environment) {
        *out = vyr_environment_radiance(shader, next->scene ? next->scene : in ? in->scene : nullptr,
                                        next->direction);
        return 1;
    }
    if (!surface || !in)
        return 0;
    // The ray travels towards the surface, while the Bsdf expects the direction back to the
    // viewer.
    const Vec3 wo = -unit(in->direction);
    if (!isUnit(wo) || !isUnit(surface->ns))
        return 0;
    const vyr::pt::Bsdf bsdf(surface->params, surface->ns, surface->ng, wo);
    *out = toColor(bsdf.eval(wi));
    return 1;
}

int vyr_shader_bsdf(vyrBSDF *bsdf, vyrRay *ray)
{
    if (!bsdf)
        return 0;
    clear(*bsdf);
    if (!hasHit(ray) || !ray->hit_material)
        return 0;
    bsdf->shader = ray->hit_material->shader;
    return buildSurface(*bsdf, ray, ray->hit_material->shader);
}

int vyr_shader_bsdf(vyrBSDF *bsdf, vyrRay *ray, vyrShader *shader)
{
    if (!bsdf)
        return 0;
    clear(*bsdf);
    if (!shader)
        return 0;
    bsdf->shader = shader;
    // Tested before the hit, since an environment also answers for a ray that met nothing or for
    // no ray.
    if (vyr_shader_is(shader, "rtrt_environment"))
        return buildEnvironment(*bsdf, ray, shader);
    if (!hasHit(ray))
        return 0;
    return buildSurface(*bsdf, ray, shader);
}
