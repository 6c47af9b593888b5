/*
 * Looks up scene settings sections by name and merges one settings block into another. Incoming
 * sections go through section(), which appends unknown names; outputs accumulate, while icon,
 * flags and version are replaced only when the other side has them.
 */
#include "vyrrender/scene/vyrscenesettings.h"

#include <utility>

vyrScene_section &vyrScene_settings::section(const std::string &name)
{
    for (vyrScene_section &s : sections)
        if (s.name == name)
            return s;
    sections.push_back({name, {}});
    // The reference lasts until another section is added, since the vector may then move.
    return sections.back();
}

const vyrScene_section *vyrScene_settings::find_section(const std::string &name) const
{
    for (const vyrScene_section &s : sections)
        if (s.name == name)
            return &s;
    return nullptr;
}

void vyrScene_settings::merge(vyrScene_settings &&other)
{
    for (vyrScene_section &s : other.sections)
        section(s.name).params.merge(s.params);
    image.merge(other.image);
    for (vyrOutput &output : other.outputs)
        outputs.push_back(std::move(output));
    options.merge(other.options);
    if (!other.icon.empty())
        icon = std::move(other.icon);
    if (other.has_flags) {
        has_flags = true;
        flags = other.flags;
    }
    if (other.has_version) {
        has_version = true;
        version = other.version;
    }
    // Leaves other at its defaults, has_flags and has_version included.
    other = vyrScene_settings();
}
