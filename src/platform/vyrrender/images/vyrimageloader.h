// Image loaders a program registers with a scene by file extension, and the
// 8-bit RGB images they hand back. The library takes each image it is
// given and deletes it.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "vyrrender/images/vyrfloatbuffer.h"

struct vyrImage;
struct vyrScene;
struct vyrShader;

// Pixels row by row, top row first, `channels` bytes per pixel. A float
// image (component_type 3) holds `channels` native floats per pixel in the
// same bytes, its rows bottom first as the environment maps take them.
struct vyrByte_image {
    int32_t width = 0;
    int32_t height = 0;
    int32_t channels = 0;
    std::vector<uint8_t> pixels;
    int32_t component_type = 1;  // 1: 8-bit unsigned, 3: 32-bit float
};

struct vyrImage_io {
    virtual ~vyrImage_io() = default;
    // An image from the loader's own source, without a file name.
    virtual vyrByte_image *read() { return nullptr; }
    virtual vyrByte_image *load(const char *file_name) { return nullptr; }
    virtual bool save(const vyrByte_image *, const char *) { return false; }
    virtual bool info(const char *, int32_t *, int32_t *) { return false; }
    // The image of that name as RGB floats, top row first, in `rgb` (width x
    // height x 3, every float written); false, with the error, when there is
    // none. The default converts load()'s image; a loader that makes floats
    // itself can write them in place and save the big copies.
    virtual bool load_rgb_float(const char *file_name, vyrFloat_buffer &rgb, int32_t &width, int32_t &height,
                                std::string *error);
};

// A zeroed RGB image, or null for a side of 0 or less or above 16384.
vyrByte_image *vyr_image_create_rgb_byte(int32_t width, int32_t height);
// The same with three zeroed floats per pixel.
vyrByte_image *vyr_image_create_rgb_float(int32_t width, int32_t height);

// The scene keeps the loader (not owned) for files of that extension
// (without the dot, matched without regard to case); a later registration
// of the extension replaces it. False for a null scene or loader or an
// empty extension.
bool vyr_image_add_loader(vyrScene *scene, const char *extension, vyrImage_io *loader);
// Forgets the loader for the extension when it is the one registered.
void vyr_image_remove_loader(vyrScene *scene, const char *extension, vyrImage_io *loader);
// The loader registered for the extension of the file name, or null.
vyrImage_io *vyr_image_loader_find(vyrScene *scene, const char *file_name);

// The environment image the tracer read last for the current camera, when
// it is `name` and no settings record has asked for it again since: sampled
// as vyr_image_lookup samples an image at (x / width, (height - 1 - y) /
// height) for pixel (x, y), times `gain`, into `rgb` (width x height x 3,
// top row first). False, with nothing written, when the tracer holds no such
// image (once it gave it back, no sample of this size): the caller reads it.
// Saves a second read (a painted map is painted again) of what the tracer
// has just read. On the render thread.
bool vyr_environment_image_sample(vyrScene *scene, const char *name, int32_t width, int32_t height, float gain,
                                  float *rgb);
// The pixels vyr_environment_image_sample would sample for that name and
// size now, or null: while they stay the same, so does the sample.
std::shared_ptr<const vyrFloat_buffer> vyr_environment_image_sample_source(vyrScene *scene, const char *name,
                                                                           int32_t width, int32_t height);
// The size the program asks vyr_environment_image_sample for: a sample of
// that size outlives the pixels vyr_environment_image_give_back lets go.
void vyr_environment_image_keep_sample(vyrScene *scene, int32_t width, int32_t height);
// Once the tracer holds the tables it made from the environment image of
// `shader` (the current camera's), the pixels need not stay: they go back,
// but for their sample at the kept size, and the next conversion that needs
// them reads them again.
void vyr_environment_image_give_back(vyrScene *scene, const vyrShader *shader);

// The image of that name as RGB floats, top row first: through the loader
// registered for its extension, else from the file. False (and the error)
// when it cannot be read.
bool vyr_image_read_rgb_float(vyrScene *scene, const std::string &name, vyrFloat_buffer &rgb, int32_t &width,
                              int32_t &height, std::string *error = nullptr);

// The scene's image record of that name, one reference more. With `pixels`
// it holds them as RGB floats (component_type 3, top row first), read once
// by vyr_image_read_rgb_float and kept while referenced; null (nothing
// counted) when they cannot be read. `reserved` must be null.
vyrImage *vyr_image_load(vyrScene *scene, const char *name, bool pixels, void *reserved);
// One reference less; an image no longer referenced lets go of its pixels
// unless `keep`. Null or an image of another scene is ignored.
void vyr_image_free(vyrScene *scene, vyrImage *image, bool keep);
// Lets go of the pixels of the image of that name when nothing references
// it; false when there is no such image or it is still in use.
bool vyr_image_free(vyrScene *scene, const char *name);
// The image of that name when it holds pixels, else null.
vyrImage *vyr_image_find(vyrScene *scene, const char *name);
// Keeps the image's pixels as they are until the matching vyr_image_unlock:
// meanwhile no release lets go of them and no load writes them, so whoever
// locked may read them on any thread. Locks nest. False (nothing held) for
// an image of another scene or one without pixels.
bool vyr_image_lock(vyrScene *scene, vyrImage *image);
// Gives one lock back; the last one carries out a release asked for while
// the image was locked.
void vyr_image_unlock(vyrScene *scene, vyrImage *image);
bool vyr_image_is_locked(vyrScene *scene, const vyrImage *image);
// The RGB value at (u, v) in [0, 1] (v = 0 the bottom row), nearest pixel,
// clamped at the borders; black for an image without pixels.
void vyr_image_lookup(const vyrImage *image, float u, float v, float rgb[3]);
