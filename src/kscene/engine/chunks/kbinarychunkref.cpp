/*
 * Gives access to the bytes of a binary chunk through its scene item. Reads and writes go through
 * chunk, which is null unless the item is of the binary chunk kind and has a record. The record's
 * size is the number of bytes in use, and its block may be larger.
 */
#include "kscene/engine/chunks/kbinarychunkref.h"

#include <cstring>

#include "vyrrender/core/vyrrender.h"
#include "vyrrender/scene/vyrscene.h"

bool KBinaryChunkRef::isValid() const
{
    return m_item && m_item->kind == VYR_ITEM_BINARY_CHUNK && m_item->ref;
}

uint32_t KBinaryChunkRef::itemId() const
{
    return m_item ? m_item->id : 0xFFFFFFFFu;
}

vyrBinary_chunk *KBinaryChunkRef::chunk() const
{
    return isValid() ? static_cast<vyrBinary_chunk *>(m_item->ref) : nullptr;
}

int32_t KBinaryChunkRef::typeId() const
{
    const vyrBinary_chunk *record = chunk();
    return record ? record->type_id : 0;
}

std::istringstream KBinaryChunkRef::openStream() const
{
    const vyrBinary_chunk *record = chunk();
    if (!record || !record->data || record->size == 0)
        return std::istringstream(std::string(), std::ios::in | std::ios::binary);
    // The stream gets its own copy of the bytes, so a later write or clear does not affect it.
    return std::istringstream(std::string(reinterpret_cast<const char *>(record->data), record->size),
                              std::ios::in | std::ios::binary);
}

bool KBinaryChunkRef::write(const std::string &bytes)
{
    return write(bytes.data(), bytes.size());
}

bool KBinaryChunkRef::write(const void *data, uint64_t size)
{
    if (size > kMaxSize) {
        vyr_error("Trying to save more than %u bytes in binary chunk\n", static_cast<unsigned>(kMaxSize));
        return false;
    }
    vyrBinary_chunk *record = chunk();
    if (!record)
        return false;
    if (record->size < size || (!record->data && size > 0)) {
        // The new block is obtained before the old one is freed, so a failed allocation leaves the
        // content as it was. The data must not point into the record's own block.
        auto *block = static_cast<uint8_t *>(vyr_malloc(static_cast<size_t>(size)));
        if (!block)
            return false;
        vyr_free(record->data);
        record->data = block;
    }
    // Writing zero bytes keeps the block, whereas clear frees it.
    record->size = static_cast<uint32_t>(size);
    if (size > 0)
        std::memcpy(record->data, data, static_cast<size_t>(size));
    return true;
}

void KBinaryChunkRef::clear()
{
    vyrBinary_chunk *record = chunk();
    if (!record)
        return;
    vyr_free(record->data);
    record->data = nullptr;
    record->size = 0;
}
