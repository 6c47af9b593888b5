/*
 * Constructs an empty chunk record by placement new in library memory, so that the library can
 * free it.
 */
#include "kscene/engine/chunks/vyrbinarychunk.h"

#include <new>

vyrBinary_chunk *vyr_binary_chunk_new(int32_t typeId)
{
    void *memory = vyr_malloc(sizeof(vyrBinary_chunk));
    if (!memory)
        return nullptr;
    auto *chunk = new (memory) vyrBinary_chunk;
    chunk->type_id = typeId;
    return chunk;
}
