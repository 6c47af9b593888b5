// The scene-description interface: scene files, render-job files and chunk
// files are written through it, its file form turns the calls into scene
// text (vyrsceneapifile.h), and the parser reads that text back into calls
// on a scene builder (vyrscenebuilder.h). docs/scene-format.md gives the
// text of each call.
//
// Values handed to param and list_item, by type (see vyrtype.h):
// - plain types: a pointer to the value (float[3] for a colour, double[3]
//   for a vector, int32_t for integers and booleans, vyrMatrix for a matrix);
// - VYR_TYPE_STRING: the C string itself;
// - VYR_TYPE_SHADER and VYR_TYPE_LINK: a pointer to the uint32_t id that
//   shader_begin gave the shader's definition;
// - arrays and VYR_TYPE_SHADER_LIST: a pointer to a vyrArray_value whose
//   elements are laid out as above (const char * for texts, uint32_t ids for
//   shaders).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

#include "vyrrender/scene/vyrscene.h"

// Shaders whose definitions a writer has written, with their ids. One map
// may be shared by several writers so that ids stay unique across them.
struct vyrShader_output_map {
    std::unordered_map<const vyrShader *, uint32_t> ids;
    uint32_t next = 1;
};

struct vyrScene_api {
    virtual ~vyrScene_api() = default;

    // Raw text, written as given (header lines, include lines).
    virtual void text(const char *line) {}
    // Writer switches before the body and the target format (-1 current).
    virtual void set_flags(uint32_t flags) {}
    virtual void set_version(int32_t version) {}
    // Binary data of the current block: the scene icon at the top, a
    // model-set thumbnail in a group, a preview in a material.
    virtual void data(const void *bytes, size_t size) {}

    virtual void load_begin(const char *plugin) {}
    virtual void load_end() {}
    virtual void image_begin() {}
    virtual void image_end() {}
    virtual void options_begin() {}
    virtual void options_end() {}
    virtual void param(const char *key, int32_t type, const void *value) {}
    virtual void list_begin(const char *key) {}
    virtual void list_item(int32_t type, const void *value) {}
    virtual void list_end() {}
    virtual void output_begin(const char *file, const char *driver, const char *format) {}
    virtual void output_end() {}

    // Begins a shader definition of the given type and answers its id.
    virtual uint32_t shader_begin(const char *type) { return next_shader_id(); }
    virtual void shader_end() {}
    // A sub shader on a plain parameter of the current shader.
    virtual void shader_link(const char *key, uint32_t shader_id) {}
    // Shader definitions written inside a parameter of the current block.
    virtual void nested_begin() {}
    virtual void nested_end() {}

    virtual void group_begin(const char *name, uint8_t has_contents) {}
    virtual void group_end() {}
    virtual void object_begin(const char *name, bool visible) {}
    virtual void object_end() {}
    virtual void camera_begin(const char *name) {}
    virtual void camera_end() {}
    virtual void item_begin(const char *installer, const char *name) {}
    virtual void item_end() {}
    virtual void placement_begin(const char *name) {}
    virtual void placement_end() {}
    virtual void material_begin(const char *name, bool instance) {}
    virtual void material_end() {}
    // Slot 0 the surface shader, slot 5 the second (geometry) shader.
    virtual void material_shader(int32_t slot, uint32_t shader_id) {}
    virtual void material_ref_id(uint32_t id, const vyrMaterial *material) {}
    virtual void material_ref_name(const char *name, const vyrMaterial *material) {}
    virtual void named_transform_begin(const char *name) {}
    virtual void named_transform_end() {}
    virtual void transform(const vyrMatrix &matrix) {}
    virtual void id(uint32_t id) {}
    virtual void flags(uint32_t flags) {}
    virtual void attribute(const char *name, const char *value) {}
    virtual void chunk_begin(int32_t type, const void *data, uint32_t size) {}
    virtual void chunk_end() {}
    // Geometry of the current object: a triangle mesh, or the id of the
    // geometry object an instance stands for.
    virtual void mesh(const vyrTrimesh &mesh) {}
    virtual void geometry(uint32_t object_id) {}

    virtual void progress(const char *text, double fraction) {}
    // End of the file.
    virtual void finish() {}
    // Deletes the writer.
    virtual void release() { delete this; }
    // True once a write failed or a call came out of order.
    virtual bool failed() const { return false; }

    // Typed forms of param.
    void param_int(const char *key, int32_t value) { param(key, VYR_TYPE_INT, &value); }
    void param_bool(const char *key, bool value);
    void param_float(const char *key, float value) { param(key, VYR_TYPE_FLOAT, &value); }
    void param_text(const char *key, const char *value) { param(key, VYR_TYPE_STRING, value); }
    void param_color(const char *key, const vyrColor &value);
    void param_vector(const char *key, const vyrVector &value);
    void param_matrix(const char *key, const vyrMatrix &value) { param(key, VYR_TYPE_MATRIX, &value); }
    void param_shader(const char *key, uint32_t id) { param(key, VYR_TYPE_LINK, &id); }

    // The map in use: the writer's own, or a shared one between
    // vyr_begin_shared_shader_output and vyr_end_shared_shader_output.
    vyrShader_output_map &shader_map() { return m_shared ? *m_shared : m_own; }

protected:
    uint32_t next_shader_id() { return shader_map().next++; }

private:
    friend void vyr_begin_shared_shader_output(vyrScene_api *writer, vyrShader_output_map *map);
    friend void vyr_end_shared_shader_output(vyrScene_api *writer);
    vyrShader_output_map m_own;
    vyrShader_output_map *m_shared = nullptr;
};

// Shader ids shared with other writers (a second file, a second call):
// a definition in `map` is referred to, not written again. Null writers
// are ignored.
void vyr_begin_shared_shader_output(vyrScene_api *writer, vyrShader_output_map *map);
void vyr_end_shared_shader_output(vyrScene_api *writer);

// One value in the form param takes, with the storage behind it.
struct vyrScene_value {
    int32_t type = VYR_TYPE_NONE;
    // Elements in the layout param takes; texts are kept in `texts`.
    std::vector<unsigned char> bytes;
    std::vector<std::string> texts;
    uint32_t count = 0;

    // The pointer to hand to param; valid until the value changes.
    const void *raw();

private:
    std::vector<const char *> m_pointers;
    vyrArray_value m_array;
};

// Bytes of one element of the type in the form param takes.
size_t vyr_scene_value_element_size(int32_t type);
