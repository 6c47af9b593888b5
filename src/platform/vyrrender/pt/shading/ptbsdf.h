// Surface scattering of the layered material: Lambert diffuse under a GGX
// specular layer (dielectric Fresnel), a GGX conductor blended in by
// metallic, and smooth glass blended in by transmission.
#pragma once

#include "vyrrender/pt/ptmath.h"
#include "vyrrender/pt/ptsampler.h"
#include "vyrrender/pt/ptscene.h"

namespace vyr::pt {

// Unpolarised Fresnel reflectance of a smooth dielectric; eta = n_i / n_t.
// A zero cosT means total internal reflection.
float fresnelDielectric(float cosI, float eta, float &cosT);
// Mirror of w about n.
inline Vec3 reflect(const Vec3 &w, const Vec3 &n) { return n * (2.f * dot(w, n)) - w; }

// A material's lobe weights, worked out once when the material is set.
struct ShadingParams {
    Vec3 diffuse;         // diffuse albedo
    Vec3 dielectricSpec;  // tint of the dielectric specular layer
    float f0 = 0.04f;     // its normal-incidence reflectance
    Vec3 metal;           // conductor reflectance at normal incidence, weighted
    float metalWeight = 0;
    float glass = 0;      // weight of the smooth glass lobe
    Vec3 glassTint;
    float ior = 1.5f;
    float alpha = 0.25f;  // GGX roughness
    Vec3 sheen;            // colour of the sheen lobe
    float sheenRoughness = 0.5f;
    const ReflectanceTable *sheenAlbedo = nullptr;  // null: no sheen
    // The sheen's share sent back towards the view, its lobe's exponent
    // and directional albedo.
    float backscatter = 0;
    float backscatterExponent = 2;
    const ReflectanceTable *backscatterAlbedo = nullptr;
    float edginess = -1;   // velvet's rim exponent; below 0: none
    float alphaY = 0;      // across the tangent, anisotropic; 0: as alpha
    float tangentCos = 1, tangentSin = 0;  // the tangent's turn about the normal
    float glassAlpha = 0;  // of the glass lobe; 0: smooth
    float abbe = 0;        // dispersion of the glass lobe; 0: none
    const WavelengthTable *wavelengths = nullptr;
    Vec3 absorption;       // inside the glass, per unit length
    bool thinPane = false;
    const ReflectanceTable *reflectance = nullptr;  // the material's, by angle
    bool shadowCatcher = false;  // diffuse is the full shadow's tint
    Vec3 coat;             // tint of the clear coat over everything; 0: none
    float coatF0 = 0.04f;
    float coatAlpha = 0.01f;
    // What the coat absorbs per unit of (1/cos + 1/cos) / 2 inside it, and
    // its relative index's inverse; 0: nothing.
    Vec3 coatAbsorption;
    float coatEta = 1.f / 1.5f;
    // Where the coat's bump bends it at a hit: its normal (world space).
    bool coatTilted = false;
    Vec3 coatNormal;
    // Flakes (see Material): their cells' size, the draw below which a
    // cell holds one and its opacity; the diffuse albedo and the metal
    // they blend. Where a hit lies on one, flaked() gives the params there.
    float flakeSize = 0, flakeCoverage = 0, flakeOpacity = 0;
    Vec3 flakeBase, flakeMetal;
    // On a flake: the conductor lobe's own normal (world space).
    bool flakeTilted = false;
    Vec3 flakeNormal;
    const PaintModel *paint = nullptr;  // the base's colour by angle, times paintShare
    float paintShare = 0;
    float opacity = 1;
    Vec3 emission;
    bool emissive = false;
};

// The inputs a texture program may drive, at one hit.
struct MaterialInputs {
    vyrColor baseColor, specularColor, emission;
    float specularWeight = 1, roughness = 0.5f, metallic = 0, transmission = 0, opacity = 1;
};
// The material's constants.
MaterialInputs constantInputs(const Material &material);

// Clamps every input to its meaningful range (non-finite values take the
// defaults).
ShadingParams prepareMaterial(const Material &material);
// The same with `inputs` in place of the material's constants (their values
// at a hit).
ShadingParams prepareMaterial(const Material &material, const MaterialInputs &inputs);
// prepareMaterial(material, inputs).diffuse is diffuseAlbedo(its base
// colour, diffuseShare(material, inputs)).
float diffuseShare(const Material &material, const MaterialInputs &inputs);
// Inline: the batched lanes make one per textured hit.
inline Vec3 diffuseAlbedo(const vyrColor &baseColor, float share)
{
    const Vec3 c(baseColor);
    return vmin(isFinite(c) ? vmax(c, Vec3(0.f)) : Vec3(0.8f), Vec3(1.f)) * share;
}

// The directional albedo of a white sheen lobe of this roughness by the
// cosine of the view (in x of each entry), integrated numerically.
std::shared_ptr<const ReflectanceTable> sheenAlbedo(float roughness);
inline bool hasSheen(const ShadingParams &p) { return p.sheenAlbedo != nullptr; }
// The same of the lobe that sends light back towards the view, by cos^n
// of the angle to it.
std::shared_ptr<const ReflectanceTable> backscatterAlbedo(float exponent);
// The params at a hit of a flaked material (p.flakeSize > 0), at the
// object-space point q with shading normal ns (world): on a flake its metal
// at its opacity, reflecting about its own tilted normal; the base
// elsewhere.
ShadingParams flaked(const ShadingParams &p, const Vec3 &q, const Vec3 &ns);
inline bool hasFlakes(const ShadingParams &p) { return p.flakeSize > 0; }
// Whether the specular lobe has a roughness of its own across the tangent.
inline bool anisotropic(const ShadingParams &p) { return p.alphaY > 0; }
// Diffuse alone, with some albedo: the Bsdf of such a surface samples the
// cosine lobe and nothing else.
bool diffuseOnly(const ShadingParams &params);
// The conductor's glossy lobe alone, with some reflectance: the Bsdf of
// such a surface samples its visible normals and nothing else, its Fresnel
// term metal + (metalWeight - metal) s.
bool conductorOnly(const ShadingParams &params);
// Smooth glass alone: the Bsdf reflects or refracts about the shading normal
// by its Fresnel term and builds no frame.
bool glassOnly(const ShadingParams &params);
// Diffuse, with some albedo, under a glossy dielectric layer (isotropic,
// tinted by dielectricSpec), and nothing else: no metal, glass, coat,
// sheen, paint, flakes or table of its own.
bool layeredOnly(const ShadingParams &params);
// Glass with more than a smooth surface: rough, absorbing or a thin pane.
inline bool extendedGlass(const ShadingParams &p)
{
    return p.glass > 0 && (p.glassAlpha > 0 || p.thinPane || p.reflectance || p.abbe > 0 || p.absorption.x > 0 ||
                           p.absorption.y > 0 || p.absorption.z > 0);
}

// Bsdf::eval() of a diffuse-only material (see diffuseOnly()) whose
// shading normal n needs no bending, without the frame: the diffuse lobe
// reads only the cosines about n. ng is the geometric normal on wo's side.
struct DiffuseLobe {
    Vec3 albedo, n, ng;

