/*
 * Turns image names into RGB float pixels, keeps them in per-scene records with reference and lock
 * counts, and samples them by nearest pixel. A read goes first to the loader registered for the
 * name's extension and otherwise to the image file reader, and vyr_image_load stores the result in
 * a record that later loads share. References decide when pixels may go, while locks only postpone
 * that. A second group of functions samples the environment image held in a camera shader's state,
 * before and after its full pixels are given back. Loader registrations, image records and the
 * environment image are each guarded by a separate mutex, and slow reading is done with the record
 * mutex released.
 */
#include "vyrrender/images/vyrimageloader.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "vyrrender/images/vyrimageio.h"
#include "vyrrender/core/vyrrender.h"
#include "vyrrender/scene/vyrscene.h"
#include "vyrrender/render/vyrrenderers.h"
#include "vyrrender/scene/vyrscenestate.h"
#include "vyrrender/render/vyrscenetopt_parts.h"

namespace {

// Lowers byte by byte; the cast to unsigned char is needed because std::tolower is undefined for
// negative values, which bytes above 127 become where char is signed.
std::string lowered(const char *text)
{
    std::string out(text);
    for (char &c : out)
        c = char(std::tolower(static_cast<unsigned char>(c)));
    return out;
}

// Text after the last dot of the last path element; empty without one.
std::string extensionOf(const char *file_name)
{
    // The dot is searched for only after the last slash, so "maps.v2/sky" has no extension while
    // "maps.v2/Sky.EXR" gives "exr". A name ending in a dot gives an empty string, which the
    // lookup treats like no extension.
    const char *slash = std::strrchr(file_name, '/');
    const char *base = slash ? slash + 1 : file_name;
    const char *dot = std::strrchr(base, '.');
    return dot ? lowered(dot + 1) : std::string();
}

} // namespace

namespace {

vyrByte_image *createRgb(int32_t width, int32_t height, int32_t componentType, size_t componentSize)
{
    // Sides are checked while still int32_t, before they are widened and multiplied into a byte
    // count, so a negative side can't turn into a huge size.
    if (width <= 0 || height <= 0 || width > kVyrImageMaxSide || height > kVyrImageMaxSide)
        return nullptr;
    // Handed out as a raw pointer that the receiver must delete; load_rgb_float does so for an
    // image returned by load().
    auto *image = new vyrByte_image;
    image->width = width;
    image->height = height;
    image->channels = 3;
    image->component_type = componentType;
    image->pixels.assign(size_t(width) * size_t(height) * 3 * componentSize, 0);
    return image;
}

} // namespace

vyrByte_image *vyr_image_create_rgb_byte(int32_t width, int32_t height)
{
    // The component type comes from a default-constructed image, so it follows the default in the
    // struct, which is 1 for bytes.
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
    // One leading dot is dropped, so ".PNG" and "png" register under the same key; "." alone
    // leaves nothing and is refused below. Removal builds its key the same way and has to stay in
    // step.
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
    // The pointer is compared too, so a loader that was replaced by a later registration can't
    // remove its successor when it signs off.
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
    // The mutex covers the map, not the loader: the pointer is used after the lock is gone, so
    // whoever registered it must keep it alive until reads through it have ended.
    std::lock_guard<std::mutex> lock(scene->state->imageLoaderMutex);
    const auto found = scene->state->imageLoaders.find(key);
    return found == scene->state->imageLoaders.end() ? nullptr : found->second;
}

