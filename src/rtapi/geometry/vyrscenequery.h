// Small queries on the render library's scene: the matching member of a
// multi-material, a shader test, image reference counts, group flags and
// an object's triangle mesh.
#pragma once

#include <cstdint>

#include "vyrrender/scene/vyrscene.h"

// A sub-material's first related material with the same shader and group
// key; a plain material is its own answer; null when none matches.
vyrMaterial *vyr_material_sibling_find(vyrScene *scene, vyrMaterial *material);
// True without a shader; else whether the shader answers request 4102.
bool vyr_shader_flag_test(vyrRay *ray, vyrShader *shader);
// One note per image of the scene.
void vyr_image_reference_counts_print(vyrScene *scene);
// Clears the bits in the group and in every group below it.
void vyr_group_flags_clear(vyrGroup *group, uint32_t bits);
// Lets the object's mesh interface fill the record; false for the id -1, a
// missing object or an object without a mesh.
bool vyr_object_query(uint32_t id, vyrScene *scene, vyrTrimesh *mesh);
