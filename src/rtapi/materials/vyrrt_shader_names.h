// What the facade uses of the material graph's helpers: definition names of
// shaders and edits, and the entries of a bump-map wrapper edit.
#pragma once

#include <string>

struct vyrShader;
struct vyrShader_edit;
struct vyrShader_edit_parm;

// The definition name; "" for a shader without one (or null).
std::string shaderDefinitionName(const vyrShader *shader);
// The definition name of the edit's shader; "" for a null edit.
std::string shaderEditDefinitionName(const vyrShader_edit *edit);

struct BumpWrapperInfo {
    vyrShader_edit *edit = nullptr;
    vyrShader_edit_parm *bumpmap = nullptr;
    vyrShader_edit_parm *shader = nullptr;
    vyrShader_edit_parm *bump_scale = nullptr;

    // Entries found by exact name among those in use; a later entry of the
    // same name wins, a missing one stays null.
    static void read(BumpWrapperInfo &view, vyrShader_edit *edit);
};