bool vyrImage_io::load_rgb_float(const char *file_name, vyrFloat_buffer &rgb, int32_t &width, int32_t &height,
                                 std::string *error)
{
    // Outputs are emptied first and the sizes set last, so each failing return leaves an empty
    // buffer and a size of 0 x 0.
    rgb.clear();
    width = height = 0;
    // Takes ownership of what load() returns, so the image is deleted on failing returns as well.
    std::unique_ptr<vyrByte_image> image(load(file_name));
    if (!image || image->width <= 0 || image->height <= 0 || image->channels < 3) {
        if (error)
            *error = "the image loader gave no image";
        return false;
    }
    const size_t w = size_t(image->width), h = size_t(image->height), c = size_t(image->channels);
    // Any component type other than 3 is read as 8-bit.
    const bool floats = image->component_type == 3;
    // The byte count must match exactly, since the loops below index by it without further checks:
    // 4 x 2 RGB needs 24 bytes, or 96 as floats.
    if (image->pixels.size() != w * h * c * (floats ? sizeof(float) : 1)) {
        if (error)
            *error = "the image loader gave an image of the wrong size";
        return false;
    }
    rgb.resize(w * h * 3);
    for (size_t y = 0; y < h; ++y) {
        float *out = rgb.data() + y * w * 3;
        if (floats) {
            // Float images come bottom row first.
            const uint8_t *in = image->pixels.data() + (h - 1 - y) * w * c * sizeof(float);
            // Three channels allow a whole row to be copied at once; with more, the first three
            // floats of each pixel are picked out and the rest skipped.
            if (c == 3)
                std::memcpy(out, in, w * 3 * sizeof(float));
            else
                for (size_t x = 0; x < w; ++x)
                    std::memcpy(out + x * 3, in + x * c * sizeof(float), 3 * sizeof(float));
        } else {
            // Byte rows are already top first, so they are read in order without the flip. Values
            // are scaled so that 255 becomes 1, and channels after the third are dropped.
            const uint8_t *in = image->pixels.data() + y * w * c;
            for (size_t x = 0; x < w; ++x)
                for (size_t k = 0; k < 3; ++k)
                    out[x * 3 + k] = in[x * c + k] / 255.f;
        }
    }
    width = image->width;
    height = image->height;
    return true;
}

// A registered loader replaces the file reader for its extension: when it fails, the read fails,
// with no second attempt on the file itself.
bool vyr_image_read_rgb_float(vyrScene *scene, const std::string &name, vyrFloat_buffer &rgb, int32_t &width,
                              int32_t &height, std::string *error)
{
    rgb.clear();
    width = height = 0;
    if (vyrImage_io *loader = vyr_image_loader_find(scene, name.c_str())) {
        // load_rgb_float can be overridden, so its size and buffer are checked against each other
        // here before callers index by them.
        if (loader->load_rgb_float(name.c_str(), rgb, width, height, error) && width > 0 && height > 0 &&
            rgb.size() == size_t(width) * size_t(height) * 3)
            return true;
        // Fills in a general message only where the loader left none, so a more exact one
        // survives.
        if (error && error->empty())
            *error = "the image loader gave no image";
        rgb.clear();
        width = height = 0;
        return false;
    }
    vyrImage_data data;
    // This is the overload that decodes a file into a vyrImage_data, not the scene function below.
    // Images with fewer than three channels are refused rather than widened.
    if (!vyr_image_load(name, data, error) || !data.valid() || data.channels < 3) {
        if (error && error->empty())
            *error = "not an RGB image";
        return false;
    }
    const size_t texels = size_t(data.width) * size_t(data.height);
    rgb.resize(texels * 3);
    for (size_t i = 0; i < texels; ++i)
        for (size_t k = 0; k < 3; ++k)
            rgb[i * 3 + k] = data.pixels[i * size_t(data.channels) + k];
    width = data.width;
    height = data.height;
    return true;
}

namespace {

// Linear search by exact, case-sensitive name. The caller must hold registryMutex.
vyrImage *findImage(vyrScene *scene, const char *name)
{
    for (vyrImage *image : scene->state->images)
        if (image->name && std::strcmp(image->name, name) == 0)
            return image;
    return nullptr;
}

// Compares addresses without reading through `image`, so a pointer the scene doesn't know is
// turned away before its fields are touched. The caller must hold registryMutex.
bool ownImage(vyrScene *scene, const vyrImage *image)
{
    for (vyrImage *known : scene->state->images)
        if (known == image)
            return true;
    return false;
}

// Into `freed`, which the caller lets go of once the registry lock is given
// back; a locked image keeps them until it is unlocked.
void releasePixels(vyrImage &image, std::vector<uint8_t> &freed)
{
    if (image.lock_count > 0) {
        image.release_pending = true;
        return;
    }
    image.release_pending = false;
    // `freed` must come in empty, since the swap puts its contents into the image. The swap also
    // keeps the work under the lock small, whatever the image size.
    freed.swap(image.pixels);
    // Only the pixels and their description go; the record stays in the list under its name, so
    // pointers to it remain valid and a later load can fill it again.
    image.width = image.height = image.channels = image.component_type = 0;
}

} // namespace

