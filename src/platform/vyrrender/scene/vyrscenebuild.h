// Building materials and shaders in a live scene, one call at a time: what
// the material graph uses to make the engine shaders of new nodes and new
// (sub-)materials. Every call changes the scene: hold the render API's scene
// lock around a begin ... end sequence.
#pragma once

#include <cstdint>
#include <string>

#include "vyrrender/scene/vyrscene.h"

class vyrScene_build {
public:
    explicit vyrScene_build(vyrScene *scene) : m_scene(scene) {}
    vyrScene_build(const vyrScene_build &) = delete;
    vyrScene_build &operator=(const vyrScene_build &) = delete;

    // Starts a material of that name; a material begun before and not ended
    // is dropped. False for a null or empty name.
    bool material_begin(const char *name);
    // Flag bits of the material being built (VYR_MATERIAL_*).
    void material_flags(uint32_t flags);
    // Slot 0 the surface shader, slot 5 the second (geometry) shader; other
    // slots and calls outside a material are ignored with a warning.
    void material_shader(int32_t slot, vyrShader *shader);
    // Adds the material to the scene, where it is found by its name, and
    // answers it; null without a material begun.
    vyrMaterial *material_end();

    // Makes a shader of the type at its defaults and adds it to the scene.
    // False (and no shader) for a type the scene has no definition of
    // (vyr_shader_definition_lookup).
    bool shader_begin(const char *type);
    // The shader begun last and not ended yet; null after a failed begin.
    vyrShader *shader_current() const { return m_shader; }
    void shader_end() { m_shader = nullptr; }

private:
    vyrScene *m_scene;
    vyrMaterial *m_material = nullptr;
    vyrShader *m_shader = nullptr;
};

// The scene's building interface; it lives as long as the scene. Null for a
// null scene. Both names answer the same interface.
vyrScene_build *vyr_get_scene_api(vyrScene *scene);
vyrScene_build *vyr_get_scene_render(vyrScene *scene);
