// Access by name to the parameters of live shaders and of shader edits:
// a cursor on one shader parameter, a view that unwraps the wrapper shaders
// around a material, finders that pick known entries out of an edit, a
// handle that gives an edit back to the facade, and a validator of an edit
// tree. Nothing here locks; callers hold whatever lock the data needs.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "rtapi/materials/vyrrt_edit_records.h"
#include "vyrrender/math/vyrmath.h"

class vyrRT_api;
struct vyrShader;

// A cursor on one parameter of a shader. Reads and writes go straight to the
// shader's value block; on an invalid cursor, or where the value would not
// fit the parameter's slot, reads give zero and writes do nothing.
class vyrShader_parameter {
public:
    // On the first parameter.
    explicit vyrShader_parameter(vyrShader *shader);
    vyrShader_parameter(vyrShader *shader, int32_t index);
    // On the parameter of that name; invalid when the shader has none.
    vyrShader_parameter(vyrShader *shader, const char *name);

    bool select(int32_t index);
    bool next();

    bool is_valid() const { return m_valid != 0; }
    int32_t index() const { return m_index; }
    const char *name() const { return m_name; }
    int32_t type() const { return m_type; }
    int32_t link() const { return m_link; }
    vyrShader *shader() const { return m_shader; }
    bool matches(int32_t type, const char *name) const;

    bool bool_value() const;
    float float_value() const;
    int32_t int_value() const;
    vyrShader *shader_value() const;
    const char *string_value() const;
    // Copies 16 bytes out (an array's element pointer and count); bytes
    // beyond the parameter's slot read as zero.
    void value16(void *out) const;
    void *value_address() const;

    void set_bool(bool value);
    void set_float(float value);
    void set_int(int32_t value);
    void set_matrix(const vyrMatrix &value);
    // Stores a copy of `value`; the previous text stays where it is, since
    // edits made earlier may still point at it.
    void set_string(const char *value);

private:
    // The slot when `bytes` of it can be read or written, else null.
    unsigned char *slot(size_t bytes) const;
    template <typename T> T read() const;
    template <typename T> void write(const T &value);

    vyrShader *m_shader = nullptr;
    const char *m_name = nullptr;
    uint8_t m_valid = 0;
    int32_t m_index = -1;
    int32_t m_offset = -1;
    int32_t m_size = -1;
    int32_t m_link = 0;
    int32_t m_type = 0;
};

// A shader edit seen through the texture-preview, bump-map and composite
// wrappers around its material.
class vyrShader_edit_view {
public:
    explicit vyrShader_edit_view(vyrShader_edit *edit = nullptr);

    vyrShader_edit *edit() const { return m_edit; }
    vyrShader_edit *alpha_layer() const { return m_alpha_layer; }
    vyrShader_edit *top_layer() const { return m_top_layer; }
    const std::string &name() const { return m_name; }
    bool is_composite() const { return m_is_composite != 0; }
    bool has_more_layers() const { return m_has_more_layers != 0; }

private:
    vyrShader_edit *m_edit = nullptr;
    vyrShader_edit *m_alpha_layer = nullptr;
    vyrShader_edit *m_top_layer = nullptr;
    std::string m_name;
    uint8_t m_is_composite = 0;
    uint8_t m_has_more_layers = 0;
};

// Owns one edit, which goes back through vyrRT_api::material_edit_free and
// is never deleted directly. Move-only, so that an edit is given back once.
class vyrShader_edit_ptr {
public:
    explicit vyrShader_edit_ptr(vyrShader_edit *edit = nullptr) : m_edit(edit) {}
    vyrShader_edit_ptr(const vyrShader_edit_ptr &) = delete;
    vyrShader_edit_ptr &operator=(const vyrShader_edit_ptr &) = delete;
    vyrShader_edit_ptr(vyrShader_edit_ptr &&other) noexcept : m_edit(other.m_edit) { other.m_edit = nullptr; }
    vyrShader_edit_ptr &operator=(vyrShader_edit_ptr &&other) noexcept;

    // Forgets the edit without giving it back.
    void reset() { m_edit = nullptr; }
    bool is_valid() const { return m_edit != nullptr; }
    vyrShader_edit *get() const { return m_edit; }
    // Detaches the edit's values and gives it back; empty afterwards.
    void release(vyrRT_api *api);

private:
    vyrShader_edit *m_edit = nullptr;
};

// An edit and pointers to N of its entries (null where an entry is missing).
template <size_t N> struct vyrEdit_params {
    vyrShader_edit *edit = nullptr;
    vyrShader_edit_parm *parms[N] = {};
};

// "diffuse", "opacity_mode", "use_diffuse_map_alpha".
using vyrDiffuse_params = vyrEdit_params<3>;
// "shaders" (the layer list), "opacity_map".
using vyrShaders_params = vyrEdit_params<2>;
// The first three entries.
using vyrEdit_params3 = vyrEdit_params<3>;
// The first entry.
using vyrEdit_params_cursor = vyrEdit_params<1>;

