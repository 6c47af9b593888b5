// Feeds bytes to the material file reader. A refused file must leave the
// scene without materials; a taken one adds only materials with a shader,
// each marked with the file's version.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "rtapi/materials/vyrrt_material_file.h"
#include "rtapi/materials/vyrrt_materials.h"
#include "vyrrender/scene/vyrscenedb.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const std::string text(reinterpret_cast<const char *>(data), size);
    vyrScene *scene = vyr_scene_new();
    const vyrRT_material_file::Result result = vyrRT_material_file::read(scene, text, false);
    if (result.version <= 0 && !vyr_in_project_materials(scene).empty())
        std::abort();
    for (const vyrMaterial *material : result.materials)
        if (!material->shader || (material->flags >> 24) != uint32_t(result.version))
            std::abort();
    vyr_scene_delete(scene);
    return 0;
}
