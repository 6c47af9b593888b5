// Per-scene registries of modules, samplers and renderers; plug-in
// installation into a scene; the scene's current camera.
#include "vyrrender/render/vyrrenderers.h"

#include <algorithm>
#include <cstring>
#include <dlfcn.h>
#include <sys/stat.h>

#include "vyrrender/core/vyrinternal.h"
#include "vyrrender/scene/vyrscenestate.h"

namespace {

using Lock = std::lock_guard<std::mutex>;

// The registry is part of the scene's state and lives as long as it does. A null scene gives null,
// which the public functions turn into a null, false or empty result.
vyrRenderer_registry *registryOf(vyrScene *scene)
{
    return scene ? &scene->state->renderers : nullptr;
}

// Keeps each pointer once, because the release deletes every entry: an object adopted twice would
// otherwise be deleted twice.
template <typename T>
void addOwned(std::vector<T *> &owned, T *object)
{
    if (std::find(owned.begin(), owned.end(), object) == owned.end())
        owned.push_back(object);
}

template <typename T>
T *findNamed(const std::map<std::string, T *> &table, const char *name)
{
    if (!name)
        return nullptr;
    auto it = table.find(name);
    return it == table.end() ? nullptr : it->second;
}

// Registers under the object's own name; `adopt` hands it to the scene.
template <typename T>
void addNamed(vyrScene *scene, std::map<std::string, T *> vyrRenderer_registry::*table,
              std::vector<T *> vyrRenderer_registry::*owned, T *object, bool adopt)
{
    vyrRenderer_registry *registry = registryOf(scene);
    if (!registry || !object)
        return;
    const char *name = object->name();
    Lock lock(registry->mutex);
    // An object without a name cannot be looked up but can still be adopted. Replacing a name
    // changes only the table; an adopted predecessor stays in the owned list and is deleted with
    // the rest.
    if (name)
        (registry->*table)[name] = object;
    if (adopt)
        addOwned(registry->*owned, object);
}

bool fileExists(const std::string &path)
{
    struct stat info;
    return stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

bool isInstalled(const vyrRenderer_registry &registry, const char *name)
{
    // Compares the text, since the list holds std::string, not the address of the name.
    return std::find(registry.installed.begin(), registry.installed.end(), name) != registry.installed.end();
}

// The plug-in's per-scene entry, run once per scene.
bool install(vyrScene *scene, const char *name)
{
    vyrRenderer_registry &registry = *registryOf(scene);
    // Held for the whole installation, so two threads cannot both find the plug-in missing and run
    // its entry twice. It is recursive so that an entry may load a further plug-in into the same
    // scene on this thread.
    std::lock_guard<std::recursive_mutex> installLock(registry.installMutex);
    {
        // This lock must end before the entry runs: the entry registers through functions that
        // take the same non-recursive mutex.
        Lock lock(registry.mutex);
        if (isInstalled(registry, name))
            return true;
    }
    void *handle = vyrinternal::pluginHandle(name);
    auto entry = handle ? reinterpret_cast<vyrPluginInstallFn>(dlsym(handle, VYR_PLUGIN_INSTALL)) : nullptr;
    if (!entry) {
        vyr_error("Plug-in \"%s\" has no entry point " VYR_PLUGIN_INSTALL "\n", name);
        return false;
    }
    if (!entry(scene)) {
        vyr_error("Plug-in \"%s\" refused to install into the scene\n", name);
        return false;
    }
    Lock lock(registry.mutex);
    // Recorded only after the entry succeeded, so a refused plug-in is tried again at the next
    // request.
    registry.installed.emplace_back(name);
    return true;
}

// Compares addresses without reading through the camera, so a pointer to one that has since been
// deleted can still be tested.
bool isCamera(const std::vector<vyrCamera *> &cameras, const vyrCamera *camera)
{
    return camera && std::find(cameras.begin(), cameras.end(), camera) != cameras.end();
}

// The first match in list order wins when names repeat; cameras without a name are passed over.
vyrCamera *cameraNamed(const std::vector<vyrCamera *> &cameras, const char *name)
{
    for (vyrCamera *camera : cameras)
        if (camera && camera->name && std::strcmp(camera->name, name) == 0)
            return camera;
    return nullptr;
}

} // namespace

bool vyr_load_shared_library(vyrScene *scene, const char *name, bool optional)
{
    if (!scene || !name)
        return false;
    // A missing optional plug-in is an answer, not a fault worth a message.
    if (optional && !vyr_plugin_loaded(name) && !fileExists(vyrinternal::pluginPath(name)))
        return false;
    // The entry is looked up only after the load succeeded. Past this point an optional plug-in
    // reports install errors like a required one.
    return vyr_plugin_load(name) && install(scene, name);
}

void vyr_add_illum_api(vyrScene *scene, vyrIllum_api *module)
{
    addNamed(scene, &vyrRenderer_registry::modules, &vyrRenderer_registry::ownedModules, module, false);
}

void vyr_adopt_illum_api(vyrScene *scene, vyrIllum_api *module)
{
    addNamed(scene, &vyrRenderer_registry::modules, &vyrRenderer_registry::ownedModules, module, true);
}

vyrIllum_api *vyr_find_illum_api(vyrScene *scene, const char *name)
{
    vyrRenderer_registry *registry = registryOf(scene);
    if (!registry)
        return nullptr;
    Lock lock(registry->mutex);
    return findNamed(registry->modules, name);
}

vyrIllum_api *vyr_get_illum_api(vyrScene *scene)
{
    vyrRenderer_registry *registry = registryOf(scene);
    if (!registry)
        return nullptr;
    Lock lock(registry->mutex);
    return registry->module;
}

// Changes only the current pointer: the module need not be registered, is not adopted, and null
// leaves the scene without one.
void vyr_set_illum_api(vyrScene *scene, vyrIllum_api *module)
{
    vyrRenderer_registry *registry = registryOf(scene);
    if (!registry)
        return;
    Lock lock(registry->mutex);
    registry->module = module;
}

void vyr_add_image_sampler(vyrScene *scene, vyrImage_sampler *sampler)
{
    addNamed(scene, &vyrRenderer_registry::samplers, &vyrRenderer_registry::ownedSamplers, sampler, false);
}

void vyr_adopt_image_sampler(vyrScene *scene, vyrImage_sampler *sampler)
{
    addNamed(scene, &vyrRenderer_registry::samplers, &vyrRenderer_registry::ownedSamplers, sampler, true);
}

vyrImage_sampler *vyr_find_image_sampler(vyrScene *scene, const char *name)
{
    vyrRenderer_registry *registry = registryOf(scene);
    if (!registry)
        return nullptr;
    Lock lock(registry->mutex);
    return findNamed(registry->samplers, name);
}

vyrImage_sampler *vyr_get_image_sampler(vyrScene *scene)
{
    vyrRenderer_registry *registry = registryOf(scene);
    if (!registry)
        return nullptr;
    Lock lock(registry->mutex);
    return registry->sampler;
}

void vyr_set_image_sampler(vyrScene *scene, vyrImage_sampler *sampler)
{
    vyrRenderer_registry *registry = registryOf(scene);
    if (!registry)
        return;
    Lock lock(registry->mutex);
    registry->sampler = sampler;
}

void vyr_add_renderer(vyrScene *scene, const char *name, vyrIllum_api *module, vyrImage_sampler *sampler)
{
    vyrRenderer_registry *registry = registryOf(scene);
    if (!registry || !name)
        return;
    Lock lock(registry->mutex);
    // The pair holds plain pointers. Its halves are not entered in the module and sampler tables,
    // so finding them by name needs a separate add or adopt.
    registry->renderers[name] = {module, sampler};
}

bool vyr_use_renderer(vyrScene *scene, const char *name)
{
    vyrRenderer_registry *registry = registryOf(scene);
    if (!registry || !name)
        return false;
    Lock lock(registry->mutex);
    // Renderers are searched first, so a renderer hides a module of the same name.
    auto renderer = registry->renderers.find(name);
    if (renderer != registry->renderers.end()) {
        if (renderer->second.module)
            registry->module = renderer->second.module;
        if (renderer->second.sampler)
            registry->sampler = renderer->second.sampler;
        return true;
    }
    // A bare module name switches the module and leaves the current sampler alone. An unknown name
    // changes nothing.
    vyrIllum_api *module = findNamed(registry->modules, name);
    if (module)
        registry->module = module;
    return module != nullptr;
}

bool vyr_renderer_exists(vyrScene *scene, const char *name)
{
    vyrRenderer_registry *registry = registryOf(scene);
    if (!registry || !name)
        return false;
    Lock lock(registry->mutex);
    // Looks at renderers only: a name that vyr_use_renderer() accepts merely as a module's gives
    // false here.
    return registry->renderers.count(name) != 0;
}

vyrCamera *vyr_camera_get(vyrScene *scene, const char *name)
{
    vyrRenderer_registry *registry = registryOf(scene);
    if (!registry)
        return nullptr;
    const std::vector<vyrCamera *> &cameras = vyr_camera_list(scene);
    // A given name never falls back to the current camera; an unknown one gives null.
    if (name)
        return cameraNamed(cameras, name);
    Lock lock(registry->mutex);
    // The current camera only while the scene still lists it.
    if (isCamera(cameras, registry->camera))
        return registry->camera;
    return cameras.empty() ? nullptr : cameras.front();
}

bool vyr_camera_use(vyrScene *scene, const char *name)
{
    vyrRenderer_registry *registry = registryOf(scene);
    vyrCamera *camera = registry && name ? cameraNamed(vyr_camera_list(scene), name) : nullptr;
    // A failed lookup returns before the store, so the previous camera stays current.
    if (!camera)
        return false;
    Lock lock(registry->mutex);
    registry->camera = camera;
    return true;
}

namespace {

// Gathers samplers from the table, the renderer pairs and the current slot, since one may be known
// through just one of them. Returning a copy lets the callers mark samplers without holding the
// registry mutex.
std::vector<vyrImage_sampler *> registeredSamplers(vyrScene *scene)
{
    std::vector<vyrImage_sampler *> samplers;
    vyrRenderer_registry *registry = registryOf(scene);
    if (!registry)
        return samplers;
    {
        Lock lock(registry->mutex);
        for (const auto &entry : registry->samplers)
            samplers.push_back(entry.second);
        for (const auto &entry : registry->renderers)
            samplers.push_back(entry.second.sampler);
        samplers.push_back(registry->sampler);
    }
    // Sorting comes first because unique() drops only neighbouring repeats. For s, null, s it
    // brings the two s together, unique() leaves one, and remove() takes out the null, so a
    // sampler is marked once however many places name it.
    std::sort(samplers.begin(), samplers.end());
    samplers.erase(std::unique(samplers.begin(), samplers.end()), samplers.end());
    samplers.erase(std::remove(samplers.begin(), samplers.end(), nullptr), samplers.end());
    return samplers;
}

} // namespace

// Marking is cheap for vyrRtrt_sampler: it sets a flag, and the rebuild waits for its next
// prepare_frame() or render_frame(). There a full change overrides the narrower marks below.
void vyr_render_update(vyrScene *scene)
{
    for (vyrImage_sampler *sampler : registeredSamplers(scene))
        sampler->mark_changed();
}

void vyr_render_update_camera(vyrScene *scene)
{
    for (vyrImage_sampler *sampler : registeredSamplers(scene))
        sampler->mark_camera_changed();
}

void vyr_render_update_materials(vyrScene *scene)
{
    for (vyrImage_sampler *sampler : registeredSamplers(scene))
        sampler->mark_materials_changed();
}

void vyr_render_update_environment(vyrScene *scene)
{
    for (vyrImage_sampler *sampler : registeredSamplers(scene))
        sampler->mark_environment_changed();
}

// Empties the registry under the lock, then deletes outside it, so a destructor may call the
// registry functions without deadlock and finds no pointers to dying objects. Objects that were
// added but not adopted are only forgotten. A second call finds empty lists and deletes nothing.
void vyr_scene_release_renderers(vyrScene *scene)
{
    vyrRenderer_registry *registry = registryOf(scene);
    if (!registry)
        return;
    std::vector<vyrIllum_api *> modules;
    std::vector<vyrImage_sampler *> samplers;
    {
        Lock lock(registry->mutex);
        modules.swap(registry->ownedModules);
        samplers.swap(registry->ownedSamplers);
        registry->modules.clear();
        registry->samplers.clear();
        registry->renderers.clear();
        registry->module = nullptr;
        registry->sampler = nullptr;
        registry->camera = nullptr;
    }
    // Samplers first: they may still render with a module while they end.
    for (vyrImage_sampler *sampler : samplers)
        delete sampler;
    for (vyrIllum_api *module : modules)
        delete module;
}