    Vec3 eval(const Vec3 &wi, float &pdf) const
    {
        pdf = 0.f;
        const float up = dot(wi, ng);
        if (up <= 0)
            return Vec3(0.f);
        Vec3 f(0.f);
        const float z = dot(wi, n);
        if (z > 0) {
            f = albedo * (kInvPi * z);
            pdf = z * kInvPi;
        }
        // What the shading hemisphere holds below the geometric plane,
        // mirrored back above it.
        if (!(z - 2.f * up * dot(ng, n) <= -1e-6f)) {
            const float below = dot(wi - ng * (2.f * dot(wi, ng)), n);
            if (below > 0) {
                f += albedo * (kInvPi * below);
                pdf += below * kInvPi;
            }
        }
        return f;
    }
};

// Bsdf::eval() of a layered surface (layeredOnly()) from what its
// constructor made of wo, handed over by the batched lanes: its frame (n
// on wo's side), the geometric normal on wo's side, wo in the frame, the
// diffuse lobe's scale and odds, Smith's lambda of wo and the glossy
// density's scale. Where wi's mirror image below the geometric plane may
// add to it, `folds` is set instead, for the Bsdf's own eval().
struct LayeredLobes {
    const ShadingParams &params;
    Onb frame;
    Vec3 ng, wo;
    float diffuseScale, diffuseOdds, lambdaO, pdfScale;

