/*
 * Answers questions about materials and shaders from the current scene and the engine's API
 * object, and keeps no state of its own. Without an API object the edit and info calls return null
 * or false, or do nothing.
 */
#include "kscene/engine/kmaterialmodule.h"

#include "rtapi/api/vyrrt_api.h"
#include "rtapi/materials/vyrrt_materials.h"
#include "vyrrender/scene/vyrscenedb.h"
#include "vyrrender/shaders/vyrshader.h"

namespace vyr {

namespace {

constexpr int kShaderInfoRequest = 4;
constexpr size_t kPathBuffer = 4096;

} // namespace

std::vector<int32_t> KMaterialModule::subMaterials(int32_t materialId, int32_t *active) const
{
    vyrScene *current = scene();
    const vyrMaterial *material = vyr_material_get(current, uint32_t(materialId));
    if (!material || !(material->flags & VYR_MATERIAL_SUB) || !material->related)
        return {};
    // The caller gets a copy, so later changes to the material's own list do not reach it.
    std::vector<int32_t> ids(material->related->begin(), material->related->end());
    if (active) {
        *active = -1;
        for (size_t i = 0; i < ids.size(); ++i) {
            const vyrMaterial *sub = vyr_material_get(current, uint32_t(ids[i]));
            // The active sub-material is recognised by the multi-material carrying the same two
            // shaders. Both must agree, and the first match wins when several share them.
            if (sub && sub->shader == material->shader && sub->geometry_shader == material->geometry_shader) {
                *active = int32_t(i);
                break;
            }
        }
    }
    return ids;
}

vyrShader_edit *KMaterialModule::materialEditGet(int32_t materialId) const
{
    return api() ? api()->material_edit_get(uint32_t(materialId), nullptr) : nullptr;
}

void KMaterialModule::materialEditFree(vyrShader_edit *edit) const
{
    if (api())
        api()->material_edit_free(edit);
}

// Unnamed materials are passed over, and of several with the same name the first in the scene's
// order is returned.
int32_t KMaterialModule::findMaterial(const std::string &name) const
{
    for (const vyrMaterial *material : vyr_in_project_materials(scene()))
        if (material && material->name && name == material->name)
            return int32_t(material->id);
    return -1;
}

std::string KMaterialModule::shaderName(const vyrShader *shader) const
{
    const vyrShader_definition *definition = shader ? vyr_shader_definition(shader) : nullptr;
    return definition && definition->name ? definition->name : std::string();
}

bool KMaterialModule::shaderInfo(vyrShader *shader, void *buffer) const
{
    vyrRay *ray = api() ? api()->ray_get() : nullptr;
    return ray && vyr_call_info_shader(ray, shader, kShaderInfoRequest, buffer) != 0;
}

std::string KMaterialModule::resolvePath(const char *fileName) const
{
    if (!fileName)
        return {};
    char resolved[kPathBuffer];
    // A name that cannot be resolved comes back unchanged, so an empty result means a null or
    // empty name.
    return vyr_fpath(fileName, resolved, sizeof resolved) ? std::string(resolved) : std::string(fileName);
}

} // namespace vyr
