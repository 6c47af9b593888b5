/*
 * Builds a material and a shader step by step, each held in its own pending pointer. A material
 * belongs to the builder until material_end hands it to the scene, while a shader joins the scene
 * already in shader_begin, so ending it only forgets the pointer. The builder itself is made on
 * first request and kept in the scene's model.
 */
#include "vyrrender/scene/vyrscenebuild.h"

#include <mutex>

#include "vyrrender/core/vyrrender.h"
#include "vyrrender/scene/vyrscenemodel.h"
#include "vyrrender/scene/vyrscenestate.h"
#include "vyrrender/shaders/vyrshader.h"
#include "vyrrender/shaders/vyrshaderdef.h"

bool vyrScene_build::material_begin(const char *name)
{
    if (m_material) {
        vyr_warning("Material \"%s\" was not ended; dropped\n", m_material->name ? m_material->name : "");
        vyr_free(m_material->name);
        delete m_material;
        m_material = nullptr;
    }
    // Tested after the drop above, so a begin that fails for its name still discards the
    // unfinished material.
    if (!name || !*name)
        return false;
    m_material = new vyrMaterial;
    m_material->name = vyr_string_dup(name);
    return true;
}

void vyrScene_build::material_flags(uint32_t flags)
{
    if (m_material)
        m_material->flags = flags;
}

void vyrScene_build::material_shader(int32_t slot, vyrShader *shader)
{
    if (!m_material) {
        vyr_warning("Shader slot %d set outside a material\n", int(slot));
        return;
    }
    if (slot == 0)
        m_material->shader = shader;
    else if (slot == 5)
        m_material->geometry_shader = shader;
    else
        vyr_warning("Material \"%s\" has no shader slot %d\n", m_material->name ? m_material->name : "", int(slot));
}

vyrMaterial *vyrScene_build::material_end()
{
    vyrMaterial *material = m_material;
    // Let go before the scene takes it over; otherwise the next material_begin would delete a
    // material the scene owns.
    m_material = nullptr;
    if (material)
        vyr_scene_add_material(m_scene, material);
    return material;
}

bool vyrScene_build::shader_begin(const char *type)
{
    m_shader = nullptr;
    const vyrShader_definition *def = vyr_shader_definition_lookup(m_scene, type);
    if (!def || !m_scene)
        return false;
    m_shader = vyr_shader_create(def);
    if (!m_shader)
        return false;
    vyr_scene_add_shader(m_scene, m_shader);
    return true;
}

vyrScene_build *vyr_get_scene_api(vyrScene *scene)
{
    if (!scene)
        return nullptr;
    // Test and creation share one lock, so two threads asking first get the same builder. The
    // caller must not hold registryMutex already.
    std::lock_guard<std::mutex> lock(scene->state->registryMutex);
    if (!scene->model->build)
        scene->model->build = std::make_unique<vyrScene_build>(scene);
    return scene->model->build.get();
}

vyrScene_build *vyr_get_scene_render(vyrScene *scene)
{
    return vyr_get_scene_api(scene);
}
