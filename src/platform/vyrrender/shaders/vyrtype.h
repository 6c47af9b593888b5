// Parameter type codes (vyrType) and the value slots they describe.
//
// A slot is the memory one parameter occupies inside a shader's value block
// or a parameter list: the value itself for plain types, a pointer for texts
// and shaders, and a vyrArray_value (element block and count) for arrays and
// shader lists. Texts and element blocks in slots are vyr_malloc memory owned
// by the slot; shaders are not owned.
#pragma once

#include <cstddef>
#include <cstdint>

enum vyrType : int32_t {
    VYR_TYPE_NONE = 0,
    VYR_TYPE_COLOR = 1,       // three 32-bit floats
    VYR_TYPE_COLOR_RGBA = 2,  // four 32-bit floats
    VYR_TYPE_FLOAT = 3,       // one 32-bit float
    VYR_TYPE_VECTOR = 5,      // three doubles
    VYR_TYPE_INT = 6,         // signed 32-bit integer
    VYR_TYPE_BOOL = 7,        // 0 or 1 as a 32-bit integer
    VYR_TYPE_POINTER = 8,     // opaque; never written to a file
    VYR_TYPE_MATRIX = 9,      // vyrMatrix, 16 doubles
    VYR_TYPE_STRING = 10,     // char *
    VYR_TYPE_SHADER = 11,     // vyrShader *
    VYR_TYPE_FLOAT4 = 15,     // four 32-bit floats
    VYR_TYPE_INT4 = 18,       // four 32-bit integers
    VYR_TYPE_ARRAY = 0x8000,  // bit: an array of the base type
    VYR_TYPE_LINK = 0x10000,  // bit: a shader link
    VYR_TYPE_SHADER_LIST = 0x18000,
    // Shader inputs of a value kind: the slot holds the shader feeding the
    // parameter (a vyrShader *), the low bits the kind it gives.
    VYR_TYPE_COLOR_INPUT = 0x10001,
    VYR_TYPE_COLOR_RGBA_INPUT = 0x10002,
    VYR_TYPE_FLOAT_INPUT = 0x10003,
    VYR_TYPE_MAPPING_INPUT = 0x10015,
};

// Element block and count of an array or shader-list slot.
struct vyrArray_value {
    void *data = nullptr;
    uint32_t count = 0;
};

// What one component of a value is.
enum class vyrComponent : uint8_t { F32, F64, I32, BOOL, TEXT, SHADER };

struct vyrType_info {
    int32_t code;
    // The name of the type in scene text ("rgb", "vec", ...).
    const char *name;
    int32_t components;
    vyrComponent component;
    // Bytes of one element in a slot or an element block.
    int32_t size;
};

// The element type of a code: the code itself for plain types, the base of
// an array, VYR_TYPE_SHADER for links and shader lists.
int32_t vyr_type_base(int32_t type);
bool vyr_type_is_shader_list(int32_t type);
bool vyr_type_is_link(int32_t type);
// Arrays other than shader lists (0x800B, an array of shaders, included).
bool vyr_type_is_array(int32_t type);
// Info of a plain (element) type; null for codes that hold no value.
const vyrType_info *vyr_type_info(int32_t base);
// Info by scene-text name; null when unknown.
const vyrType_info *vyr_type_info_by_name(const char *name, size_t length);
// True for the codes a slot can hold (every code but 0, 8 and unknown ones).
bool vyr_type_known(int32_t type);
// Bytes of a slot of the type; 0 for unknown codes.
int32_t vyr_type_size(int32_t type);
// Bytes of one element of an array of the type.
int32_t vyr_type_element_size(int32_t type);

// Frees what the slot owns (texts, element blocks) and zeroes it.
void vyr_value_release(int32_t type, void *slot);
// Deep copy of a slot into a zeroed one: texts and element blocks are
// duplicated, shaders shared.
void vyr_value_copy(int32_t type, void *dst, const void *src);
