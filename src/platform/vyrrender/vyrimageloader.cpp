/*
 * Creates zeroed RGB images and keeps a scene's table of image loaders, keyed by file extension.
 * Registration, removal and lookup all reduce their text to a lower-case key without the dot, so
 * they meet at the same entry. The table lives in the scene state and is touched only under its
 * mutex; it stores plain pointers and deletes no loader.
 */
#include "vyrrender/vyrimageloader.h"

#include <cctype>
#include <cstring>
#include <mutex>
#include <string>

#include "vyrrender/vyrimageio.h"
#include "vyrrender/vyrscenestate.h"

namespace {

std::string lowered(const char *text)
{
    std::string out(text);
    // The cast matters: tolower is undefined for negative char values other than EOF.
    for (char &c : out)
        c = char(std::tolower(static_cast<unsigned char>(c)));
    return out;
}

// Text after the last dot of the last path element; empty without one.
std::string extensionOf(const char *file_name)
{
    // Dots in folder names do not count: "a.b/pic" has no extension, while "a.b/pic.EXR" gives
    // "exr".
    const char *slash = std::strrchr(file_name, '/');
    const char *base = slash ? slash + 1 : file_name;
    const char *dot = std::strrchr(base, '.');
    return dot ? lowered(dot + 1) : std::string();
}

} // namespace

namespace {

vyrByte_image *createRgb(int32_t width, int32_t height, int32_t componentType, size_t componentSize)
{
    // The sides are checked before anything is allocated. The caller receives the new image and
    // owns it.
    if (width <= 0 || height <= 0 || width > kVyrImageMaxSide || height > kVyrImageMaxSide)
        return nullptr;
    auto *image = new vyrByte_image;
    image->width = width;
    image->height = height;
    image->channels = 3;
    image->component_type = componentType;
    // A 4 by 2 image takes 24 bytes with byte components and 96 with floats.
    image->pixels.assign(size_t(width) * size_t(height) * 3 * componentSize, 0);
    return image;
}

} // namespace

vyrByte_image *vyr_image_create_rgb_byte(int32_t width, int32_t height)
{
    return createRgb(width, height, vyrByte_image().component_type, 1);
}

vyrByte_image *vyr_image_create_rgb_float(int32_t width, int32_t height)
{
    return createRgb(width, height, 3, sizeof(float));
}

bool vyr_image_add_loader(vyrScene *scene, const char *extension, vyrImage_io *loader)
{
    if (!scene || !loader || !extension)
        return false;
    // One leading dot is skipped, so ".EXR" and "exr" share a key; "" and "." give an empty key,
    // which is refused.
    const std::string key = lowered(extension[0] == '.' ? extension + 1 : extension);
    if (key.empty())
        return false;
    std::lock_guard<std::mutex> lock(scene->state->imageLoaderMutex);
    scene->state->imageLoaders[key] = loader;
    return true;
}

void vyr_image_remove_loader(vyrScene *scene, const char *extension, vyrImage_io *loader)
{
    if (!scene || !loader || !extension)
        return;
    const std::string key = lowered(extension[0] == '.' ? extension + 1 : extension);
    std::lock_guard<std::mutex> lock(scene->state->imageLoaderMutex);
    const auto found = scene->state->imageLoaders.find(key);
    // Comparing the pointer keeps a replaced loader from removing its successor's entry.
    if (found != scene->state->imageLoaders.end() && found->second == loader)
        scene->state->imageLoaders.erase(found);
}

vyrImage_io *vyr_image_loader_find(vyrScene *scene, const char *file_name)
{
    if (!scene || !file_name)
        return nullptr;
    const std::string key = extensionOf(file_name);
    if (key.empty())
        return nullptr;
    // The lock covers the lookup alone. The returned loader is used without it, so its owner must
    // keep it alive for as long as a caller may be using it.
    std::lock_guard<std::mutex> lock(scene->state->imageLoaderMutex);
    const auto found = scene->state->imageLoaders.find(key);
    return found == scene->state->imageLoaders.end() ? nullptr : found->second;
}
