// The options section of a scene file ("vyrrtopt.so") into the shared
// options record: bytes are the section's body; the reader runs as the
// parse hands the section over, and once more by hand, which must give the
// same record.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "rtapi/api/vyrrt_opt.h"
#include "rtapi/scene/vyrrt_scene_read.h"
#include "vyrrender/core/vyrrender.h"
#include "vyrrender/scene/vyrscenedb.h"
#include "vyrrender/scenefile/vyrsceneparser.h"
#include "vyrrender/scene/vyrscenesettings.h"

namespace {

void share(vyrScene *scene, vyrRT_opt *options)
{
    vyrRepository *entry = vyr_repository_open(scene, "vyrRT_opt");
    vyr_repository_set_pointer(entry, options);
    vyr_repository_close(entry);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const std::string text =
        "load \"vyrrtopt.so\" {\n" + std::string(reinterpret_cast<const char *>(data), size) + "\n}\n";
    vyrScene *scene = vyr_scene_new();
    vyrRT_opt shared;
    share(scene, &shared);
    std::string error;
    if (vyr_scene_parse_text(scene, text, error)) {
        vyrRT_opt again;
        vyrRT_scene_read::read_scene_options(vyr_scene_settings(scene)->section("vyrrtopt.so").params, again);
        if (again.software != shared.software || again.vyr_paths != shared.vyr_paths ||
            again.render_layer_names != shared.render_layer_names ||
            again.render_defaults.width != shared.render_defaults.width ||
            again.object_render_layers != shared.object_render_layers)
            __builtin_trap();
    }
    share(scene, nullptr);
    vyr_scene_delete(scene);
    return 0;
}
