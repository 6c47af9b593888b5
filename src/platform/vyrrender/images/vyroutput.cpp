/*
 * Turns a rendered image into outputs as its blocks arrive. A set is filled by add in installation
 * order, which is also the styling order, then opened, fed blocks, saved and cleared. Each block
 * walks the drivers: one that tone-maps restyles a shared copy for those after it, and one that
 * needs the whole image holds the walk back until saving. The channel offsets parsed from each
 * format decide which floats of a pixel a driver copies, and the layer list only serves to name
 * them.
 */
#include "vyrrender/images/vyroutput.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <cstdlib>
#include <new>

#include "vyrrender/images/vyrimageio.h"
#include "vyrrender/core/vyrrender.h"

// A zero width or height is accepted and gives a bare header without pixels. The sides are checked
// before they are multiplied, so the byte count stays bounded: 2 x 2 pixels of 4 floats take the
// header plus 64 bytes.
vyrOutput_block *vyr_output_block_new(int32_t x, int32_t y, int32_t width, int32_t height, int floats)
{
    if (width < 0 || height < 0 || floats <= 0 || width > kVyrImageMaxSide || height > kVyrImageMaxSide ||
        size_t(width) * size_t(height) > kVyrImageMaxPixels || floats > 256)
        return nullptr;
    const size_t bytes = sizeof(vyrOutput_block) + size_t(width) * size_t(height) * size_t(floats) * sizeof(float);
    // calloc leaves every pixel at 0, so a new block is black until it is written. The memory has
    // to go back through vyr_output_block_free, since it comes from calloc and not from new.
    void *memory = std::calloc(1, bytes);
    if (!memory)
        return nullptr;
    auto *block = new (memory) vyrOutput_block;
    block->x = x;
    block->y = y;
    block->width = width;
    block->height = height;
    return block;
}

void vyr_output_block_free(vyrOutput_block *block) { std::free(block); }

namespace {
// Uses find and not the index operator, which would insert a missing key and cannot be called on a
// const map.
template <typename Map, typename T> T lookup(const Map &map, const std::string &key, T fallback)
{
    const auto it = map.find(key);
    return it == map.end() ? fallback : it->second;
}
} // namespace

float vyrOutput_params::float_or(const std::string &key, float fallback) const { return lookup(floats, key, fallback); }
int32_t vyrOutput_params::int_or(const std::string &key, int32_t fallback) const { return lookup(ints, key, fallback); }
vyrColor vyrOutput_params::colour_or(const std::string &key, vyrColor fallback) const
{
    return lookup(colours, key, fallback);
}
void *vyrOutput_params::pointer_or(const std::string &key, void *fallback) const
{
    return lookup(pointers, key, fallback);
}

// Offsets follow the order of the format: "rgbaf1-4" with 4 main channels gives 0 to 7, and "f2-4"
// with 3 gives 4, 5 and 6. An empty format is refused because it selects nothing. A refused format
// may leave offsets partly filled, so the result must be checked before they are used.
bool vyrOutput_channels::parse(const std::string &format, int main_channels)
{
    offsets.clear();
    size_t pos = 0;
    if (format.compare(0, 3, "rgb") == 0) {
        offsets = {0, 1, 2};
        pos = 3;
        if (pos < format.size() && format[pos] == 'a') {
            offsets.push_back(3);
            ++pos;
        }
    }
    if (pos < format.size()) {
        int first = 0, last = 0, used = 0;
        // The %n count is not part of sscanf's result, hence the 2. It tells where the range
        // ended, so trailing text such as "f1-4x" is refused. A range may span 256 channels at
        // most.
        if (std::sscanf(format.c_str() + pos, "f%d-%d%n", &first, &last, &used) != 2 || pos + size_t(used) != format.size() ||
            first < 1 || last < first || last - first >= 256)
            return false;
        for (int c = first; c <= last; ++c)
            offsets.push_back(main_channels + c - 1);
    }
    return !offsets.empty();
}

vyrOutput_layer vyr_output_layer_make(const char *name, int32_t first_channel, int32_t channels, int32_t kind)
{
    vyrOutput_layer layer;
    // Copying one byte less than the array holds keeps the last byte at its initial zero, so a cut
    // name is still terminated. A null name leaves the name empty.
    if (name)
        std::strncpy(layer.name, name, sizeof layer.name - 1);
    layer.first_channel = first_channel;
    layer.channels = channels;
    layer.kind = kind;
    return layer;
}

