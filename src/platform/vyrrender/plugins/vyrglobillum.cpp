// "vyrglobillum.so": the basic illumination modules of the library's path
// tracer, the image samplers built on it, and the renderer "globillum".
#include "vyrnativemodule.h"
#include "vyrpluginexport.h"
#include "vyrrender/render/vyrrenderers.h"
#include "vyrrender/render/vyrrtrtsampler.h"

namespace {

// Full path tracing; the product real-time mode, as deep as the scene
// options' trace depth asks; and a deeper custom mode.
constexpr vyrIllum_native kGlobillum{8, 3, true};
constexpr vyrIllum_native kRealtime{kDepthFromScene, 3, true};
constexpr vyrIllum_native kCustom{16, 6, true};

constexpr struct {
    const char *name;
    const vyrIllum_native *settings;
} kModules[] = {
    {"globillum", &kGlobillum},
    {"realtime_rtrt", &kRealtime},
    {"custom_rtrt", &kCustom},
};

} // namespace

bool vyr_plugin_install(vyrScene *scene)
{
    if (!scene)
        return false;
    for (const auto &module : kModules)
        vyr_adopt_illum_api(scene, new vyrNative_module(module.name, module.settings));
    auto *rtrt = new vyrRtrt_sampler;
    vyr_adopt_image_sampler(scene, rtrt);
    vyr_adopt_image_sampler(scene, new vyrProgressive_sampler);
    vyr_adopt_image_sampler(scene, new vyrAdaptive_sampler);
    // The facade takes the sampler "globillum" makes current as the
    // real-time one.
    vyr_add_renderer(scene, "globillum", vyr_find_illum_api(scene, "globillum"), rtrt);
    return true;
}
