#include "vyrrender/scene/vyrmaterialfind.h"

#include "vyrrender/render/vyrpreviewcalls.h"

vyrMaterial *vyr_material_find(vyrScene *scene, const char *name, uint32_t flags)
{
    (void)flags; // one registry holds every material
    return vyr_extra_material_find(scene, name);
}
