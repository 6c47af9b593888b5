// Newly added geometry reaches the renderer: the tracer takes the scene's
// geometry when a frame starts after its samplers were marked changed.
#pragma once

struct vyrScene;
struct vyrGroup_item;

// Item null: the whole hierarchy. False (nothing marked) without a scene or
// for an item that is not a group.
bool vyr_group_update_new_geometry(vyrScene *scene, vyrGroup_item *item);
