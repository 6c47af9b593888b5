#!/usr/bin/env python3
"""Writes the material graph's built-in shader-type catalogue and the
parameter-information tables of its types as C++ tables.

    ./scripts/gen_materialgraph_tables.py

The output, src/kscene/materialgraph/core/types/builtincatalogue.inc, is
committed; run this again after changing a table below. The build never runs
it.
"""
import os
import sys

OUT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "src", "kscene", "materialgraph",
                   "core", "types", "builtincatalogue.inc")

# Node classes that exist in the program, with their factory. A class not
# listed here gets no factory (its nodes cannot be made yet); adding a class
# is one line.
NODE_FACTORIES = {
    "KShaderNode": "&KShaderNode::create",
    "KTextureMap": "&KTextureMap::create",
    "KMatCapNode": "&KMatCapNode::create",
    "KTriPlanar": "&KTriPlanar::create",
    "KTextureMapTiled": "&KTextureMapTiled::create",
    "KVideoMap": "&KVideoMap::create",
    "KTexture3DNode::createAxisAligned": "&KTexture3DNode::createWithAxis",
    "KTexture3DNode::createAxisAlignedWithTransform": "&KTexture3DNode::createGrained",
    "KGradientNode": "&KGradientNode::create",
    "KMetalNode": "&KMetalNode::create",
    "KClothNode": "&KClothNode::create",
    "KAnisotropic": "&KAnisotropic::create",
    "KMultiLayerNode": "&KMultiLayerNode::create",
    "KDarezuNode": "&KDarezuNode::create",
    "KMeasuredMaterial": "&KMeasuredMaterial::create",
    "KTexture2DNode::create": "&KTexture2DNode::create",
    "KTexture2DNode::createWithMappingOptions": "&KTexture2DNode::createMesh",
    "KTextureMapLegacy": "&KTextureMapLegacy::create",
    "K2DLegacyNode": "&K2DLegacyNode::create",
    "KShaderAnimation": "&KShaderAnimation::create",
    "KColorAnimation": "&KColorAnimation::create",
    "KCurvatureNode": "&KCurvatureNode::create",
    "KToonNode": "&KToonNode::create",
    "KWireframeNode": "&KWireframeNode::create",
    "KDisplaceNode": "&KDisplaceNode::create",
    "KSpotLight": "&KSpotLight::create",
    "KVolume": "&KVolume::create",
    "KCutaway": "&KCutaway::create",
    "KIESLight": "&KIESLight::create",
}

# The defaults operations an entry may start from (the operation sets the
# category, subcategory, flags and the node and page factories of its kind).
DEFAULTS = ["material", "basic", "special", "advanced", "light", "tex3d", "image", "tex2d", "legacy2d",
            "utility", "animation", "geometry", "root", "labelComposite"]

MEASURED = ["bsdf_axf_svbrdf", "bsdf_axf_btf", "bsdf_axf_carpaint", "bsdf_axf_generic", "bsdf_radiance",
            "vyr_measured_bsdf", "vyr_rad_bsdf"]

