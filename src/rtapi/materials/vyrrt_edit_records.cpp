/*
 * Turns a shader's parameters into editable entries and writes them back. createEdit follows
 * linked shaders, giving a tree of edits; vyr_shader_edit_apply puts the edit's shader on its
 * material, and set_parameters writes the tree back shader by shader. An entry keeps small values
 * in its own bytes and larger ones behind a pointer in those same bytes, so ownership matters:
 * texts and element blocks are marked in m_owned_blocks, while matrices are freed without a mark.
 * Animation edits use the same entries without nesting and without marks.
 */
#include "rtapi/materials/vyrrt_edit_records.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "vyrrender/core/vyrrender.h"
#include "vyrrender/shaders/vyrshader.h"
#include "vyrrender/shaders/vyrshadercalls.h"
#include "vyrrender/shaders/vyrshaderinfo.h"
#include "vyrrender/shaders/vyrtype.h"

namespace {

constexpr size_t kMatrixBytes = sizeof(vyrMatrix);
// Shader networks deeper than this are cut off rather than followed.
constexpr int kMaxNesting = 64;

// One row of the tables below: an array type and the bytes one element takes. Three colours at 12
// bytes make a block of 36.
struct ElementSize {
    int32_t type;
    uint32_t bytes;
};

// Element blocks that creation duplicates.
constexpr ElementSize kCreateElements[] = {
    {VYR_EDIT_ARRAY_COLOR, 12}, {VYR_EDIT_ARRAY_COLOR_RGBA, 16}, {VYR_EDIT_ARRAY_FLOAT, 4},
    {VYR_EDIT_ARRAY_INT, 4},    {VYR_EDIT_ARRAY_MATRIX, 128},    {VYR_EDIT_ARRAY_STRING, 8},
};
// Element blocks that clone duplicates (shader lists are handled apart):
// every block a clone holds is its own, so either edit may go first.
constexpr ElementSize kCloneElements[] = {
    {VYR_EDIT_ARRAY_COLOR, 12},  {VYR_EDIT_ARRAY_COLOR_RGBA, 16}, {VYR_EDIT_ARRAY_FLOAT, 4},
    {VYR_EDIT_ARRAY_INT, 4},     {VYR_EDIT_ARRAY_MATRIX, 128},    {VYR_EDIT_ARRAY_STRING, 8},
    {VYR_EDIT_ARRAY_SHADER, 8},
};
// Arrays whose library block apply resizes to the entry's count.
constexpr ElementSize kResizedElements[] = {
    {VYR_EDIT_ARRAY_FLOAT, 4}, {VYR_EDIT_ARRAY_INT, 4}, {VYR_EDIT_ARRAY_COLOR_RGBA, 16}};

// Returns 0 for a type that is not in the table. Callers use that as the test for whether the
// table's treatment applies at all.
template <size_t N>
uint32_t elementBytes(const ElementSize (&table)[N], int32_t type)
{
    for (const ElementSize &e : table)
        if (e.type == type)
            return e.bytes;
    return 0;
}

constexpr const char *kLightShaders[] = {"vyr_mesh_light", "vyr_point_light", "vyr_spotlight", "vyr_ies_light"};

// The bits of VYR_TYPE_SHADER_LIST must all be set; sharing only some of them does not make a type
// a list.
bool isShaderList(int32_t type)
{
    return (type & VYR_TYPE_SHADER_LIST) == VYR_TYPE_SHADER_LIST || type == VYR_EDIT_ARRAY_SHADER;
}

// Code that handles both kinds asks isShaderList first, so a list type that also passes here is
// still treated as a list.
bool isShaderLink(int32_t type) { return type == VYR_TYPE_SHADER || (type & VYR_TYPE_LINK) != 0; }

// Never returns null: a missing shader, definition or name gives an empty text, so the result can
// go straight into strcmp and %s.
const char *definitionName(const vyrShader *shader)
{
    const vyrShader_definition *def = shader ? vyr_shader_definition(shader) : nullptr;
    return def && def->name ? def->name : "";
}

bool helpHas(const char *help, const char *marker) { return help && std::strstr(help, marker); }

// Parameters describe themselves through markers in their help text. Several can apply at once: a
// text with both -tex- and -color- gets both flags.
uint32_t helpFlags(const char *help)
{
    uint32_t flags = 0;
    if (helpHas(help, "-tex-"))
        flags |= VYR_EDIT_PARM_TEXTURE;
    if (helpHas(help, "-color-"))
        flags |= VYR_EDIT_PARM_COLOR;
    if (helpHas(help, "-specular-"))
        flags |= VYR_EDIT_PARM_SPECULAR;
    return flags;
}

// Null data or a size of 0 gives null, so an empty array ends up without a block.
void *duplicate(const void *data, size_t bytes)
{
    if (!data || bytes == 0)
        return nullptr;
    void *copy = vyr_malloc(bytes);
    std::memcpy(copy, data, bytes);
    return copy;
}

// Gives an entry value blocks of its own, as clone does; true when an
// element block (not a matrix) is now the entry's own.
bool duplicateBlocks(vyrShader_edit_parm &p)
{
    if (p.type == VYR_TYPE_MATRIX) {
        // A matrix has no mark in m_owned_blocks, because release frees matrix blocks by type.
        // That is why false is returned although a copy was made.
        p.block_set(duplicate(p.block(), kMatrixBytes));
        return false;
    }
    uint32_t bytes = elementBytes(kCloneElements, p.type);
    // A list type that is not in the table still holds one pointer for each element, so its
    // elements take 8 bytes.
    if (!bytes && isShaderList(p.type))
        bytes = 8;
    if (!bytes)
        return false;
    p.block_set(duplicate(p.block(), size_t(bytes) * p.block_count()));
    return true;
}

// The texts of a text array entry become copies of its own: an edit's
// text array owns its element block and every text in it.
void ownTextElements(vyrShader_edit_parm &p)
{
    if (p.type != VYR_EDIT_ARRAY_STRING)
        return;
    auto **elements = static_cast<char **>(p.block());
    // Replaces the pointers in place. The element block must already be the entry's own copy, or
    // the texts of the source would be replaced instead.
    for (uint32_t i = 0; elements && i < p.block_count(); ++i)
        elements[i] = vyr_string_dup(elements[i]);
}

// Compares by content. A missing block reads as null texts, and a null text equals only another
// null, not an empty text.
bool textArraysEqual(const vyrArray_value &lib, const vyrShader_edit_parm &p)
{
    if (lib.count != p.block_count())
        return false;
    auto *const *a = static_cast<char *const *>(lib.data);
    auto *const *b = static_cast<char *const *>(p.block());
    for (uint32_t i = 0; i < lib.count; ++i) {
        const char *x = a ? a[i] : nullptr;
        const char *y = b ? b[i] : nullptr;
        if (x != y && (!x || !y || std::strcmp(x, y) != 0))
            return false;
    }
    return true;
}

// An animation edit keeps a copy of its own of a text value.
void ownText(vyrShader_edit_parm &p)
{
    const char *text = static_cast<const char *>(p.block());
    // Only the pointer is replaced and the old text is not freed, since it still belongs to the
    // place the value was read from. Shader edits and their copies rely on this too.
    p.block_set(text ? vyr_string_dup(text) : nullptr);
}

// Reads a value from the object's memory into the entry; true when an
// element block (not a matrix) was copied for it.
bool readValue(vyrShader_edit_parm &p, const unsigned char *source)
{
    if (p.type == VYR_TYPE_MATRIX) {
        p.block_set(duplicate(source, kMatrixBytes));
        return false;
    }
    // Copies the value as it stands. For an array this brings over the source's block pointer and
    // count, and the pointer is swapped for a copy below if the type is in the table.
    std::memcpy(p.value, source, size_t(p.size));
    const uint32_t bytes = elementBytes(kCreateElements, p.type);
    if (!bytes)
        return false;
    // The right side still reads the source's block, and block_set then puts the copy in its
    // place. The count in the value stays the same.
    p.block_set(duplicate(p.block(), size_t(bytes) * p.block_count()));
    ownTextElements(p);
    return true;
}

void fillName(vyrShader_edit_parm &p, const char *name)
{
    std::memset(p.name, 0, sizeof p.name);
    // Cuts longer names to 30 characters. strncpy writes no end mark when it cuts, so the clearing
    // above has to supply it, which needs a buffer of more than 30.
    if (name)
        std::strncpy(p.name, name, 30);
}

std::string spaces(int n) { return std::string(size_t(n > 0 ? n : 0), ' '); }

// Prints four elements to a line, so the translation in elements 12 to 14 appears on the last
// line.
void printMatrix(const vyrMatrix &m, int indent)
{
    for (int row = 0; row < 4; ++row)
        vyr_info("%s%g %g %g %g\n", spaces(indent).c_str(), m.m[4 * row], m.m[4 * row + 1], m.m[4 * row + 2],
                 m.m[4 * row + 3]);
}

const char *safe(const char *text) { return text ? text : "(null)"; }

// Prints the value line of one entry; false for types that print none.
bool printValue(const vyrShader_edit_parm &p, const std::string &pad)
{
    float f[4];
    // The value's bytes are read both as floats and as an integer up front; the type then decides
    // which reading is printed.
    std::memcpy(f, p.value, sizeof f);
    int32_t i;
    std::memcpy(&i, p.value, sizeof i);
    switch (p.type) {
    case VYR_TYPE_COLOR:
        vyr_info("%s\"%s\" color = %g %g %g\n", pad.c_str(), p.name, f[0], f[1], f[2]);
        return true;
    case VYR_TYPE_COLOR_RGBA:
        vyr_info("%s\"%s\" color rgba = %g %g %g %g\n", pad.c_str(), p.name, f[0], f[1], f[2], f[3]);
        return true;
    case VYR_TYPE_FLOAT:
        vyr_info("%s\"%s\" float = %g\n", pad.c_str(), p.name, f[0]);
        return true;
    case VYR_TYPE_INT:
        vyr_info("%s\"%s\" int = %d\n", pad.c_str(), p.name, i);
        return true;
    case VYR_TYPE_BOOL:
        vyr_info("%s\"%s\" boolean = %d\n", pad.c_str(), p.name, i);
        return true;
    case VYR_TYPE_MATRIX:
        vyr_info("%s\"%s\" matrix\n", pad.c_str(), p.name);
        if (p.block())
            printMatrix(*static_cast<const vyrMatrix *>(p.block()), int(pad.size()));
        return true;
    case VYR_TYPE_STRING:
        vyr_info("%s\"%s\" string = \"%s\"\n", pad.c_str(), p.name, safe(static_cast<const char *>(p.block())));
        return true;
    default:
        return false;
    }
}

void printEntry(const vyrShader_edit_parm &p, int indent)
{
    const std::string pad = spaces(indent);
    // For a link the value is the shader pointer itself, so the address is printed, followed by
    // the nested edit if there is one.
    if (p.type == VYR_TYPE_SHADER || p.type == VYR_TYPE_LINK) {
        vyr_info("%s\"%s\" shader = \"%p\"\n", pad.c_str(), p.name, p.block());
        if (p.block() && p.nested_edit) {
            vyr_info("%s", pad.c_str());
            p.nested_edit->print(indent + 2);
        }
    } else {
        printValue(p, pad);
    }
    // An ordinary value, such as a colour, can have a shader attached as well. It is printed after
    // the value.
    if (p.nested_edit && !isShaderLink(p.type)) {
        vyr_info("%sSubshader:\n", pad.c_str());
        p.nested_edit->print(indent + 2);
    }
}

// Finds where the entry's value lies in the shader's memory, or null if it would not lie fully
// inside. With a value_size of 40, offset 28 and size 12 just fit; offset 32 does not. writeValue
// then skips the entry.
unsigned char *valueAt(vyrShader *shader, const vyrShader_edit_parm &p)
{
    const vyrShader_definition *def = vyr_shader_definition(shader);
    if (!shader->values || !def || p.offset < 0 || p.size < 0 || p.offset + p.size > def->value_size)
        return nullptr;
    return static_cast<unsigned char *>(shader->values) + p.offset;
}

// Resizes the library's element block to `count` elements of `bytes`.
void resizeBlock(vyrArray_value &target, uint32_t count, uint32_t bytes)
{
    if (target.data && target.count == count)
        return;
    vyr_free(target.data);
    target.data = count ? vyr_malloc(size_t(count) * bytes) : nullptr;
    target.count = count;
}

// Writes one entry into the shader's memory, by kind of value. What the shader frees by itself,
// such as texts, must become its own copy here, because the edit keeps its block and frees it
// later.
void writeValue(vyrShader *shader, const vyrShader_edit_parm &p)
{
    unsigned char *target = valueAt(shader, p);
    if (!target)
        return;
    if (p.type == VYR_TYPE_MATRIX) {
        // An entry without a matrix block leaves the shader's matrix as it is.
        if (p.block())
            std::memcpy(target, p.block(), std::min(size_t(p.size), kMatrixBytes));
        return;
    }
    if (p.type == VYR_TYPE_STRING) {
        // The shader keeps a copy of its own, the edit keeps its text, and the
        // shader's old text goes.
        const char *text = static_cast<const char *>(p.block());
        char *current = nullptr;
        std::memcpy(&current, target, sizeof current);
        // An unchanged text is left in place, which saves a copy and keeps the shader's pointer
        // valid.
        if (current == text || (current && text && std::strcmp(current, text) == 0))
            return;
        char *copy = text ? vyr_string_dup(text) : nullptr;
        vyr_value_release(VYR_TYPE_STRING, target);
        std::memcpy(target, &copy, sizeof copy);
        return;
    }
    if (p.type == VYR_EDIT_ARRAY_STRING) {
        // The shader's texts are its own copies, as for a single text.
        vyrArray_value lib;
        std::memcpy(&lib, target, sizeof lib);
        if (textArraysEqual(lib, p))
            return;
        // The old texts must be released before the copy, as vyr_value_copy overwrites the pointer
        // to them.
        vyr_value_release(VYR_TYPE_ARRAY | VYR_TYPE_STRING, target);
        vyr_value_copy(VYR_TYPE_ARRAY | VYR_TYPE_STRING, target, p.value);
        return;
    }
    if (const uint32_t bytes = elementBytes(kResizedElements, p.type)) {
        vyrArray_value lib;
        std::memcpy(&lib, target, sizeof lib);
        if (lib.count != p.block_count())
            resizeBlock(lib, p.block_count(), bytes);
        if (p.block() && lib.data)
            std::memcpy(lib.data, p.block(), size_t(lib.count) * bytes);
        // lib is a local copy of the pointer and count, so a resized block reaches the shader only
        // through this write.
        std::memcpy(target, &lib, sizeof lib);
        return;
    }
    if (isShaderList(p.type)) {
        vyrArray_value lib;
        std::memcpy(&lib, target, sizeof lib);
        // The length comes from the nested edits, not from the count in the entry's value.
        const uint32_t n = uint32_t(p.nested_edits.size());
        if (!lib.data || lib.count != n) {
            // Only the block of pointers is freed; the shaders it points to are left alone.
            vyr_free(lib.data);
            lib.data = nullptr;
            lib.count = 0;
            resizeBlock(lib, n, sizeof(vyrShader *));
        }
        auto **elements = static_cast<vyrShader **>(lib.data);
        // A missing nested edit writes a null, so the other shaders keep their positions in the
        // list.
        for (uint32_t i = 0; i < n && elements; ++i)
            elements[i] = p.nested_edits[i] ? p.nested_edits[i]->shader : nullptr;
        std::memcpy(target, &lib, sizeof lib);
        return;
    }
    std::memcpy(target, p.value, size_t(p.size));
}

// Declared ahead because createEdit and addNestedEdits call each other, one level deeper each
// time.
vyrShader_edit *createEdit(vyrRT_session *session, vyrRay *ray, vyrMaterial *material, vyrShader *shader, int depth);

void addNestedEdits(vyrShader_edit_parm &p, vyrRT_session *session, vyrRay *ray, vyrMaterial *material,
                    vyrShader *shader, int32_t link, int depth)
{
    if (isShaderList(p.type)) {
        auto **elements = static_cast<vyrShader **>(p.block());
        // A null element still gets a null edit, so nested_edits matches the shader's list
        // position by position. writeValue depends on that when it writes the list back.
        for (uint32_t i = 0; elements && i < p.block_count(); ++i)
            p.nested_edits.push_back(
                elements[i] ? createEdit(session, ray, material, elements[i], depth + 1) : nullptr);
    } else if (isShaderLink(p.type)) {
        if (auto *linked = static_cast<vyrShader *>(p.block()))
            p.nested_edit = createEdit(session, ray, material, linked, depth + 1);
    } else if (link != 0) {
        // For an ordinary value the attached shader is not in the value itself and has to be asked
        // for by parameter number.
        if (vyrShader *sub = vyr_shader_parameter_get_subshader(shader, p.index))
            p.nested_edit = createEdit(session, ray, material, sub, depth + 1);
    }
}

struct ParameterData {
    const char *name = nullptr;
    int32_t type = 0, offset = 0, size = 0, link = 0;
};

// Both passes of createEdit use this one test, so the entries counted in the first are the ones
// filled in the second.
bool editable(const ParameterData &d)
{
    return vyr_edit_parm_type_editable(d.type) && vyr_edit_parm_size_fits(d.type, d.size);
}

vyrShader_edit *createEdit(vyrRT_session *session, vyrRay *ray, vyrMaterial *material, vyrShader *shader, int depth)
{
    if (!shader)
        return nullptr;
    // The top shader has depth 0, so depth 64 is still built and 65 is not. A network that leads
    // back to itself ends here as well. The entry above then has no nested edit.
    if (depth > kMaxNesting) {
        vyr_warning("Shader network below \"%s\" is nested too deeply\n", definitionName(shader));
        return nullptr;
    }
    ParameterData d;
    int32_t editableCount = 0;
    // The first pass only counts, so that parms gets its full size once and p below stays a valid
    // reference while the nested edits are built.
    for (int32_t i = 0; vyr_shader_parameter_data(shader, i, &d.name, &d.type, &d.offset, &d.size, &d.link); ++i)
        editableCount += editable(d) ? 1 : 0;

    auto *edit = new vyrShader_edit;
    edit->material = material;
    edit->shader = shader;
    edit->attributes = vyr_string_dup(vyr_shader_attributes_get(shader));
    edit->parms.resize(size_t(editableCount));
    if (std::strcmp(definitionName(shader), "zoduvu_paint") == 0) {
        unsigned char scratch[64] = {};
        vyr_call_info_shader(ray, shader, VYR_INFO_DIFFUSE_EVAL, scratch);
    }
    const auto *values = static_cast<const unsigned char *>(shader->values);
    for (int32_t i = 0; vyr_shader_parameter_data(shader, i, &d.name, &d.type, &d.offset, &d.size, &d.link); ++i) {
        // The second test keeps the index inside parms should this pass find more parameters than
        // the first.
        if (!editable(d) || edit->count >= editableCount)
            continue;
        const size_t index = size_t(edit->count++);
        vyrShader_edit_parm &p = edit->parms[index];
        fillName(p, d.name);
        p.help = vyr_shader_parameter_help(shader, d.name);
        p.flags = helpFlags(p.help);
        p.type = d.type;
        p.offset = d.offset;
        p.size = d.size;
        // This is the parameter's number in the shader, not its position in parms. If parameter 1
        // is not editable, parameter 2 becomes entry 1 with index 2. The subshader calls need the
        // shader's number.
        p.index = i;
        if (values && d.offset >= 0 && readValue(p, values + d.offset))
            edit->own_block(index);
        // Its own copy of a text: the shader frees its text when it takes another.
        if (p.type == VYR_TYPE_STRING) {
            ownText(p);
            edit->own_block(index);
        }
        addNestedEdits(p, session, ray, material, shader, d.link, depth);
        if (p.flags & VYR_EDIT_PARM_COLOR)
            edit->flags |= VYR_EDIT_HAS_COLOR;
        if (p.flags & VYR_EDIT_PARM_SPECULAR)
            edit->flags |= VYR_EDIT_HAS_SPECULAR;
    }
    if (!vyr_shader_is_light(session, shader))
        edit->flags |= VYR_EDIT_NOT_LIGHT;
    return edit;
}

// Reads the first three floats of the value; set_parameters calls it only for colour entries.
vyrColor colourOf(const vyrShader_edit_parm &p)
{
    float f[3];
    std::memcpy(f, p.value, sizeof f);
    return vyrColor(f[0], f[1], f[2]);
}

} // namespace

