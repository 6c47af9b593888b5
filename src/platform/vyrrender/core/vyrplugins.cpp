// Plug-ins loaded by plain file name from the application path.
#include "vyrrender/core/vyrrender.h"

#include <cstring>
#include <dlfcn.h>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "vyrrender/core/vyrinternal.h"

namespace {

struct Plugins {
    // Recursive: a plug-in's entry point may load further plug-ins.
    std::recursive_mutex mutex;
    std::vector<std::pair<std::string, void *>> loaded; // registered, in load order
    // Mapped once per process, by path: when the libraries start again (each
    // document does), the plug-ins register anew without being read and
    // relocated again, but only from the folder the application path names.
    std::vector<std::pair<std::string, void *>> opened;
};

Plugins &plugins()
{
    static Plugins s;
    return s;
}

// Only a file of the program folder: no separators, no way up.
bool isPlainName(const char *name)
{
    return *name && !std::strchr(name, '/') && !std::strchr(name, '\\') && !std::strstr(name, "..");
}

void *handleIn(const std::vector<std::pair<std::string, void *>> &list, const char *name)
{
    for (const auto &entry : list)
        if (entry.first == name)
            return entry.second;
    return nullptr;
}

bool isLoaded(const Plugins &p, const char *name)
{
    return handleIn(p.loaded, name) != nullptr;
}

std::string lastDlError()
{
    const char *text = dlerror();
    return text ? text : "unknown error";
}

} // namespace

bool vyr_plugin_load(const char *name)
{
    if (!name || !isPlainName(name)) {
        vyr_error("Plug-in \"%s\" refused: only plain file names are loaded\n", name ? name : "");
        return false;
    }
    vyrLibrary *library = vyrinternal::oldestLibrary();
    if (!library) {
        vyr_error("Cannot load plug-in \"%s\": the library is not started\n", name);
        return false;
    }
    Plugins &p = plugins();
    std::lock_guard<std::recursive_mutex> lock(p.mutex);
    if (isLoaded(p, name))
        return true;

    const std::string path = vyrinternal::pluginPath(name);
    void *handle = handleIn(p.opened, path.c_str());
    const bool opened = handle != nullptr;
    if (!opened) {
        handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
        if (!handle) {
            vyr_error("Cannot load plug-in \"%s\": %s\n", name, lastDlError().c_str());
            return false;
        }
    }
    auto entry = reinterpret_cast<vyrPluginRegisterFn>(dlsym(handle, VYR_PLUGIN_ENTRY));
    if (!entry) {
        vyr_error("Plug-in \"%s\" has no entry point " VYR_PLUGIN_ENTRY "\n", name);
        if (!opened)
            dlclose(handle);
        return false;
    }
    if (!entry(library)) {
        vyr_error("Plug-in \"%s\" refused to register\n", name);
        if (!opened)
            dlclose(handle);
        return false;
    }
    if (!opened)
        p.opened.emplace_back(path, handle);
    p.loaded.emplace_back(name, handle);
    return true;
}

bool vyr_plugin_loaded(const char *name)
{
    if (!name)
        return false;
    Plugins &p = plugins();
    std::lock_guard<std::recursive_mutex> lock(p.mutex);
    return isLoaded(p, name);
}

namespace vyrinternal {

std::string pluginPath(const char *name)
{
    std::string path = vyr_application_path_get();
    path += path.empty() || path.back() == '/' ? "" : "/";
    path += name ? name : "";
    return path;
}

void *pluginHandle(const char *name)
{
    if (!name)
        return nullptr;
    Plugins &p = plugins();
    std::lock_guard<std::recursive_mutex> lock(p.mutex);
    return handleIn(p.loaded, name);
}

void unregisterPlugins()
{
    Plugins &p = plugins();
    std::lock_guard<std::recursive_mutex> lock(p.mutex);
    p.loaded.clear();
}

} // namespace vyrinternal
