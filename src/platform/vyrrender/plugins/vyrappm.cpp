// "vyrappm.so": the module "appm" of the interior and product-v2 modes, run
// natively by the library's path tracer.
#include "vyrnativemodule.h"
#include "vyrpluginexport.h"
#include "vyrrender/render/vyrrenderers.h"

namespace {

// By [interior][environment importance]: interior light bounces through
// rooms, so its paths are longer and roulette starts later.
constexpr vyrIllum_native kSettings[2][2] = {
    {{kDepthFromScene, 3, false}, {kDepthFromScene, 3, true}},
    {{16, 8, false}, {16, 8, true}},
};

class vyrAppm_module : public vyrNative_module {
public:
    vyrAppm_module() : vyrNative_module("appm", &kSettings[0][1]) {}

    int32_t set_options(vyrScene *scene, vyrIllum_option option, vyrIllum_val value) override
    {
        if (option == VYR_ILLUM_ENV_SAMPLER)
            m_envImportance = value.i != 0;
        else if (option == VYR_ILLUM_INTERIOR)
            m_interior = value.i != 0;
        else
            return vyrNative_module::set_options(scene, option, value);
        use(&kSettings[m_interior.load()][m_envImportance.load()]);
        return 1;
    }

private:
    std::atomic<bool> m_interior{false};
    std::atomic<bool> m_envImportance{true};
};

} // namespace

bool vyr_plugin_install(vyrScene *scene)
{
    if (!scene)
        return false;
    vyr_adopt_illum_api(scene, new vyrAppm_module);
    return true;
}
