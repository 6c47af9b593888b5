#include "rtapi/materials/vyrrt_materials.h"

#include <algorithm>
#include <cstring>
#include <mutex>
#include <string>

#include "vyrrender/scene/vyrscenedb.h"
#include "vyrrender/scene/vyrscenestate.h"
#include "vyrrender/shaders/vyrshader.h"
#include "vyrrender/shaders/vyrshadercalls.h"

vyrRT_material_graveyard::~vyrRT_material_graveyard()
{
    for (vyrMaterial *material : m_materials) {
        delete material->related;
        vyr_free(material->name);
        delete material;
    }
}

bool vyr_material_remove(vyrScene *scene, uint32_t id, vyrRT_material_graveyard &graveyard)
{
    if (!scene)
        return false;
    std::lock_guard<std::mutex> lock(scene->state->registryMutex);
    auto &byId = scene->state->materials.byId;
    auto found = byId.find(id);
    if (found == byId.end())
        return false;
    graveyard.keep(found->second);
    byId.erase(found);
    return true;
}

void vyr_material_rename(vyrMaterial *material, const char *name)
{
    if (!material || !name)
        return;
    char *copy = vyr_string_dup(name);
    vyr_free(material->name);
    material->name = copy;
}

char *vyr_material_create_unique_name_for_copy(vyrScene *scene, const vyrMaterial *material)
{
    if (!material)
        return nullptr;
    const std::vector<vyrMaterial *> all = vyr_in_project_materials(scene);
    auto taken = [&all](const std::string &name) {
        return std::any_of(all.begin(), all.end(),
                           [&name](const vyrMaterial *m) { return m->name && name == m->name; });
    };
    const std::string base = std::string(material->name ? material->name : "Material") + " copy";
    std::string name = base;
    for (int n = 2; taken(name); ++n)
        name = base + " " + std::to_string(n);
    return vyr_string_dup(name.c_str());
}

namespace {

vyrShader *copyShader(vyrScene *scene, const vyrShader *source)
{
    const vyrShader_definition *def = source ? vyr_shader_definition(source) : nullptr;
    if (!def)
        return nullptr;
    vyrShader *copy = vyr_shader_create(def);
    if (!copy)
        return nullptr;
    copy->info = source->info;
    vyr_shader_copy_settings(copy, source);
    copy->subshaders = source->subshaders;
    vyr_shader_attributes_set(copy, source->attributes);
    vyr_scene_add_shader(scene, copy);
    return copy;
}

} // namespace

vyrMaterial *vyr_material_clone(vyrScene *scene, const vyrMaterial *source, const char *name)
{
    if (!scene || !source)
        return nullptr;
    auto *material = new vyrMaterial;
    material->name = vyr_string_dup(name ? name : source->name);
    material->flags = source->flags;
    material->group_key = source->group_key;
    material->icon = source->icon;
    material->attributes = source->attributes;
    if (source->related)
        material->related = new std::vector<uint32_t>(*source->related);
    material->shader = copyShader(scene, source->shader);
    material->geometry_shader = copyShader(scene, source->geometry_shader);
    vyr_scene_add_material(scene, material);
    return material;
}
