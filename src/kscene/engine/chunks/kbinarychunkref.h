// A non-owning handle on a binary-chunk item of the library scene. Valid
// only while the scene exists and the item is not removed.
#pragma once

#include <cstdint>
#include <sstream>
#include <string>

struct vyrGroup_item;
struct vyrBinary_chunk;

class KBinaryChunkRef {
public:
    // The largest size a chunk can record.
    static constexpr uint64_t kMaxSize = 0xFFFFFFFFull;

    KBinaryChunkRef() = default;
    explicit KBinaryChunkRef(vyrGroup_item *item) : m_item(item) {}

    // True when the handle points to an item of the binary-chunk kind.
    bool isValid() const;
    // 0xFFFFFFFF for an empty handle.
    uint32_t itemId() const;
    // The handle must be valid.
    int32_t typeId() const;
    // Reads a private copy of the chunk's bytes; later writes do not reach
    // an open stream. Empty for an invalid handle.
    std::istringstream openStream() const;
    // Replaces the contents; false (contents unchanged) when the bytes do not
    // fit a chunk or the handle is not valid.
    bool write(const std::string &bytes);
    bool write(const void *data, uint64_t size);
    // Frees the data; an invalid handle is left alone.
    void clear();

    vyrGroup_item *item() const { return m_item; }

private:
    vyrBinary_chunk *chunk() const;

    vyrGroup_item *m_item = nullptr;
};
