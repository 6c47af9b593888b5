// Feeds bytes as an image name, as the render library passes names from a
// scene file to the painted-environment loader. A small map is served and
// prepared for preview so that a matching name paints cheaply.
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>

#include "kscene/hdri/brush.h"
#include "kscene/hdri/element.h"
#include "kscene/hdri/environment.h"
#include "kscene/hdri/files/environmentimageloader.h"
#include "kscene/hdri/map.h"
#include "vyrrender/core/vyrrender.h"
#include "vyrrender/scene/vyrscenedb.h"

using namespace vyr::hdri;

namespace {

EnvironmentImageLoader &servingLoader()
{
    static vyrScene *scene = vyr_scene_new();
    static EnvironmentImageLoader *loader = [] {
        auto *l = new EnvironmentImageLoader(*scene);
        EnvironmentPtr env = Environment::create(vyr::EnvironmentId(1));
        MapPtr map = Map::create(nullptr);
        // The size reaches the background only once it is set.
        map->setBackground(BrushColor::create(0.2f, 0.2f, 0.2f));
        map->setSize(8, 4);
        PinPtr pin = Pin::create(BrushColor::create(5, 5, 5), PinShape::Circle);
        pin->setRadius(20);
        map->root()->append(pin);
        env->setMap(map);
        l->setEnvironment(env);
        // The first build prepares a full paint and clears the repaint
        // request; preparing again then selects the preview.
        EngineSettings s;
        l->buildEngineSettings(s);
        vyr_free(s.image_name);
        vyr_free(s.backplate_name);
        l->prepare();
        return l;
    }();
    return *loader;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const std::string name(reinterpret_cast<const char *>(data), size);
    const vyr::EnvironmentId id = environmentIdFromImageName(name);
    if (id.isValid() && (name.size() < 2 || name[0] != ':'))
        std::abort();
    EnvironmentImageLoader &loader = servingLoader();
    // The library hands over C strings: the name ends at its first zero.
    std::unique_ptr<vyrByte_image> image(loader.load(name.c_str()));
    if (!image)
        std::abort();
    return 0;
}
