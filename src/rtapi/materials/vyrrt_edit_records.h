// Edit records: a caller's editable copy of the parameters of one shader
// (with nested edits for the shaders linked below it) or of one animation.
// The render thread writes them back between frames.
#pragma once

#include <cstdint>
#include <vector>

#include "vyrrender/math/vyrmath.h"
#include "vyrrender/scene/vyrscene.h"

class vyrRT_session;
struct vyrShader_edit;

// Type codes beyond vyrType that entries use.
enum : int32_t {
    VYR_EDIT_ARRAY_COLOR = 0x8001,
    VYR_EDIT_ARRAY_COLOR_RGBA = 0x8002,
    VYR_EDIT_ARRAY_FLOAT = 0x8003,
    VYR_EDIT_ARRAY_INT = 0x8006,
    VYR_EDIT_ARRAY_MATRIX = 0x8009,
    VYR_EDIT_ARRAY_STRING = 0x800A,
    VYR_EDIT_ARRAY_SHADER = 0x800B,
};

// Entry flag bits, from markers in the parameter's help text.
enum : uint32_t {
    VYR_EDIT_PARM_TEXTURE = 0x1,  // "-tex-"
    VYR_EDIT_PARM_COLOR = 0x2,    // "-color-"
    VYR_EDIT_PARM_SPECULAR = 0x4, // "-specular-"
};

// Shader edit flag bits.
enum : uint32_t {
    VYR_EDIT_SECONDARY = 0x1,
    VYR_EDIT_HAS_COLOR = 0x2,
    VYR_EDIT_HAS_SPECULAR = 0x4,
    VYR_EDIT_NOT_LIGHT = 0x8,
    VYR_EDIT_APPLIED = 0x10,
};

// Animation edit flag bit: parameters marked "-hide-" keep their values.
enum : uint32_t { VYR_ANIMATION_EDIT_SKIP_HIDDEN = 0x1 };

struct vyrShader_edit_parm {
    static constexpr size_t kValueSize = 16;
    static constexpr size_t kNameSize = 32;

    char name[kNameSize] = {};
    int32_t type = 0;
    uint32_t flags = 0;
    // The value; arrays and shader lists: element pointer at 0, count at 8.
    alignas(8) unsigned char value[kValueSize] = {};
    // Owned (see vyrShader_edit).
    vyrShader_edit *nested_edit = nullptr;
    std::vector<vyrShader_edit *> nested_edits;
    const char *help = nullptr;
    int32_t offset = 0;
    int32_t size = 0;
    int32_t index = 0;

    // The edit that feeds the parameter (a sub shader, a shader input or a
    // shader value), or null. Not owned while the graph links it; see
    // vyrShader_edit::clear_values.
    vyrShader_edit *link() const { return nested_edit; }
    void link_set(vyrShader_edit *edit) { nested_edit = edit; }
    // The 4 x 4 doubles a matrix entry keeps (VYR_TYPE_MATRIX), or null.
    vyrMatrix *matrix_storage() const
    {
        return type == VYR_TYPE_MATRIX ? static_cast<vyrMatrix *>(block()) : nullptr;
    }

    // Element pointer and count of an array or shader-list value.
    void *block() const;
    void block_set(void *data);
    uint32_t block_count() const;
    void block_count_set(uint32_t count);
};

// Copies are deep (as clone(true)): each copy owns its nested edits and
// value blocks, so both may be destroyed. Texts (also the elements of a text array) are always
// copies an edit owns: the shader frees its own when an edit gives it another. A shallow clone shares the nested
// edits of its source and frees none of them; its source must outlive it.
struct vyrShader_edit {
    vyrShader_edit() = default;
    vyrShader_edit(const vyrShader_edit &other);
    vyrShader_edit &operator=(const vyrShader_edit &other);
    ~vyrShader_edit();

    vyrShader_edit *clone(bool deep) const;
    void print(int indent) const;
    // Writes the edit into its shader, nested edits included.
    void set_parameters(vyrRay &ray, const vyrColor &colour) const;
    // Detaches nested edits and value blocks before the edit is handed back,
    // so that its destruction frees none of them.
    void clear_values();

    vyrMaterial *material = nullptr;
    vyrShader *shader = nullptr;
    // The shader's attribute text when the edit was made; a copy the edit
    // owns (vyr_malloc), since applying replaces the shader's own.
    char *attributes = nullptr;
    std::vector<vyrShader_edit_parm> parms;
    int32_t count = 0;
    uint32_t flags = 0;
    uint32_t tag = 0;

    // The entry's value block was allocated for this edit (a copy of the
    // shader's array, or of its source's in a clone): the edit frees it.
    void own_block(size_t index);
    // A text entry of this edit takes a copy of `text` (null: none) and frees
    // the text it had when that was its own. Applying gives the shader a
    // copy of its own.
    void set_text(vyrShader_edit_parm &entry, const char *text);

private:
    void copy_from(const vyrShader_edit &other, bool deep);
    void release();
    void free_owned_block(size_t index);
    bool m_owns_nested = true;
    std::vector<bool> m_owned_blocks;
};

struct vyrAnimation_edit {
    vyrAnimation_edit() = default;
    vyrAnimation_edit(const vyrAnimation_edit &other);
    vyrAnimation_edit &operator=(const vyrAnimation_edit &other);
    ~vyrAnimation_edit();

    vyrAnimation_edit *clone(bool deep) const;
    void print(int indent) const;
    void set_parameters() const;

    vyrAnimation *animation = nullptr;
    std::vector<vyrShader_edit_parm> parms;
    uint32_t flags = 0;

private:
    void copy_from(const vyrAnimation_edit &other);
    void release();
};

// True when entries of the type can be edited (shader and animation edits).
bool vyr_edit_parm_type_editable(int32_t type);
bool vyr_animation_parm_type_editable(int32_t type);
// A parameter of that type and value size fits an entry: only matrices
// (held in a block of their own) may be larger than the 16-byte value.
bool vyr_edit_parm_size_fits(int32_t type, int32_t size);
bool vyr_shader_is_light(vyrRT_session *session, const vyrShader *shader);

// Creation reads library objects: hold the scene lock around it.
vyrShader_edit *vyr_shader_edit_create(vyrRT_session *session, vyrRay *ray, vyrMaterial *material,
                                       vyrShader *shader);
vyrAnimation_edit *vyr_animation_edit_create(vyrRT_session *session, vyrAnimation *animation);
// Render thread: writes the edit into its material; true when the scene
// must count as changed.
bool vyr_shader_edit_apply(vyrRT_session *session, vyrRay *ray, vyrShader_edit *edit, bool *light_changed);
