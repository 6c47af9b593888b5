#include "vyrrender/vyrscenetopt_parts.h"

void vyr_lights_to_pt(vyrScene *, vyr::pt::SceneDesc &)
{
    // No light shaders yet: the environment and emissive surfaces light the
    // scene.
}
