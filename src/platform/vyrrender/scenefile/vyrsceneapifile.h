// The text form of the scene-description interface: each call becomes scene
// text (docs/scene-format.md), appended to a string or written to a C stream.
#pragma once

#include <cstdio>
#include <string>
#include <vector>

#include "vyrrender/scenefile/vyrsceneapi.h"

// A writer for one target, either a stream or a string. Begin and end calls must pair up and nest;
// a call out of order sets the failed state, which is never cleared, and later calls still write
// what they can.
class vyrScene_api_file : public vyrScene_api {
public:
    // Writes to the stream, which stays the caller's to close.
    explicit vyrScene_api_file(FILE *file);
    // Appends to the string, which must outlive the writer.
    explicit vyrScene_api_file(std::string *out);
    ~vyrScene_api_file() override;

    void text(const char *line) override;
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
    // The id stays valid for references as long as the same shader map is in use.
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
    // To be called once all blocks are ended; it does not close the stream.
    void finish() override;
    bool failed() const override { return m_failed; }

private:
    // The kinds of block a matching end call is checked against. Load also changes how keys are
    // quoted and how lines end.
    enum class Block { Load, Image, Options, Output, Shader, Nested, Group, Object, Camera, Item,
                       Placement, Material, NamedTransform, Chunk, Mesh };

    // Starts a line at the current depth.
    std::string &line();
    // Ends the statement and may flush the buffer.
    void endLine();
    // Ends the statement with a brace and makes the block the innermost.
    void open(Block block);
    // Ends the innermost block, which must be of this kind.
    void close(Block block);
    void flush();

    // Not owned, and null when the target is a string.
    FILE *m_file = nullptr;
    // Not owned; receives text only when the buffer is flushed, so it lags behind the calls.
    std::string *m_out = nullptr;
    // Text not yet handed to the target.
    std::string m_buffer;
    // Open blocks, innermost last; their number sets the indent.
    std::vector<Block> m_blocks;
    // True from list_begin() to the list's end, while the current line is unfinished.
    bool m_inList = false;
    // True until the list has its first item, which takes no comma before it.
    bool m_firstItem = false;
    bool m_failed = false;
};

// A text writer over an open stream; release() deletes it.
vyrScene_api *vyr_scene_api_file2(FILE *file);
