// Finding a scene material by name.
#pragma once

#include <cstdint>

struct vyrScene;
struct vyrMaterial;

// Lookup scopes of vyr_material_find. The stand-in keeps library and scene
// materials in one registry, so either scope searches all of it.
enum : uint32_t {
    VYR_MATERIAL_FIND_LIBRARY = 0x10,
    VYR_MATERIAL_FIND_SCENE = 0x20,
};

// The material of exactly that name with the lowest id, or null (also for
// a null scene or name).
vyrMaterial *vyr_material_find(vyrScene *scene, const char *name, uint32_t flags);