# Entry: (group, engine name, label, defaults, sub, flags, node class or None
# for the default, output type, aliases). A node class "-" keeps the default.
D = "-"
CATALOGUE = [
    # Materials
    ("material", "vyr_ies_light", "IES Light", "light", 5, 0, "KIESLight", 0, []),
    ("material", "vyr_mesh_light", "Area Light", "light", 5, 0, D, 0, []),
    ("material", "vyr_point_light", "Point Light", "light", 5, 0, D, 0, []),
    ("material", "vyr_spotlight", "Spotlight", "light", 5, 0, "KSpotLight", 0, []),
    ("material", "vyr_emissive", "Emissive", "special", 2, 0x10, D, 0, []),
    ("material", "vyr_advanced", "Advanced", "advanced", 3, 0x12, D, 0, []),
    ("material", "vyr_anisotropic", "Anisotropic", "advanced", 3, 0x10, "KAnisotropic", 0, []),
    ("material", "vyr_gem", "Gem", "advanced", 3, 0, D, 0, []),
    ("material", "vyr_glass", "Dielectric", "advanced", 3, 0, D, 0, []),
    ("material", "vyr_translucent2", "Translucent (Advanced)", "advanced", 3, 0x10, D, 0, []),
    ("material", "metallic_paint", "Metallic Paint", "advanced", 3, 0x10, D, 0, []),
    ("material", "vyr_plastic", "Plastic (Transparent)", "advanced", 3, 0x10, D, 0, []),
    ("material", "vyr_general", "General", "advanced", 10, 0x80, D, 0, []),
    ("material", "vyr_leather", "Leather", "advanced", 3, 0x80, D, 0, []),
    ("material", "vyr_velvet", "Velvet", "advanced", 3, 0, D, 0, []),
    ("material", "vyr_cloudy_plastic", "Plastic (Cloudy)", "advanced", 3, 0, D, 0, []),
    ("material", "__measured", "Measured", "advanced", 3, 0, "KMeasuredMaterial", 1, MEASURED),
    ("material", "vyr_multilayer_thinfilm", "Multi-Layer Optics", "advanced", 3, 0, "KMultiLayerNode", 0, []),
    ("material", "vyr_diffuse", "Diffuse", "basic", 1, 0x10, D, 0, []),
    ("material", "vyr_constant", "Flat", "basic", 1, 0x10, D, 0, []),
    ("material", "vyr_window_glass", "Glass", "basic", 1, 0, D, 0, []),
    ("material", "vyr_glass_simple", "Glass (Solid)", "basic", 1, 0, D, 0, []),
    ("material", "vyr_plastic_simple", "Plastic", "basic", 1, 0x10, D, 0, []),
    ("material", "vyr_liquid", "Liquid", "basic", 1, 0, D, 0, []),
    ("material", "vyr_paint", "Paint", "basic", 1, 0x10, D, 0, []),
    ("material", "vyr_metal", "Metal", "basic", 1, 0x10, "KMetalNode", 1, ["vyr_metal_coated"]),
    ("material", "vyr_thinfilm", "Thin Film", "basic", 1, 0, D, 0, []),
    ("material", "vyr_translucent", "Translucent", "basic", 1, 0x10, D, 0, []),
    ("material", "vyr_xray", "Xray", "special", 2, 0x10, D, 0, []),
    ("material", "vyr_toon", "Toon", "special", 2, 0x10, "KToonNode", 0, []),
    ("material", "show_wireframe", "Wireframe", "special", 2, 0, "KWireframeNode", 0, []),
    ("material", "vyr_ground", "Ground", "special", 2, 0, D, 0, []),
    ("material", "vyr_cutaway", "Cutaway", "special", 2, 0, "KCutaway", 0, []),
    ("material", "vyr_moldtech_plastic", "Mold-Tech Plastic", "special", 2, 0x80, D, 0, []),
    ("material", "zoduvu_paint", "Darezu Paint", "special", 2, 0x90, "KDarezuNode", 0, []),
    ("material", "vyr_scattering_medium", "Scattering Medium", "advanced", 3, 0x1800, D, 0, []),
    ("material", "vyr_generic", "Generic", "material", 9, 0, D, 0, []),
    ("material", "vyr_debug", "Debug", "material", 11, 0x80, D, 0, []),
    ("material", "vyr_debug2", "Debug 2", "material", 11, 0x80, D, 0, []),
    ("material", "vyr_bump2roughness", "Bump to roughness", "material", 11, 0x80, D, 0, []),
    ("material", "vyr_cloth_textured", "Cloth Textured", "material", 11, 0x80, "KClothNode", 0, []),
    ("material", "vyr_cloth_microcylinder", "Cloth Microcylinder", "material", 11, 0x80, D, 0, []),
    # Textures
    ("texture", "vyr_granite", "Granite", "tex3d", 8, 0x1, D, 0, []),
    ("texture", "vyr_worley", "Cellular", "tex3d", 8, 0x1, D, 0, []),
    ("texture", "vyr_scratches_worley", "Scratches", "tex3d", 8, 0x1, D, 0, []),
    ("texture", "vyr_spots", "Spots", "tex3d", 8, 0x1, D, 0, []),
    ("texture", "vyr_wood2", "Wood (Advanced)", "tex3d", 8, 0x1, "KTexture3DNode::createAxisAlignedWithTransform", 0, []),
    ("texture", "vyr_camouflage", "Camouflage", "tex3d", 8, 0x1, D, 0, []),
    ("texture", "vyr_brushed_solid", "Brushed (Radial)", "tex3d", 8, 0x1, "KTexture3DNode::createAxisAligned", 0, []),
    ("texture", "vyr_leather_tex", "Leather", "tex3d", 8, 0x1, D, 0, []),
    ("texture", "vyr_wood", "Wood", "tex3d", 8, 0x1, "KTexture3DNode::createAxisAlignedWithTransform", 0, []),
    ("texture", "vyr_marble", "Marble", "tex3d", 8, 0x1, "KTexture3DNode::createAxisAligned", 0, []),
    ("texture", "vyr_noise", "Noise (Texture)", "tex3d", 8, 0x1, D, 0, []),
    ("texture", "vyr_fractal_noise", "Noise (Fractal)", "tex3d", 8, 0x1, D, 0, []),
    ("texture", "vyr_color_gradient", "Color Gradient", "tex3d", 8, 0, "KGradientNode", 0, []),
    ("texture", "vyr_curvature", "Curvature", "tex3d", 8, 0, "KCurvatureNode", 0, []),
    ("texture", "vyr_occlusion_tex", "Occlusion", "tex3d", 8, 0, "KShaderNode", 0, []),
    ("texture", "vyr_vertex_color", "Vertex Color", "tex3d", 8, 0, "KShaderNode", 0, ["vertex_color"]),
    ("texture", "vyr_volume", "Volume Map", "tex3d", 8, 0, "KVolume", 0, []),
    ("texture", "__texture_map", "Texture Map", "image", 10, 0x81, "KTextureMapLegacy", 1,
     ["texture_rgb", "texture_rgba", "texture_normalmap_normal", "texture_bumpmap_normal"]),
    ("texture", "vyr_tiled_texturemap", "Tiled UV", "image", 6, 0x1, "KTextureMapTiled", 0, []),
    ("texture", "vyr_brushed2", "Brushed", "tex2d", 7, 0x1, D, 0, []),
    ("texture", "vyr_weave2", "Weave", "tex2d", 7, 0x1, D, 0, []),
    ("texture", "vyr_mesh", "Mesh", "tex2d", 7, 0x5, "KTexture2DNode::createWithMappingOptions", 0, []),
    ("texture", "vyr_carbon", "Fiber Weave", "legacy2d", 10, 0x81, "K2DLegacyNode", 0, []),
    ("texture", "vyr_brushed", "Brushed", "legacy2d", 10, 0x81, "K2DLegacyNode", 0, []),
    ("texture", "vyr_weave", "Cloth Weave", "legacy2d", 10, 0x81, "K2DLegacyNode", 0, []),
    ("texture", "vyr_lattice_circular", "Mesh (Circular)", "legacy2d", 10, 0x81, "K2DLegacyNode", 0, []),
    ("texture", "vyr_lattice_polygon", "Mesh (Polygon)", "legacy2d", 10, 0x81, "K2DLegacyNode", 0, []),
    ("texture", "__texture", "Texture Map", "image", 6, 0x1, "KTextureMap", 1, ["texture2_rgba", "texture2_rgb"]),
    ("texture", "sequence_rgba", "Video Map", "image", 6, 0x21, "KVideoMap", 0, []),
    ("texture", "matcap", "Matcap", "image", 6, 0x80, "KMatCapNode", 0, []),
    ("texture", "triplanar", "Tri-Planar", "image", 6, 0x1, "KTriPlanar", 0, []),
    # Utilities
    ("utility", "vyr_composite", "Composite", "utility", 0, 0x80, D, 0, []),
    ("utility", "vyr_bumpmap", "Bump Map", "utility", 0, 0x80, D, 0, []),
    ("utility", "vyr_label", "Label", "utility", 0, 0x80, D, 0, []),
    ("utility", "vyr_bumpmap_add", "Bump Add", "utility", 0, 0x1, D, 0, []),
    ("utility", "vyr_color_distance", "Color Key Mask", "utility", 0, 0, D, 0, []),
    ("utility", "vyr_color_adjust", "Color Adjust", "utility", 0, 0, D, 0, []),
    ("utility", "vyr_color_invert", "Color Invert", "utility", 0, 0, D, 0, []),
    ("utility", "vyr_color_blend", "Color Composite", "utility", 0, 0, D, 0, []),
    ("utility", "convert_rgba_to_float", "Color To Number", "utility", 0, 0, D, 0, []),
    ("utility", "vyr_curve_randomize", "Curve Color Randomize", "utility", 0, 0, D, 0, []),
    ("utility", "vyr_backside_mask", "Surface Backside Mask", "utility", 9, 0, D, 0, []),
    ("utility", "vyr_ray_mask", "Ray Mask", "utility", 9, 0, D, 0, []),
    ("utility", "mapping2d", "Mapping 2D", "utility", 0, 0x4, "KTexture2DNode::create", 0, []),
    ("utility", "vyr_object_info", "Object Info", "utility", 9, 0, D, 0, []),
    # Animation
    ("animation", "animation_color", "Color Fade", "animation", 0, 0x60, "KColorAnimation", 0, []),
    ("animation", "animation_float", "Number Fade", "animation", 0, 0x60, "KShaderAnimation", 0, []),
    # Geometry
    ("geometry", "random_displace", "Displacement Noise", "geometry", 0, 0x80, D, 0, []),
    ("geometry", "vyr_displace", "Displace", "geometry", 0, 0, "KDisplaceNode", 0, []),
    ("geometry", "vyr_flakes", "Flakes", "geometry", 0, 0, D, 0, []),
    ("geometry", "vyr_bubbles", "Bubbles", "geometry", 0, 0, D, 0, []),
    # Pseudo types
    ("builtin", "__root", "Material", "root", 0, 0x400, D, 0, []),
    ("builtin", "__label_composite", "Labels", "labelComposite", 0, 0x400, D, 0, []),
]