    Vec3 eval(const Vec3 &wi, float &pdf, bool &folds) const;
};

struct BsdfSample {
    Vec3 wi;
    Vec3 weight;       // f * |cos| / pdf
    float pdf = 0;     // solid angle; for a delta lobe its choice probability
    bool delta = false;
    bool transmitted = false;  // wi crosses the surface into the other side
    // Where the Bsdf mixesGlossy(): sampleGlossy()'s density of wi.
    float glossyPdf = 0;
};

class Bsdf {
public:
    // wo points away from the surface, towards where the ray came from; ns
    // is the shading normal and ng the geometric normal (outside by winding).
    // An anisotropic surface takes its frame's tangent from `tangent` (the
    // mesh's direction of increasing u).
    Bsdf(const ShadingParams &params, const Vec3 &ns, const Vec3 &ng, const Vec3 &wo,
         const Vec3 *tangent = nullptr);

    // Whether any lobe can be evaluated for a given direction (light samples
    // are useless otherwise).
    bool hasSmoothLobes() const { return m_pDiffuse + m_pSpecular + m_pCoat > 0; }
    bool scatters() const { return m_pDiffuse + m_pSpecular + m_pGlass + m_pCoat > 0; }
    // Whether sample() reads its direction draw: not with glass alone.
    bool readsDirection() const { return m_pDiffuse + m_pSpecular + m_pCoat > 0 || m_roughGlass; }
    // Whether sample() reads its lobe choice: not with a single lobe that
    // has no choice of its own to make (glass chooses by Fresnel).
    bool choosesLobe() const
    {
        return m_pGlass > 0 || int(m_pDiffuse > 0) + int(m_pSpecular > 0) + int(m_pCoat > 0) > 1;
    }
    // f * |cos(theta_i)| of the smooth lobes; with pdf, also the density
    // with which sample() picks wi. Light comes from the side of the
    // geometric normal that wo is on only (no leaks through thin surfaces);
    // what the shading normal's hemisphere holds beyond it is folded back
    // into that side by mirroring about the geometric plane, so that no
    // energy is lost where the two normals disagree.
    Vec3 eval(const Vec3 &wi, float *pdf = nullptr) const;
    // The same with sampleGlossy()'s density of wi.
    Vec3 eval(const Vec3 &wi, float &pdf, float &glossyPdf) const;
    // eval() of the diffuse lobe (with its sheen) alone: how a surface is
    // lit by what its reflections do not show.
    Vec3 evalDiffuse(const Vec3 &wi) const;
    float pdf(const Vec3 &wi) const;
    bool sample(float lobeChoice, Sample2 s, BsdfSample &out) const;
    // Whether a diffuse lobe lies under glossy ones: sample() then picks the
    // glossy lobes only at their odds, which a light sample drawn by them
    // alone makes up for.
    bool mixesGlossy() const { return m_pDiffuse > 0 && m_pSpecular + m_pCoat > 0; }
    // A direction drawn by the glossy lobes alone, the choice between
    // the specular and the coat's at their odds (world space).
    bool sampleGlossy(float choice, Sample2 s, Vec3 &wi) const;
    // Whether sampleGlossy() reads its choice: with both glossy lobes.
    bool choosesGlossyLobe() const { return m_pSpecular > 0 && m_pCoat > 0; }

