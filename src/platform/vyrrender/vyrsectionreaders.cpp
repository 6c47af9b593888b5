/*
 * Hands the sections in a parsed scene's settings to the readers registered under their names.
 * Registration and lookup share one process-wide map guarded by a mutex. The lock is released
 * before a reader runs, so a reader may register or remove readers itself.
 */
#include "vyrrender/vyrsectionreaders.h"

#include <map>
#include <mutex>

#include "vyrrender/vyrscenedb.h"
#include "vyrrender/vyrscenesettings.h"

namespace {

struct Readers {
    std::mutex mutex;
    std::map<std::string, vyrSection_reader> byPlugin;
};

Readers &readers()
{
    static Readers r;
    return r;
}

vyrSection_reader readerFor(const std::string &plugin)
{
    Readers &r = readers();
    std::lock_guard<std::mutex> lock(r.mutex);
    auto it = r.byPlugin.find(plugin);
    return it == r.byPlugin.end() ? nullptr : it->second;
}

} // namespace

void vyr_section_reader_set(const char *plugin, vyrSection_reader reader)
{
    if (!plugin)
        return;
    Readers &r = readers();
    std::lock_guard<std::mutex> lock(r.mutex);
    // A null reader removes the registration.
    if (reader)
        r.byPlugin[plugin] = reader;
    else
        r.byPlugin.erase(plugin);
}

void vyr_scene_sections_read(vyrScene *scene, vyrScene *text_scene)
{
    const vyrScene_settings *settings = vyr_scene_settings(text_scene);
    if (!scene || !settings)
        return;
    // Sections are taken in stored order, and those without a reader are skipped.
    for (const vyrScene_section &section : settings->sections)
        if (vyrSection_reader reader = readerFor(section.name))
            reader(scene, section.params);
}