# Parameter-information tables: type -> rows (key, label, flags, type, help).
# Keys are matched exactly, blanks included.
T = {}
T["vyr_mesh_light"] = [
    ("color", "Color", 0, 0, "The colour of the light the surface emits."),
    ("power", "Power", 0, 0, "The power of the light in watts."),
    ("lumen", "Lumen", 0, 0, ""),
    ("apply to front of geometry", "Apply to front of geometry", 0x200, 0, "Light is emitted from the front side of the surface."),
    ("apply to back of geometry", "Apply to back of geometry", 0x200, 0, "Light is emitted from the back side of the surface."),
    ("visible to the eye", "Visible to Camera", 0x200, 0, "The light source itself is seen by the camera."),
    ("visible in reflections", "Visible in reflections", 0x200, 0, "The light source is seen in reflections and refractions."),
    ("visible in shadows", "Visible in Shadows", 0x200, 0, "The light source casts shadows."),
    ("samples", "Samples", 0x200, 0, "Samples taken of the light per pass. More samples give less noise at a higher cost."),
]
T["vyr_point_light"] = [
    ("color", "Color", 0, 0, "The colour of the light."),
    ("power", "Power", 0, 0, "The power of the light in watts."),
    ("lumen", "Lumen", 0, 0, ""),
    ("radius", "Radius", 0, 0, "Simulates size of light source using scene units. Can create noise in final results."),
]
T["vyr_spotlight"] = [
    ("full_fraction", "Falloff", 0, 0, ""),
]
T["vyr_emissive"] = [
    ("intensity", "Intensity", 0, 0, "The brightness of the emitted light."),
    ("color", "Color", 0, 2, "The colour of the emitted light."),
    ("visible to the eye", "Visible to Camera", 0x200, 0, "The glowing surface is seen by the camera."),
    ("visible in reflections", "Visible in Reflections", 0x200, 0, "The glowing surface is seen in reflections and refractions."),
    ("visible in shadows", "Visible in Shadows", 0x200, 0, "The glowing surface casts shadows."),
    ("twosided", "Two-sided", 0x200, 0, "Both sides of the surface emit light."),
    ("use_color_map_alpha", "Use color map alpha", 0x200, 0, "The alpha channel of a colour texture makes the surface transparent."),
]
T["vyr_advanced"] = [
    ("diffuse", "Diffuse", 0, 2, "The colour of light scattered by the surface."),
    ("specular", "Specular", 0, 0, "The colour of light reflected by the surface."),
    ("diffuse_transmission", "Diffuse Transmission", 0, 0, "The colour of light scattered through the surface."),
    ("specular_transmission", "Specular Transmission", 0, 0, "The colour of light refracted through the surface."),
    ("ambient", "Ambient", 0, 0, "Light the surface shows without any light falling on it."),
    ("roughness", "Roughness", 0x40, 0, "How blurred reflections are. 0 gives a mirror."),
    ("roughness_transmission", "Roughness Transmission", 0, 0, "How blurred refractions are."),
    ("ior", "Refractive Index", 0, 0, "The index of refraction that bends light passing through and sets the strength of reflections."),
    ("fresnel", "Fresnel", 0, 0, "Reflections grow stronger at grazing angles."),
    ("glossy_samples", "Samples", 0, 0, "Samples of blurred reflections per pass. More samples give less noise at a higher cost."),
    ("use_diffuse_map_alpha", "Use Diffuse Map Alpha", 0, 0, "The alpha channel of a diffuse texture makes the surface transparent."),
    ("opacity_mode", "Opacity Mode", 0, 0, "Alpha = transparent; color: white = transparent; inverse: black = transparent"),
]
T["vyr_anisotropic"] = [
    ("diffuse", "Diffuse", 0, 2, "The colour of light scattered by the surface."),
    ("specular", "Specular", 0, 0, "The colour of light reflected by the surface."),
    ("roughness_x", "Roughness X", 0x40, 0, "How blurred reflections are along the surface's first direction."),
    ("roughness_y", "Roughness Y", 0x40, 0, "How blurred reflections are along the surface's second direction."),
    ("angle", "Angle", 0, 0, "Turns the direction of the highlights on the surface."),
    ("mode", "Mode", 0x200, 0, "How the direction of the highlights is laid on the surface."),
    ("glossy_samples", "Samples", 0x200, 0, "Samples of blurred reflections per pass. More samples give less noise at a higher cost."),
]
T["vyr_gem"] = [
    ("color", "Color", 0x80, 0, "The colour of the stone."),
    ("ior", "Refractive Index", 0, 0, "The index of refraction of the stone."),
    ("transparency", "Transparency Distance", 0, 0, "The distance light travels in the stone before it takes on the full colour."),
    ("roughness", "Roughness", 0x40, 0, "How blurred reflections and refractions are."),
    ("glossy_samples", "Samples", 0, 0, "Samples of blurred reflections per pass. More samples give less noise at a higher cost."),
    ("abbe_number", "Abbe Number (Dispersion)", 0, 0, "How strongly light is split into its colours. Lower numbers split more."),
    ("dispersion_samples", "Dispersion Samples", 0, 0, "Samples of the split colours per pass."),
    ("solid", "Ignore Intersecting Geometry", 0, 0, "Geometry inside the stone is left out of the refraction."),
]
T["vyr_glass"] = [
    ("transmission", "Transmission", 0, 0, "The colour of light passing through the material."),
    ("thickness", "Transparency Distance", 0, 0, "The distance light travels in the material before it takes on the full colour."),
    ("ior", "Refractive Index", 0, 0, "The index of refraction of the material."),
    ("transmission_out", "Transmission Out", 0, 0, "The colour of light passing through the medium outside the surface."),
    ("ior_out", "Refractive Index Outside", 0, 0, "The index of refraction of the medium outside the surface."),
    ("roughness", "Roughness", 0x40, 0, "How blurred reflections and refractions are."),
    ("glossy_samples", "Samples", 0, 0, "Samples of blurred reflections per pass. More samples give less noise at a higher cost."),
    ("abbe_number", "Abbe Number (Dispersion)", 0, 0, "How strongly light is split into its colours. Lower numbers split more."),
    ("dispersion_samples", "Dispersion Samples", 0x200, 0, "Samples of the split colours per pass."),
]
T["vyr_translucent2"] = [
    ("diffuse", "Surface", 0, 2, "The colour of the surface."),
    ("transmission", "Subsurface", 0, 0, "The colour of light scattered below the surface."),
    ("translucency", "Translucency", 0, 0, "How much light enters the material and scatters inside."),
    ("specular", "Specular", 0, 0, "The colour of light reflected by the surface."),
    ("roughness", "Roughness", 0x40, 0, "How blurred reflections are."),
    ("ior", "Refractive Index", 0, 0, "The index of refraction of the material."),
]
T["metallic_paint"] = [
    ("base", "Base Color", 0, 2, "The colour of the paint below the metal flakes."),
    ("metal", "Metal Color", 0, 0, "The colour of the metal flakes."),
    ("metal_coverage", "Metal Coverage", 0, 0, "Defines density of metal flakes; 0 = no metal flakes; 1.0 = full metal flake coverage."),
    ("metal_roughness", "Metal Roughness", 0x40, 0, "How blurred the reflections of the metal flakes are."),
    ("metal_flake_size", "Metal Flake Size", 0, 0, "The size of the metal flakes."),
    ("metal_flake_visibility", "Metal Flake Visibility", 0, 0, "Controls opacity of metal flakes in a scale from 0 to 1."),
    ("metal_samples", "Samples", 0, 0, "Samples of the metal reflections per pass."),
    ("roughness", "Clear-coat Roughness", 0x40, 0, "How blurred the reflections of the clear coat are."),
    ("clearcoat", "Clear-coat Color", 0, 0, "The colour of the clear coat over the paint."),
    ("ior", "Clear-coat Refractive Index", 0, 0, "The index of refraction of the clear coat; higher values reflect more."),
    ("thickness multiplier", "Clear-coat Thickness", 0, 0, "Scales the thickness of the clear coat."),
    ("clearcoat bump", "Clear-coat Bump", 0x2000, 0, ""),
]
T["vyr_plastic"] = [
    ("diffuse", "Diffuse", 0, 2, "The colour of the plastic."),
    ("specular", "Specular", 0, 0, "The colour of light reflected by the surface."),
    ("roughness", "Roughness", 0x40, 0, "How blurred reflections are."),
    ("glossy_samples", "Samples", 0, 0, "Samples of blurred reflections per pass. More samples give less noise at a higher cost."),
    ("diffuse_transmission", "Diffuse Transmission", 0x200, 0, "The colour of light scattered through the plastic."),
    ("specular_transmission", "Specular Transmission", 0x200, 0, "The colour of light refracted through the plastic."),
    ("ior", "Refractive Index", 0x200, 0, "The index of refraction of the plastic."),
]
T["vyr_leather"] = [
    ("color1", "Color 1", 0, 0, ""),
    ("color2", "Color 2", 0, 0, ""),
    ("specularity", "Reflectivity", 0, 0, ""),
    ("roughness", "Roughness", 0x40, 0, "How blurred reflections are."),
    ("glossy_samples", "Samples", 0, 0, "Samples of blurred reflections per pass. More samples give less noise at a higher cost."),
    ("bumpiness", "Height", 0, 0, ""),
    ("scale", "Scale", 0, 0, ""),
]
T["vyr_velvet"] = [
    ("diffuse", "Diffuse", 0, 0, "The colour of the fabric."),
    ("sheen", "Sheen", 0, 0, "The colour of the shine at grazing angles."),
    ("roughness", "Roughness", 0x40, 0, "How widely the sheen spreads."),
    ("backscatter", "Backscatter", 0, 0, "How much light is scattered back towards its source."),
    ("edginess", "Edginess", 0, 0, "How sharply the sheen gathers at the edges."),
    ("glossy_samples", "Samples", 0x200, 0, "Samples of the sheen per pass."),
]
T["vyr_cloudy_plastic"] = [
    ("transmission", "Transmission", 0, 0, "The colour of light passing through the plastic."),
    ("transparency distance", "Transparency Distance", 0, 0, "The distance light travels in the plastic before it takes on the full colour."),
    ("cloudiness color ", "Cloudiness Color", 0, 0, "The colour of the clouds inside the plastic."),
    ("cloudiness", "Cloudiness", 0, 0, "How dense the clouds inside the plastic are."),
    ("scattering directionality", "Scattering Directionality", 0, 0, "Controls scattered light direction using values: -1 = backwards; 0 = uniform scattering; 1 = forward"),
    ("ior", "Refractive Index", 0, 0, "The index of refraction of the plastic."),
    ("roughness", "Roughness", 0x40, 0, "How blurred reflections and refractions are."),
    ("samples", "Samples", 0, 0, "Samples of the scattering per pass."),
]
T["vyr_diffuse"] = [
    ("diffuse", "Color", 0, 2, "The colour of the surface."),
]
T["vyr_constant"] = [
    ("color", "Color", 0, 2, "The colour shown, whatever the light."),
]
T["vyr_window_glass"] = [
    ("transmission", "Color", 0, 0, "The colour of light passing through the glass."),
    ("ior", "Refractive Index", 0, 0, "The index of refraction of the glass; it sets the strength of reflections."),
    ("two sided", "Refractive", 0, 0, "Light is bent as it passes through the glass."),
]
T["vyr_glass_simple"] = [
    ("color", "Color", 0x80, 0, "The colour of the glass."),
    ("transparency", "Transparency Distance", 0, 0, "The distance light travels in the glass before it takes on the full colour."),
    ("ior", "Refractive Index", 0, 0, "The index of refraction of the glass."),
    ("roughness", "Roughness", 0x40, 0, "How blurred reflections and refractions are."),
    ("glossy_samples", "Samples", 0, 0, "Samples of blurred reflections per pass. More samples give less noise at a higher cost."),
]
T["vyr_plastic_simple"] = [
    ("diffuse", "Diffuse", 0, 2, "The colour of the plastic."),
    ("specular", "Specular", 0, 0, "The colour of light reflected by the surface."),
    ("roughness", "Roughness", 0x40, 0, "How blurred reflections are."),
    ("ior", "Refractive Index", 0, 0, "The index of refraction; higher values reflect more."),
]
T["vyr_liquid"] = [
    ("color", "Color", 0x80, 0, "The colour of the liquid."),
    ("transparency", "Transparency Distance", 0, 0, "The distance light travels in the liquid before it takes on the full colour."),
    ("ior", "Refractive Index", 0, 0, "The index of refraction of the liquid."),
    ("transmission_out", "Color Out", 0, 0, "The colour of the medium outside the liquid, such as a glass around it."),
    ("ior_out", "Refractive Index Outside", 0, 0, "The index of refraction of the medium outside the liquid."),
]
T["vyr_paint"] = [
    ("color", "Color", 0, 2, "The colour of the paint."),
    ("roughness", "Roughness", 0x40, 0, "How blurred reflections are."),
    ("samples", "Samples", 0, 0, "Samples of blurred reflections per pass."),
    ("glossy", "Glossy", 0, 0, ""),
    ("ior", "Refractive Index", 0, 0, "The index of refraction of the paint's coat; higher values reflect more."),
]
T["vyr_thinfilm"] = [
    ("ior", "Refractive Index", 0, 0, "The index of refraction of the film."),
    ("thickness", "Thickness", 0, 0, "Defines the thin film thickness in nanometers. Values of 100-1000 work best."),
    ("color_filter", "Color Filter", 0, 0, "Tints the colours of the film."),
]
T["vyr_translucent"] = [
    ("diffuse", "Surface", 0, 0, "The colour of the surface."),
    ("transmission", "Subsurface", 0, 0, "The colour of light scattered below the surface."),
    ("translucency", "Translucency", 0, 0, "How much light enters the material and scatters inside."),
    ("specularity", "Specularity", 0, 0, ""),
    ("texture_color", "Texture", 0, 2, "A colour or texture laid over the surface."),
    ("specular_color", "Specular", 0, 0, "The colour of light reflected by the surface."),
    ("roughness", "Roughness", 0x40, 0, "How blurred reflections are."),
    ("ior", "Refractive Index", 0x200, 0, "The index of refraction of the material."),
    ("samples", "Samples", 0x200, 0, "Samples of the scattering per pass."),
    ("global illumination", "Global Illumination", 0x200, 0, "Light bouncing off other surfaces scatters inside the material too."),
]
T["vyr_xray"] = [
    ("color", "Color", 0x20080, 2, "The colour of the see-through surface."),
]
T["vyr_toon"] = [
    ("color", "Color", 0, 2, "The colour of the surface."),
    ("contour color", "Contour Color", 0, 0, "The colour of the contour lines."),
    ("shadow color", "Shadow", 0, 0, "The colour of shaded areas."),
    ("contour angle", "Contour Angle", 0, 0, "Edges sharper than this angle get a contour line."),
    ("contour width", "Contour Width", 0, 0, "The width of the contour lines."),
    ("outline width multiplier", "Outline Width Multiplier", 0, 0, "Scales the width of the outer outline."),
    ("part width multiplier", "Part Width Multiplier", 0, 0, "Scales the width of lines between parts."),
    ("contour quality", "Contour Quality", 0, 0, "The quality of the contour lines; higher values are smoother and slower."),
    ("transparency", "Transparency", 0, 0, "How much the surface lets through."),
    ("contour width is in pixels", "Contour width is in pixels", 0x200, 0, "The contour width is measured in pixels rather than scene units."),
    ("interior edge contour", "Interior Edge Contour", 0, 0, "Edges inside an outline get contour lines."),
    ("outline contour", "Outline Contour", 0x200, 0, ""),
    ("material contour", "Material Contour", 0, 0, "Borders between materials get contour lines."),
    ("environment shadows", "Environment Shadows", 0, 0, "The environment casts shadows on the surface."),
    ("light source shadows", "Light Source Shadows", 0, 0, "Light sources cast shadows on the surface."),
    ("shadow strength", "Shadow Strength", 0, 0, "How dark the shadows are."),
]
T["show_wireframe"] = [
    ("width", "Width", 0, 0, "The width of the wires."),
    ("wire_color", "Wire", 0, 0, "The colour of the wires."),
    ("base_color", "Base", 0x20080, 0, "The colour between the wires."),
    ("base_transmission", "Base Transmission", 0, 0, "How much the surface between the wires lets through."),
    ("backside_base_color", "Backside Base", 0, 0, "The colour between the wires on the back side."),
    ("backside_wire_color", "Backside Wire", 0, 0, "The colour of the wires on the back side."),
]
T["vyr_ground"] = [
    ("shadow_color", "Shadow", 0x20000, 0, "The colour of shadows on the ground."),
    ("specular", "Specular", 0, 0, "The colour of reflections on the ground."),
    ("roughness", "Roughness", 0x40, 0, "How blurred reflections on the ground are."),
    ("ior", "Refractive Index", 0, 0, "Sets the strength of reflections on the ground."),
    ("reflection_contrast", "Reflection Contrast", 0, 0, "The contrast of reflections on the ground."),
    ("clip", "Clip geometry below ground", 0, 0, "Geometry below the ground is hidden."),
]
T["vyr_cutaway"] = [
    ("caps", "Show Caps", 0, 7, "Cut surfaces are closed with caps."),
    ("caps color", "Caps Color", 0, 1, "The colour of the caps."),
    ("caps_shader", "Caps Material", 0x30C00, 0x10000, "A material for the caps."),
]
T["vyr_moldtech_plastic"] = [
    ("color", "Color", 0, 0, "The colour of the plastic."),
    ("roughness", "Roughness", 0x40, 0, "How blurred reflections are."),
    ("ior", "Refractive Index", 0x200, 0, "The index of refraction of the plastic."),
    ("samples", "Samples", 0x200, 0, "Samples of blurred reflections per pass."),
]
T["vyr_scattering_medium"] = [
    ("transmission", "Transmission", 0, 0, "The colour of light passing through the medium."),
    ("transparency distance", "Transparency Distance", 0, 0, "The distance light travels in the medium before it takes on the full colour."),
    ("density", "Density", 0, 0, "How dense the medium is."),
    ("density_multiplier", "Density Texture", 0x1020000, 0, ""),
    ("multiple_scattering", "Multiple Scattering", 0, 0, "Light may scatter more than once inside the medium."),
    ("albedo", "Albedo", 0, 0, "The share of light the medium scatters rather than absorbs."),
    ("scattering_directionality", "Scattering Directionality", 0, 0, "Controls scattered light direction using values: -1 = backward; 0 = isotropic scattering; 1 = forward"),
    ("samples", "Samples", 0, 0, "Samples of the scattering per pass."),
]
T["vyr_scratches_worley"] = [("inside_color", "Color", 0, 0, ""), ("outside_color", "Background", 0, 0, "")]
T["vyr_spots"] = [("inside_color", "Color", 0, 0, ""), ("outside_color", "Background", 0, 0, "")]
T["vyr_brushed_solid"] = [("crossover", "Radial/Axial Blend", 0, 0, "")]
TEX4 = lambda c1, c2: [("color1", c1, 0, 0, ""), ("color2", c2, 0, 0, ""), ("scale", "Scale", 0, 0, ""),
                       ("bump_height", "Bump Height", 0, 0, "")]
