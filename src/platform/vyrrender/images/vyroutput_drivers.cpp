// The drivers the library brings: a raw float buffer, image files and the
// glare of the old image effects.
#include <algorithm>
#include <cctype>
#include <cstring>

#include "vyrrender/images/vyrbloom.h"
#include "vyrrender/images/vyrimageio.h"
#include "vyrrender/core/vyrnamedregistry.h"
#include "vyrrender/images/vyroutput.h"
#include "vyrrender/images/vyroutput_display.h"
#include "vyrrender/core/vyrrender.h"

namespace {

// The driver's channels of every pixel, gathered into one image.
class vyrOutput_collect : public vyrOutput_driver {
public:
    using vyrOutput_driver::vyrOutput_driver;
    // Starts from a fresh image, so nothing of an earlier open remains. The layers must have been
    // set before, since the channel names are looked up in them.
    bool open(int width, int height, int floats_per_pixel) override
    {
        if (!vyrOutput_driver::open(width, height, floats_per_pixel))
            return false;
        m_image = vyrImage_data();
        m_image.width = width;
        m_image.height = height;
        m_image.channels = int(m_setup.channels.offsets.size());
        m_image.channel_names = vyr_output_channel_names(m_setup.channels.offsets, m_layers);
        // Pixels that no block covers stay 0 in the saved image.
        m_image.pixels.assign(size_t(width) * size_t(height) * size_t(m_image.channels), 0.0f);
        return true;
    }
    void write_block(const vyrOutput_block &block) override { copy_channels(block, m_image.pixels.data()); }
    std::string file() const override { return m_setup.file; }

protected:
    bool write_file(const char *format)
    {
        std::string error;
        // Read at save time because the set hands out this flag only after all drivers have
        // opened.
        m_image.srgb = m_display_encoded;
        if (vyr_image_save(m_setup.file, format, m_image, &error))
            return true;
        vyr_warning("%s\n", error.c_str());
        return false;
    }
    vyrImage_data m_image;
};

// Into the caller's buffer of width x height pixels of the format's floats.
class vyrOutput_raw : public vyrOutput_driver {
public:
    using vyrOutput_driver::vyrOutput_driver;
    // The buffer comes from the "buffer" pointer parameter, and without one the driver refuses to
    // open. It stays the caller's: it must hold width x height x the number of channels taken, and
    // live until the last block is written. It is not zeroed here, so pixels that no block covers
    // keep what they had.
    bool open(int width, int height, int floats_per_pixel) override
    {
        m_buffer = static_cast<float *>(m_setup.params.pointer_or("buffer", nullptr));
        return m_buffer && vyrOutput_driver::open(width, height, floats_per_pixel);
    }
    void write_block(const vyrOutput_block &block) override { copy_channels(block, m_buffer); }

private:
    float *m_buffer = nullptr;
};

// The driver's type doubles as the format name for vyr_image_save, which works because the factory
// below makes this class only for names in kFileFormats.
class vyrOutput_file : public vyrOutput_collect {
public:
    using vyrOutput_collect::vyrOutput_collect;
    bool save() override { return write_file(m_setup.type.c_str()); }
};

// Extensions are compared in lower case, so entries must be written that way. Several may share a
// format: both "tif" and "tiff" give "tiff8".
constexpr struct {
    const char *extension;
    const char *format;
} kBloomFormats[] = {{"png", "png"}, {"jpg", "jpeg"}, {"jpeg", "jpeg"}, {"exr", "exr"}, {"tif", "tiff8"}, {"tiff", "tiff8"}};

// Writes the glared image in the format its file name asks for.
class vyrOutput_bloom : public vyrOutput_collect {
public:
    using vyrOutput_collect::vyrOutput_collect;
    bool save() override
    {
        // The format is settled first, so a name that cannot be written fails before the effect is
        // computed.
        const char *format = format_of(m_setup.file);
        if (!format) {
            vyr_warning("Image effects: no image format for \"%s\"\n", m_setup.file.c_str());
            return false;
        }
        // Missing keys keep the defaults of vyrBloom_params, except vignetting_intensity and
        // ca_strength, which fall back to 0 whatever the struct says.
        vyrBloom_params params;
        params.radius = m_setup.params.float_or("radius", params.radius);
        params.intensity = m_setup.params.float_or("intensity", params.intensity);
        params.vignetting_intensity = m_setup.params.float_or("vignetting_intensity", 0.0f);
        params.vignetting_color = m_setup.params.colour_or("vignetting_color", params.vignetting_color);
        params.ca_strength = m_setup.params.float_or("ca_strength", 0.0f);
        params.ca_color = m_setup.params.colour_or("ca_color", params.ca_color);
        // Works on the gathered image in place and needs all of it, which is why it happens in
        // save and not block by block.
        vyr_bloom_apply(m_image.pixels, m_image.width, m_image.height, m_image.channels, params);
        return write_file(format);
    }

private:
    // Takes what follows the last dot: "out.v2.PNG" gives "PNG", then "png". A name without a dot,
    // or with an extension not in the table, gives null.
    static const char *format_of(const std::string &file)
    {
        const size_t dot = file.find_last_of('.');
        if (dot == std::string::npos)
            return nullptr;
        std::string extension = file.substr(dot + 1);
        std::transform(extension.begin(), extension.end(), extension.begin(),
                       [](unsigned char c) { return char(std::tolower(c)); });
        for (const auto &entry : kBloomFormats)
            if (extension == entry.extension)
                return entry.format;
        return nullptr;
    }
};

// The display sink: the whole image goes to the in-memory display.
class vyrOutput_display : public vyrOutput_collect {
public:
    using vyrOutput_collect::vyrOutput_collect;
    // The display changes only here, once the image is complete, and not as blocks arrive. The
    // frame gets its own copy of the pixels, and its serial is assigned by vyr_display_frame_set.
    bool save() override
    {
        vyrDisplay_frame frame;
        frame.image = m_image;
        frame.style_id = m_setup.params.int_or("style_id", 0);
        frame.animation_mode = m_setup.params.int_or("animation_mode", 0) != 0;
        frame.animation_end = m_setup.params.int_or("animation_end", 0) != 0;
        vyr_display_frame_set(std::move(frame));
        return true;
    }
    // Not a file: the render's list of written files leaves it out.
    std::string file() const override { return {}; }
    bool is_display() const override { return true; }
};

constexpr const char *kFileFormats[] = {"png", "jpeg", "exr", "tiff", "tiff8"};

vyrNamed_registry<vyrOutput_driver_factory> &registered()
{
    // Built on first use, so a module can register a type while its own static objects are being
    // set up, whatever the order of the source files.
    static vyrNamed_registry<vyrOutput_driver_factory> r;
    return r;
}

} // namespace

