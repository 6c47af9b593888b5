/*
 * Reads and writes shader parameters in place and picks entries out of shader edits. The cursor
 * learns a parameter's offset and size in select(), and its getters and setters reach the value
 * block through slot(), which checks the bounds. The finders return pointers into an edit's
 * entries, and the composite and wrapper code builds on them, so a view is good only while its
 * edit lives. The validator walks an edit tree by mutual recursion of validateEdit and
 * validateParm, logging as it goes.
 */
#include "rtapi/materials/vyrrt_parameter_access.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "rtapi/api/vyrrt_api.h"
#include "rtapi/materials/vyrrt_shader_names.h"
#include "vyrrender/core/vyrrender.h"
#include "vyrrender/shaders/vyrshader.h"
#include "vyrrender/shaders/vyrtype.h"

namespace {

// Edit trees deeper than this are taken for cycles a holder made.
constexpr int kMaxValidateDepth = 64;

// The count is signed and kept apart from the array, so the smaller of the two bounds the loops
// here: count 5 with 3 entries gives 3, and count -1 gives 0.
size_t entriesInUse(const vyrShader_edit &edit)
{
    return std::min(edit.parms.size(), size_t(edit.count > 0 ? edit.count : 0));
}

vyrShader_edit_parm *entryAt(vyrShader_edit *edit, size_t i)
{
    return edit && i < entriesInUse(*edit) ? &edit->parms[i] : nullptr;
}

// Fills the view's entries by exact name; a later entry of a name wins.
template <size_t N>
vyrEdit_params<N> findByName(vyrShader_edit *edit, const char *const (&names)[N])
{
    vyrEdit_params<N> view;
    view.edit = edit;
    if (!edit)
        return view;
    for (size_t i = 0; i < entriesInUse(*edit); ++i)
        for (size_t k = 0; k < N; ++k)
            if (std::strcmp(edit->parms[i].name, names[k]) == 0)
                view.parms[k] = &edit->parms[i];
    return view;
}

template <size_t N> vyrEdit_params<N> findByPosition(vyrShader_edit *edit)
{
    vyrEdit_params<N> view;
    view.edit = edit;
    for (size_t k = 0; k < N; ++k)
        view.parms[k] = entryAt(edit, k);
    return view;
}

// The order fixes the indexes callers use, because findByName puts the match for names[k] into
// parms[k]: parms[2] of a diffuse view is use_diffuse_map_alpha.
constexpr const char *kDiffuseNames[] = {"diffuse", "opacity_mode", "use_diffuse_map_alpha"};
constexpr const char *kShadersNames[] = {"shaders", "opacity_map"};

vyrShader_edit *nestedOf(const vyrShader_edit_parm *parm) { return parm ? parm->nested_edit : nullptr; }

vyrShader_edit *bumpInner(vyrShader_edit *edit)
{
    BumpWrapperInfo info;
    BumpWrapperInfo::read(info, edit);
    return nestedOf(info.shader);
}

// x - x is 0 for a finite number and NaN for an infinity or a NaN, and NaN never equals 0. A plain
// c < 0 test would let NaN and +infinity through.
bool finite(float x) { return x - x == 0.f; }

float floatAt(const vyrShader_edit_parm &p, size_t i)
{
    float f;
    std::memcpy(&f, p.value + i * sizeof f, sizeof f);
    return f;
}

bool isShaderEntry(int32_t type) { return type == VYR_TYPE_SHADER || type == VYR_TYPE_LINK; }

unsigned pointerBits(const void *p) { return unsigned(reinterpret_cast<uintptr_t>(p)); }

bool validateEdit(const vyrShader_edit *edit, const std::string &path, int depth);

bool validateParm(const vyrShader_edit_parm &p, const std::string &path, int depth)
{
    const std::string entryPath = path + "/" + p.name;
    switch (p.type) {
    case VYR_TYPE_COLOR: {
        const float r = floatAt(p, 0), g = floatAt(p, 1), b = floatAt(p, 2);
        for (float c : {r, g, b})
            if (!finite(c) || c < 0.f) {
                vyr_warning("Invalid color for %s: %f %f %f\n", entryPath.c_str(), double(r), double(g), double(b));
                break;
            }
        return true;
    }
    case VYR_TYPE_COLOR_RGBA:
        for (size_t i = 0; i < 4; ++i)
            if (!finite(floatAt(p, i)) || floatAt(p, i) < 0.f)
                return false;
        return true;
    case VYR_TYPE_MATRIX:
        return p.block() != nullptr;
    default:
        break;
    }
    if (isShaderEntry(p.type)) {
        // Shader pointer and nested edit must be both set or both null; one without the other is
        // rejected, while two nulls pass.
        if ((p.block() == nullptr) != (p.nested_edit == nullptr)) {
            vyr_critical("Shader parameter %s has shader = %08X and sub shader %08X\n", entryPath.c_str(),
                         pointerBits(p.block()), pointerBits(p.nested_edit));
            return false;
        }
        return !p.nested_edit || validateEdit(p.nested_edit, entryPath, depth + 1);
    }
    // Entries of exactly the SHADER or LINK type were settled above. Another type with a LINK bit
    // does not have its nested edit walked; one without does, and then skips the list check.
    if (p.nested_edit && !(p.type & VYR_TYPE_LINK))
        return validateEdit(p.nested_edit, entryPath, depth + 1);
    bool valid = true;
    if (p.type == VYR_TYPE_SHADER_LIST) {
        const int n = int(p.nested_edits.size());
        for (int i = 0; i < n; ++i) {
            const std::string elementPath = entryPath + "[" + std::to_string(i) + "]";
            if (!validateEdit(p.nested_edits[size_t(i)], elementPath, depth + 1)) {
                vyr_critical("Invalid shader edit at entry %d of %d on %s\n", i, n, elementPath.c_str());
                valid = false;
            }
        }
    }
    return valid;
}

// The root is at depth 0 and an edit held by an entry is one deeper, so depths 0 to 64 are checked
// and 65 is refused. Without the limit an edit that contains itself would recurse until the stack
// ran out.
bool validateEdit(const vyrShader_edit *edit, const std::string &path, int depth)
{
    if (!edit)
        return true;
    if (depth > kMaxValidateDepth) {
        vyr_critical("Shader edit %s is nested too deeply\n", path.c_str());
        return false;
    }
    if (!edit->shader) {
        vyr_critical("Shader edit has no shader\n");
        return false;
    }
    if (!edit->material) {
        vyr_critical("Shader edit has no material\n");
        return false;
    }
    if (edit->count > 0 && size_t(edit->count) > edit->parms.size()) {
        vyr_critical("Shader edit appears to have too few vyrShader_edit_parm entries\n");
        return false;
    }
    bool valid = true;
    for (size_t i = 0; i < entriesInUse(*edit); ++i) {
        const vyrShader_edit_parm &p = edit->parms[i];
        if (!validateParm(p, path, depth)) {
            vyr_critical("Shader edit %s/%s has invalid data\n", path.c_str(), p.name);
            valid = false;
        }
    }
    return valid;
}

} // namespace

