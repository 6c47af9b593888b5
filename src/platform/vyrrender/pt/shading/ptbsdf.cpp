#include "vyrrender/pt/shading/ptbsdf.h"

#include <cmath>
#include <cstdint>
#include <cstring>

#include "vyrrender/pt/shading/ptprocedural.h"

namespace vyr::pt {

namespace {

constexpr float kMinAlpha = 2e-3f;
// How far a flake's normal leans from the paint's: its tangent part at
// most this long per unit of a cube's draw, so that flakes lie within about
// 25 degrees of the surface.
constexpr float kFlakeTilt = 0.35f;

float unitOf(uint32_t h) { return float(h >> 8) * (1.f / 16777216.f); }

float saturate(float v, float fallback)
{
    return std::isfinite(v) ? std::clamp(v, 0.f, 1.f) : fallback;
}

Vec3 colour(const vyrColor &c, float fallback)
{
    Vec3 v(c);
    return isFinite(v) ? vmax(v, Vec3(0.f)) : Vec3(fallback);
}

// Both zeros count; by the bits, without a compare and branch each.
bool isZero(const Vec3 &v)
{
    uint32_t b[3];
    std::memcpy(b, &v.x, sizeof b);
    return ((b[0] | b[1] | b[2]) << 1) == 0;
}
bool isZero(float v) { return isZero(Vec3(v, 0.f, 0.f)); }

float schlickWeight(float cosTheta)
{
    const float m = std::clamp(1.f - cosTheta, 0.f, 1.f);
    const float m2 = m * m;
    return m2 * m2 * m;
}


// GGX (Trowbridge-Reitz) with Smith masking.
float ggxD(float cosH, float alpha)
{
    const float a2 = alpha * alpha;
    const float d = cosH * cosH * (a2 - 1.f) + 1.f;
    return a2 / (kPi * d * d);
}

float ggxLambda(float cosTheta, float alpha)
{
    const float c2 = cosTheta * cosTheta;
    const float tan2 = std::max(0.f, 1.f - c2) / std::max(c2, 1e-12f);
    return 0.5f * (-1.f + std::sqrt(1.f + alpha * alpha * tan2));
}

// Anisotropic GGX, alpha x along the frame's t and alpha y along b.
float ggxDAniso(const Vec3 &h, float ax, float ay)
{
    const float x = h.x / ax, y = h.y / ay;
    const float d = x * x + y * y + h.z * h.z;
    return 1.f / (kPi * ax * ay * d * d);
}

float ggxLambdaAniso(const Vec3 &w, float ax, float ay)
{
    const float z2 = std::max(w.z * w.z, 1e-12f);
    return 0.5f * (-1.f + std::sqrt(1.f + (ax * ax * w.x * w.x + ay * ay * w.y * w.y) / z2));
}

// Visible-normal sampling (Heitz 2018); wo in the local frame, wo.z > 0.
[[gnu::always_inline]] inline Vec3 sampleGgxVisibleNormal(const Vec3 &wo, float alpha, Sample2 s,
                                                          float alphaY = -1.f)
{
    const float ay = alphaY > 0 ? alphaY : alpha;
    const Vec3 vh = normalize(Vec3(alpha * wo.x, ay * wo.y, wo.z));
    const float lensq = vh.x * vh.x + vh.y * vh.y;
    const Vec3 t1 = lensq > 0 ? Vec3(-vh.y, vh.x, 0) * (1.f / std::sqrt(lensq)) : Vec3(1, 0, 0);
    const Vec3 t2 = cross(vh, t1);
    const float r = std::sqrt(s.u);
    // phi = 2 pi v, from a half turn back: sinCos() takes [-pi, pi].
    const Sample2 sc = sinCos(2.f * kPi * s.v - kPi);
    const float p1 = -r * sc.v;
    const float sh = 0.5f * (1.f + vh.z);
    const float p2 = (1.f - sh) * std::sqrt(std::max(0.f, 1.f - p1 * p1)) - sh * r * sc.u;
    const Vec3 nh = t1 * p1 + t2 * p2 + vh * std::sqrt(std::max(0.f, 1.f - p1 * p1 - p2 * p2));
    return normalize(Vec3(alpha * nh.x, ay * nh.y, std::max(1e-6f, nh.z)));
}


// The sheen of Estevez and Kulla ("Production friendly microfacet sheen
// BRDF", 2017): their distribution with Neubelt and Pettineo's visibility;
// f cos of a white sheen, cosines about the normal.
float sheenLobe(float cosO, float cosI, float cosH, float roughness)
{
    const float r = std::clamp(roughness, 0.02f, 1.f);
    const float sin2 = std::max(0.f, 1.f - cosH * cosH);
    const float d = (2.f + 1.f / r) * std::pow(sin2, 0.5f / r) / (2.f * kPi);
    const float v = 1.f / (4.f * (cosI + cosO - cosI * cosO));
    return d * v * cosI;
}

// Light sent back the way it came: f cos of a lobe about wo, (n + 1) / (2 pi)
// cos^n of the angle between the two, which never sends more than arrives.
float backscatterLobe(const Vec3 &wo, const Vec3 &wi, float exponent)
{
    return (exponent + 1.f) * (0.5f * kInvPi) * std::pow(std::max(0.f, dot(wo, wi)), exponent) * wi.z;
}

// The shading normal n bent towards the geometric normal ng just as far as
// the mirror direction of wo about it stays above the surface: past that a
// glossy lobe would send its light into the surface and show a dark rim
// (after Keller et al., "The Iray light transport simulation and rendering
// system", 2017).
Vec3 validReflectionNormal(const Vec3 &n, const Vec3 &ng, const Vec3 &wo)
{
    const float threshold = std::min(0.9f * dot(ng, wo), 0.01f);
    auto valid = [&](const Vec3 &m) { return dot(reflect(wo, m), ng) >= threshold; };
    if (valid(n))
        return n;
    // Between n (too far) and ng (valid, as wo is above the surface).
    float lo = 0.f, hi = 1.f;
    for (int i = 0; i < 10; ++i) {
        const float mid = 0.5f * (lo + hi);
        (valid(normalize(n * (1.f - mid) + ng * mid)) ? hi : lo) = mid;
    }
    return normalize(n * (1.f - hi) + ng * hi);
}

// The albedo of a white lobe, f cos(wo, wi), by the cosine of wo: midpoints
// over the hemisphere of wi, in cos(theta) and phi.
template <typename Lobe> std::shared_ptr<const ReflectanceTable> albedoTable(const Lobe &lobe)
{
    constexpr int kTheta = 64, kPhi = 64;
    auto table = std::make_shared<ReflectanceTable>();
    for (int i = 0; i < ReflectanceTable::kSize; ++i) {
        const float cosO = std::max(1e-3f, float(i) / float(ReflectanceTable::kSize - 1));
        const Vec3 wo(std::sqrt(std::max(0.f, 1.f - cosO * cosO)), 0.f, cosO);
        double sum = 0;
        for (int t = 0; t < kTheta; ++t) {
            const float cosI = (float(t) + 0.5f) / float(kTheta);
            const float sinI = std::sqrt(1.f - cosI * cosI);
            for (int f = 0; f < kPhi; ++f) {
                const float phi = 2.f * kPi * (float(f) + 0.5f) / float(kPhi);
                // f cos over the solid angle, d(cos) d(phi).
                sum += double(lobe(wo, Vec3(sinI * std::cos(phi), sinI * std::sin(phi), cosI)));
            }
        }
        table->rgb[size_t(i)] = Vec3(std::min(1.f, float(sum * (2.0 * kPi) / double(kTheta * kPhi))));
    }
    return table;
}

}  // namespace

float fresnelDielectric(float cosI, float eta, float &cosT)
{
    const float sin2T = eta * eta * std::max(0.f, 1.f - cosI * cosI);
    if (sin2T >= 1.f) {
        cosT = 0;
        return 1.f;
    }
    cosT = std::sqrt(1.f - sin2T);
    const float rs = (eta * cosI - cosT) / (eta * cosI + cosT);
    const float rp = (cosI - eta * cosT) / (cosI + eta * cosT);
    return 0.5f * (rs * rs + rp * rp);
}

std::shared_ptr<const ReflectanceTable> backscatterAlbedo(float exponent)
{
    return albedoTable([exponent](const Vec3 &wo, const Vec3 &wi) { return backscatterLobe(wo, wi, exponent); });
}

bool diffuseOnly(const ShadingParams &p)
{
    return isZero(p.dielectricSpec) && isZero(p.metal) && isZero(p.metalWeight) && isZero(p.glass) &&
           luminance(p.diffuse) > 0 && !hasSheen(p) && !p.paint && isZero(p.coat) && !hasFlakes(p);
}

std::shared_ptr<const ReflectanceTable> sheenAlbedo(float roughness)
{
    return albedoTable([roughness](const Vec3 &wo, const Vec3 &wi) {
        return sheenLobe(wo.z, wi.z, normalize(wo + wi).z, roughness);
    });
}

bool conductorOnly(const ShadingParams &p)
{
    return isZero(p.dielectricSpec) && isZero(p.diffuse) && isZero(p.glass) && maxComponent(p.metal) > 0 &&
           !p.reflectance && !anisotropic(p) && isZero(p.coat) && !hasFlakes(p);
}

bool glassOnly(const ShadingParams &p)
{
    return isZero(p.dielectricSpec) && isZero(p.metal) && isZero(p.metalWeight) && p.glass > 0 && isZero(p.diffuse) &&
           !extendedGlass(p) && isZero(p.coat) && !hasFlakes(p);
}

bool layeredOnly(const ShadingParams &p)
{
    return !isZero(p.dielectricSpec) && isZero(p.metal) && isZero(p.metalWeight) && isZero(p.glass) &&
           luminance(p.diffuse) > 0 && !hasSheen(p) && !p.paint && isZero(p.coat) && !hasFlakes(p) &&
           !anisotropic(p) && !p.reflectance && !p.shadowCatcher;
}

MaterialInputs constantInputs(const Material &m)
{
    MaterialInputs in;
    in.baseColor = m.baseColor;
    in.specularColor = m.specularColor;
    in.emission = m.emission;
    in.specularWeight = m.specularWeight;
    in.roughness = m.roughness;
    in.metallic = m.metallic;
    in.transmission = m.transmission;
    in.opacity = m.opacity;
    return in;
}

ShadingParams prepareMaterial(const Material &m) { return prepareMaterial(m, constantInputs(m)); }

float diffuseShare(const Material &m, const MaterialInputs &in)
{
    // The share of the surface neither metal nor glass, and of that the
    // diffuse weight.
    const float dielectric = (1.f - saturate(in.metallic, 0.f)) * (1.f - saturate(in.transmission, 0.f));
    return dielectric * saturate(m.diffuseWeight, 1.f);
}

ShadingParams prepareMaterial(const Material &m, const MaterialInputs &in)
{
    ShadingParams p;
    const Vec3 base = colour(in.baseColor, 0.8f);
    const float metallic = saturate(in.metallic, 0.f);
    const float transmission = saturate(in.transmission, 0.f);
    const float dielectric = (1.f - metallic) * (1.f - transmission);
    p.ior = std::isfinite(m.ior) ? std::clamp(m.ior, 1.0001f, 4.f) : 1.5f;
    const float r = (p.ior - 1.f) / (p.ior + 1.f);
    p.f0 = r * r;
    p.diffuse = diffuseAlbedo(in.baseColor, diffuseShare(m, in));
    p.dielectricSpec = vmin(colour(in.specularColor, 1.f), Vec3(1.f)) *
                       (dielectric * std::max(0.f, std::isfinite(in.specularWeight) ? in.specularWeight : 1.f));
    const bool ownMetal = m.metalColor.r >= 0 && m.metalColor.g >= 0 && m.metalColor.b >= 0;
    p.metal = vmin(ownMetal ? colour(m.metalColor, 0.8f) : base, Vec3(1.f)) * metallic;
    p.metalWeight = metallic;
    const float flakeSize = std::isfinite(m.flakeSize) ? m.flakeSize : 0.f;
    const float coverage = saturate(m.flakeCoverage, 0.f), flakeOpacity = saturate(m.flakeOpacity, 0.f);
    if (flakeSize > 0 && coverage * flakeOpacity > 0 && transmission < 1.f) {
        p.flakeSize = flakeSize;
        p.flakeCoverage = coverage;
        p.flakeOpacity = flakeOpacity;
        p.flakeBase = diffuseAlbedo(in.baseColor, (1.f - transmission) * saturate(m.diffuseWeight, 1.f));
        p.flakeMetal = vmin(ownMetal ? colour(m.metalColor, 0.8f) : base, Vec3(1.f));
    }
    p.glass = (1.f - metallic) * transmission;
    p.glassTint = vmin(base, Vec3(1.f));
    const float glassRough = saturate(m.glassRoughness, 0.f);
    p.glassAlpha = glassRough > 0 ? std::max(kMinAlpha, glassRough * glassRough) : 0.f;
    p.thinPane = m.thinPane;
    if (m.sheenAlbedo && maxComponent(colour(m.sheenColor, 0.f)) > 0 && dielectric > 0) {
        p.sheen = vmin(colour(m.sheenColor, 0.f), Vec3(1.f)) * dielectric;
        p.sheenRoughness = saturate(m.sheenRoughness, 0.5f);
        p.sheenAlbedo = m.sheenAlbedo.get();
        if (m.backscatterAlbedo && std::isfinite(m.backscatter) && m.backscatter > 0) {
            p.backscatter = std::min(1.f, m.backscatter);
            p.backscatterExponent = m.backscatterExponent;
            p.backscatterAlbedo = m.backscatterAlbedo.get();
        }
        if (std::isfinite(m.edginess) && m.edginess >= 0)
            p.edginess = std::min(m.edginess, 20.f);
    }
    if (std::isfinite(m.abbe) && m.abbe > 0 && m.wavelengths && !m.thinPane) {
        p.abbe = m.abbe;
        p.wavelengths = m.wavelengths.get();
    }
    p.reflectance = m.reflectance.get();
    const Vec3 coat = vmin(colour(m.coatColor, 0.f), Vec3(1.f));
    if (maxComponent(coat) > 0) {
        p.coat = coat;
        const float n = std::isfinite(m.coatIor) ? std::clamp(m.coatIor, 1.0001f, 4.f) : 1.5f;
        const float r = (n - 1.f) / (n + 1.f);
        p.coatF0 = r * r;
        const float rough = saturate(m.coatRoughness, 0.f);
        p.coatAlpha = std::max(kMinAlpha, rough * rough);
        p.coatEta = 1.f / n;
        const float thickness = std::isfinite(m.coatThickness) ? std::clamp(m.coatThickness, 0.f, 100.f) : 0.f;
        if (thickness > 0) {
            const Vec3 kept = vmax(coat, Vec3(1e-4f));
            p.coatAbsorption = Vec3(-std::log(kept.x), -std::log(kept.y), -std::log(kept.z)) * thickness;
        }
    }
    if (m.paint) {
        // The lobes are chosen by the paint's colour head on.
        p.paint = m.paint.get();
        p.paintShare = diffuseShare(m, in);
        p.diffuse = vmin(p.paint->colour(Vec3(0.f, 0.f, 1.f), Vec3(0.f, 0.f, 1.f)), Vec3(1.f)) * p.paintShare;
    }
    // The table is the conductor's colour.
    if (p.reflectance && metallic > 0)
        p.metal = vmin(p.reflectance->at(1.f), Vec3(1.f)) * metallic;
    // Beer-Lambert: at the distance the light keeps the colour; the surface
    // itself then tints nothing.
    if (!m.thinPane && std::isfinite(m.absorptionDistance) && m.absorptionDistance > 0 && p.glass > 0) {
        const Vec3 kept = vmax(p.glassTint, Vec3(1e-6f));
        p.absorption = Vec3(-std::log(kept.x), -std::log(kept.y), -std::log(kept.z)) * (1.f / m.absorptionDistance);
        p.glassTint = Vec3(1.f);
    }
    const float rough = saturate(in.roughness, 0.5f);
    p.alpha = std::max(kMinAlpha, rough * rough);
    if (std::isfinite(m.roughnessY) && m.roughnessY >= 0.f) {
        const float across = std::min(m.roughnessY, 1.f);
        p.alphaY = std::max(kMinAlpha, across * across);
        const float turn = std::isfinite(m.anisotropyAngle) ? m.anisotropyAngle * (kPi / 180.f) : 0.f;
        p.tangentCos = std::cos(turn);
        p.tangentSin = std::sin(turn);
    }
    p.opacity = saturate(in.opacity, 1.f);
    p.emission = colour(in.emission, 0.f);
    p.emissive = !isBlack(p.emission);
    if (m.shadowCatcher) {
        // No lobe: the integrator shows what lies behind it.
        const ShadingParams none;
        const Vec3 shadow = vmin(vmax(base, Vec3(0.f)), Vec3(1.f));
        p = none;
        p.diffuse = Vec3(0.f);
        p.dielectricSpec = Vec3(0.f);
        p.metal = Vec3(0.f);
        p.glassTint = shadow;
        p.shadowCatcher = true;
    }
    return p;
}

ShadingParams flaked(const ShadingParams &p, const Vec3 &q, const Vec3 &ns)
{
    ShadingParams out = p;
    out.flakeSize = 0;
    float f1, f2;
    uint32_t id;
    worley(q * (1.f / p.flakeSize), f1, f2, id);
    const uint32_t h = hash32(id * 0x9e3779b1u ^ 0x85ebca6bu);
    const bool on = unitOf(h) < p.flakeCoverage;
    const float metallic = on ? p.flakeOpacity : 0.f;
    out.diffuse = p.flakeBase * (1.f - metallic);
    out.metal = p.flakeMetal * metallic;
    out.metalWeight = metallic;
    if (on) {
        const Vec3 r(unitOf(hash32(h + 1u)) * 2.f - 1.f, unitOf(hash32(h + 2u)) * 2.f - 1.f,
                     unitOf(hash32(h + 3u)) * 2.f - 1.f);
        const Vec3 n = normalize(ns + (r - ns * dot(r, ns)) * kFlakeTilt);
        if (isFinite(n)) {
            out.flakeTilted = true;
            out.flakeNormal = n;
        }
    }
    return out;
}

Bsdf::Bsdf(const ShadingParams &params, const Vec3 &ns, const Vec3 &ng, const Vec3 &wo, const Vec3 *tangent)
    : m_p(params)
{
    m_entering = dot(wo, ng) >= 0;
    m_ng = m_entering ? ng : -ng;
    Vec3 n = dot(ns, ng) < 0 ? -ns : ns;
    n = m_entering ? n : -n;
    n = validReflectionNormal(n, m_ng, wo);
    // A shading normal that faces away from the viewer would make the
    // surface black; the geometric normal is the safe stand-in.
    if (dot(n, wo) <= 1e-4f)
        n = m_ng;
    m_woWorld = wo;
    m_ngDotN = dot(m_ng, n);
    if (glassOnly(m_p)) {
        // Smooth glass alone: sampleGlass() turns wo about n in world
        // space, and eval() reads only heights above n, so no frame.
        m_frame.n = n;
        m_wo = Vec3(0.f, 0.f, std::max(dot(wo, n), 1e-4f));
        m_pGlass = 1.f;
        return;
    }
    m_frame = Onb(n);
    if (anisotropic(m_p)) {
        m_anisotropic = true;
        // The tangent in the plane of n, turned; the frame's own where the
        // mesh gives none.
        Vec3 t = tangent ? *tangent - n * dot(n, *tangent) : m_frame.t;
        t = dot(t, t) > 1e-12f && isFinite(t) ? normalize(t) : m_frame.t;
        const Vec3 b = cross(n, t);
        m_frame.t = t * m_p.tangentCos + b * m_p.tangentSin;
        m_frame.b = cross(n, m_frame.t);
    }
    m_roughGlass = m_p.glass > 0 && m_p.glassAlpha > 0 && !m_p.thinPane;
    const bool anySpecular = !isZero(m_p.dielectricSpec) || !isZero(m_p.metal) || !isZero(m_p.metalWeight);
    const float glass = m_p.glass;
    // Most surfaces of a product scene have no specular layer at all; plain
    // diffuse needs nothing of wo in the local frame.
    const bool coated = !isZero(m_p.coat);
    if (!anySpecular && isZero(glass) && !hasSheen(m_p) && !m_p.paint && !coated) {
        m_wo = Vec3(0.f, 0.f, 1.f);
        if (luminance(m_p.diffuse) > 0)
            m_pDiffuse = 1.f;
        return;
    }
    m_wo = m_frame.toLocal(wo);
    m_wo.z = std::max(m_wo.z, 1e-4f);
    m_woS = m_wo;
    if (m_p.flakeTilted && !isZero(m_p.metal)) {
        // The flake's normal on wo's side; one that wo sees from behind
        // reflects about the surface's.
        Vec3 f = m_frame.toLocal(m_p.flakeNormal);
        f = f.z < 0 ? -f : f;
        if (isFinite(f) && dot(f, m_wo) > 1e-4f) {
            m_tilted = true;
            m_flake = Onb(normalize(f));
            m_woS = m_flake.toLocal(m_wo);
        }
    }

    const float cosO = m_wo.z;
    // What the coat reflects at wo does not reach the lobes below it.
    float coat = 0.f;
    if (coated) {
        m_woC = m_wo;
        if (m_p.coatTilted) {
            Vec3 c = m_frame.toLocal(m_p.coatNormal);
            c = c.z < 0 ? -c : c;
            if (isFinite(c) && dot(c, m_wo) > 1e-4f) {
                m_coatTilted = true;
                m_coatFrame = Onb(normalize(c));
                m_woC = m_coatFrame.toLocal(m_wo);
            }
        }
        coat = luminance(coatFresnel(m_woC.z));
        m_belowCoat = std::max(0.f, 1.f - maxComponent(coatFresnel(m_woC.z)));
        m_coatLambdaO = ggxLambda(m_woC.z, m_p.coatAlpha);
        m_coatAbsorbs = !isZero(m_p.coatAbsorption);
        if (m_coatAbsorbs) {
            const float sin2 = m_p.coatEta * m_p.coatEta * std::max(0.f, 1.f - cosO * cosO);
            m_coatPathO = 0.5f / std::sqrt(std::max(1e-6f, 1.f - sin2));
        }
    }
    // A conductor has no dielectric layer to take from the diffuse lobe.
    if (!isZero(m_p.dielectricSpec)) {
        const float specAtO = maxComponent(m_p.dielectricSpec) * (m_p.f0 + (1.f - m_p.f0) * schlickWeight(cosO));
        m_diffuseScale = std::max(0.f, 1.f - specAtO);
    }
    m_diffuseScale *= m_belowCoat;
    float diffuse = luminance(m_p.diffuse) * m_diffuseScale;
    if (hasSheen(m_p)) {
        // The sheen takes its albedo from the base, and is drawn with it.
        const float own = m_p.sheenAlbedo->at(cosO).x;
        float forward = own, albedo = own;
        if (m_p.edginess >= 0) {
            m_edgeO = std::pow(std::sqrt(std::max(0.f, 1.f - cosO * cosO)), m_p.edginess);
            forward = albedo = m_edgeO;
        }
        if (m_p.backscatterAlbedo) {
            // The light sent back keeps the amount the sheen's own lobe
            // would reflect.
            m_sheenForward = 1.f - m_p.backscatter;
            m_sheenBack = m_p.backscatter * own / std::max(1e-6f, m_p.backscatterAlbedo->at(cosO).x);
            albedo = m_sheenForward * forward + m_p.backscatter * own;
        }
        m_sheenShare = maxComponent(m_p.sheen) * albedo;
        diffuse = diffuse * (1.f - m_sheenShare) + luminance(m_p.sheen) * albedo * m_diffuseScale;
    }
    // With no other lobe the specular one's share is all there is: its
    // Fresnel term at wo says only whether there is any.
    if (anySpecular && isZero(diffuse) && isZero(glass) && maxComponent(m_p.metal) > 0 && !coated) {
        m_pSpecular = 1.f;
        m_lambdaO = lambda(m_woS);
        m_specularPdfScale = 1.f / ((1.f + m_lambdaO) * 4.f * m_woS.z);
        return;
    }
    const float specular = anySpecular ? luminance(specularFresnel(cosO)) * m_belowCoat : 0.f;
    const float total = diffuse + specular + glass + coat;
    if (total > 0) {
        m_pDiffuse = diffuse / total;
        m_pSpecular = specular / total;
        m_pGlass = glass / total;
        m_pCoat = coat / total;
    }
    if (m_pSpecular > 0) {
        m_lambdaO = lambda(m_woS);
        m_specularPdfScale = m_pSpecular / ((1.f + m_lambdaO) * 4.f * m_woS.z);
    }
}

[[gnu::always_inline]] inline float Bsdf::ggx(const Vec3 &h) const
{
    return m_anisotropic ? ggxDAniso(h, m_p.alpha, m_p.alphaY) : ggxD(h.z, m_p.alpha);
}

[[gnu::always_inline]] inline float Bsdf::lambda(const Vec3 &w) const
{
    return m_anisotropic ? ggxLambdaAniso(w, m_p.alpha, m_p.alphaY) : ggxLambda(w.z, m_p.alpha);
}

[[gnu::always_inline]] inline Vec3 Bsdf::sampleNormal(Sample2 s) const
{
    return sampleGgxVisibleNormal(m_wo, m_p.alpha, s, m_anisotropic ? m_p.alphaY : -1.f);
}

[[gnu::always_inline]] inline Vec3 Bsdf::specularFresnel(float cosH) const
{
    const float s = schlickWeight(cosH);
    const Vec3 conductor = m_p.reflectance ? m_p.reflectance->at(cosH) * m_p.metalWeight
                                           : m_p.metal + (Vec3(m_p.metalWeight) - m_p.metal) * s;
    return m_p.dielectricSpec * (m_p.f0 + (1.f - m_p.f0) * s) + conductor;
}

Vec3 Bsdf::coatFresnel(float cosH) const
{
    return m_p.coat * (m_p.coatF0 + (1.f - m_p.coatF0) * schlickWeight(cosH));
}

Vec3 Bsdf::coatTransmittance(float cosI) const
{
    const float sin2 = m_p.coatEta * m_p.coatEta * std::max(0.f, 1.f - cosI * cosI);
    const float path = m_coatPathO + 0.5f / std::sqrt(std::max(1e-6f, 1.f - sin2));
    const Vec3 &a = m_p.coatAbsorption;
    return Vec3(std::exp(-a.x * path), std::exp(-a.y * path), std::exp(-a.z * path));
}

Vec3 Bsdf::eval(const Vec3 &wiWorld, float *pdf) const
{
    return evalLobes<false>(wiWorld, pdf);
}

Vec3 Bsdf::eval(const Vec3 &wiWorld, float &pdf, float &glossyPdf) const
{
    float glossy = 0.f;
    const Vec3 f = evalLobes<false>(wiWorld, &pdf, &glossy);
    const float share = m_pSpecular + m_pCoat;
    glossyPdf = share > 0 ? glossy / share : 0.f;
    return f;
}

Vec3 Bsdf::evalDiffuse(const Vec3 &wiWorld) const
{
    return evalLobes<true>(wiWorld, nullptr);
}

template <bool kDiffuseOnly>
[[gnu::always_inline]] inline Vec3 Bsdf::evalLobes(const Vec3 &wiWorld, float *pdf, float *glossy) const
{
    if (pdf)
        *pdf = 0.f;
    const float up = dot(wiWorld, m_ng);
    if (up <= 0)
        return Vec3(0.f);
    Vec3 f(0.f);
    float density = 0.f;
    const Vec3 wi = m_frame.toLocal(wiWorld);
    if (wi.z > 0)
        f = evalLocal<kDiffuseOnly>(wi, density, glossy);
    // The mirror image's height in the shading frame, from what is in hand:
    // it is rarely above the surface, and the full mirror costs a frame
    // change. A tiny margin keeps the cheap test from missing one that the
    // full one would take.
    const Vec3 below = wi.z - 2.f * up * m_ngDotN <= -1e-6f ? Vec3(0.f) : m_frame.toLocal(mirrored(wiWorld));
    if (below.z > 0) {
        float belowDensity;
        f += evalLocal<kDiffuseOnly>(below, belowDensity, glossy);
        density += belowDensity;
    }
    if (pdf)
        *pdf = density;
    return f;
}

template <bool kDiffuseOnly>
[[gnu::always_inline]] inline Vec3 Bsdf::evalLocal(const Vec3 &wi, float &density, float *glossy) const
{
    Vec3 f(0.f);
    density = 0.f;
    if (m_pDiffuse > 0) {
        const Vec3 albedo = m_p.paint ? m_p.paint->colour(m_wo, wi) * m_p.paintShare : m_p.diffuse;
        f += albedo * (m_diffuseScale * (1.f - m_sheenShare) * kInvPi * wi.z);
        density += m_pDiffuse * wi.z * kInvPi;
        if (m_sheenShare > 0) {
            const float forward = m_p.edginess >= 0
                                      ? m_edgeO * kInvPi * wi.z
                                      : sheenLobe(m_wo.z, wi.z, normalize(m_wo + wi).z, m_p.sheenRoughness);
            f += m_p.sheen *
                 (m_diffuseScale *
                  (m_sheenForward * forward +
                   (m_sheenBack > 0 ? m_sheenBack * backscatterLobe(m_wo, wi, m_p.backscatterExponent) : 0.f)));
        }
    }
    if (kDiffuseOnly)
        return f;
    if (m_pSpecular > 0) {
        // About a flake's own normal where it has one.
        const Vec3 wiS = m_tilted ? m_flake.toLocal(wi) : wi;
        if (wiS.z > 0) {
            const Vec3 h = normalize(m_woS + wiS);
            const float d = ggx(h);
            const float g2 = 1.f / (1.f + m_lambdaO + lambda(wiS));
            f += specularFresnel(dot(m_woS, h)) * (m_belowCoat * d * g2 / (4.f * m_woS.z));
            // Visible-normal sampling: G1(wo) D(h) / (4 cos(theta_o)).
            const float own = m_specularPdfScale * d;
            density += own;
            if (glossy)
                *glossy += own;
        }
    }
    // All so far lies below the coat.
    if (m_coatAbsorbs)
        f = f * coatTransmittance(wi.z);
    if (m_pCoat > 0) {
        const Vec3 wiC = m_coatTilted ? m_coatFrame.toLocal(wi) : wi;
        if (wiC.z > 0) {
            const Vec3 h = normalize(m_woC + wiC);
            const float d = ggxD(h.z, m_p.coatAlpha);
            const float g2 = 1.f / (1.f + m_coatLambdaO + ggxLambda(wiC.z, m_p.coatAlpha));
            f += coatFresnel(dot(m_woC, h)) * (d * g2 / (4.f * m_woC.z));
            const float own = m_pCoat * d / ((1.f + m_coatLambdaO) * 4.f * m_woC.z);
            density += own;
            if (glossy)
                *glossy += own;
        }
    }
    return f;
}

// The operations of evalLobes() and evalLocal() with the lobes a layered
// surface has, in their order.
Vec3 LayeredLobes::eval(const Vec3 &wiWorld, float &pdf, bool &folds) const
{
    pdf = 0.f;
    folds = false;
    const float up = dot(wiWorld, ng);
    if (up <= 0)
        return Vec3(0.f);
    const Vec3 wi = frame.toLocal(wiWorld);
    if (!(wi.z - 2.f * up * dot(ng, frame.n) <= -1e-6f)) {
        folds = true;
        return Vec3(0.f);
    }
    if (!(wi.z > 0))
        return Vec3(0.f);
    const ShadingParams &p = params;
    Vec3 f = p.diffuse * (diffuseScale * kInvPi * wi.z);
    float density = diffuseOdds * wi.z * kInvPi;
    const Vec3 h = normalize(wo + wi);
    const float d = ggxD(h.z, p.alpha);
    const float g2 = 1.f / (1.f + lambdaO + ggxLambda(wi.z, p.alpha));
    f += p.dielectricSpec * (p.f0 + (1.f - p.f0) * schlickWeight(dot(wo, h))) * (d * g2 / (4.f * wo.z));
    density += pdfScale * d;
    pdf = density;
    return f;
}

float Bsdf::pdf(const Vec3 &wiWorld) const
{
    float p;
    eval(wiWorld, &p);
    return p;
}

bool Bsdf::sampleGlass(float choice, Sample2 s, BsdfSample &out) const
{
    out.transmitted = false;
    if (m_p.thinPane)
        return samplePane(choice, m_p.glass / m_pGlass, out);
    if (m_roughGlass)
        return sampleRoughGlass(choice, s, m_p.glass / m_pGlass, out);
    // Directions about the shading normal in world space (the frame's n),
    // with wo's height in the frame, m_wo.z, clamped as eval() has it.
    const Vec3 &n = m_frame.n;
    const float cosO = dot(m_woWorld, n);
    const float eta = m_entering ? 1.f / m_p.ior : m_p.ior;
    float cosT;
    const float fr = fresnelDielectric(m_wo.z, eta, cosT);
    out.delta = true;
    out.pdf = m_pGlass;
    const float w = m_p.glass / m_pGlass;
    if (cosT == 0.f) {
        // Caught by total internal reflection about the interpolated normal
        // where the facet itself would let the light out: a coarse mesh's
        // rim would keep such paths circling inside until the depth runs
        // out. The facet decides.
        const Vec3 &wo = m_woWorld;
        const float cosG = dot(wo, m_ng);
        float cosTg;
        const float frG = fresnelDielectric(cosG, eta, cosTg);
        if (cosG > 0.f && cosTg > 0.f) {
            if (choice < frG) {
                out.wi = reflect(wo, m_ng);
                out.weight = Vec3(w);
                return dot(out.wi, m_ng) > 0;
            }
            out.wi = normalize(-wo * eta + m_ng * (eta * cosG - cosTg));
            out.weight = m_p.glassTint * w;
            out.transmitted = true;
            return dot(out.wi, m_ng) < 0;
        }
    }
    const FilmSplit film = filmSplit(m_wo.z, fr);
    // A direction on the wrong side of the geometric surface is mirrored
    // about it rather than dropped: dropping darkens the rims.
    if (choice < film.odds) {
        out.wi = n * (cosO + m_wo.z) - m_woWorld;
        if (dot(out.wi, m_ng) <= 0)
            out.wi = normalize(mirrored(out.wi));
        out.weight = film.reflected * w;
        return dot(out.wi, m_ng) > 0;
    }
    out.wi = normalize(-m_woWorld * eta + n * (eta * cosO - cosT));
    if (dot(out.wi, m_ng) >= 0)
        out.wi = normalize(mirrored(out.wi));
    out.weight = m_p.glassTint * film.through * w;
    out.transmitted = true;
    return dot(out.wi, m_ng) < 0;
}

// Light meeting a glass from outside under a film: what the film's table
// reflects by colour, the rest let through, and the odds of each by their
// brightness; else the dielectric's own Fresnel term fr, whose odds weigh
// each side by 1. From inside the glass's own term holds.
Bsdf::FilmSplit Bsdf::filmSplit(float cosTheta, float fr) const
{
    FilmSplit split;
    split.odds = fr;
    if (!m_p.reflectance || !m_entering)
        return split;
    const Vec3 r = vmin(vmax(m_p.reflectance->at(cosTheta), Vec3(0.f)), Vec3(1.f));
    split.odds = std::clamp(luminance(r), 1e-4f, 1.f - 1e-4f);
    split.reflected = r * (1.f / split.odds);
    split.through = (Vec3(1.f) - r) * (1.f / (1.f - split.odds));
    return split;
}

// GGX reflection and refraction by the Fresnel term of a visible normal.
// The weight is the tint alone: the light the single-scattering lobe
// would lose to masking is kept (it leaves after more bounces between the
// facets), so a white rough glass gives back all it takes. No light sample
// weighs against it: it counts as a delta lobe.
bool Bsdf::sampleRoughGlass(float choice, Sample2 s, float w, BsdfSample &out) const
{
    const float eta = m_entering ? 1.f / m_p.ior : m_p.ior;
    const Vec3 m = sampleGgxVisibleNormal(m_wo, m_p.glassAlpha, s);
    const float cosOm = dot(m_wo, m);
    float cosT;
    const float fr = cosOm > 0 ? fresnelDielectric(cosOm, eta, cosT) : 1.f;
    out.delta = true;
    out.pdf = m_pGlass;
    const FilmSplit film = cosOm > 0 ? filmSplit(cosOm, fr) : FilmSplit{1.f};
    if (choice < film.odds || !(cosOm > 0)) {
        Vec3 local = reflect(m_wo, m);
        // Below the surface: the mirror direction about the normal instead.
        if (local.z <= 0)
            local = Vec3(-m_wo.x, -m_wo.y, m_wo.z);
        out.wi = m_frame.toWorld(local);
        if (dot(out.wi, m_ng) <= 0)
            out.wi = normalize(mirrored(out.wi));
        out.weight = film.reflected * w;
        return dot(out.wi, m_ng) > 0;
    }
    Vec3 local = -m_wo * eta + m * (eta * cosOm - cosT);
    if (local.z >= 0)
        local.z = -local.z;
    out.wi = normalize(m_frame.toWorld(local));
    if (dot(out.wi, m_ng) >= 0)
        out.wi = normalize(mirrored(out.wi));
    out.weight = m_p.glassTint * film.through * w;
    out.transmitted = true;
    return dot(out.wi, m_ng) < 0;
}

// A pane thin against what it shows: light passes straight through, or is
// mirrored by the two faces together, 2R / (1 + R) of it with what returns
// between them.
bool Bsdf::samplePane(float choice, float w, BsdfSample &out) const
{
    // A film's own reflectance, tinted, and the rest let through; else the
    // two faces' together.
    Vec3 reflectance, transmittance;
    if (m_p.reflectance) {
        const Vec3 r = vmin(m_p.reflectance->at(m_wo.z), Vec3(1.f));
        reflectance = r * m_p.glassTint;
        transmittance = Vec3(1.f) - r;
    } else {
        float cosT;
        const float r = fresnelDielectric(m_wo.z, 1.f / m_p.ior, cosT);
        reflectance = Vec3(2.f * r / (1.f + r));
        transmittance = (Vec3(1.f) - reflectance) * m_p.glassTint;
    }
    const float pr = std::clamp(luminance(reflectance) / std::max(1e-6f, luminance(reflectance + transmittance)),
                                0.f, 1.f);
    out.delta = true;
    if (choice < pr) {
        const Vec3 &n = m_frame.n;
        out.wi = n * (2.f * dot(m_woWorld, n)) - m_woWorld;
        if (dot(out.wi, m_ng) <= 0)
            out.wi = normalize(mirrored(out.wi));
        out.pdf = m_pGlass * pr;
        out.weight = reflectance * (w / std::max(pr, 1e-6f));
        return dot(out.wi, m_ng) > 0;
    }
    out.wi = -m_woWorld;
    out.pdf = m_pGlass * (1.f - pr);
    out.weight = transmittance * (w / std::max(1.f - pr, 1e-6f));
    out.transmitted = true;
    return true;
}

// sample() of a surface with the diffuse lobe alone, as eval() would weigh
// it: f / pdf is the albedo whichever of wi and its mirror the shading
// hemisphere holds, so only the density needs both.
bool Bsdf::sampleDiffuseOnly(Sample2 s, BsdfSample &out) const
{
    const Vec3 local = sampleCosineHemisphere(s);
    if (local.z <= 0)
        return false;
    out.wi = m_frame.toWorld(local);
    float up = dot(out.wi, m_ng);
    if (up <= 0) {
        out.wi = normalize(mirrored(out.wi));
        up = dot(out.wi, m_ng);
        if (up <= 0)
            return false;
    }
    const float cosDirect = dot(out.wi, m_frame.n);
    const float cosMirrored = cosDirect - 2.f * up * m_ngDotN;
    out.pdf = (std::max(0.f, cosDirect) + std::max(0.f, cosMirrored)) * (m_pDiffuse * kInvPi);
    if (out.pdf <= 0)
        return false;
    out.weight = m_p.diffuse * (m_diffuseScale / m_pDiffuse);
    out.delta = false;
    return true;
}

// sample() of the specular lobe alone, without a second eval(): in f / pdf
// of visible-normal sampling D cancels, leaving F G2 / G1.
[[gnu::always_inline]] inline bool Bsdf::sampleSpecularOnly(Sample2 s, BsdfSample &out) const
{
    if (!(m_pSpecular > 0))
        return false;
    const Vec3 sampled = reflect(m_wo, sampleNormal(s));
    if (sampled.z <= 0)
        return false;
    out.wi = m_frame.toWorld(sampled);
    const float up = dot(out.wi, m_ng);
    // The direction as eval() sees it: a peaked lobe's density moves with
    // the half vector's rounding.
    const Vec3 wi = m_frame.toLocal(out.wi);
    // Where the mirror image below adds nothing (eval()'s test), as is
    // nearly always the case; else eval() weighs both.
    if (up > 0 && wi.z > 0 && wi.z - 2.f * up * m_ngDotN <= -1e-6f) {
        const Vec3 h = normalize(m_wo + wi);
        out.pdf = m_specularPdfScale * ggx(h);
        if (!(out.pdf > 0))
            return false;
        const float g = (1.f + m_lambdaO) / ((1.f + m_lambdaO + lambda(wi)) * m_pSpecular);
        out.weight = specularFresnel(dot(m_wo, h)) * (g * m_belowCoat);
        out.delta = false;
        return true;
    }
    if (up <= 0)
        out.wi = normalize(mirrored(out.wi));
    return weighByEval(out);
}

bool Bsdf::sample(float lobeChoice, Sample2 s, BsdfSample &out) const
{
    if (m_pDiffuse == 1.f && m_pSpecular == 0.f && m_pGlass == 0.f && m_sheenShare == 0.f && !m_p.paint)
        return sampleDiffuseOnly(s, out);
    if (lobeChoice < m_pGlass)
        return sampleGlass(lobeChoice / m_pGlass, s, out);
    if (m_pDiffuse == 0.f && m_pGlass == 0.f && m_pCoat == 0.f && !m_tilted)
        return sampleSpecularOnly(s, out);
    const float choice = lobeChoice - m_pGlass;
    Vec3 wi;
    if (choice < m_pDiffuse)
        wi = sampleCosineHemisphere(s);
    else if (choice < m_pDiffuse + m_pSpecular)
        wi = glossyDirection(false, s);
    else if (m_pCoat > 0)
        wi = glossyDirection(true, s);
    else
        return false;
    if (wi.z <= 0)
        return false;
    out.wi = m_frame.toWorld(wi);
    if (dot(out.wi, m_ng) <= 0)
        out.wi = normalize(mirrored(out.wi));
    return weighByEval(out);
}

[[gnu::always_inline]] inline Vec3 Bsdf::glossyDirection(bool coat, Sample2 s) const
{
    if (!coat)
        return m_tilted ? m_flake.toWorld(reflect(m_woS, sampleGgxVisibleNormal(m_woS, m_p.alpha, s)))
                        : reflect(m_wo, sampleNormal(s));
    return m_coatTilted ? m_coatFrame.toWorld(reflect(m_woC, sampleGgxVisibleNormal(m_woC, m_p.coatAlpha, s)))
                        : reflect(m_wo, sampleGgxVisibleNormal(m_wo, m_p.coatAlpha, s));
}

bool Bsdf::sampleGlossy(float choice, Sample2 s, Vec3 &wiWorld) const
{
    const float share = m_pSpecular + m_pCoat;
    if (!(share > 0))
        return false;
    const Vec3 wi = glossyDirection(!(choice * share < m_pSpecular), s);
    if (wi.z <= 0)
        return false;
    wiWorld = m_frame.toWorld(wi);
    if (dot(wiWorld, m_ng) <= 0)
        wiWorld = normalize(mirrored(wiWorld));
    return dot(wiWorld, m_ng) > 0;
}

bool Bsdf::weighByEval(BsdfSample &out) const
{
    const Vec3 f = mixesGlossy() ? eval(out.wi, out.pdf, out.glossyPdf) : eval(out.wi, &out.pdf);
    if (out.pdf <= 0)
        return false;
    out.weight = f * (1.f / out.pdf);
    out.delta = false;
    return true;
}

}  // namespace vyr::pt
