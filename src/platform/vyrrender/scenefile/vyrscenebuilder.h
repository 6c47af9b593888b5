// Builds scene records from scene-description calls: the parser drives it
// from scene text, and a scene can be written into another scene through it.
//
// Every call is checked against the block it arrives in; the first call that
// does not fit (a parameter a shader lacks, a reference to a material or a
// shader not defined before, a block ended out of order, a shader whose
// references expand past kVyrSceneMaxShaderReach) stops the build with an
// error, and later calls are ignored. Records go into the builder's scene
// as they are made, so a failed build leaves a partial scene behind: build
// into a fresh scene and move it on success (vyr_scene_take).
#pragma once

#include <cstdint>
#include <initializer_list>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "vyrrender/scenefile/vyrsceneapi.h"

class vyrScene_builder : public vyrScene_api {
public:
    explicit vyrScene_builder(vyrScene *scene);
    ~vyrScene_builder() override;
    vyrScene_builder(const vyrScene_builder &) = delete;
    vyrScene_builder &operator=(const vyrScene_builder &) = delete;

    // Where the next calls come from, for error messages (the text is kept
    // by pointer and must outlive the calls; null for none).
    void set_position(const std::string *source, int line);
    // A shader definition under the id its text gives it.
    void shader_begin_as(const char *type, uint32_t id);
    // Shader ids are looked up in the innermost scope first: each included
    // file has its own.
    void push_scope();
    void pop_scope();

    // Records an error (the first one stays) and answers false.
    bool fail_at(const std::string *source, int line, const std::string &message);

    // The first error, "line N: ..." (with the source's name before it when
    // there is one); empty while the build is sound.
    const std::string &error() const { return m_error; }
    bool failed() const override { return !m_error.empty(); }

    void text(const char *line) override {}
    void set_flags(uint32_t flags) override;
    void set_version(int32_t version) override;
    void data(const void *bytes, size_t size) override;
    void load_begin(const char *plugin) override;
    void load_end() override;
    void image_begin() override;
    void image_end() override;
    void options_begin() override;
    void options_end() override;
    void param(const char *key, int32_t type, const void *value) override;
    void list_begin(const char *key) override;
    void list_item(int32_t type, const void *value) override;
    void list_end() override;
    void output_begin(const char *file, const char *driver, const char *format) override;
    void output_end() override;
    uint32_t shader_begin(const char *type) override;
    void shader_end() override;
    void shader_link(const char *key, uint32_t shader_id) override;
    void nested_begin() override;
    void nested_end() override;
    void group_begin(const char *name, uint8_t has_contents) override;
    void group_end() override;
    void object_begin(const char *name, bool visible) override;
    void object_end() override;
    void camera_begin(const char *name) override;
    void camera_end() override;
    void item_begin(const char *installer, const char *name) override;
    void item_end() override;
    void placement_begin(const char *name) override;
    void placement_end() override;
    void material_begin(const char *name, bool instance) override;
    void material_end() override;
    void material_shader(int32_t slot, uint32_t shader_id) override;
    void material_ref_id(uint32_t id, const vyrMaterial *material) override;
    void material_ref_name(const char *name, const vyrMaterial *material) override;
    void named_transform_begin(const char *name) override;
    void named_transform_end() override;
    void transform(const vyrMatrix &matrix) override;
    void id(uint32_t id) override;
    void flags(uint32_t flags) override;
    void attribute(const char *name, const char *value) override;
    void chunk_begin(int32_t type, const void *data, uint32_t size) override;
    void chunk_end() override;
    void mesh(const vyrTrimesh &mesh) override;
    void geometry(uint32_t object_id) override;
    // Ties instances to their geometry and checks that every block ended.
    void finish() override;
    // The builder belongs to its creator; release() does not delete it.
    void release() override {}

    struct Frame;

private:
    struct Pending;

    bool fail(const std::string &message);
    // True when the current block is one of `kinds`; else fails naming `what`.
    bool expect(const char *what, std::initializer_list<int> kinds);
    Frame &top();
    Frame *parentOf(int kind);
    void push(Frame frame);
    bool pop(int kind, const char *what);
    void append(vyrGroup *group, vyrGroup_item *item);
    vyrGroup *currentGroup();
    vyrShader *resolveShader(uint32_t id);
    bool toSlot(int32_t type, const void *value, void *slot);
    bool setParam(const char *key, int32_t type, const void *value, bool list);
    bool setShaderParam(const std::string &key, int32_t type, const void *value, bool list);
    bool setCameraParam(const std::string &key, int32_t type, const void *value);
    bool setMaterialParam(const std::string &key, int32_t type, const void *value);
    bool endBlock(int kind, const char *what);
    void finishShader(Frame &frame);
    void finishObject(Frame &frame);
    void finishMaterial(Frame &frame);
    void registerItem(vyrGroup_item *item, uint32_t id);

    vyrScene *const m_scene;
    std::vector<Frame> m_frames;
    std::vector<std::unordered_map<uint32_t, vyrShader *>> m_scopes;
    // Per shader built: itself and the shaders below it, a shared one
    // counted each time it is referenced (kVyrSceneMaxShaderReach).
    std::unordered_map<const vyrShader *, uint32_t> m_reach;
    // Records by the ids the calls give them (the first of an id wins).
    std::unordered_map<uint32_t, vyrMaterial *> m_materials;
    std::vector<vyrMaterial *> m_materialOrder;
    std::unordered_map<uint32_t, vyrObject *> m_objects;
    std::unordered_map<vyrGroup *, vyrGroup_item *> m_tails;
    std::vector<Pending> m_pending;
    // The list being given, if any.
    bool m_inList = false;
    std::string m_listKey;
    vyrScene_value m_list;
    const std::string *m_source = nullptr;
    int m_line = 0;
    std::string m_error;
};