namespace {

constexpr int32_t kNormalsKind = 4;

// Each layer covers a half-open range: one starting at 4 with 3 channels holds the offsets 4, 5
// and 6. The first matching layer wins if ranges overlap.
const vyrOutput_layer *layerOf(int offset, const std::vector<vyrOutput_layer> &layers)
{
    for (const vyrOutput_layer &layer : layers)
        if (offset >= layer.first_channel && offset < layer.first_channel + layer.channels)
            return &layer;
    return nullptr;
}

std::string channelName(const vyrOutput_layer &layer, int index)
{
    static const char *const kColour[] = {"R", "G", "B", "A"};
    static const char *const kVector[] = {"X", "Y", "Z"};
    // Only an extra buffer gets "Z" for its single float; a main layer of one channel falls
    // through to "R".
    if (layer.first_channel != 0 && layer.channels == 1)
        return "Z";
    if (layer.kind == kNormalsKind && index < 3)
        return kVector[index];
    // Floats past the fourth are numbered by their place in the layer, so index 5 becomes "C5". A
    // fourth float of a normals layer also ends up here, as "A".
    return index < 4 ? kColour[index] : "C" + std::to_string(index);
}

} // namespace

std::vector<std::string> vyr_output_channel_names(const std::vector<int> &offsets,
                                                  const std::vector<vyrOutput_layer> &layers)
{
    std::vector<const vyrOutput_layer *> of;
    for (int offset : offsets) {
        const vyrOutput_layer *layer = layerOf(offset, layers);
        if (!layer)
            return {};
        of.push_back(layer);
    }
    // Layers are compared by address, so two of the same name still count as different. With R, G,
    // B at 0 to 2 and a one-float layer "depth" at 3, the offsets 0 to 3 give R, G, B and
    // "depth.Z".
    const bool one = std::all_of(of.begin(), of.end(), [&](const vyrOutput_layer *l) { return l == of.front(); });
    std::vector<std::string> names;
    for (size_t i = 0; i < offsets.size(); ++i) {
        const std::string name = channelName(*of[i], offsets[i] - of[i]->first_channel);
        // The main colour keeps its plain names beside the buffers.
        names.push_back(one || of[i]->first_channel == 0 ? name : std::string(of[i]->name) + "." + name);
    }
    return names;
}

vyrOutput_driver::~vyrOutput_driver() = default;

bool vyrOutput_driver::open(int width, int height, int floats_per_pixel)
{
    m_width = width;
    m_height = height;
    m_floats = floats_per_pixel;
    // Checked once here so that copy_channels can index a pixel's floats without a test of its
    // own.
    for (int offset : m_setup.channels.offsets)
        if (offset < 0 || offset >= floats_per_pixel)
            return false;
    return true;
}

// The image must have room for width x height x offsets.size() floats. In an image 10 wide with 4
// channels taken, pixel (3, 2) starts at float (2 * 10 + 3) * 4 = 92.
void vyrOutput_driver::copy_channels(const vyrOutput_block &block, float *image) const
{
    const std::vector<int> &offsets = m_setup.channels.offsets;
    each_pixel(block, [&](int x, int y, const float *p) {
        float *out = image + (size_t(y) * size_t(m_width) + size_t(x)) * offsets.size();
        for (size_t c = 0; c < offsets.size(); ++c)
            out[c] = p[offsets[c]];
    });
}

bool vyrOutput_set::add(const std::string &file, const std::string &type, const std::string &format,
                        const vyrOutput_params &params, int main_channels)
{
    vyrOutput_setup setup{file, type, format, params, {}};
    if (!setup.channels.parse(format, main_channels)) {
        vyr_warning("Output \"%s\": unknown channel format \"%s\"\n", type.c_str(), format.c_str());
        return false;
    }
    // The setup is moved away here, so the warning below reads the type from the parameter.
    std::unique_ptr<vyrOutput_driver> driver = vyr_output_driver_create(std::move(setup));
    if (!driver) {
        vyr_warning("Unknown output driver \"%s\"\n", type.c_str());
        return false;
    }
    m_drivers.push_back(std::move(driver));
    return true;
}

bool vyrOutput_set::open(int width, int height, int floats_per_pixel)
{
    // Cleared first, so a refused size leaves the set closed and blocks sent to it are dropped.
    m_open = false;
    if (width <= 0 || height <= 0 || floats_per_pixel <= 0 || width > kVyrImageMaxSide ||
        height > kVyrImageMaxSide || size_t(width) * size_t(height) > kVyrImageMaxPixels)
        return false;
    m_floats = floats_per_pixel;
    // All types are gathered and announced before the loop that opens, so a driver also hears of
    // outputs that are then removed because they fail to open.
    std::vector<std::string> types;
    for (const auto &driver : m_drivers)
        types.push_back(driver->type());
    for (const auto &driver : m_drivers)
        driver->outputs_seen(types);
    // A driver that cannot open is dropped with a warning and the others carry on, so true does
    // not mean that every output opened. Layers and scene go in first because a driver's open may
    // use them.
    for (auto it = m_drivers.begin(); it != m_drivers.end();) {
        (*it)->layers_set(m_layers);
        (*it)->scene_set(m_scene);
        if ((*it)->open(width, height, floats_per_pixel)) {
            ++it;
            continue;
        }
        vyr_warning("Output driver for \"%s\" could not open\n", (*it)->file().c_str());
        it = m_drivers.erase(it);
    }
    // Runs after the failed drivers are gone, so they do not count. Each driver is told before its
    // own encoding is added: for a png, an encoding tone-mapper and a jpeg, only the jpeg gets
    // true.
    bool encoded = false;
    for (const auto &driver : m_drivers) {
        if (!driver->is_display())
            driver->display_encoded_set(encoded);
        encoded = encoded || (driver->tone_maps() && driver->encodes_display());
    }
    m_open = true;
    return true;
}

