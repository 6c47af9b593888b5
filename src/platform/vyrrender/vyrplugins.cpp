// Plug-ins loaded by plain file name from the application path.
#include "vyrrender/vyrrender.h"

#include <cstring>
#include <dlfcn.h>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "vyrrender/vyrinternal.h"

namespace {

// The table of loaded plug-ins: names as the caller gave them, with their dlopen handles. The
// mutex guards the list.
struct Plugins {
    // Recursive: a plug-in's entry point may load further plug-ins.
    std::recursive_mutex mutex;
    std::vector<std::pair<std::string, void *>> loaded; // in load order
};

Plugins &plugins()
{
    static Plugins s;
    return s;
}

// Only a file of the program folder: no separators, no way up.
bool isPlainName(const char *name)
{
    // The first test refuses an empty name. Two dots in a row are refused anywhere, so "a..b"
    // fails too.
    return *name && !std::strchr(name, '/') && !std::strchr(name, '\\') && !std::strstr(name, "..");
}

// Null means not loaded. That is unambiguous because vyr_plugin_load stores a handle only after
// checking it for null.
void *loadedHandle(const Plugins &p, const char *name)
{
    for (const auto &entry : p.loaded)
        if (entry.first == name)
            return entry.second;
    return nullptr;
}

bool isLoaded(const Plugins &p, const char *name)
{
    return loadedHandle(p, name) != nullptr;
}

std::string lastDlError()
{
    // dlerror clears the message it returns, so this must run right after the failed call and just
    // once.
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
    // Held through dlopen and the entry point, so two threads asking for the same name cannot both
    // load it; the second finds it in the list.
    std::lock_guard<std::recursive_mutex> lock(p.mutex);
    if (isLoaded(p, name))
        return true;

    const std::string path = vyrinternal::pluginPath(name);
    // RTLD_NOW makes unresolved functions fail here rather than at their first call, and
    // RTLD_LOCAL keeps the plug-in's symbols from resolving those of libraries loaded later.
    void *handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!handle) {
        vyr_error("Cannot load plug-in \"%s\": %s\n", name, lastDlError().c_str());
        return false;
    }
    auto entry = reinterpret_cast<vyrPluginRegisterFn>(dlsym(handle, VYR_PLUGIN_ENTRY));
    if (!entry) {
        vyr_error("Plug-in \"%s\" has no entry point " VYR_PLUGIN_ENTRY "\n", name);
        dlclose(handle);
        return false;
    }
    // A plug-in that refuses is closed and not recorded, so a later call tries it again from the
    // start.
    if (!entry(library)) {
        vyr_error("Plug-in \"%s\" refused to register\n", name);
        dlclose(handle);
        return false;
    }
    // Recorded only after the entry point returns, so plug-ins loaded from within it stand earlier
    // in the list.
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
    // Adds a slash only where one is needed: "/opt/app" and "/opt/app/" both give "/opt/app/x.so"
    // for "x.so".
    path += path.empty() || path.back() == '/' ? "" : "/";
    path += name ? name : "";
    return path;
}

// The handle still belongs to the table, and unloadPlugins closes it.
void *pluginHandle(const char *name)
{
    if (!name)
        return nullptr;
    Plugins &p = plugins();
    std::lock_guard<std::recursive_mutex> lock(p.mutex);
    return loadedHandle(p, name);
}

void unloadPlugins()
{
    Plugins &p = plugins();
    std::lock_guard<std::recursive_mutex> lock(p.mutex);
    // Goes from last to first, so a plug-in is closed before those its entry point loaded.
    while (!p.loaded.empty()) {
        dlclose(p.loaded.back().second);
        p.loaded.pop_back();
    }
}

} // namespace vyrinternal