// --------------------------------------------------------------- entries

void *vyrShader_edit_parm::block() const
{
    // The pointer is copied out byte by byte, so the value's bytes need no alignment of their own.
    void *data;
    std::memcpy(&data, value, sizeof data);
    return data;
}

void vyrShader_edit_parm::block_set(void *data) { std::memcpy(value, &data, sizeof data); }

uint32_t vyrShader_edit_parm::block_count() const
{
    uint32_t n;
    // The count follows the 8 bytes of the block pointer. Array entries are handed to
    // vyr_value_copy as they are, so this layout has to match vyrArray_value.
    std::memcpy(&n, value + 8, sizeof n);
    return n;
}

void vyrShader_edit_parm::block_count_set(uint32_t n) { std::memcpy(value + 8, &n, sizeof n); }

bool vyr_edit_parm_type_editable(int32_t type)
{
    switch (type) {
    case VYR_TYPE_COLOR: case VYR_TYPE_COLOR_RGBA: case VYR_TYPE_FLOAT: case VYR_TYPE_INT: case VYR_TYPE_BOOL:
    case VYR_TYPE_MATRIX: case VYR_TYPE_STRING: case VYR_TYPE_SHADER: case VYR_EDIT_ARRAY_COLOR:
    case VYR_EDIT_ARRAY_COLOR_RGBA: case VYR_EDIT_ARRAY_FLOAT: case VYR_EDIT_ARRAY_INT: case VYR_EDIT_ARRAY_MATRIX:
    case VYR_EDIT_ARRAY_STRING: case VYR_EDIT_ARRAY_SHADER:
        return true;
    default:
        // A type carrying the link bit is accepted whatever its other bits are.
        return (type & VYR_TYPE_LINK) != 0;
    }
}