vyrImage *vyr_image_load(vyrScene *scene, const char *name, bool pixels, void *)
{
    if (!scene || !name || !*name)
        return nullptr;
    {
        std::lock_guard<std::mutex> lock(scene->state->registryMutex);
        vyrImage *image = findImage(scene, name);
        // Two cases finish under this first lock: the caller wants just the record, which is made
        // if missing, or the pixels are already there. Otherwise the image is read below.
        if (!pixels || (image && !image->pixels.empty())) {
            if (!image) {
                image = new vyrImage;
                image->name = vyr_string_dup(name);
                scene->state->images.push_back(image);
            }
            ++image->ref_count;
            // A new reference cancels a release that was waiting for the last unlock.
            image->release_pending = false;
            return image;
        }
    }
    // Read outside the lock: a loader may paint for a long while.
    vyrFloat_buffer rgb;
    int32_t width = 0, height = 0;
    // Fails before any record is made or counted, so a failed load needs no matching
    // vyr_image_free.
    if (!vyr_image_read_rgb_float(scene, name, rgb, width, height, nullptr))
        return nullptr;
    // The bytes are made before the lock is taken (a map is megabytes), and
    // go after it is given back when another thread's came first.
    const auto *first = reinterpret_cast<const uint8_t *>(rgb.data());
    std::vector<uint8_t> bytes(first, first + rgb.size() * sizeof(float));
    std::lock_guard<std::mutex> lock(scene->state->registryMutex);
    // Looked up again because another thread may have added the record, or filled it, while the
    // lock was released for reading.
    vyrImage *image = findImage(scene, name);
    if (!image) {
        image = new vyrImage;
        image->name = vyr_string_dup(name);
        scene->state->images.push_back(image);
    }
    // Pixels held are never replaced: someone may be reading them.
    if (image->pixels.empty()) {
        image->width = width;
        image->height = height;
        image->channels = 3;
        image->component_type = 3;
        image->pixels.swap(bytes);
    }
    ++image->ref_count;
    image->release_pending = false;
    return image;
}

void vyr_image_free(vyrScene *scene, vyrImage *image, bool keep)
{
    if (!scene || !image)
        return;
    // Freed once the lock is given back.
    std::vector<uint8_t> freed;
    // Declared after `freed` on purpose: locals are destroyed in reverse order, so the mutex is
    // released before the pixel memory is.
    std::lock_guard<std::mutex> lock(scene->state->registryMutex);
    if (!ownImage(scene, image))
        return;
    if (image->ref_count > 0)
        --image->ref_count;
    // The count stops at 0 and this test still runs then, so a call without `keep` can drop pixels
    // that an earlier call with `keep` left behind.
    if (image->ref_count == 0 && !keep)
        releasePixels(*image, freed);
}

bool vyr_image_free(vyrScene *scene, const char *name)
{
    if (!scene || !name)
        return false;
    std::vector<uint8_t> freed;
    std::lock_guard<std::mutex> lock(scene->state->registryMutex);
    vyrImage *image = findImage(scene, name);
    // Unlike the overload above, this refuses a locked image instead of marking it for release. A
    // record that holds no pixels still gives true.
    if (!image || image->ref_count > 0 || image->lock_count > 0)
        return false;
    releasePixels(*image, freed);
    return true;
}

// Adds neither a reference nor a lock, so the pixels may go after the return unless the caller
// holds one already.
vyrImage *vyr_image_find(vyrScene *scene, const char *name)
{
    if (!scene || !name)
        return nullptr;
    std::lock_guard<std::mutex> lock(scene->state->registryMutex);
    vyrImage *image = findImage(scene, name);
    return image && !image->pixels.empty() ? image : nullptr;
}

bool vyr_image_lock(vyrScene *scene, vyrImage *image)
{
    if (!scene || !image)
        return false;
    std::lock_guard<std::mutex> lock(scene->state->registryMutex);
    if (!ownImage(scene, image) || image->pixels.empty())
        return false;
    // Works through two other places: releasePixels only marks the image while this count is above
    // 0, and vyr_image_load doesn't write over pixels that are present.
    ++image->lock_count;
    return true;
}

