/*
 * Removes, renames and clones the materials of a scene. Removal moves a record from the scene's id
 * map to the graveyard, which frees it on destruction. Cloning builds a new record, copies both
 * shader trees recursively through one map from source shader to copy, and adds the material to
 * the scene once its shaders are in place.
 */
#include "rtapi/materials/vyrrt_materials.h"

#include <algorithm>
#include <cstring>
#include <map>
#include <mutex>
#include <string>

#include "vyrrender/scene/vyrscenedb.h"
#include "vyrrender/scene/vyrscenestate.h"
#include "vyrrender/shaders/vyrshader.h"
#include "vyrrender/shaders/vyrshadercalls.h"
#include "vyrrender/shaders/vyrtype.h"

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
    // Held across lookup and erase, so other holders of this mutex see the material either present
    // or gone.
    std::lock_guard<std::mutex> lock(scene->state->registryMutex);
    auto &byId = scene->state->materials.byId;
    auto found = byId.find(id);
    if (found == byId.end())
        return false;
    // The pointer is handed over first, because erasing invalidates the iterator it is read from.
    graveyard.keep(found->second);
    byId.erase(found);
    return true;
}

void vyr_material_rename(vyrMaterial *material, const char *name)
{
    if (!material || !name)
        return;
    // Duplicated before the old name is freed, so a caller may pass the material's own name.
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
    // With "Gold copy" taken, a copy of "Gold" becomes "Gold copy 2"; copying "Gold copy" itself
    // starts from "Gold copy copy". The name is not reserved, so it is unique only against the
    // list fetched above.
    for (int n = 2; taken(name); ++n)
        name = base + " " + std::to_string(n);
    return vyr_string_dup(name.c_str());
}

namespace {

// Copies the shader and, once each, every shader it refers to (sub shaders,
// shader inputs, list elements): a clone shares nothing with its source, so
// that editing one never changes the other.
vyrShader *copyShader(vyrScene *scene, const vyrShader *source, std::map<const vyrShader *, vyrShader *> &copies)
{
    const vyrShader_definition *def = source ? vyr_shader_definition(source) : nullptr;
    if (!def)
        return nullptr;
    const auto known = copies.find(source);
    if (known != copies.end())
        return known->second;
    vyrShader *copy = vyr_shader_create(def);
    if (!copy)
        return nullptr;
    // Recorded before any recursion: a shader that refers back to itself finds this entry and
    // stops, and one reached by two paths gets a single copy.
    copies[source] = copy;
    copy->info = source->info;
    vyr_shader_copy_settings(copy, source);
    for (int32_t i = 0; i < def->parameter_count; ++i) {
        const int32_t type = def->parameters[i].type;
        const bool list = vyr_type_is_shader_list(type) || type == (VYR_TYPE_ARRAY | VYR_TYPE_SHADER);
        if (!list && type != VYR_TYPE_SHADER && !vyr_type_is_link(type))
            continue;
        void *to = vyr_shader_parameter_slot(copy, i);
        const void *from = vyr_shader_parameter_slot(source, i);
        if (!to || !from)
            continue;
        // The slot's current value is released before it is overwritten. The fresh copy still
        // refers to the source's shaders, which the steps below replace.
        vyr_value_release(type, to);
        vyr_value_copy(type, to, from);
        if (list) {
            vyrArray_value elements;
            // Only the array descriptor is copied out; its data pointer still leads to the slot's
            // elements, so assigning them updates the copy. This relies on vyr_value_copy having
            // given the slot elements of its own.
            std::memcpy(&elements, to, sizeof elements);
            auto **shaders = static_cast<vyrShader **>(elements.data);
            for (uint32_t k = 0; shaders && k < elements.count; ++k)
                shaders[k] = copyShader(scene, shaders[k], copies);
        } else {
            const vyrShader *linked = nullptr;
            // Read from the source slot, since the map is keyed by source shaders. A null link
            // stays null.
            std::memcpy(&linked, from, sizeof linked);
            vyrShader *linkedCopy = copyShader(scene, linked, copies);
            std::memcpy(to, &linkedCopy, sizeof linkedCopy);
        }
    }
    // Null entries are kept, so each sub shader has the same index as in the source.
    copy->subshaders.resize(source->subshaders.size(), nullptr);
    for (size_t k = 0; k < source->subshaders.size(); ++k)
        copy->subshaders[k] = copyShader(scene, source->subshaders[k], copies);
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
    // Each material needs its own vector, because the graveyard deletes it with the record.
    if (source->related)
        material->related = new std::vector<uint32_t>(*source->related);
    // Shared by both calls, so a shader used by the surface and the geometry side is still one
    // shader in the clone.
    std::map<const vyrShader *, vyrShader *> copies;
    material->shader = copyShader(scene, source->shader, copies);
    material->geometry_shader = copyShader(scene, source->geometry_shader, copies);
    vyr_scene_add_material(scene, material);
    return material;
}