// Leaves out shaders, shader lists and links, since animation entries are built without nested
// edits.
bool vyr_animation_parm_type_editable(int32_t type)
{
    return type != VYR_TYPE_SHADER && type != VYR_EDIT_ARRAY_SHADER && (type & VYR_TYPE_LINK) == 0 &&
           vyr_edit_parm_type_editable(type);
}

bool vyr_edit_parm_size_fits(int32_t type, int32_t size)
{
    if (size < 0)
        return false;
    // A matrix lives in a block of its own, so its limit is the size of a matrix rather than the
    // room in the entry.
    if (type == VYR_TYPE_MATRIX)
        return size_t(size) <= kMatrixBytes;
    return size_t(size) <= vyrShader_edit_parm::kValueSize;
}

// Decides by the definition's name alone; the session plays no part. A null shader has an empty
// name and so is no light.
bool vyr_shader_is_light(vyrRT_session *, const vyrShader *shader)
{
    const char *name = definitionName(shader);
    for (const char *light : kLightShaders)
        if (std::strcmp(name, light) == 0)
            return true;
    return false;
}

// ----------------------------------------------------------- shader edit

vyrShader_edit::vyrShader_edit(const vyrShader_edit &other) { copy_from(other, true); }

vyrShader_edit &vyrShader_edit::operator=(const vyrShader_edit &other)
{
    if (this != &other) {
        // The full copy is made first and its contents are then taken over, so this edit is
        // released only once the copy exists.
        vyrShader_edit copy(other);
        release();
        material = copy.material;
        shader = copy.shader;
        attributes = copy.attributes;
        parms.swap(copy.parms);
        m_owned_blocks.swap(copy.m_owned_blocks);
        count = copy.count;
        flags = copy.flags;
        tag = copy.tag;
        m_owns_nested = true;
        // The copy's blocks and nested edits now belong to this edit.
        copy.attributes = nullptr;
        copy.count = 0;
        // With its lists taken and its count at 0, the copy has nothing left to free when it goes
        // out of scope. Without these resets, both edits would free the same attributes.
        copy.m_owns_nested = false;
    }
    return *this;
}

