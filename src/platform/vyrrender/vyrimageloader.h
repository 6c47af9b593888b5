// Image loaders a program registers with a scene by file extension, and the
// 8-bit RGB images they hand back. The library takes each image it is
// given and deletes it.
#pragma once

#include <cstdint>
#include <vector>

struct vyrScene;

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
