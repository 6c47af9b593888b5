// Small readers of the library's group items shared by the import steps.
#pragma once

#include <cstdint>

#include "vyrrender/scene/vyrscene.h"

namespace kimport {

// Set on an imported item once an update has used it.
constexpr uint32_t kConsumed = 0x2000;
constexpr uint32_t kNoId = 0xFFFFFFFFu;

inline vyrObject *objectOf(const vyrGroup_item *item)
{
    if (item && (item->kind == VYR_ITEM_OBJECT || item->kind == VYR_ITEM_INSTANCE))
        return static_cast<vyrObject *>(item->ref);
    return nullptr;
}

inline vyrCamera *cameraOf(const vyrGroup_item *item)
{
    return item && item->kind == VYR_ITEM_CAMERA ? static_cast<vyrCamera *>(item->ref) : nullptr;
}

inline bool isModelSet(const vyrGroup_item *item)
{
    const vyrGroup *group = vyr_item_group(item);
    return group && (group->flags & VYR_GROUP_MODEL_SET);
}

inline bool placed(const vyrGroup_item *item)
{
    return (item->own_flags & VYR_ITEM_OWN_VISIBLE) != 0;
}

inline bool consumed(const vyrGroup_item *item)
{
    return (item->flags & kConsumed) != 0;
}

inline void consume(vyrGroup_item *item)
{
    item->flags |= kConsumed;
}

// Takes each item's successor before visiting it, so that the visit may move
// the item to another list.
template <class Visit>
void forEachItem(vyrGroup *group, Visit visit)
{
    for (vyrGroup_item *item = group ? group->first_item : nullptr; item;) {
        vyrGroup_item *next = item->next;
        visit(item);
        item = next;
    }
}

// The same for every item that is not a group, in the group and all the
// groups below it, depth first.
template <class Visit>
void forEachItemBelow(vyrGroup *group, Visit &&visit)
{
    forEachItem(group, [&visit](vyrGroup_item *item) {
        if (vyrGroup *sub = vyr_item_group(item))
            forEachItemBelow(sub, visit);
        else
            visit(item);
    });
}

// A camera's own frame (position, direction, up, pivot) carried by `m`.
inline void transformCameraFrame(vyrCamera &camera, const vyrMatrix &m)
{
    camera.position = m.transform_pos(camera.position);
    camera.pivot = m.transform_pos(camera.pivot);
    camera.direction = m.transform_dir(camera.direction);
    camera.up = m.transform_dir(camera.up);
}

inline vyrMatrix inverseOr(vyrMatrix m)
{
    return m.invert() ? m : vyrMatrix();
}

} // namespace kimport

namespace kimport {

// The library keeps the name of the material an object had before its
// first replacement as this object attribute.
constexpr const char *kMaterialTextAttribute = "material_name";

inline const std::string *materialText(const vyrObject *object)
{
    for (const vyrAttribute &attribute : object->attributes)
        if (attribute.name == kMaterialTextAttribute)
            return &attribute.value;
    return nullptr;
}

inline void setMaterialText(vyrObject *object, const std::string *text)
{
    auto &list = object->attributes;
    for (auto it = list.begin(); it != list.end(); ++it)
        if (it->name == kMaterialTextAttribute) {
            list.erase(it);
            break;
        }
    if (text)
        list.push_back({kMaterialTextAttribute, *text});
}

} // namespace kimport