vyrShader_edit::~vyrShader_edit() { release(); }

// Frees what this edit owns and leaves it empty, so a second call finds nothing to do. Nested
// edits go only if they are owned; a shallow clone just drops its pointers to them.
void vyrShader_edit::release()
{
    const size_t used = std::min(parms.size(), size_t(count > 0 ? count : 0));
    for (size_t i = 0; i < used; ++i) {
        vyrShader_edit_parm &p = parms[i];
        if (m_owns_nested) {
            delete p.nested_edit;
            for (vyrShader_edit *nested : p.nested_edits)
                delete nested;
        }
        p.nested_edit = nullptr;
        p.nested_edits.clear();
        // Matrix blocks carry no mark, so free_owned_block skips them and they are freed here by
        // type.
        if (p.type == VYR_TYPE_MATRIX) {
            vyr_free(p.block());
            p.block_set(nullptr);
        }
        free_owned_block(i);
    }
    parms.clear();
    m_owned_blocks.clear();
    count = 0;
    vyr_free(attributes);
    attributes = nullptr;
}

void vyrShader_edit::own_block(size_t index)
{
    // Grows the list only as far as needed: marking entry 3 in an empty list gives four marks, of
    // which only the last is set.
    if (m_owned_blocks.size() <= index)
        m_owned_blocks.resize(index + 1, false);
    m_owned_blocks[index] = true;
}