void vyr_output_layers_add(vyrOutput_set &set, const vyrOutput_layer &layer)
{
    set.m_layers.push_back(layer);
}

void vyr_output_block(vyrOutput_set &set, const vyrOutput_block &block)
{
    if (!set.m_open)
        return;
    set.deliver(0, block, true, nullptr);
}

// The block's pixels must hold m_floats floats each, the count given to open, because the copy is
// sized by it.
void vyrOutput_set::deliver(size_t first, const vyrOutput_block &block, bool displays,
                            const vyrOutput_driver *source)
{
    // The rendered block stays the caller's; styling works on a copy.
    vyrOutput_block_ptr styled;
    const vyrOutput_block *current = &block;
    std::vector<const vyrOutput_driver *> styling;
    if (source)
        styling.push_back(source);
    // Once a driver holds the blocks, the later outputs are skipped, but the loop goes on because
    // displays after it still take the unstyled block.
    bool held = false;
    for (size_t i = first; i < m_drivers.size(); ++i) {
        vyrOutput_driver &driver = *m_drivers[i];
        if (driver.is_display()) {
            if (displays)
                driver.write_block(block);
            continue;
        }
        // Every driver that has styled the block so far must agree to pass it on; one refusal is
        // enough to skip this output, and a skipped tone-map driver adds no styling either.
        if (held || std::any_of(styling.begin(), styling.end(),
                                [&](const vyrOutput_driver *d) { return !d->passes_on_to(driver); }))
            continue;
        // Written before tone_map, so a tone-map driver's own output sees only the styling of
        // those before it.
        driver.write_block(*current);
        if (!driver.tone_maps())
            continue;
        // The copy is made at the first tone-map driver and then restyled in place, so the
        // stylings add up and a set without such drivers copies nothing.
        if (!styled) {
            styled.reset(vyr_output_block_new(block.x, block.y, block.width, block.height, m_floats));
            if (!styled)
                continue;
            std::memcpy(vyr_output_block_pixels(styled.get()), vyr_output_block_pixels(&block),
                        size_t(block.width) * size_t(block.height) * size_t(m_floats) * sizeof(float));
            current = styled.get();
        }
        driver.tone_map(*styled);
        styling.push_back(&driver);
        held = driver.holds_blocks();
    }
}

std::vector<std::string> vyr_output_save_images(vyrOutput_set &set, bool *all_saved)
{
    std::vector<std::string> files;
    // A closed set reports false; an open one starts at true and only a failed output with a file
    // name changes that.
    if (all_saved)
        *all_saved = set.m_open;
    if (!set.m_open)
        return files;
    auto &drivers = set.m_drivers;
    // Held images go out in installation order before anything is saved. A second holding driver
    // thus gets the first one's finished image before its own is asked for. Displays are left out,
    // having had their blocks during the render.
    for (size_t i = 0; i < drivers.size(); ++i)
        if (drivers[i]->tone_maps() && drivers[i]->holds_blocks())
            if (const vyrOutput_block *image = drivers[i]->held_image())
                set.deliver(i + 1, *image, false, drivers[i].get());
    for (auto &driver : drivers) {
        // Drivers without a file are saved too, which is how the display gets its frame; their
        // result is not counted.
        const bool saved = driver->save();
        if (driver->file().empty())
            continue;
        if (saved)
            files.push_back(driver->file());
        else if (all_saved)
            *all_saved = false;
    }
    return files;
}

bool vyrOutput_set::writes_files() const
{
    return std::any_of(m_drivers.begin(), m_drivers.end(),
                       [](const std::unique_ptr<vyrOutput_driver> &d) { return !d->file().empty(); });
}

// Destroys the drivers without saving them, so vyr_output_save_images has to come first.
void vyr_output_exit(vyrOutput_set &set)
{
    set.m_drivers.clear();
    set.m_layers.clear();
    set.m_open = false;
}
