// Installed by a render library plug-in to hear about each event batch and
// the scene changes made in it.
#pragma once

#include <cstdint>

struct vyrMaterial;

struct vyrRT_scene_update {
    enum : int32_t { ITEM_TRANSFORMED = 1, ITEM_MATERIAL_ASSIGNED = 2 };

    virtual ~vyrRT_scene_update() = default;
    virtual void before_batch() {}
    virtual void after_batch() {}
    virtual void item_changed(uint32_t item_id, int32_t what) {}
    virtual void material_changed(uint32_t material_id) {}
    // Null when the change is not tied to one material.
    virtual void geometry_changed(vyrMaterial *material) {}
};
