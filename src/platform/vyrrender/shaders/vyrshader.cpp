/*
 * Builds shaders from a definition's parameter table and reads or writes their values in place. A
 * value lives at its table offset inside one block, so a named access runs from name to index to
 * slot, with the index checked in parameter(). Sub shaders sit beside the block in a vector
 * indexed by parameter. vyr_shader_feeding gathers the references from both places, and the
 * animation test walks the shader graph through it.
 */
#include "vyrrender/shaders/vyrshader.h"

#include <cstring>
#include <unordered_set>
#include <vector>

namespace {

// The shared index check. A null shader or definition, a negative index and one past the table all
// give null, so callers may pass on the -1 of a failed name search untested.
const vyrShader_parameter_def *parameter(const vyrShader *shader, int32_t index)
{
    const vyrShader_definition *def = vyr_shader_definition(shader);
    if (!def || index < 0 || index >= def->parameter_count)
        return nullptr;
    return &def->parameters[index];
}

// Converts the row's defaults to the slot's element type in a local array, then copies the bytes,
// so the slot is never accessed as a T. The array holds four elements: `components` must not
// exceed 4, which setDefault checks.
template <typename T>
void fill(void *slot, const vyrShader_parameter_def &p, int components)
{
    T values[4];
    for (int i = 0; i < components; ++i)
        values[i] = T(p.defaults[i]);
    std::memcpy(slot, values, sizeof(T) * size_t(components));
}

void setDefault(void *slot, const vyrShader_parameter_def &p)
{
    // Handled ahead of the component switch because a matrix has more elements than a row has
    // defaults.
    if (p.type == VYR_TYPE_MATRIX) {
        const vyrMatrix identity;
        std::memcpy(slot, identity.m, sizeof identity.m);
        return;
    }
    // Arrays and links keep the zero bytes vyr_shader_create put there, which later reads take as
    // null or empty.
    if (p.type & (VYR_TYPE_ARRAY | VYR_TYPE_LINK))
        return;
    const vyrType_info *info = vyr_type_info(p.type);
    if (!info || info->components > 4)
        return;
    switch (info->component) {
    case vyrComponent::F32: fill<float>(slot, p, info->components); break;
    case vyrComponent::F64: fill<double>(slot, p, info->components); break;
    // Integers and booleans share a 32-bit slot, and the conversion truncates: a default of 5.6
    // would be stored as 5, and 0.5 as 0.
    case vyrComponent::I32:
    case vyrComponent::BOOL: fill<int32_t>(slot, p, info->components); break;
    // These slots hold pointers, so the numeric defaults don't apply and the slot stays null.
    case vyrComponent::TEXT:
    case vyrComponent::SHADER: break;
    }
}

} // namespace

vyrShader *vyr_shader_create(const vyrShader_definition *definition)
{
    if (!definition)
        return nullptr;
    auto *shader = new vyrShader;
    shader->definition = const_cast<vyrShader_definition *>(definition);
    shader->info = definition->info;
    shader->values = vyr_malloc(size_t(definition->value_size));
    // Must come before the defaults: setDefault skips texts, shaders, arrays and links, and
    // vyr_shader_delete later releases whatever those slots hold.
    std::memset(shader->values, 0, size_t(definition->value_size));
    // Slots are found through the shader's definition and value block, so both have to be set by
    // now.
    for (int32_t i = 0; i < definition->parameter_count; ++i)
        setDefault(vyr_shader_parameter_slot(shader, i), definition->parameters[i]);
    shader->subshaders.assign(size_t(definition->parameter_count), nullptr);
    return shader;
}

void vyr_shader_delete(vyrShader *shader)
{
    if (!shader)
        return;
    // Values are released by type while the block still exists, since the slots lie inside it.
    // Shaders in the `subshaders` vector are not deleted; the vector only refers to them.
    if (const vyrShader_definition *def = vyr_shader_definition(shader)) {
        if (shader->values)
            for (int32_t i = 0; i < def->parameter_count; ++i)
                vyr_value_release(def->parameters[i].type, vyr_shader_parameter_slot(shader, i));
    }
    vyr_free(shader->values);
    vyr_free(shader->name);
    vyr_free(shader->attributes);
    delete shader;
}

const vyrShader_definition *vyr_shader_definition(const vyrShader *shader)
{
    return shader ? shader->definition : nullptr;
}

bool vyr_shader_parameter_data(const vyrShader *shader, int32_t index, const char **name,
                               int32_t *type, int32_t *offset, int32_t *size, int32_t *link)
{
    const vyrShader_parameter_def *p = parameter(shader, index);
    if (!p)
        return false;
    if (name)
        *name = p->name;
    if (type)
        *type = p->type;
    if (offset)
        *offset = p->offset;
    if (size)
        *size = p->size;
    if (link)
        *link = p->link;
    return true;
}

// A linear search with exact, case-sensitive comparison; if a name occurs twice in the table, the
// first row wins.
int32_t vyr_shader_parameter_find(const vyrShader *shader, const char *name)
{
    const vyrShader_definition *def = vyr_shader_definition(shader);
    if (!def || !name)
        return -1;
    for (int32_t i = 0; i < def->parameter_count; ++i)
        if (std::strcmp(def->parameters[i].name, name) == 0)
            return i;
    return -1;
}

const char *vyr_shader_parameter_help(const vyrShader *shader, const char *name)
{
    const vyrShader_parameter_def *p = parameter(shader, vyr_shader_parameter_find(shader, name));
    return p ? p->help : nullptr;
}

void *vyr_shader_parameter_slot(vyrShader *shader, int32_t index)
{
    const vyrShader_parameter_def *p = parameter(shader, index);
    if (!p || !shader->values)
        return nullptr;
    // Offsets count bytes, hence the char pointer.
    return static_cast<char *>(shader->values) + p->offset;
}

