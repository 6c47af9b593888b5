// Whether a scene holds anything to render.
#pragma once

struct vyrScene;

// True when an object or instance hangs anywhere below the scene root.
bool vyrRT_scene_has_geometry(const vyrScene *scene);