void vyr_image_unlock(vyrScene *scene, vyrImage *image)
{
    if (!scene || !image)
        return;
    std::vector<uint8_t> freed;
    std::lock_guard<std::mutex> lock(scene->state->registryMutex);
    if (!ownImage(scene, image) || image->lock_count <= 0)
        return;
    // The count must drop before releasePixels runs, which would otherwise see a locked image and
    // postpone again. The reference count is checked as well, so an image in use keeps its pixels.
    if (--image->lock_count == 0 && image->release_pending && image->ref_count == 0)
        releasePixels(*image, freed);
}

bool vyr_image_is_locked(vyrScene *scene, const vyrImage *image)
{
    if (!scene || !image)
        return false;
    std::lock_guard<std::mutex> lock(scene->state->registryMutex);
    return ownImage(scene, image) && image->lock_count > 0;
}

namespace {

// The pixel of a lookup at t along n pixels.
size_t lookupIndex(float t, size_t n)
{
    // Written as a negation so that NaN also lands on pixel 0, along with zero and negative
    // values.
    if (!(t > 0))
        return 0;
    // With n = 4, t = 0.5 gives pixel 2, while t = 1 gives 4 and is pulled back to 3.
    const size_t i = size_t(double(t) * double(n));
    return i >= n ? n - 1 : i;
}

}  // namespace

// Takes no mutex, so where another thread could release the pixels the caller should hold a
// vyr_image_lock.
void vyr_image_lookup(const vyrImage *image, float u, float v, float rgb[3])
{
    rgb[0] = rgb[1] = rgb[2] = 0.f;
    if (!image || image->width <= 0 || image->height <= 0 || image->channels < 3)
        return;
    const size_t component = image->component_type == 3 ? sizeof(float) : 1;
    const size_t w = size_t(image->width), h = size_t(image->height), c = size_t(image->channels);
    if (image->pixels.size() != w * h * c * component)
        return;
    const size_t x = lookupIndex(u, w);
    // Rows are stored top first but v counts from the bottom: with h = 4, v = 0 reads row 3 and v
    // = 1 reads row 0. This holds for floats too, unlike in a vyrByte_image.
    const size_t y = h - 1 - lookupIndex(v, h);
    const size_t at = (y * w + x) * c;
    for (size_t k = 0; k < 3; ++k) {
        if (component == sizeof(float))
            std::memcpy(&rgb[k], image->pixels.data() + (at + k) * sizeof(float), sizeof(float));
        else
            rgb[k] = image->pixels[at + k] / 255.f;
    }
}

namespace {

// For each pixel of a width x height sample of a w x h image, both top row
// first, the offset of the float triple it takes, as vyr_image_lookup picks
// it.
template <class Take>
void forSamplePixels(size_t w, size_t h, int32_t width, int32_t height, const Take &take)
{
    // Column offsets are the same for each row, so they are worked out once, in floats. For w = 8
    // and width = 4, column 1 looks up 0.25, pixel 2, offset 6.
    std::vector<size_t> columns(static_cast<size_t>(width));
    for (int32_t j = 0; j < width; ++j)
        columns[size_t(j)] = lookupIndex(float(j) / float(width), w) * 3;
    for (int32_t i = 0; i < height; ++i) {
        // For h = 8 and height = 4, the top output row looks up 3/4, index 6 from the bottom,
        // which is stored row 1; the last output row takes stored row 7.
        const size_t row = (h - 1 - lookupIndex(float(height - 1 - i) / float(height), h)) * w * 3;
        const size_t out = size_t(i) * size_t(width) * 3;
        for (int32_t j = 0; j < width; ++j)
            take(out + size_t(j) * 3, row + columns[size_t(j)]);
    }
}

// The kept image a sample of that name and size is taken from, else null;
// `whole` when that is the tracer's whole image, not its sample of that
// size. Under vyr_environment_image_mutex().
const vyrShader_info_state::Environment_image *sampleSource(vyrScene *scene, const char *name, int32_t width,
                                                            int32_t height, bool &whole)
{
    const vyrCamera *camera = scene && name && *name ? vyr_camera_get(scene) : nullptr;
    if (!camera || !camera->environment_shader || width <= 0 || height <= 0)
        return nullptr;
    const auto &kept = camera->environment_shader->info_state.environment_image;
    if (kept.stale || kept.name != name)
        return nullptr;
    // Negative sizes are raised to 0 before the cast, which would otherwise make them enormous.
    const size_t w = size_t(std::max(kept.width, 0)), h = size_t(std::max(kept.height, 0));
    whole = kept.rgb && w > 0 && h > 0 && kept.rgb->size() == w * h * 3;
    // Given back: the pixels the whole image gave at the kept size.
    if (whole || (kept.sample && kept.sample_width == width && kept.sample_height == height))
        return &kept;
    return nullptr;
}

} // namespace

