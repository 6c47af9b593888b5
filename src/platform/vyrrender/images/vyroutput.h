// Output drivers of an image render: the rendered image arrives block by
// block, every pixel holding all output layers side by side, and each
// driver takes the channels it was installed for.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "vyrrender/math/vyrmath.h"

struct vyrScene;

// Header of an image block; width x height pixels of floats follow it.
struct vyrOutput_block {
    int32_t x = 0;
    int32_t y = 0;
    int32_t width = 0;
    int32_t height = 0;
};

// A block with room for `floats` floats per pixel; null when too large.
vyrOutput_block *vyr_output_block_new(int32_t x, int32_t y, int32_t width, int32_t height, int floats);
void vyr_output_block_free(vyrOutput_block *block);
struct vyrOutput_block_free {
    void operator()(vyrOutput_block *block) const { vyr_output_block_free(block); }
};
using vyrOutput_block_ptr = std::unique_ptr<vyrOutput_block, vyrOutput_block_free>;
inline float *vyr_output_block_pixels(vyrOutput_block *block) { return reinterpret_cast<float *>(block + 1); }
inline const float *vyr_output_block_pixels(const vyrOutput_block *block)
{
    return reinterpret_cast<const float *>(block + 1);
}

struct vyrOutput_params {
    std::map<std::string, float> floats;
    std::map<std::string, int32_t> ints;
    std::map<std::string, vyrColor> colours;
    std::map<std::string, void *> pointers;

    float float_or(const std::string &key, float fallback) const;
    int32_t int_or(const std::string &key, int32_t fallback) const;
    vyrColor colour_or(const std::string &key, vyrColor fallback) const;
    void *pointer_or(const std::string &key, void *fallback) const;
};

// Which floats of a pixel a driver takes, from a channel format such as
// "rgb", "rgba", "rgbaf1-4" or "f2-4" (f ranges count from 1 after the
// main channels).
struct vyrOutput_channels {
    std::vector<int> offsets;
    bool parse(const std::string &format, int main_channels);
};

// One output layer of a render: which floats of a pixel it holds. The main
// colour layer starts at 0 (kind 1 "rgb", kind 2 "rgba"); the extra
// buffers follow (kind 10 a render layer).
struct vyrOutput_layer {
    char name[24] = {};
    int32_t first_channel = 0;
    int32_t channels = 0;
    int32_t kind = 0;
};
// The name is cut to 23 characters.
vyrOutput_layer vyr_output_layer_make(const char *name, int32_t first_channel, int32_t channels, int32_t kind);

// Channel names for the floats at `offsets`: the main layer's R, G, B, A;
// an extra buffer's Z (one float), X, Y, Z (normals) or R, G, B, A, after
// "<layer>." when the floats span more than one layer. Empty when a float
// lies in no layer.
std::vector<std::string> vyr_output_channel_names(const std::vector<int> &offsets,
                                                  const std::vector<vyrOutput_layer> &layers);

struct vyrOutput_setup {
    std::string file;
    std::string type;
    std::string format;
    vyrOutput_params params;
    vyrOutput_channels channels;
};

class vyrOutput_driver {
public:
    explicit vyrOutput_driver(vyrOutput_setup setup) : m_setup(std::move(setup)) {}
    virtual ~vyrOutput_driver();
    // False when the driver cannot take an image of this size.
    virtual bool open(int width, int height, int floats_per_pixel);
    // Blocks arrive in any order; parts outside the image are dropped.
    virtual void write_block(const vyrOutput_block &block) = 0;
    // The image is complete: write it out. False when that failed.
    virtual bool save() { return true; }
    // The file the driver writes, or empty.
    virtual std::string file() const { return {}; }
    // The render's output layers, handed over before open.
    void layers_set(const std::vector<vyrOutput_layer> &layers) { m_layers = layers; }
    // The scene being rendered, handed over before open; may be null.
    void scene_set(vyrScene *scene) { m_scene = scene; }
    vyrScene *scene() const { return m_scene; }
    const std::string &type() const { return m_setup.type; }

