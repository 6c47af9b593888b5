#include "vyrrender/vyrscenetopt_parts.h"

#include "vyrrender/vyrrtrtshader.h"
#include "vyrrender/vyrscene.h"
#include "vyrrender/vyrshader.h"

bool vyr_material_to_pt(const vyrMaterial *material, vyr::pt::Material &out)
{
    if (!material || !vyr_shader_is(material->shader, "rtrt_surface"))
        return false;
    out = vyr_rtrt_surface(material->shader);
    return true;
}