void vyrShader_edit::set_text(vyrShader_edit_parm &entry, const char *text)
{
    // The entry must be a text and must lie inside this edit's own list, because its position is
    // worked out from its address. Anything else is ignored.
    if (entry.type != VYR_TYPE_STRING || parms.empty() || &entry < parms.data() || &entry >= parms.data() + parms.size())
        return;
    const size_t index = size_t(&entry - parms.data());
    free_owned_block(index);
    entry.block_set(text ? vyr_string_dup(text) : nullptr);
    own_block(index);
}

void vyrShader_edit::free_owned_block(size_t index)
{
    // An entry without a mark borrows its block, so it must not be freed here.
    if (index >= m_owned_blocks.size() || !m_owned_blocks[index] || index >= parms.size())
        return;
    // Clearing the mark, and the pointer below, makes a second call for the same entry harmless.
    m_owned_blocks[index] = false;
    vyrShader_edit_parm &p = parms[index];
    if (p.type == VYR_EDIT_ARRAY_STRING) {
        // The texts have to go before the block that holds the pointers to them.
        auto **elements = static_cast<char **>(p.block());
        for (uint32_t i = 0; elements && i < p.block_count(); ++i)
            vyr_free(elements[i]);
    }
    vyr_free(p.block());
    p.block_set(nullptr);
}