T["vyr_leather_tex"] = TEX4("Color 1", "Color 2")
T["vyr_wood"] = TEX4("Color 1", "Color 2")
T["vyr_marble"] = TEX4("Color", "Vein Color")
T["vyr_noise"] = TEX4("Color 1", "Color 2")
T["vyr_fractal_noise"] = [("color1", "Color 1", 0, 0, ""), ("color2", "Color 2", 0, 0, ""),
                          ("fall-off", "Falloff", 0, 0, ""), ("scale", "Scale", 0, 0, ""),
                          ("bump_height", "Bump Height", 0, 0, "")]
T["vyr_weave2"] = [("gap_color", "Background", 0, 0, "")]
T["vyr_mesh"] = [("blend_outline", "Blend Outline with Color", 0, 0, ""), ("mesh", "Mesh Pattern", 0, 0, "")]
T["vyr_color_distance"] = [("source", "Source", 0, 0, ""), ("color_key", "Color Key", 0, 0, ""),
                           ("threshold", "Tolerance", 0, 0, ""), ("fuzziness", "Fuzziness", 0, 0, ""),
                           ("invert", "Invert", 0, 0, "")]
T["vyr_bubbles"] = [("size", "Size", 0, 0, ""),
                    ("size_variation", "Size Variation", 0, 0, "Fractional variation of bubble size."),
                    ("density", "Density", 0, 0, ""),
                    ("flake_limit", "Bubble Limit", 0, 0, "Maximum number of bubbles in millions."),
                    ("density_texture", "Density Texture", 0, 0, "")]

