// What plug-ins call to shade surfaces under neutral, even light without
// disturbing the interactive render: begin pauses it and switches the
// lighting, end restores both. Each API object keeps its own saved
// settings; a begin before the previous one's end is refused (null).
#pragma once

class vyrRT_api;
struct vyrRay;

class vyrRT_utility {
public:
    // The API's primary ray, ready for shading; null without a scene.
    static vyrRay *begin_surface_sampling(vyrRT_api *api);
    static void end_surface_sampling(vyrRT_api *api);
};