void vyrShader_edit::copy_from(const vyrShader_edit &other, bool deep)
{
    material = other.material;
    shader = other.shader;
    attributes = vyr_string_dup(other.attributes);
    // This copies the pointers too, so until the loop below has run, both edits point at the same
    // blocks.
    parms = other.parms;
    count = other.count;
    flags = other.flags;
    tag = other.tag;
    // A shallow copy keeps pointing at the other edit's nested edits and must not delete them. The
    // original therefore has to outlive any use of them.
    m_owns_nested = deep;
    m_owned_blocks.clear();
    const size_t used = std::min(parms.size(), size_t(count > 0 ? count : 0));
    for (size_t i = 0; i < used; ++i) {
        vyrShader_edit_parm &p = parms[i];
        if (p.type == VYR_TYPE_STRING) {
            ownText(p);
            own_block(i);
        } else if (duplicateBlocks(p)) {
            // Needed after the block copy, which duplicates only the pointers to the texts.
            ownTextElements(p);
            own_block(i);
        }
        if (!deep)
            continue;
        if (p.nested_edit)
            p.nested_edit = p.nested_edit->clone(true);
        for (vyrShader_edit *&nested : p.nested_edits)
            if (nested)
                nested = nested->clone(true);
    }
}

// Either kind of clone gets its own blocks; deep decides only whether the nested edits are cloned
// too.
vyrShader_edit *vyrShader_edit::clone(bool deep) const
{
    auto *copy = new vyrShader_edit;
    copy->copy_from(*this, deep);
    return copy;
}

void vyrShader_edit::print(int indent) const
{
    // Only the outermost call passes 2. From there entries print at 4 and nested edits at 6, so
    // the material is named once.
    if (indent == 2)
        vyr_info("Material = %s\n", safe(material ? material->name : nullptr));
    vyr_info("%sShader = %s\n", spaces(indent).c_str(), definitionName(shader));
    for (int32_t i = 0; i < count && size_t(i) < parms.size(); ++i)
        printEntry(parms[size_t(i)], indent + 2);
}