const void *vyr_shader_parameter_slot(const vyrShader *shader, int32_t index)
{
    // Borrows the other overload so the address is computed in one place; that overload writes
    // nothing, so dropping const is harmless here.
    return vyr_shader_parameter_slot(const_cast<vyrShader *>(shader), index);
}

vyrShader *vyr_shader_parameter_get_subshader(const vyrShader *shader, int32_t index)
{
    // The vector's length is tested apart from the table's, as the setter also does; a missing
    // entry reads as no sub shader.
    if (!parameter(shader, index) || size_t(index) >= shader->subshaders.size())
        return nullptr;
    return shader->subshaders[size_t(index)];
}

void vyr_set_subshader(vyrShader *shader, int32_t index, vyrShader *subshader)
{
    if (!parameter(shader, index))
        return;
    if (shader->subshaders.size() <= size_t(index))
        shader->subshaders.resize(size_t(index) + 1, nullptr);
    shader->subshaders[size_t(index)] = subshader;
}

void vyr_clear_subshader(vyrShader *shader, int32_t index)
{
    // An index beyond the vector needs no work, because the getter already answers null for it.
    if (parameter(shader, index) && size_t(index) < shader->subshaders.size())
        shader->subshaders[size_t(index)] = nullptr;
}

const char *vyr_shader_attributes_get(const vyrShader *shader)
{
    return shader ? shader->attributes : nullptr;
}

void vyr_shader_attributes_set(vyrShader *shader, const char *attributes)
{
    if (!shader)
        return;
    vyr_free(shader->attributes);
    shader->attributes = vyr_string_dup(attributes);
}

// The whole type value has to match, flags included: a float array is not found as a float.
// Callers can therefore cast the result to the type they asked for.
const void *vyr_shader_parameter_slot_typed(const vyrShader *shader, const char *name, int32_t type)
{
    const int32_t index = vyr_shader_parameter_find(shader, name);
    int32_t actual = VYR_TYPE_NONE;
    if (index < 0 || !vyr_shader_parameter_data(shader, index, nullptr, &actual, nullptr, nullptr, nullptr) ||
        actual != type)
        return nullptr;
    return vyr_shader_parameter_slot(shader, index);
}

void *vyr_shader_parameter_slot_typed(vyrShader *shader, const char *name, int32_t type)
{
    // The cast to a const shader selects the const overload; without it this function would call
    // itself forever.
    return const_cast<void *>(vyr_shader_parameter_slot_typed(static_cast<const vyrShader *>(shader), name, type));
}

int32_t vyr_shader_output_type(const vyrShader *shader)
{
    const vyrShader_definition *def = vyr_shader_definition(shader);
    return def ? def->output_type : VYR_OUTPUT_NONE;
}

namespace {

// Shaders whose value follows the scene time.
constexpr const char *kAnimationShaders[] = {
    "animation_color", "animation_float", "sequence_rgba", "edgeshader_rgba_rgb_animated",
    "edgeshader_rgba_float_animated", "edgeshader_float_rgb_animated", "edgeshader_float_rgba_animated",
};

bool isAnimationShader(const vyrShader *shader)
{
    const vyrShader_definition *def = vyr_shader_definition(shader);
    if (!def || !def->name)
        return false;
    for (const char *name : kAnimationShaders)
        if (std::strcmp(def->name, name) == 0)
            return true;
    return false;
}

} // namespace

void vyr_shader_feeding(const vyrShader *shader, std::vector<const vyrShader *> &out)
{
    const vyrShader_definition *def = vyr_shader_definition(shader);
    if (!def)
        return;
    // A parameter can be fed by an attached sub shader and by its own slot. Both are reported, so
    // the same shader may be appended twice.
    for (const vyrShader *sub : shader->subshaders)
        if (sub)
            out.push_back(sub);
    for (int32_t i = 0; i < def->parameter_count; ++i) {
        const int32_t type = def->parameters[i].type;
        const void *slot = vyr_shader_parameter_slot(shader, i);
        if (!slot)
            continue;
        // Only the array's header is copied out; the elements stay where they are and remain owned
        // by the value block. A null data pointer is skipped whatever the count says, and null
        // elements are left out.
        if (vyr_type_is_shader_list(type) || type == (VYR_TYPE_ARRAY | VYR_TYPE_SHADER)) {
            vyrArray_value list;
            std::memcpy(&list, slot, sizeof list);
            auto *const *elements = static_cast<vyrShader *const *>(list.data);
            for (uint32_t k = 0; elements && k < list.count; ++k)
                if (elements[k])
                    out.push_back(elements[k]);
        } else if (type == VYR_TYPE_SHADER || vyr_type_is_link(type)) {
            // Single shader inputs and links both hold one shader pointer in the slot.
            const vyrShader *linked = nullptr;
            std::memcpy(&linked, slot, sizeof linked);
            if (linked)
                out.push_back(linked);
        }
    }
}

// Depth-first search with an explicit stack, so deep graphs don't use up the call stack. A null
// shader leaves the stack empty and gives false.
bool vyr_shader_is_animation_dependent(const vyrShader *shader)
{
    std::vector<const vyrShader *> pending;
    std::unordered_set<const vyrShader *> seen;
    if (shader)
        pending.push_back(shader);
    while (!pending.empty()) {
        const vyrShader *next = pending.back();
        pending.pop_back();
        // Ends cycles and repeated work. If A is fed by B and C, and both by D, D is pushed twice
        // but examined once.
        if (!seen.insert(next).second)
            continue;
        if (isAnimationShader(next))
            return true;
        vyr_shader_feeding(next, pending);
    }
    return false;
}
