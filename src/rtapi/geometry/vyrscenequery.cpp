/*
 * Answers small questions about scene data and clears group flags. Ids are resolved through the
 * scene, and one that resolves to nothing is no error: the material search moves on to the next
 * id, and the mesh query returns false.
 */
#include "rtapi/geometry/vyrscenequery.h"

namespace {

constexpr int kShaderFlagRequest = 4102;
constexpr int kMeshInterfaceRequest = 2;

} // namespace

vyrMaterial *vyr_material_sibling_find(vyrScene *scene, vyrMaterial *material)
{
    if (!material)
        return nullptr;
    if (!(material->flags & VYR_MATERIAL_SUB))
        return material;
    // A sub-material without a list gets null, whereas a plain material was already returned
    // above.
    if (!material->related)
        return nullptr;
    for (uint32_t id : *material->related) {
        vyrMaterial *m = vyr_material_get(scene, id);
        if (m && m->shader == material->shader && m->group_key == material->group_key)
            return m;
    }
    return nullptr;
}

bool vyr_shader_flag_test(vyrRay *ray, vyrShader *shader)
{
    if (!shader)
        return true;
    return vyr_call_info_shader(ray, shader, kShaderFlagRequest, nullptr) != 0;
}

void vyr_image_reference_counts_print(vyrScene *scene)
{
    for (const vyrImage *image : vyr_image_list(scene))
        if (image)
            vyr_vnote("'%s': reference count = %d\n", image->name ? image->name : "(null)",
                      image->ref_count);
}

void vyr_group_flags_clear(vyrGroup *group, uint32_t bits)
{
    // Ends the recursion when a group item refers to nothing.
    if (!group)
        return;
    group->flags &= ~bits;
    // The kind test is what makes the cast of ref to a group valid.
    for (vyrGroup_item *item = group->first_item; item; item = item->next)
        if (item->kind == VYR_ITEM_GROUP)
            vyr_group_flags_clear(static_cast<vyrGroup *>(item->ref), bits);
}

bool vyr_object_query(uint32_t id, vyrScene *scene, vyrTrimesh *mesh)
{
    if (id == 0xFFFFFFFFu)
        return false;
    vyrObject *object = vyr_object_from_id(scene, id);
    if (!object)
        return false;
    // The cast relies on request 2 being answered with a vyrMesh_interface; null means the object
    // has none.
    auto *mesh_interface = static_cast<vyrMesh_interface *>(object->query_interface(kMeshInterfaceRequest));
    return mesh_interface && mesh_interface->get_mesh(mesh);
}
