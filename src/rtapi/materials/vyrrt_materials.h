// Material records of a scene as the facade manages them: listing,
// removal, renaming and cloning.
#pragma once

#include <cstdint>
#include <vector>

#include "vyrrender/scene/vyrscene.h"

// Removed materials stay alive until the api goes, as objects, edits and
// the previous frame may still point at them.
class vyrRT_material_graveyard {
public:
    vyrRT_material_graveyard() = default;
    ~vyrRT_material_graveyard();
    vyrRT_material_graveyard(const vyrRT_material_graveyard &) = delete;
    vyrRT_material_graveyard &operator=(const vyrRT_material_graveyard &) = delete;

    void keep(vyrMaterial *material) { m_materials.push_back(material); }

private:
    std::vector<vyrMaterial *> m_materials;
};

// Takes the material out of the scene into the graveyard; false when the
// id names none.
bool vyr_material_remove(vyrScene *scene, uint32_t id, vyrRT_material_graveyard &graveyard);
void vyr_material_rename(vyrMaterial *material, const char *name);
// "<name> copy", "<name> copy 2", ... : a name no material of the scene has
// (vyr_malloc memory).
char *vyr_material_create_unique_name_for_copy(vyrScene *scene, const vyrMaterial *material);
// The same with the library's copy options (every option keeps the name
// rule).
inline char *vyr_material_create_unique_name_for_copy(vyrScene *scene, const vyrMaterial *material, int32_t)
{
    return vyr_material_create_unique_name_for_copy(scene, material);
}
// Renames at once; the scene is the material's.
inline void vyr_material_rename(vyrScene *, vyrMaterial *material, const char *name)
{
    vyr_material_rename(material, name);
}
// A new material of the scene with copies of the source's shaders and of
// every shader they refer to, shared ones copied once; null when the source
// is null.
vyrMaterial *vyr_material_clone(vyrScene *scene, const vyrMaterial *source, const char *name);