// Writes this edit's entries into its shader and then goes down into the nested edits. The shader
// is exited first, before any of its values change.
void vyrShader_edit::set_parameters(vyrRay &ray, const vyrColor &colour) const
{
    if (!shader)
        return;
    // A geometry shader's values may move the meshes.
    if (material && shader == material->geometry_shader)
        vyr_call_exit_shader(ray.scene, shader);
    else
        vyr_call_exit_material_shader(ray.scene, shader);
    vyr_shader_attributes_set(shader, attributes);
    for (int32_t i = 0; i < count && size_t(i) < parms.size(); ++i) {
        const vyrShader_edit_parm &p = parms[size_t(i)];
        writeValue(shader, p);
        // The nested shader gets the entry's colour if it hangs on a colour parameter, and black
        // otherwise.
        if (p.nested_edit)
            p.nested_edit->set_parameters(ray, p.type == VYR_TYPE_COLOR ? colourOf(p) : vyrColor(0.f));
        // Shaders in a list are reached through the value that writeValue has just written, so no
        // subshader is set or cleared for the parameter.
        if (isShaderList(p.type)) {
            for (vyrShader_edit *nested : p.nested_edits)
                if (nested)
                    nested->set_parameters(ray, colour);
        } else if (!p.nested_edit || isShaderLink(p.type)) {
            // No shader is attached, or the value itself is the link. Either way a subshader set
            // earlier for this parameter must not remain.
            vyr_clear_subshader(shader, p.index);
        } else {
            vyr_set_subshader(shader, p.index, p.nested_edit->shader);
        }
    }
}

void vyrShader_edit::clear_values()
{
    for (int32_t i = 0; i < count && size_t(i) < parms.size(); ++i) {
        // Copies made for this edit are nobody else's: they go with it.
        free_owned_block(size_t(i));
        vyrShader_edit_parm &p = parms[size_t(i)];
        p.nested_edit = nullptr;
        if (p.type == VYR_TYPE_SHADER_LIST) {
            p.nested_edits.clear();
            // With a count of 0, loops over the elements stop before they touch the block pointer.
            p.block_count_set(0);
        } else if (p.type & (VYR_TYPE_LINK | 0xB)) {
            p.block_set(nullptr);
        }
    }
}

vyrShader_edit *vyr_shader_edit_create(vyrRT_session *session, vyrRay *ray, vyrMaterial *material, vyrShader *shader)
{
    return createEdit(session, ray, material, shader, 0);
}

// Puts the edit's shader on its material and writes the values. Returns true when a light is
// concerned or the shader reports a change, before or after the write. light_changed is narrower:
// it tells whether a surface shader was swapped with a light on either side. It may be null.
bool vyr_shader_edit_apply(vyrRT_session *session, vyrRay *ray, vyrShader_edit *edit, bool *light_changed)
{
    bool lights = false;
    if (!edit || !ray || !edit->material) {
        if (light_changed)
            *light_changed = false;
        return false;
    }
    vyrMaterial *material = edit->material;
    // An edit of the geometry shader writes its values; the surface shader
    // stays (the graph sets the geometry slot itself).
    const bool geometry = edit->shader && edit->shader == material->geometry_shader;
    // Has to be decided before the assignment below, which replaces the old shader needed for the
    // comparison.
    if (!geometry && material->shader != edit->shader &&
        (vyr_shader_is_light(session, material->shader) || vyr_shader_is_light(session, edit->shader)))
        lights = true;
    if (!geometry)
        material->shader = edit->shader;
    // Asked on both sides of the write, because the new values can alter the answer: a shader that
    // reports 0 now may report something else afterwards, and the reverse.
    const int64_t before = vyr_call_info_shader(ray, edit->shader, VYR_INFO_CHANGED, nullptr);
    edit->set_parameters(*ray, vyrColor(0.f));
    const int64_t after = vyr_call_info_shader(ray, edit->shader, VYR_INFO_CHANGED, nullptr);
    if (light_changed)
        *light_changed = lights;
    return vyr_shader_is_light(session, edit->shader) || before != 0 || after != 0 || lights;
}

// -------------------------------------------------------- animation edit

vyrAnimation_edit::vyrAnimation_edit(const vyrAnimation_edit &other) { copy_from(other); }

vyrAnimation_edit &vyrAnimation_edit::operator=(const vyrAnimation_edit &other)
{
    // Without this test, assigning an edit to itself would release the very entries it is about to
    // copy.
    if (this != &other) {
        release();
        copy_from(other);
    }
    return *this;
}

vyrAnimation_edit::~vyrAnimation_edit() { release(); }

