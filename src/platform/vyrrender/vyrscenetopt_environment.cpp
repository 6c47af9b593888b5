#include "vyrrender/vyrscenetopt_parts.h"

#include "vyrrender/vyrrender.h"
#include "vyrrender/vyrrtrtshader.h"

vyr::pt::Environment vyr_environment_to_pt(const vyrShader *shader)
{
    const vyr::pt::Environment env = vyr_rtrt_environment(shader);
    const char *file = vyr_rtrt_environment_image(shader);
    if (*file)
        vyr_vnote("rtrt: environment image \"%s\" not read, using the colour\n", file);
    return env;
}
