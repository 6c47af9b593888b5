/*
 * Answers environment queries through the camera's info shader, falling back on the scene stored
 * by init when the ray brings none.
 */
#include "vyrnativemodule.h"

#include "vyrrender/render/vyrrenderers.h"
#include "vyrrender/scene/vyrscene.h"
#include "vyrrender/shaders/vyrshaderinfo.h"

void vyrNative_module::init(vyrScene *scene)
{
    m_scene.store(scene);
}

int32_t vyrNative_module::compute_environment(vyrColor *out, vyrRay *ray)
{
    if (!out)
        return 0;
    *out = vyrColor(0.f);
    vyrScene *scene = ray && ray->scene ? ray->scene : m_scene.load();
    const vyrCamera *camera = vyr_camera_get(scene);
    // Black is set again on failure, so nothing a failing shader wrote is kept.
    if (camera && camera->environment_shader &&
        vyr_call_info_shader(ray, camera->environment_shader, VYR_INFO_ENV_COLOR, out) == 0)
        *out = vyrColor(0.f);
    return 1;
}
