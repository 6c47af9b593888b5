/*
 * Looks up the name in a shader's definition and gathers the named entries of a bump-map wrapper
 * edit. A null on the way from edit to shader to definition gives an empty string, so callers can
 * compare names without checking first.
 */
#include "rtapi/materials/vyrrt_shader_names.h"

#include <cstring>

#include "rtapi/materials/vyrrt_edit_records.h"
#include "vyrrender/shaders/vyrshader.h"

std::string shaderDefinitionName(const vyrShader *shader)
{
    const vyrShader_definition *def = shader ? vyr_shader_definition(shader) : nullptr;
    return def && def->name ? std::string(def->name) : std::string();
}

std::string shaderEditDefinitionName(const vyrShader_edit *edit)
{
    return edit ? shaderDefinitionName(edit->shader) : std::string();
}

void BumpWrapperInfo::read(BumpWrapperInfo &view, vyrShader_edit *edit)
{
    // Reset first, so that a view used before keeps no pointers into an earlier edit.
    view = BumpWrapperInfo();
    view.edit = edit;
    if (!edit)
        return;
    struct Slot {
        const char *name;
        vyrShader_edit_parm *BumpWrapperInfo::*member;
    };
    static constexpr Slot kSlots[] = {{"bumpmap", &BumpWrapperInfo::bumpmap},
                                      {"shader", &BumpWrapperInfo::shader},
                                      {"bump_scale", &BumpWrapperInfo::bump_scale}};
    for (int32_t i = 0; i < edit->count && size_t(i) < edit->parms.size(); ++i)
        for (const Slot &slot : kSlots)
            if (std::strcmp(edit->parms[size_t(i)].name, slot.name) == 0)
                view.*slot.member = &edit->parms[size_t(i)];
}
