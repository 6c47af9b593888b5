// Feeds bytes to the scene parser. A refused text must say which line; a
// text it takes must write back to text it takes again, and that second
// reading must write the very same text.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "vyrrender/scene/vyrscenedb.h"
#include "vyrrender/scenefile/vyrsceneparser.h"
#include "vyrrender/scenefile/vyrscenewriter.h"

namespace {

std::string written(vyrScene *scene)
{
    std::string text;
    if (!vyr_scene_write_text(scene, text))
        std::abort();
    return text;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const std::string text(reinterpret_cast<const char *>(data), size);
    vyrScene *scene = vyr_scene_new();
    std::string error;
    if (vyr_scene_parse_text(scene, text, error)) {
        const std::string first = written(scene);
        vyrScene *again = vyr_scene_new();
        if (!vyr_scene_parse_text(again, first, error) || written(again) != first)
            std::abort();
        vyr_scene_delete(again);
    } else if (error.compare(0, 5, "line ") != 0 || !vyr_error_get(scene)) {
        std::abort();
    }
    vyr_scene_delete(scene);
    return 0;
}