void vyrAnimation_edit::copy_from(const vyrAnimation_edit &other)
{
    animation = other.animation;
    // Brings the pointers over as well; the loop then replaces each one that refers to a text,
    // matrix or element block with a copy.
    parms = other.parms;
    flags = other.flags;
    for (size_t i = 0; i < parms.size(); ++i) {
        vyrShader_edit_parm &p = parms[i];
        if (p.type == VYR_TYPE_STRING)
            ownText(p);
        else if (vyr_type_is_array(p.type))
            vyr_value_copy(p.type, p.value, other.parms[i].value);
        else
            duplicateBlocks(p);
    }
}

void vyrAnimation_edit::release()
{
    // Every block is the edit's own: applying hands the animation copies, so
    // an edit can be applied again (undo re-applies older ones).
    for (vyrShader_edit_parm &p : parms) {
        p.nested_edits.clear();
        // Arrays go through vyr_value_release, the counterpart of the vyr_value_copy that made
        // them. Matrices and single texts are plain blocks.
        if (vyr_type_is_array(p.type)) {
            vyr_value_release(p.type, p.value);
        } else if (p.type == VYR_TYPE_MATRIX || p.type == VYR_TYPE_STRING) {
            vyr_free(p.block());
            p.block_set(nullptr);
        }
    }
    parms.clear();
}

// The flag makes no difference, because animation entries have no nested edits that could be
// shared.
vyrAnimation_edit *vyrAnimation_edit::clone(bool) const { return new vyrAnimation_edit(*this); }

void vyrAnimation_edit::print(int indent) const
{
    if (indent == 2)
        vyr_info("Animation = %s\n", safe(animation ? animation->name : nullptr));
    for (const vyrShader_edit_parm &p : parms)
        printEntry(p, indent + 2);
}

// An animation keeps each parameter in a slot of its parameter list: an
// entry's offset is the position of that slot.
void vyrAnimation_edit::set_parameters() const
{
    if (!animation)
        return;
    for (const vyrShader_edit_parm &p : parms) {
        // An entry without help text is never skipped, since helpHas gives false for null.
        if ((flags & VYR_ANIMATION_EDIT_SKIP_HIDDEN) && helpHas(p.help, "-hide-"))
            continue;
        // The list may differ from the one the edit was made from, so the position is checked
        // again, and below it the slot, its type and its size. An entry that no longer fits is
        // passed over.
        if (p.offset < 0 || size_t(p.offset) >= animation->parameters.size())
            continue;
        const vyrParam_list::Entry &entry = animation->parameters[size_t(p.offset)];
        if (!entry.slot || entry.type != p.type || vyr_type_size(entry.type) < p.size)
            continue;
        if (p.type == VYR_TYPE_MATRIX) {
            if (p.block())
                std::memcpy(entry.slot, p.block(), size_t(p.size));
        } else if (p.type == VYR_TYPE_STRING) {
            // The animation owns its text: it gets a copy, its old one goes.
            const char *text = static_cast<const char *>(p.block());
            // Copying leaves the edit's own text untouched, so the same edit can be applied again
            // later.
            char *copy = text ? vyr_string_dup(text) : nullptr;
            vyr_value_release(entry.type, entry.slot);
            std::memcpy(entry.slot, &copy, sizeof copy);
        } else if (vyr_type_is_array(p.type)) {
            // Likewise its element blocks (and the texts of a text array).
            vyr_value_release(entry.type, entry.slot);
            vyr_value_copy(entry.type, entry.slot, p.value);
        } else {
            std::memcpy(entry.slot, p.value, size_t(p.size));
        }
    }
}

// Builds one entry for each editable parameter that has a slot. The session is not used, and a
// null animation gives no edit.
vyrAnimation_edit *vyr_animation_edit_create(vyrRT_session *, vyrAnimation *animation)
{
    if (!animation)
        return nullptr;
    auto *edit = new vyrAnimation_edit;
    edit->animation = animation;
    for (size_t i = 0; i < animation->parameters.size(); ++i) {
        const vyrParam_list::Entry &entry = animation->parameters[i];
        const int32_t size = vyr_type_size(entry.type);
        if (!vyr_animation_parm_type_editable(entry.type) || !vyr_edit_parm_size_fits(entry.type, size) || !entry.slot)
            continue;
        vyrShader_edit_parm p;
        fillName(p, entry.key.c_str());
        p.type = entry.type;
        // The position in the animation's list, not in parms. If parameter 0 is skipped, parameter
        // 1 becomes the first entry and keeps offset 1, which set_parameters uses to find its
        // slot.
        p.offset = int32_t(i);
        p.size = size;
        p.index = int32_t(i);
        // Arrays must be copied by vyr_value_copy, because release hands them to
        // vyr_value_release. The other values are read as for shaders.
        if (vyr_type_is_array(p.type)) {
            vyr_value_copy(p.type, p.value, entry.slot);
        } else {
            readValue(p, static_cast<const unsigned char *>(entry.slot));
            if (p.type == VYR_TYPE_STRING)
                ownText(p);
        }
        // The stored entry takes over the pointers in p, and the edit's release frees them.
        edit->parms.push_back(p);
    }
    return edit;
}