// ---------------------------------------------------------------- cursor

vyrShader_parameter::vyrShader_parameter(vyrShader *shader) : vyrShader_parameter(shader, int32_t(0)) {}

vyrShader_parameter::vyrShader_parameter(vyrShader *shader, int32_t index) : m_shader(shader) { select(index); }

vyrShader_parameter::vyrShader_parameter(vyrShader *shader, const char *name) : m_shader(shader)
{
    const int32_t index = shader && name ? vyr_shader_parameter_find(shader, name) : -1;
    if (index >= 0)
        select(index);
}

// On failure only the valid flag changes: name(), index() and type() still answer for the
// parameter selected before, so test is_valid() first.
bool vyrShader_parameter::select(int32_t index)
{
    const char *name = nullptr;
    int32_t type = 0, offset = -1, size = -1, link = 0;
    m_valid = m_shader && vyr_shader_parameter_data(m_shader, index, &name, &type, &offset, &size, &link);
    if (m_valid) {
        m_name = name;
        m_type = type;
        m_offset = offset;
        m_size = size;
        m_link = link;
        m_index = index;
    }
    return is_valid();
}

// Stepping past the last parameter leaves m_index where it was, so a further next() tries the same
// index again. A cursor that did not find its name has index -1, and next() tries parameter 0.
bool vyrShader_parameter::next() { return select(m_index + 1); }

bool vyrShader_parameter::matches(int32_t type, const char *name) const
{
    return is_valid() && m_type == type && name && m_name && std::strcmp(name, m_name) == 0;
}

// Negative offsets and sizes are refused before the casts to size_t, which would turn them into
// huge numbers. With offset 12, size 4 and a value block of 16 bytes, 4 bytes fit (12 + 4 = 16),
// while 8 fail on the size.
unsigned char *vyrShader_parameter::slot(size_t bytes) const
{
    const vyrShader_definition *def = m_shader ? vyr_shader_definition(m_shader) : nullptr;
    if (!is_valid() || !def || !m_shader->values || m_offset < 0 || m_size < 0 || bytes > size_t(m_size) ||
        size_t(m_offset) + bytes > size_t(def->value_size))
        return nullptr;
    return static_cast<unsigned char *>(m_shader->values) + m_offset;
}

