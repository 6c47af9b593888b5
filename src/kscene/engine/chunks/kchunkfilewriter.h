// Writes one module chunk as a scene file of its own that other scenes can
// import: signature and import header, an optional preview, the meter
// scale, and the chunk.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

class vyrRT_api;
class vyrTemp_file;
struct vyrGroup_item;
struct vyrScene_api;

class KChunkFileWriter {
public:
    explicit KChunkFileWriter(vyrRT_api *api);
    KChunkFileWriter(KChunkFileWriter &&other) noexcept;
    KChunkFileWriter &operator=(KChunkFileWriter &&other) noexcept;
    KChunkFileWriter(const KChunkFileWriter &) = delete;
    KChunkFileWriter &operator=(const KChunkFileWriter &) = delete;
    // Closes the file.
    ~KChunkFileWriter();

    // The file is written beside its UTF-8 name and moved over it at close.
    bool open(const std::string &file_name);
    bool isOpen() const;
    // A count of 0 or less writes no preview.
    void writeHeader(const void *preview = nullptr, int32_t preview_size = 0);
    vyrGroup_item *item(uint32_t item_id) const;
    bool writeChunk(uint32_t item_id);
    // True when the file now holds the chunk. A file without a chunk, or
    // one whose writes failed, is dropped and any older file stays.
    // Closing twice does nothing (and answers false).
    bool close();

private:
    vyrRT_api *m_api = nullptr;
    std::unique_ptr<vyrTemp_file> m_file;
    vyrScene_api *m_writer = nullptr;
    bool m_chunkWritten = false;
};
