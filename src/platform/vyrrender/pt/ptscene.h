// Plain-data description of what the path tracer renders. The scene model
// fills these; the renderer copies what it needs, so the caller may drop or
// change them after handing them over.
//
// World space is right-handed with +y up. Matrices are the render library's
// row-vector form: p_world = p * M, translation in m[12..14].
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "vyrrender/pt/lighting/ptlightprofile.h"
#include "vyrrender/pt/system/ptpages.h"
#include "vyrrender/pt/shading/ptpaint.h"
#include "vyrrender/pt/shading/ptreflectance.h"
#include "vyrrender/pt/shading/pttexprogram.h"
#include "vyrrender/pt/shading/ptwavelengths.h"
#include "vyrrender/pt/shading/pttexture.h"
#include "vyrrender/math/vyrmath.h"

namespace vyr::pt {

struct Uv {
    float u = 0, v = 0;
};

// One triangle mesh; one BVH is built per mesh and shared by its instances.
struct Mesh {
    std::vector<vyrVectorf> positions;
    // Per vertex; used only when there is one per position.
    std::vector<vyrVectorf> normals;
    std::vector<Uv> uvs;
    // The colour set, RGBA per vertex.
    std::vector<Vec4> colors;
    // Three vertex indices per triangle, counter-clockwise seen from outside.
    std::vector<uint32_t> indices;
};

struct Instance {
    uint32_t mesh = 0;
    uint32_t material = 0;
    vyrMatrix objectToWorld;
};

// A layered physically based material. Reflectance follows the metallic
// workflow: metallic blends a conductor tinted by the base colour over a
// dielectric whose specular layer sits on a diffuse base; transmission
// replaces the diffuse base with smooth glass.
struct Material {
    vyrColor baseColor{0.8f};
    float diffuseWeight = 1.f;
    vyrColor specularColor{1.f};
    float specularWeight = 1.f;
    float roughness = 0.5f;
    float metallic = 0.f;
    float transmission = 0.f;
    float ior = 1.5f;
    // Below 1 the surface is partly cut away (stochastically, per ray).
    float opacity = 1.f;
    // Radiance emitted, from the faces switched on below: the front is the
    // side the winding faces.
    vyrColor emission{0.f};
    bool emitFront = true;
    bool emitBack = true;
    // Off, camera rays pass through the surface (it still lights, shades
    // and shows in reflections).
    bool cameraVisible = true;
    // Off, rays after a bounce pass through it: its light then comes by
    // light sampling alone, to the diffuse lobes (no reflection shows it).
    bool reflectionVisible = true;
    // Off, it casts no shadow: shadow rays pass through it.
    bool shadowVisible = true;
    // Of the glass lobe: its own roughness (0: smooth); the distance inside
    // at which light keeps the base colour (Beer-Lambert; 0 or less: the
    // colour tints each crossing of the surface instead); a thin pane that
    // light passes straight through, tinted once.
    // A sheen over the diffuse base (cloth, velvet): its colour and
    // roughness, and its directional albedo by the cosine of the view
    // (sheenAlbedo()), which the base gives up to it.
    vyrColor sheenColor{0.f};
    float sheenRoughness = 0.5f;
    std::shared_ptr<const ReflectanceTable> sheenAlbedo;
    // The share of the sheen sent back towards the view, the exponent of
    // its lobe and that lobe's albedo (backscatterAlbedo()).
    float backscatter = 0.f;
    float backscatterExponent = 2.f;
    std::shared_ptr<const ReflectanceTable> backscatterAlbedo;
    // Velvet: the rest of the sheen lights the rim, sin(view)^edginess of
    // it leaving as a cosine lobe (below 0: the sheen's own lobe instead).
    float edginess = -1.f;
    // Anisotropic GGX: the roughness across the tangent (below 0: as
    // `roughness`, which is then the roughness along it), and the turn of
    // the tangent from the mesh's direction of increasing u, degrees.
    float roughnessY = -1.f;
    float anisotropyAngle = 0.f;
    // Where the tangent runs instead: 1 away from the z axis of the
    // brushing's mapping (radial), 2 round it (circular); toMapping takes
    // object space into the mapping's, fromMapping back.
    uint8_t brushing = 0;
    vyrMatrix toMapping, fromMapping;
    float glassRoughness = 0.f;
    // Dispersion: the Abbe number of the glass's index (0: none); a path
    // through it takes one band of `wavelengths` and its index there.
    float abbe = 0.f;
    std::shared_ptr<const WavelengthTable> wavelengths;
    float absorptionDistance = 0.f;
    bool thinPane = false;
    // Where set, the conductor's reflectance (times metallic) in place of
    // the base colour's, or a thin pane's in place of its two faces'.
    std::shared_ptr<const ReflectanceTable> reflectance;
    // Catches shadows: the camera sees through it what lies behind, tinted
    // towards the base colour by the share of light the scene keeps from
    // it; bounces pass through it.
    bool shadowCatcher = false;
    // A clear coat over all the other lobes, of its own colour (black:
    // none), roughness and index.
    vyrColor coatColor{0.f};
    float coatRoughness = 0.f;
    float coatIor = 1.5f;
    // The coat's thickness in units of one that keeps its colour on the way
    // down and back up head on (0: it absorbs nothing); the light below it
    // keeps colour^(thickness (1/cos + 1/cos) / 2) by the two refracted
    // directions inside it.
    float coatThickness = 0.f;
    // Where set, its bump or normal map bends the coat's normal alone.
    std::shared_ptr<const TextureProgram> coatBump;
    // The conductor's colour where it is not the base colour's (any
    // channel below 0: the base colour).
    vyrColor metalColor{-1.f};
    // Flakes of the conductor, cells of this size in object space (0: the
    // conductor is an even share of the surface, `metallic`): a cell holds
    // one where its draw falls below `flakeCoverage`, tilted its own way,
    // and shows the metal over the base as much as `flakeOpacity` says.
    float flakeSize = 0.f;
    float flakeCoverage = 0.f;
    float flakeOpacity = 0.f;
    // Where set, the diffuse base takes its colour from the paint's model
    // by the light's and the view's angles, in place of the base colour.
    std::shared_ptr<const PaintModel> paint;
    // Where set, the inputs it drives are its values at each hit in place
    // of the constants above (which stay where a value is not finite).
    std::shared_ptr<const TextureProgram> textures;
};

enum class LightType : uint8_t { Point, Spot, Directional };

constexpr uint32_t kNoCarrier = 0xFFFFFFFFu;

struct Light {
    LightType type = LightType::Point;
    vyrVector position;
    // Direction the light travels (spot and directional lights).
    vyrVector direction{0, -1, 0};
    vyrColor color{1.f};
    // Point and spot: radiant intensity scale (W/sr); directional: irradiance
    // at normal incidence.
    float intensity = 1.f;
    // Spot cone: half angle of full intensity and of the outer edge, degrees.
    float spotInner = 20.f;
    float spotOuter = 30.f;
    // Directional light: angular diameter of the sun disk, degrees (0: sharp
    // shadows).
    float angle = 0.f;
    // Point and spot: radius of the spherical bulb in world units (0: a
    // point, sharp shadows); its intensity stays that of the whole bulb.
    float radius = 0.f;
    // Point light: where set, its intensity towards each direction is
    // `intensity` times the profile's value there, in the frame whose axis
    // is `direction` and whose x (the profile's horizontal angle 0) is
    // `profileX` (made square to the axis).
    std::shared_ptr<const LightProfile> profile;
    vyrVector profileX{1, 0, 0};
    // Spot: where set, its colour towards each direction is the program's
    // base colour on a disc of diameter `stencilWidth` that fits the cone
    // square to its axis (texture coordinates 0..1 across it, x along
    // `profileX`; object-space positions in world units from its centre).
    std::shared_ptr<const TextureProgram> colorMap;
    float stencilWidth = 0.1f;
    // Index in SceneDesc::instances of the object the light sits in; its
    // shadow rays pass through it. kNoCarrier: none.
    uint32_t carrier = kNoCarrier;
};


// A lat-long HDR map (rows top to bottom, +y at the top, image centre seen
// looking along -z), or a plain colour when the map is empty.
struct Environment {
    vyrColor color{0.f};
    int width = 0;
    int height = 0;
    // width x height x 3 floats, linear RGB.
    PageVector<float> rgb;
    // When set, the map's floats in place of rgb: an image its reader keeps,
    // shared instead of copied.
    std::shared_ptr<const PageVector<float>> sharedRgb;
    const PageVector<float> &pixels() const { return sharedRgb ? *sharedRgb : rgb; }
    // Turn about +y, degrees.
    float rotation = 0.f;
    // Radiance is intensity x (gain x texel)^(1 / gamma), the colour's alike.
    float gain = 1.f;
    float gamma = 1.f;
    float intensity = 1.f;
    // As camera rays see it, the map lies on a dome of this diameter whose
    // centre stands `domeHeight` above the ground (the bottom of the scene);
    // `flattenGround` lays its lower half on the ground. 0 or less:
    // infinitely far. Light always comes from infinitely far.
    float domeSize = 0.f;
    float domeHeight = 0.f;
    bool flattenGround = false;
};

// Looks along -z of its own space with +y up.
struct Camera {
    vyrMatrix cameraToWorld;
    // Vertical field of view, degrees (perspective).
    float fovY = 45.f;
    // Width over height; 0 takes the image's.
    float aspect = 0.f;
    bool orthographic = false;
    // Height of the orthographic window in world units.
    float orthoHeight = 2.f;
    // Thin lens: aperture diameter in world units (0: pinhole) and the
    // distance of the plane in focus.
    float aperture = 0.f;
    float focalDistance = 1.f;
    // Full panorama: x spans 360 degrees of longitude, y 180 of latitude.
    bool equirectangular = false;
    // Panorama lens: the whole sphere in latitude and longitude, six 90
    // degree cube faces in a row (front, back, bottom, top, left, right), or
    // the perspective view; a stereo pair splits the image in two halves,
    // the left eye left or on top.
    enum class Panorama : uint8_t { None, Spherical, Cube, Perspective };
    Panorama panorama = Panorama::None;
    bool stereo = false;
    bool sideBySide = true;
    // World units between the eyes.
    float eyeSeparation = 0.f;
    // Latitude (radians) beyond which the separation fades out towards the
    // poles, so that they show no double image.
    float poleFade = 1.5707964f;
};

// What camera rays that meet no surface show: the environment, a plain
// colour or an image across the frame (a backplate), linear as the rest of
// the frame (the display's gain and gamma come after), or black when hidden.
struct Background {
    enum class Kind : uint8_t { Environment, Colour, Backplate };
    Kind kind = Kind::Environment;
    bool visible = true;
    vyrColor colour{1.f};
    // Stretched over the frame of a perspective or orthographic camera
    // (panoramas see the environment); none shows the colour.
    std::shared_ptr<const Texture> backplate;
    // The backplate takes the environment's brightness (its gain) and gamma
    // as its map does: intensity x (gain x texel)^(1 / gamma). Off, it shows
    // as it is.
    bool adjust = false;
};

// A ground under the scene that camera rays see through: it shows the
// background behind it, darkened towards the shadow colour where the scene
// keeps the light from it, and may mirror the scene.
struct ShadowGround {
    bool enabled = false;
    // Without shadows the ground only mirrors (when it does).
    bool shadows = true;
    // A full shadow's tint of the background; black darkens most, white not
    // at all.
    vyrColor shadowColor{0.f};
    // Edge length (square) or diameter (round); 0 or less: by the scene.
    float size = 0.f;
    bool round = true;
    // Shadow rays per camera ray that meets the ground.
    int samples = 4;
    // Darkened by how much of the sky the scene hides, whatever the light
    // does there, in place of the shadows of the light.
    bool occlusion = false;
    // The ground mirrors the scene a little, the more the flatter it is seen.
    bool reflection = false;
};

struct SceneDesc {
    std::vector<Mesh> meshes;
    std::vector<Instance> instances;
    std::vector<Material> materials;
    std::vector<Light> lights;
    Environment environment;
    Background background;
    ShadowGround ground;
    Camera camera;
};

}  // namespace vyr::pt