template <typename T> T vyrShader_parameter::read() const
{
    T value{};
    if (const unsigned char *at = slot(sizeof value))
        std::memcpy(&value, at, sizeof value);
    return value;
}

template <typename T> void vyrShader_parameter::write(const T &value)
{
    if (unsigned char *at = slot(sizeof value))
        std::memcpy(at, &value, sizeof value);
}

bool vyrShader_parameter::bool_value() const { return read<int32_t>() != 0; }
float vyrShader_parameter::float_value() const { return read<float>(); }
int32_t vyrShader_parameter::int_value() const { return read<int32_t>(); }
vyrShader *vyrShader_parameter::shader_value() const { return read<vyrShader *>(); }
const char *vyrShader_parameter::string_value() const { return read<const char *>(); }

void vyrShader_parameter::value16(void *out) const
{
    std::memset(out, 0, 16);
    // Asking slot() for the full 16 would fail on a shorter parameter, so the request is cut to
    // its size: an 8-byte slot gives 8 bytes and 8 zeros.
    const size_t bytes = std::min<size_t>(16, m_size > 0 ? size_t(m_size) : 0);
    if (const unsigned char *at = slot(bytes))
        std::memcpy(out, at, bytes);
}

void *vyrShader_parameter::value_address() const { return slot(0); }

void vyrShader_parameter::set_bool(bool value) { write<int32_t>(value ? 1 : 0); }
void vyrShader_parameter::set_float(float value) { write(value); }
void vyrShader_parameter::set_int(int32_t value) { write(value); }
void vyrShader_parameter::set_matrix(const vyrMatrix &value) { write(value); }

void vyrShader_parameter::set_string(const char *value)
{
    // Checked before the copy is made: write() does nothing without a slot, and the new string
    // would then be lost.
    if (slot(sizeof(char *)))
        write(vyr_string_dup(value));
}

// ------------------------------------------------------------- edit view

vyrShader_edit_view::vyrShader_edit_view(vyrShader_edit *edit)
{
    // The order matters: preview, bump map, composite, then a bump map around the top layer, each
    // taken off once. A missing inner edit gives an empty name, so the later tests fail and the
    // view ends with a null edit.
    if (shaderEditDefinitionName(edit) == "vyr_texture_preview")
        edit = nestedOf(entryAt(edit, 1));
    if (shaderEditDefinitionName(edit) == "vyr_bumpmap")
        edit = bumpInner(edit);
    if (shaderEditDefinitionName(edit) == "vyr_composite") {
        const vyrShaders_params composite = vyr_shaders_params_find(edit);
        m_is_composite = 1;
        m_alpha_layer = vyr_composite_alpha_layer(composite);
        m_top_layer = vyr_edit_list_last(composite);
        m_has_more_layers = vyr_composite_has_more_layers(composite);
        // The last layer stands for the whole composite. If it is itself a bump map, the next step
        // replaces edit but not m_top_layer, so top_layer() gives the wrapper and edit() what is
        // inside it.
        edit = m_top_layer;
    }
    if (shaderEditDefinitionName(edit) == "vyr_bumpmap")
        edit = bumpInner(edit);
    m_edit = edit;
    m_name = shaderEditDefinitionName(edit);
}

// ---------------------------------------------------------------- handle

vyrShader_edit_ptr &vyrShader_edit_ptr::operator=(vyrShader_edit_ptr &&other) noexcept
{
    if (this != &other) {
        m_edit = other.m_edit;
        other.m_edit = nullptr;
    }
    return *this;
}

void vyrShader_edit_ptr::release(vyrRT_api *api)
{
    vyr_edit_params_release(api, m_edit, nullptr, 0);
}

// Takes the edit by reference so that the caller's own pointer is cleared too. The entry pointers
// lead into the edit and are cleared with it. Values are detached first, because the edit must not
// be touched once given back.
void vyr_edit_params_release(vyrRT_api *api, vyrShader_edit *&edit, vyrShader_edit_parm **parms, size_t count)
{
    if (edit && api) {
        edit->clear_values();
        api->material_edit_free(edit);
    }
    edit = nullptr;
    for (size_t i = 0; parms && i < count; ++i)
        parms[i] = nullptr;
}

// --------------------------------------------------------------- finders

vyrDiffuse_params vyr_diffuse_params_find(vyrShader_edit *edit) { return findByName(edit, kDiffuseNames); }
vyrShaders_params vyr_shaders_params_find(vyrShader_edit *edit) { return findByName(edit, kShadersNames); }
vyrEdit_params3 vyr_edit_params_first3(vyrShader_edit *edit) { return findByPosition<3>(edit); }
vyrEdit_params_cursor vyr_edit_params_cursor(vyrShader_edit *edit) { return findByPosition<1>(edit); }

