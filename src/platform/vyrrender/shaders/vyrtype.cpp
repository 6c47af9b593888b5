/*
 * Turns a parameter type code into what is needed to handle its value: the element type, the byte
 * size and who owns the memory. The bit tests split a code into flags and base, and the base
 * selects a row of a constant table. Release and copy ask for the slot size first, so a code that
 * vyr_type_known refuses has size 0 and its slot is left untouched.
 */
#include "vyrrender/shaders/vyrtype.h"

#include <cstring>

#include "vyrrender/core/vyrrender.h"

namespace {

// Codes 0 and 8 have no row, which is what makes them unknown. A bool takes 4 bytes, and texts and
// shaders take one 8-byte pointer.
constexpr vyrType_info kTypes[] = {
    {VYR_TYPE_COLOR, "rgb", 3, vyrComponent::F32, 12},
    {VYR_TYPE_COLOR_RGBA, "rgba", 4, vyrComponent::F32, 16},
    {VYR_TYPE_FLOAT, "float", 1, vyrComponent::F32, 4},
    {VYR_TYPE_VECTOR, "vec", 3, vyrComponent::F64, 24},
    {VYR_TYPE_INT, "int", 1, vyrComponent::I32, 4},
    {VYR_TYPE_BOOL, "bool", 1, vyrComponent::BOOL, 4},
    {VYR_TYPE_MATRIX, "matrix", 16, vyrComponent::F64, 128},
    {VYR_TYPE_STRING, "text", 1, vyrComponent::TEXT, 8},
    {VYR_TYPE_SHADER, "shader", 1, vyrComponent::SHADER, 8},
    {VYR_TYPE_FLOAT4, "float4", 4, vyrComponent::F32, 16},
    {VYR_TYPE_INT4, "int4", 4, vyrComponent::I32, 16},
};

bool isArrayLike(int32_t type)
{
    return vyr_type_is_array(type) || vyr_type_is_shader_list(type);
}

char **texts(void *block)
{
    return static_cast<char **>(block);
}

} // namespace

bool vyr_type_is_shader_list(int32_t type)
{
    // Both bits must be set: 0x10001 & 0x18000 gives 0x10000, so a plain link is not a list.
    return (type & VYR_TYPE_SHADER_LIST) == VYR_TYPE_SHADER_LIST;
}

bool vyr_type_is_link(int32_t type)
{
    return (type & VYR_TYPE_LINK) && !vyr_type_is_shader_list(type);
}

bool vyr_type_is_array(int32_t type)
{
    return (type & VYR_TYPE_ARRAY) && !(type & VYR_TYPE_LINK);
}

int32_t vyr_type_base(int32_t type)
{
    // Links come first because a shader list also carries the array bit; the array branch would
    // turn 0x18000 into 0. An array of texts, 0x800A, gives 10.
    if (type & VYR_TYPE_LINK)
        return VYR_TYPE_SHADER;
    if (type & VYR_TYPE_ARRAY)
        return type & 0x7FFF;
    return type;
}

const vyrType_info *vyr_type_info(int32_t base)
{
    for (const vyrType_info &info : kTypes)
        if (info.code == base)
            return &info;
    return nullptr;
}

const vyrType_info *vyr_type_info_by_name(const char *name, size_t length)
{
    // The length is compared first, so memcmp stays inside the table name and "rgb" does not match
    // "rgba". The given name needs no terminator.
    for (const vyrType_info &info : kTypes)
        if (std::strlen(info.name) == length && std::memcmp(info.name, name, length) == 0)
            return &info;
    return nullptr;
}

bool vyr_type_known(int32_t type)
{
    // Refuses stray high bits, and with them negative codes.
    if (type & ~0x1FFFF)
        return false;
    // Links are checked by their low bits here, since vyr_type_base gives the shader type whatever
    // those bits are.
    if (vyr_type_is_link(type)) {
        // A shader input giving a colour, a float or a mapping, or any value.
        const int32_t kind = type & 0x7FFF;
        return kind == 0 || kind == VYR_TYPE_COLOR || kind == VYR_TYPE_COLOR_RGBA || kind == VYR_TYPE_FLOAT ||
               kind == 0x15;
    }
    if (vyr_type_is_shader_list(type))
        return type == VYR_TYPE_SHADER_LIST;
    return vyr_type_info(vyr_type_base(type)) != nullptr;
}

int32_t vyr_type_size(int32_t type)
{
    if (!vyr_type_known(type))
        return 0;
    if (isArrayLike(type))
        return int32_t(sizeof(vyrArray_value));
    // The lookup cannot give null here, because vyr_type_known has already accepted the code.
    return vyr_type_info(vyr_type_base(type))->size;
}

int32_t vyr_type_element_size(int32_t type)
{
    const vyrType_info *info = vyr_type_info(vyr_type_base(type));
    return info ? info->size : 0;
}

void vyr_value_release(int32_t type, void *slot)
{
    const int32_t size = vyr_type_size(type);
    if (!slot || size == 0)
        return;
    const int32_t base = vyr_type_base(type);
    if (isArrayLike(type)) {
        vyrArray_value array;
        std::memcpy(&array, slot, sizeof array);
        // A shader list has the shader base, so its block is freed below but the shaders it points
        // to are not.
        if (base == VYR_TYPE_STRING && array.data)
            for (uint32_t i = 0; i < array.count; ++i)
                vyr_free(texts(array.data)[i]);
        vyr_free(array.data);
    } else if (base == VYR_TYPE_STRING && !(type & VYR_TYPE_LINK)) {
        char *text;
        std::memcpy(&text, slot, sizeof text);
        vyr_free(text);
    }
    // Zeroing leaves no stale pointer behind, so the slot can be filled again.
    std::memset(slot, 0, size_t(size));
}

void vyr_value_copy(int32_t type, void *dst, const void *src)
{
    const int32_t size = vyr_type_size(type);
    if (!dst || !src || size == 0)
        return;
    // Completes plain values and shader pointers. For texts and arrays the destination shares the
    // source's pointers until they are replaced below. The old content of dst is overwritten, not
    // freed.
    std::memcpy(dst, src, size_t(size));
    const int32_t base = vyr_type_base(type);
    if (isArrayLike(type)) {
        vyrArray_value array;
        std::memcpy(&array, src, sizeof array);
        if (!array.data || array.count == 0) {
            array.data = nullptr;
            array.count = 0;
        } else {
            // Three colours take 3 * 12 = 36 bytes.
            const size_t bytes = size_t(array.count) * size_t(vyr_type_element_size(type));
            void *copy = vyr_malloc(bytes);
            std::memcpy(copy, array.data, bytes);
            // The copied block still holds the source's text pointers; each is replaced by a
            // duplicate so that both slots can be released independently.
            if (base == VYR_TYPE_STRING)
                for (uint32_t i = 0; i < array.count; ++i)
                    texts(copy)[i] = vyr_string_dup(texts(array.data)[i]);
            array.data = copy;
        }
        std::memcpy(dst, &array, sizeof array);
    } else if (base == VYR_TYPE_STRING && !(type & VYR_TYPE_LINK)) {
        const char *text;
        std::memcpy(&text, src, sizeof text);
        char *copy = vyr_string_dup(text);
        std::memcpy(dst, &copy, sizeof copy);
    }
}