vyrDiffuse_params vyr_diffuse_params_find(vyrShader_edit *edit);
vyrShaders_params vyr_shaders_params_find(vyrShader_edit *edit);
vyrEdit_params3 vyr_edit_params_first3(vyrShader_edit *edit);
vyrEdit_params_cursor vyr_edit_params_cursor(vyrShader_edit *edit);

// Detaches the view's edit and gives it back; the view is empty afterwards.
void vyr_edit_params_release(vyrRT_api *api, vyrShader_edit *&edit, vyrShader_edit_parm **parms, size_t count);
template <size_t N> void vyr_edit_params_release(vyrRT_api *api, vyrEdit_params<N> &view)
{
    vyr_edit_params_release(api, view.edit, view.parms, N);
}

// Clears the nested edits of the first two entries.
template <size_t N> void vyr_edit_params_clear_subedits(vyrEdit_params<N> &view);
// Sets the nested edit of the first (which 0) or second (which 1) entry.
template <size_t N> void vyr_edit_param_set_subedit(vyrEdit_params<N> &view, int which, vyrShader_edit *sub);
// Writes r, g, b and an alpha of 1 into the first entry.
template <size_t N> void vyr_edit_param_set_color(vyrEdit_params<N> &view, float r, float g, float b);
// The third entry's integer: 1, 2 or 3 (anything else is stored as 2).
template <size_t N> void vyr_edit_param_set_mode(vyrEdit_params<N> &view, int32_t mode);
template <size_t N> int32_t vyr_edit_param_flags(const vyrEdit_params<N> &view);

// Layers of a composite.
size_t vyr_edit_list_size(const vyrShaders_params &view);
vyrShader_edit *vyr_edit_list_at(const vyrShaders_params &view, size_t i);
vyrShader_edit *vyr_edit_list_last(const vyrShaders_params &view);
vyrShader_edit *vyr_composite_alpha_layer(const vyrShaders_params &view);
bool vyr_composite_has_alpha_layer(const vyrShaders_params &view);
bool vyr_composite_has_more_layers(const vyrShaders_params &view);

// On a handle holding an edit of the "vyr_texture_preview" shader: the
// previewed node's edit, the material's edit and the preview mode.
vyrShader_edit *vyr_edit_param_subedit0(const vyrShader_edit_ptr &preview);
vyrShader_edit *vyr_edit_param_subedit1(const vyrShader_edit_ptr &preview);
int32_t vyr_edit_param_int2(const vyrShader_edit_ptr &preview);
void vyr_edit_param_bind(vyrShader_edit_ptr &preview, vyrShader_edit *node, vyrShader_edit *material, int32_t mode);

// Checks an edit tree; `path` names the edit in the messages.
bool vyr_shader_edit_validate(const vyrShader_edit *edit, const std::string &path);
bool vyr_shader_edit_parm_validate(const vyrShader_edit_parm &parm, const std::string &path);

// ------------------------------------------------------------ view access

namespace vyr_edit_params_detail {
void set_subedit(vyrShader_edit_parm *parm, vyrShader_edit *sub);
void set_color(vyrShader_edit_parm *parm, float r, float g, float b);
void set_int(vyrShader_edit_parm *parm, int32_t value);
int32_t int_of(const vyrShader_edit_parm *parm);
int32_t mode_stored(int32_t mode);
} // namespace vyr_edit_params_detail

template <size_t N> void vyr_edit_params_clear_subedits(vyrEdit_params<N> &view)
{
    static_assert(N >= 2, "the view needs two entries");
    if (!view.edit)
        return;
    vyr_edit_params_detail::set_subedit(view.parms[0], nullptr);
    vyr_edit_params_detail::set_subedit(view.parms[1], nullptr);
}

template <size_t N> void vyr_edit_param_set_subedit(vyrEdit_params<N> &view, int which, vyrShader_edit *sub)
{
    static_assert(N >= 2, "the view needs two entries");
    if (which == 0 || which == 1)
        vyr_edit_params_detail::set_subedit(view.parms[which], sub);
}

template <size_t N> void vyr_edit_param_set_color(vyrEdit_params<N> &view, float r, float g, float b)
{
    vyr_edit_params_detail::set_color(view.parms[0], r, g, b);
}

template <size_t N> void vyr_edit_param_set_mode(vyrEdit_params<N> &view, int32_t mode)
{
    static_assert(N >= 3, "the view needs three entries");
    vyr_edit_params_detail::set_int(view.parms[2], vyr_edit_params_detail::mode_stored(mode));
}

template <size_t N> int32_t vyr_edit_param_flags(const vyrEdit_params<N> &view)
{
    static_assert(N >= 3, "the view needs three entries");
    return vyr_edit_params_detail::int_of(view.parms[2]);
}