void vyr_output_driver_register(const char *type, vyrOutput_driver_factory factory)
{
    registered().set(type, factory);
}

// Built-in names are tested before the registry, so a type registered under one of them is never
// reached. The setup is moved only in the branch that returns, which leaves its type intact for
// the tests that follow.
std::unique_ptr<vyrOutput_driver> vyr_output_driver_create(vyrOutput_setup setup)
{
    if (setup.type == "vyr_output_raw")
        return std::unique_ptr<vyrOutput_driver>(new vyrOutput_raw(std::move(setup)));
    if (setup.type == "vyr_bloom") {
        // The glare needs at least three channels: "rgb" or "f1-3" will do, while "f1-2" gives
        // null.
        if (setup.channels.offsets.size() < 3)
            return nullptr;
        return std::unique_ptr<vyrOutput_driver>(new vyrOutput_bloom(std::move(setup)));
    }
    if (setup.type == "qtgui")
        return std::unique_ptr<vyrOutput_driver>(new vyrOutput_display(std::move(setup)));
    for (const char *format : kFileFormats)
        if (setup.type == format)
            return std::unique_ptr<vyrOutput_driver>(new vyrOutput_file(std::move(setup)));
    if (vyrOutput_driver_factory factory = registered().find(setup.type))
        return factory(std::move(setup));
    return nullptr;
}
