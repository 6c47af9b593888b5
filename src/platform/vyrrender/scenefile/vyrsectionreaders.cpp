/*
 * Keeps one table of reader functions keyed by plug-in name and, for a parsed text, calls the
 * matching reader for its sections in stored order; sections whose plug-in has no reader are
 * skipped.
 */
#include "vyrrender/scenefile/vyrsectionreaders.h"

#include "vyrrender/core/vyrnamedregistry.h"
#include "vyrrender/scene/vyrscenedb.h"
#include "vyrrender/scene/vyrscenesettings.h"

namespace {

vyrNamed_registry<vyrSection_reader> &readers()
{
    // Built on first use, so registering during static initialisation works too.
    static vyrNamed_registry<vyrSection_reader> r;
    return r;
}

} // namespace

void vyr_section_reader_set(const char *plugin, vyrSection_reader reader)
{
    readers().set(plugin, reader);
}

void vyr_scene_sections_read(vyrScene *scene, vyrScene *text_scene)
{
    const vyrScene_settings *settings = vyr_scene_settings(text_scene);
    if (!scene || !settings)
        return;
    for (const vyrScene_section &section : settings->sections)
        if (vyrSection_reader reader = readers().find(section.name))
            reader(scene, section.params);
}