namespace vyr_edit_params_detail {

void set_subedit(vyrShader_edit_parm *parm, vyrShader_edit *sub)
{
    if (parm)
        parm->nested_edit = sub;
}

void set_color(vyrShader_edit_parm *parm, float r, float g, float b)
{
    if (!parm)
        return;
    const float rgba[4] = {r, g, b, 1.f};
    std::memcpy(parm->value, rgba, sizeof rgba);
}

void set_int(vyrShader_edit_parm *parm, int32_t value)
{
    if (parm)
        std::memcpy(parm->value, &value, sizeof value);
}

// A missing entry reads as 0, which is neither one of the modes 1 to 3 nor the 1 that
// vyr_composite_alpha_layer looks for.
int32_t int_of(const vyrShader_edit_parm *parm)
{
    int32_t value = 0;
    if (parm)
        std::memcpy(&value, parm->value, sizeof value);
    return value;
}

int32_t mode_stored(int32_t mode) { return mode >= 1 && mode <= 3 ? mode : 2; }

} // namespace vyr_edit_params_detail

// ------------------------------------------------------------- composite

size_t vyr_edit_list_size(const vyrShaders_params &view)
{
    const vyrShader_edit_parm *list = view.parms[0];
    return list ? list->nested_edits.size() : 0;
}

vyrShader_edit *vyr_edit_list_at(const vyrShaders_params &view, size_t i)
{
    return i < vyr_edit_list_size(view) ? view.parms[0]->nested_edits[i] : nullptr;
}

vyrShader_edit *vyr_edit_list_last(const vyrShaders_params &view)
{
    const size_t n = vyr_edit_list_size(view);
    return n ? vyr_edit_list_at(view, n - 1) : nullptr;
}

// The first layer counts as the alpha layer only if the first byte of opacity_map is nonzero,
// there are at least two layers, the first is a vyr_advanced shader and its use_diffuse_map_alpha
// is exactly 1. A single layer is already the top layer and cannot be both.
vyrShader_edit *vyr_composite_alpha_layer(const vyrShaders_params &view)
{
    const vyrShader_edit_parm *opacityMap = view.parms[1];
    if (!opacityMap || opacityMap->value[0] == 0 || vyr_edit_list_size(view) <= 1)
        return nullptr;
    vyrShader_edit *first = vyr_edit_list_at(view, 0);
    if (shaderEditDefinitionName(first) != "vyr_advanced")
        return nullptr;
    const vyrShader_edit_parm *alpha = vyr_diffuse_params_find(first).parms[2];
    return vyr_edit_params_detail::int_of(alpha) == 1 ? first : nullptr;
}

bool vyr_composite_has_alpha_layer(const vyrShaders_params &view) { return vyr_composite_alpha_layer(view) != nullptr; }

// The top layer and an alpha layer do not count as more. Two layers with an alpha layer give 2 >
// 2, false; two without one give 2 > 1, true.
bool vyr_composite_has_more_layers(const vyrShaders_params &view)
{
    return vyr_edit_list_size(view) > (vyr_composite_has_alpha_layer(view) ? 2u : 1u);
}

// ------------------------------------------------------- texture preview

vyrShader_edit *vyr_edit_param_subedit0(const vyrShader_edit_ptr &preview) { return nestedOf(entryAt(preview.get(), 0)); }
vyrShader_edit *vyr_edit_param_subedit1(const vyrShader_edit_ptr &preview) { return nestedOf(entryAt(preview.get(), 1)); }
int32_t vyr_edit_param_int2(const vyrShader_edit_ptr &preview)
{
    return vyr_edit_params_detail::int_of(entryAt(preview.get(), 2));
}

// Entries 0 and 1 get the nested edit and its shader together, because validateParm refuses a
// shader entry that has one but not the other. The mode goes into entry 2 as given, without the
// mapping that vyr_edit_param_set_mode applies.
void vyr_edit_param_bind(vyrShader_edit_ptr &preview, vyrShader_edit *node, vyrShader_edit *material, int32_t mode)
{
    const vyrEdit_params3 view = vyr_edit_params_first3(preview.get());
    vyrShader_edit *subs[2] = {node, material};
    for (size_t k = 0; k < 2; ++k)
        if (vyrShader_edit_parm *p = view.parms[k]) {
            p->nested_edit = subs[k];
            p->block_set(subs[k] ? subs[k]->shader : nullptr);
        }
    vyr_edit_params_detail::set_int(view.parms[2], mode);
}

// ------------------------------------------------------------- validator

bool vyr_shader_edit_validate(const vyrShader_edit *edit, const std::string &path)
{
    return validateEdit(edit, path, 0);
}

bool vyr_shader_edit_parm_validate(const vyrShader_edit_parm &parm, const std::string &path)
{
    return validateParm(parm, path, 0);
}
