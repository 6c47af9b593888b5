/*
 * Loads the plug-ins by name, then registers the placeholder image on the scene for each extension
 * gathered before init.
 */
#include "kscene/engine/kmoduleloader.h"

#include "vyrrender/core/vyrrender.h"

namespace {

constexpr const char *kRenderPlugins[] = {
    "vyrtextures2.so", "vyrgeometry_nurbs.so", "vyroutput2.so", "vyrbsdf.so", "vyrinput2.so", "vyrlens.so",
};

} // namespace

std::vector<std::string> KModuleLoader::renderPlugins()
{
    return {std::begin(kRenderPlugins), std::end(kRenderPlugins)};
}

bool KModuleLoader::init()
{
    for (const std::string &plugin : m_plugins)
        vyr_plugin_load(plugin.c_str());
    // Every extension is given the address of the same m_fakeImage member.
    for (const std::string &extension : m_fakeExtensions)
        vyr_image_add_loader(scene(), extension.c_str(), &m_fakeImage);
    return true;
}
