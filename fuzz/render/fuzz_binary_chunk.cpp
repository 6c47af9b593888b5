// Feeds bytes to the scene parser as a file of chunks and reads every chunk
// it takes through the handle modules use: each must read back exactly its
// recorded bytes, survive a rewrite of its own bytes, and come back
// unchanged after the scene is written and read again.
#include <cstdint>
#include <cstdlib>
#include <iterator>
#include <map>
#include <string>

#include "kscene/engine/chunks/kbinarychunkref.h"
#include "vyrrender/scene/vyrscenedb.h"
#include "vyrrender/scenefile/vyrsceneparser.h"
#include "vyrrender/scenefile/vyrscenewriter.h"

namespace {

// Item id to type and bytes of every non-empty root chunk.
std::map<uint32_t, std::pair<int32_t, std::string>> rootChunks(vyrScene *scene)
{
    std::map<uint32_t, std::pair<int32_t, std::string>> chunks;
    for (vyrGroup_item *item = scene->root->first_item; item; item = item->next) {
        KBinaryChunkRef chunk(item);
        if (!chunk.isValid())
            continue;
        const auto *record = static_cast<const vyrBinary_chunk *>(item->ref);
        std::istringstream stream = chunk.openStream();
        const std::string bytes(std::istreambuf_iterator<char>(stream), {});
        if (bytes.size() != record->size)
            std::abort();
        if (!chunk.write(bytes))
            std::abort();
        std::istringstream again = chunk.openStream();
        if (std::string(std::istreambuf_iterator<char>(again), {}) != bytes)
            std::abort();
        if (!bytes.empty())
            chunks[chunk.itemId()] = {chunk.typeId(), bytes};
    }
    return chunks;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const std::string text(reinterpret_cast<const char *>(data), size);
    vyrScene *scene = vyr_scene_new();
    std::string error;
    if (vyr_scene_parse_text(scene, text, error)) {
        const auto chunks = rootChunks(scene);
        std::string written;
        if (!vyr_scene_write_text(scene, written))
            std::abort();
        vyrScene *again = vyr_scene_new();
        if (!vyr_scene_parse_text(again, written, error) || rootChunks(again) != chunks)
            std::abort();
        vyr_scene_delete(again);
    }
    vyr_scene_delete(scene);
    return 0;
}