GROUPS = ["material", "texture", "utility", "animation", "geometry", "builtin"]


def cstr(s):
    return '"' + s.replace("\\", "\\\\").replace('"', '\\"') + '"'


def factory(cls):
    if cls == D:
        return "false, nullptr"
    return "true, " + (NODE_FACTORIES.get(cls) or "nullptr /* %s */" % cls)


def main():
    names = [e[1] for e in CATALOGUE]
    assert len(names) == 95 and len(set(names)) == 95, len(names)
    assert len(T) == 42, len(T)
    for name in T:
        assert name in names, name
    hidden = [e[1] for e in CATALOGUE if e[5] & 0x80]
    assert len(hidden) == 20, hidden

    out = []
    w = out.append
    w("// Generated by scripts/gen_materialgraph_tables.py; edit the script, not this file.")
    w("// clang-format off")
    w("")
    # Parameter-information rows, one array of all tables.
    w("const RawParameterInfo kParameterInfoRows[] = {")
    starts = {}
    row = 0
    order = [e[1] for e in CATALOGUE if e[1] in T]
    for name in order:
        starts[name] = row
        w("    // %s" % name)
        for key, label, flags, typ, help_ in T[name]:
            w("    {%s, %s, %s, 0x%X, %d}," % (cstr(key), cstr(label), cstr(help_), flags, typ))
            row += 1
    w("};")
    w("")
    w("const RawParameterTable kParameterTables[] = {")
    for i, name in enumerate(order):
        group = next(e[0] for e in CATALOGUE if e[1] == name)
        w("    {%s, CatalogueGroup::%s, %d, %d}," % (cstr(name), group.capitalize(), starts[name], len(T[name])))
    w("};")
    w("")
    for e in CATALOGUE:
        if e[8]:
            w("const char *const kAliases_%s[] = {%s, nullptr};" % (e[1].lstrip("_"), ", ".join(cstr(a) for a in e[8])))
    w("")
    w("const CatalogueEntry kCatalogue[] = {")
    for group, name, label, defaults, sub, flags, cls, output, aliases in CATALOGUE:
        info = order.index(name) if name in T else -1
        alias = "kAliases_%s" % name.lstrip("_") if aliases else "nullptr"
        w("    {CatalogueGroup::%s, DescriptorDefaults::%s, %s, QT_TRANSLATE_NOOP(\"KShaderType\", %s), %d, 0x%X, %d,"
          % (group.capitalize(), defaults[0].upper() + defaults[1:], cstr(name), cstr(label), sub, flags, output))
        assert defaults in DEFAULTS, defaults
        w("     %s, %d, %s}," % (factory(cls), info, alias))
    w("};")
    w("")
    text = "\n".join(out) + "\n"
    with open(OUT, "w") as f:
        f.write(text)
    print("wrote", os.path.relpath(OUT))


if __name__ == "__main__":
    sys.exit(main())