bool vyr_environment_image_sample(vyrScene *scene, const char *name, int32_t width, int32_t height, float gain,
                                  float *rgb)
{
    if (!rgb)
        return false;
    std::lock_guard<std::mutex> lock(vyr_environment_image_mutex());
    bool whole = false;
    const auto *kept = sampleSource(scene, name, width, height, whole);
    if (!kept)
        return false;
    if (whole) {
        // Both top row first, as vyr_image_load keeps the floats.
        const float *from = kept->rgb->data();
        forSamplePixels(size_t(kept->width), size_t(kept->height), width, height, [&](size_t out, size_t at) {
            rgb[out] = from[at] * gain;
            rgb[out + 1] = from[at + 1] * gain;
            rgb[out + 2] = from[at + 2] * gain;
        });
        return true;
    }
    // The kept sample was made at this same size, so its length is width x height x 3. It is
    // stored without gain, which lets one sample serve different gains.
    for (size_t k = 0; k < kept->sample->size(); ++k)
        rgb[k] = (*kept->sample)[k] * gain;
    return true;
}

std::shared_ptr<const vyrFloat_buffer> vyr_environment_image_sample_source(vyrScene *scene, const char *name,
                                                                           int32_t width, int32_t height)
{
    std::lock_guard<std::mutex> lock(vyr_environment_image_mutex());
    bool whole = false;
    const auto *kept = sampleSource(scene, name, width, height, whole);
    // Returning a shared pointer keeps the buffer alive after the mutex is released, and also
    // stops vyr_environment_image_give_back from shedding its pages meanwhile.
    return !kept ? nullptr : whole ? kept->rgb : kept->sample;
}

void vyr_environment_image_keep_sample(vyrScene *scene, int32_t width, int32_t height)
{
    if (!scene || !scene->state)
        return;
    std::lock_guard<std::mutex> lock(vyr_environment_image_mutex());
    // Only recorded here: the next give-back makes the sample. A size of 0 or less in either
    // direction means none is kept.
    scene->state->environmentSampleWidth = std::max(width, 0);
    scene->state->environmentSampleHeight = std::max(height, 0);
}

void vyr_environment_image_give_back(vyrScene *scene, const vyrShader *shader)
{
    if (!scene || !scene->state || !shader)
        return;
    std::shared_ptr<const vyrFloat_buffer> pixels;
    {
        std::lock_guard<std::mutex> lock(vyr_environment_image_mutex());
        auto &kept = shader->info_state.environment_image;
        const size_t w = size_t(std::max(kept.width, 0)), h = size_t(std::max(kept.height, 0));
        // Without full pixels there is nothing to sample from, so a repeated call returns here and
        // leaves the sample made by the first one in place.
        if (kept.stale || !kept.rgb || w == 0 || h == 0 || kept.rgb->size() != w * h * 3)
            return;
        const int32_t width = scene->state->environmentSampleWidth, height = scene->state->environmentSampleHeight;
        kept.sample.reset();
        kept.sample_width = kept.sample_height = 0;
        if (width > 0 && height > 0) {
            auto sample = std::make_shared<vyrFloat_buffer>(size_t(width) * size_t(height) * 3);
            const float *from = kept.rgb->data();
            float *to = sample->data();
            // Picks the same pixels as sampling the whole image would, so results at this size
            // don't change once the full pixels are gone.
            forSamplePixels(w, h, width, height,
                            [&](size_t out, size_t at) { std::copy(from + at, from + at + 3, to + out); });
            kept.sample = std::move(sample);
            kept.sample_width = width;
            kept.sample_height = height;
        }
        kept.given_back = true;
        // Moved out only after the sample has been taken from it. With the shared state now empty,
        // no new holder can get the buffer from there, so a use count of 1 below means this
        // function alone has it.
        pixels = std::move(kept.rgb);
    }
    // Their pages go now, outside the lock, unless a conversion still holds
    // them: a region released stays mapped for the next buffer. The buffer
    // was made writable; it is only read while shared.
    if (pixels.use_count() == 1)
        vyr::pt::shed(const_cast<vyrFloat_buffer &>(*pixels));
}
