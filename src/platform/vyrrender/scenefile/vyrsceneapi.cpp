/*
 * Puts typed values into the memory layout that param takes, and hands a stored vyrScene_value on
 * in that same layout. It also switches a writer between its own shader id map and one shared with
 * other writers.
 */
#include "vyrrender/scenefile/vyrsceneapi.h"

void vyrScene_api::param_bool(const char *key, bool value)
{
    const int32_t v = value ? 1 : 0;
    param(key, VYR_TYPE_BOOL, &v);
}

void vyrScene_api::param_color(const char *key, const vyrColor &value)
{
    const float v[3] = {value.r, value.g, value.b};
    param(key, VYR_TYPE_COLOR, v);
}

void vyrScene_api::param_vector(const char *key, const vyrVector &value)
{
    const double v[3] = {value.x, value.y, value.z};
    param(key, VYR_TYPE_VECTOR, v);
}

// The writer keeps only the pointer, so the map must live until the sharing ends; after that, ids
// continue from the writer's own counter.
void vyr_begin_shared_shader_output(vyrScene_api *writer, vyrShader_output_map *map)
{
    if (writer)
        writer->m_shared = map;
}

void vyr_end_shared_shader_output(vyrScene_api *writer)
{
    if (writer)
        writer->m_shared = nullptr;
}

size_t vyr_scene_value_element_size(int32_t type)
{
    const vyrType_info *info = vyr_type_info(vyr_type_base(type));
    if (!info)
        return 0;
    switch (info->component) {
    // A shader travels as its uint32_t id, not as the pointer a parameter slot holds.
    case vyrComponent::SHADER: return sizeof(uint32_t);
    // Texts have no fixed size; vyrScene_value keeps them in `texts` instead of `bytes`.
    case vyrComponent::TEXT: return 0;
    default: return size_t(info->size);
    }
}

const void *vyrScene_value::raw()
{
    const int32_t base = vyr_type_base(type);
    const bool text = base == VYR_TYPE_STRING;
    const bool many = vyr_type_is_array(type) || vyr_type_is_shader_list(type);
    if (text) {
        // Rebuilt on each call, since the texts may have moved or changed since the last one.
        m_pointers.clear();
        for (const std::string &t : texts)
            m_pointers.push_back(t.c_str());
    }
    if (!many) {
        if (text)
            return m_pointers.empty() ? "" : m_pointers[0];
        return bytes.data();
    }
    m_array.count = count;
    m_array.data = text ? static_cast<void *>(m_pointers.data()) : static_cast<void *>(bytes.data());
    // An empty array shows a null pointer, never the address of empty storage.
    if (count == 0)
        m_array.data = nullptr;
    return &m_array;
}