    // A tone-map driver: after it has seen a block it restyles it in place
    // (every layer it styles, in the pixel's floats), and the outputs
    // installed after it receive the styled block.
    virtual bool tone_maps() const { return false; }
    virtual void tone_map(vyrOutput_block &block) { (void)block; }
    // The display shows the render as it is: it never gets styled blocks.
    virtual bool is_display() const { return false; }
    // A tone-map driver that needs the whole image keeps the blocks: the
    // outputs after it receive nothing until it hands over the finished
    // image, once, before the outputs save.
    virtual bool holds_blocks() const { return false; }
    virtual const vyrOutput_block *held_image() { return nullptr; }
    // True when the styled blocks it passes on are display-encoded already
    // (a gamma applied): the 8-bit writers after it then write them as
    // they are.
    virtual bool encodes_display() const { return false; }
    void display_encoded_set(bool on) { m_display_encoded = on; }
    // The types of every output of the render, before any opens.
    virtual void outputs_seen(const std::vector<std::string> &types) { (void)types; }
    // False keeps styled blocks away from an output installed after it.
    virtual bool passes_on_to(const vyrOutput_driver &later) const
    {
        (void)later;
        return true;
    }

protected:
    // Walks the part of `block` inside the image: fn(x, y, pixel floats).
    template <typename Fn> void each_pixel(const vyrOutput_block &block, Fn fn) const;
    // The driver's channels of `block` into `image`: the whole image's
    // pixels row by row, the channels side by side.
    void copy_channels(const vyrOutput_block &block, float *image) const;

    vyrOutput_setup m_setup;
    std::vector<vyrOutput_layer> m_layers;
    int m_width = 0;
    int m_height = 0;
    int m_floats = 0;
    vyrScene *m_scene = nullptr;
    bool m_display_encoded = false;
};

template <typename Fn> void vyrOutput_driver::each_pixel(const vyrOutput_block &block, Fn fn) const
{
    if (block.width <= 0 || block.height <= 0)
        return;
    const float *pixels = vyr_output_block_pixels(&block);
    for (int by = 0; by < block.height; ++by) {
        const int64_t y = int64_t(block.y) + by;
        if (y < 0 || y >= m_height)
            continue;
        for (int bx = 0; bx < block.width; ++bx) {
            const int64_t x = int64_t(block.x) + bx;
            if (x >= 0 && x < m_width)
                fn(int(x), int(y), pixels + (size_t(by) * size_t(block.width) + size_t(bx)) * size_t(m_floats));
        }
    }
}

// The outputs of one render, in installation order. A block reaches the
// display unstyled and every other output after the tone-map drivers
// installed before it have styled it.
class vyrOutput_set {
public:
    // `main_channels`: floats of the main colour layer (3 or 4), where the
    // f ranges of the channel formats start. False for an unknown driver
    // type or a channel format that does not parse.
    bool add(const std::string &file, const std::string &type, const std::string &format,
             const vyrOutput_params &params, int main_channels);
    // The scene the drivers are told of before they open.
    void scene_set(vyrScene *scene) { m_scene = scene; }
    bool open(int width, int height, int floats_per_pixel);
    bool is_open() const { return m_open; }
    size_t size() const { return m_drivers.size(); }
    // Whether a driver writes a file.
    bool writes_files() const;

private:
    friend void vyr_output_layers_add(vyrOutput_set &set, const vyrOutput_layer &layer);
    friend void vyr_output_block(vyrOutput_set &set, const vyrOutput_block &block);
    friend std::vector<std::string> vyr_output_save_images(vyrOutput_set &set, bool *all_saved);
    friend void vyr_output_exit(vyrOutput_set &set);
    // From driver `first` on; the displays get `block` only with `displays`.
    // `source` is a tone-map driver that styled the block already.
    void deliver(size_t first, const vyrOutput_block &block, bool displays, const vyrOutput_driver *source);

    std::vector<std::unique_ptr<vyrOutput_driver>> m_drivers;
    std::vector<vyrOutput_layer> m_layers;
    vyrScene *m_scene = nullptr;
    bool m_open = false;
    int m_floats = 0;
};

// The layers every pixel holds, for the drivers opened after.
void vyr_output_layers_add(vyrOutput_set &set, const vyrOutput_layer &layer);
// One block of the image to every open output.
void vyr_output_block(vyrOutput_set &set, const vyrOutput_block &block);
// Saves every output; the files written, in order. `all_saved` tells
// whether every output that writes a file wrote it.
std::vector<std::string> vyr_output_save_images(vyrOutput_set &set, bool *all_saved = nullptr);
// Closes every output and forgets the layers.
void vyr_output_exit(vyrOutput_set &set);

// Drivers by type name: "vyr_output_raw", "vyr_bloom", the display sink
// "qtgui", the image file formats of vyr_image_save and the types added by
// vyr_output_driver_register; "none" has no writer. Null for another type.
std::unique_ptr<vyrOutput_driver> vyr_output_driver_create(vyrOutput_setup setup);

// A driver type of a module (a tone-mapping driver among them); a later
// factory replaces an earlier one, null removes it. The library's own
// types cannot be replaced.
using vyrOutput_driver_factory = std::unique_ptr<vyrOutput_driver> (*)(vyrOutput_setup setup);
void vyr_output_driver_register(const char *type, vyrOutput_driver_factory factory);