    // Whether wo is on the outside of the surface.
    bool entering() const { return m_entering; }
    // Geometric normal turned towards wo, for ray offsets.
    const Vec3 &facingNormal() const { return m_ng; }
    // The normal of the shading frame, on the side of wo.
    const Vec3 &shadingNormal() const { return m_frame.n; }

private:
    Vec3 specularFresnel(float cosH) const;
    Vec3 coatFresnel(float cosH) const;
    // What the coat lets through to the lobes below it and back, for wi.
    Vec3 coatTransmittance(float cosI) const;
    // GGX of the specular lobe, isotropic or not, in the shading frame.
    float ggx(const Vec3 &h) const;
    float lambda(const Vec3 &w) const;
    Vec3 sampleNormal(Sample2 s) const;
    // With glossy, also the glossy lobes' part of the density.
    template <bool kDiffuseOnly>
    Vec3 evalLobes(const Vec3 &wi, float *pdf, float *glossy = nullptr) const;
    // eval() of one direction in the shading frame, wi.z > 0.
    template <bool kDiffuseOnly>
    Vec3 evalLocal(const Vec3 &wi, float &density, float *glossy = nullptr) const;
    // sample()'s direction (local) of the specular lobe, or of the coat's.
    Vec3 glossyDirection(bool coat, Sample2 s) const;
    Vec3 mirrored(const Vec3 &w) const { return w - m_ng * (2.f * dot(w, m_ng)); }
    struct FilmSplit {
        float odds;  // of reflecting
        Vec3 reflected{1.f}, through{1.f};  // each side's weight over its odds
    };
    FilmSplit filmSplit(float cosTheta, float fr) const;
    bool sampleGlass(float choice, Sample2 s, BsdfSample &out) const;
    bool sampleRoughGlass(float choice, Sample2 s, float weight, BsdfSample &out) const;
    bool samplePane(float choice, float weight, BsdfSample &out) const;
    bool sampleDiffuseOnly(Sample2 s, BsdfSample &out) const;
    bool sampleSpecularOnly(Sample2 s, BsdfSample &out) const;
    // Weighs a drawn out.wi by eval() and its density; false where it has none.
    bool weighByEval(BsdfSample &out) const;

    const ShadingParams &m_p;
    Onb m_frame;
    Vec3 m_ng;
    Vec3 m_wo;       // local
    Vec3 m_woWorld;
    float m_ngDotN;  // of the two normals, for the mirror image's height
    bool m_entering;  // wo on the outside of the surface
    bool m_roughGlass = false;
    bool m_anisotropic = false;
    float m_pDiffuse = 0, m_pSpecular = 0, m_pGlass = 0;
    float m_diffuseScale = 1;
    float m_sheenShare = 0;  // of the base the sheen takes at wo
    // Of the sheen: the forward lobe's weight, and the backscatter lobe's
    // scaled so that the two together reflect the forward lobe's albedo.
    float m_sheenForward = 1, m_sheenBack = 0;
    // Velvet's rim lobe at wo: sin(theta_o)^edginess.
    float m_edgeO = 0;
    // The coat's absorption takes half a path length at wo; whether it
    // absorbs at all.
    float m_coatPathO = 0;
    bool m_coatAbsorbs = false;
    // The coat's own frame in the shading frame where its bump bends it,
    // and wo in it (wo itself without).
    bool m_coatTilted = false;
    Onb m_coatFrame;
    Vec3 m_woC;
    // The clear coat: its lobe's share, what it lets through to the lobes
    // below at wo, and Smith's lambda of wo at its roughness.
    float m_pCoat = 0, m_belowCoat = 1, m_coatLambdaO = 0;
    // A flake's frame in the shading frame, and wo in it (wo itself
    // without one).
    bool m_tilted = false;
    Onb m_flake;
    Vec3 m_woS;
    // What eval() needs of wo alone: Smith's lambda and the density scale
    // of visible-normal sampling.
    float m_lambdaO = 0;
    float m_specularPdfScale = 0;
};

}  // namespace vyr::pt
