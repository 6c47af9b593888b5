/*
 * Applies the current image style on the CPU to the pixels of a final render. open() prepares the
 * shared program state and has buildPrograms() compile a program for each layer that takes the
 * style. Compiling also decides the mode of work: if a program cannot run on spans, tone_map()
 * only collects blocks in a buffer and held_image() styles them together at the end; otherwise
 * tone_map() styles each block in place. The programs work with the state, so they are dropped
 * before it.
 */
#include "kscene/imagestyle/styleoutputdriver.h"

#include <algorithm>
#include <cstring>
#include <exception>
#include <sstream>

#include "kscene/fuse/fusegraph.h"
#include "kscene/imagestyle/imagestyle.h"
#include "kscene/imagestyle/imagestyleapi.h"
#include "rtapi/values/vyrprint.h"
#include "rtapi/api/vyrrt_api.h"
#include "vyrrender/core/vyrrender.h"

namespace vyr {

namespace {

constexpr int32_t kRenderLayerKind = 10;
constexpr const char *kImageLayer = ":image";
constexpr const char *kLegacyEffects = "vyr_bloom";
constexpr const char *kDisplay = "qtgui";

fuse::ImageBlock blockOf(vyrOutput_block &block)
{
    // Wraps the block's own pixels without copying them, so a program's results land in the block
    // itself.
    return fuse::ImageBlock{block.x, block.y, block.width, block.height, vyr_output_block_pixels(&block)};
}

// One build of the programs: the style, the graph and its flags.
struct StyleOutput {
    std::shared_ptr<ImageStyleApi> api;
    // Borrowed from the driver, which has to keep it alive longer than the programs.
    fuse::CpuProgramState *state;
    fuse::CpuBuilder builder;
    int32_t styleId;
    fuse::Graph graph;
    // Once one program sets this it stays set, and the whole output is buffered for all of them.
    bool needsWholeImage = false;
    bool effects;
    bool mainGamma = true;
    bool layerGamma = true;

    StyleOutput(std::shared_ptr<ImageStyleApi> a, fuse::CpuProgramState *s, int32_t id, bool fx)
        : api(std::move(a)), state(s), builder(s), styleId(id), effects(fx)
    {
    }

    // The graph is scratch space shared by all builds. It is cleared on success and on failure
    // alike, so that no operation of one layer leaks into the next layer's program.
    std::unique_ptr<fuse::CpuProgram> compile(const std::string &name, StyleGraphContext &context)
    {
        if (!api->buildGraph(context)) {
            vyr_warning("Failed building image processing graph\n");
            graph.clear();
            return nullptr;
        }
        graph.setOutput(name, context.output);
        std::unique_ptr<fuse::CpuProgram> program = builder.buildCpu(graph);
        graph.clear();
        if (program && !program->spanCapable())
            needsWholeImage = true;
        return program;
    }

    // The block layer as the graph's source and the context over it; false
    // when the state refuses the layer.
    bool startContext(const char *name, fuse::BlockLayer layer, StyleGraphContext &context)
    {
        // The layer has to be known to the state before a graph refers to it by the same name.
        if (!state->addLayer(name, layer))
            return false;
        fuse::ImageSource *source = graph.addImageSource(name);
        source->isBlockLayer = true;
        context.graph = &graph;
        context.input = source;
        context.styleId = styleId;
        return true;
    }

    std::unique_ptr<fuse::CpuProgram> buildImageProgram(int channels)
    {
        StyleGraphContext context;
        if (!startContext(kImageLayer, fuse::BlockLayer{0, channels}, context))
            return nullptr;
        context.effects = effects;
        context.composite = true;
        context.gamma = mainGamma;
        return compile(kImageLayer, context);
    }

    // Only the gamma flag is chosen here. Effects and composite keep the context's initial values,
    // unlike in buildImageProgram().
    std::unique_ptr<fuse::CpuProgram> buildLayerProgram(const vyrOutput_layer &layer)
    {
        StyleGraphContext context;
        if (!startContext(layer.name, fuse::BlockLayer{layer.first_channel, layer.channels}, context))
            return nullptr;
        context.gamma = layerGamma;
        return compile(layer.name, context);
    }
};

std::unique_ptr<vyrOutput_driver> makeStyleDriver(vyrOutput_setup setup)
{
    return std::make_unique<StyleOutputDriver>(std::move(setup));
}

} // namespace

StyleOutputDriver::StyleOutputDriver(vyrOutput_setup setup) : vyrOutput_driver(std::move(setup))
{
    // Read from m_setup because the parameter has already been moved into the base class. The id
    // serves for comparison with the scene's current style, which is the one applied.
    m_styleId = m_setup.params.int_or("style_id", 0);
}

StyleOutputDriver::~StyleOutputDriver()
{
    vyr_vnote("Exiting style output\n");
    release();
}

// Also called by open(), so opening again starts without programs or a buffer from the previous
// time.
void StyleOutputDriver::release()
{
    m_programs.clear();
    m_state.reset();
    m_buffer.reset();
    m_buffered = false;
}

bool StyleOutputDriver::isFloatFormat(int32_t code)
{
    return code == 2 || code == 3 || code == 7;
}

void StyleOutputDriver::outputs_seen(const std::vector<std::string> &types)
{
    // Counts the outputs other than this driver, the display and the legacy effects. The list
    // "vyr_style", "qtgui" and one file output gives 1. open() logs the number, so this has to run
    // earlier for it to be right.
    m_children = 0;
    for (const std::string &type : types) {
        if (type == kType || type == kDisplay)
            continue;
        if (type == kLegacyEffects) {
            vyr_critical("Legacy image effects output driver not compatible with image styles\n");
            continue;
        }
        ++m_children;
    }
}

bool StyleOutputDriver::passes_on_to(const vyrOutput_driver &later) const
{
    return later.type() != kLegacyEffects;
}

bool StyleOutputDriver::open(int width, int height, int floats_per_pixel)
{
    if (!scene() || !vyrOutput_driver::open(width, height, floats_per_pixel))
        return false;
    // This is the number of image channels, not the stride: floats_per_pixel also spans the
    // channels of the other layers.
    const int channels = int(m_setup.channels.offsets.size());
    if (channels != 3 && channels != 4) {
        vyr_critical("Style driver needs 3 or 4 image channels\n");
        return false;
    }
    release();
    m_channels = channels;
    m_state = std::make_unique<fuse::CpuProgramState>();
    m_state->setScene(scene());
    m_state->setChannelCount(floats_per_pixel);
    m_state->setImageSize(width, height);
    vyrRT_render_options options;
    vyrRT_api *api = vyr_get_rt_api(scene());
    // The zeros stand when region rendering is off, the options cannot be read, or the corners are
    // negative or out of order.
    int region[4] = {0, 0, 0, 0};
    if (api && api->render_options_get(options) && options.region_rendering && options.region_sx >= 0 &&
        options.region_sy >= 0 && options.region_ex >= options.region_sx && options.region_ey >= options.region_sy) {
        region[0] = options.region_sx;
        region[1] = options.region_sy;
        region[2] = options.region_ex;
        region[3] = options.region_ey;
    }
    m_state->setRegion(region[0], region[1], region[2], region[3]);
    int x0, y0, x1, y1;
    // Read back so that the log shows the region as the state holds it.
    m_state->region(x0, y0, x1, y1);
    std::ostringstream text;
    vyr_print_rect(text, vyrRect{x0, y0, x1, y1});
    vyr_vnote("Style output uses region %s\n", text.str().c_str());

    const std::string name = m_setup.file;
    if (!buildPrograms(true)) {
        vyr_critical("Failed initializing style output for '%s'\n", name.c_str());
        return false;
    }
    // Without the memory for a whole image the driver falls back to programs built with effects
    // off. m_buffer stays null, so tone_map() styles the blocks as they arrive.
    if (m_buffered && !allocateBuffer()) {
        vyr_critical("Failed to allocate memory for image style processing.\n");
        m_programs.clear();
        if (!buildPrograms(false)) {
            vyr_critical("Failed initializing style output without effects for '%s'\n", name.c_str());
            return false;
        }
    }
    vyr_vnote("Registered %d child outputs\n", m_children);
    return true;
}

// Succeeds if at least one layer got a program; a layer that fails is logged and left unstyled.
// When the scene's style differs from the one in the setup, the scene's wins.
bool StyleOutputDriver::buildPrograms(bool effects)
{
    std::shared_ptr<ImageStyleApi> api = ImageStyleApi::fromScene(scene());
    if (!api) {
        vyr_critical("No style api\n");
        return false;
    }
    const int32_t current = api->currentStyle();
    if (current != m_styleId)
        vyr_vnote("Current style is not the same as specified in output driver. Using current style\n");
    if (current == -1) {
        vyr_warning("Invalid image style id\n");
        return false;
    }
    StyleOutput output(api, m_state.get(), current, effects);
    vyrRT_render_options options;
    vyrRT_api *facade = vyr_get_rt_api(scene());
    if (facade && facade->render_options_get(options)) {
        // Floating-point formats get their values without the gamma step. The main image and the
        // layers are judged separately, as they can be written in different formats. If the
        // options cannot be read, gamma stays on for both.
        output.mainGamma = !isFloatFormat(options.output_type);
        output.layerGamma = !isFloatFormat(options.layer_output_type);
    }
    if (m_layers.empty())
        return false;
    m_programs.clear();
    for (const vyrOutput_layer &layer : m_layers) {
        std::unique_ptr<fuse::CpuProgram> program;
        // The kind is tested first, so a render layer that starts at channel 0 still gets a layer
        // program and not the main image's. Layers that match neither test pass through unstyled.
        if (layer.kind == kRenderLayerKind) {
            vyr_vnote("Style will be applied to layer '%s'\n", layer.name);
            program = output.buildLayerProgram(layer);
        } else if (layer.first_channel == 0) {
            program = output.buildImageProgram(m_channels);
        } else {
            continue;
        }
        if (program)
            m_programs.push_back(std::move(program));
        else
            vyr_warning("Failed style evaluation for layer '%s'\n", layer.name);
    }
    // Only valid after the loop, since any of the programs may have asked for the whole image.
    m_buffered = output.needsWholeImage;
    m_mainGamma = output.mainGamma;
    return !m_programs.empty();
}

bool StyleOutputDriver::allocateBuffer()
{
    // Used for the log only. The factors are widened first so that the product does not overflow
    // 32 bits: 1920 x 1080 with 4 floats is 33177616 bytes, logged as 31 MB.
    const uint64_t bytes = uint64_t(m_width) * uint64_t(m_height) * uint64_t(m_floats) * 4u + 16u;
    vyr_vnote("Allocating buffer block %llu MB\n", (unsigned long long)(bytes >> 20));
    m_buffer.reset(vyr_output_block_new(0, 0, m_width, m_height, m_floats));
    return m_buffer != nullptr;
}

void StyleOutputDriver::copyIntoBuffer(const vyrOutput_block &block)
{
    // Only the part inside the image lands in the buffer.
    const int64_t x0 = std::max<int64_t>(block.x, 0), y0 = std::max<int64_t>(block.y, 0);
    // Computed in 64 bits so that adding the width to a large x cannot overflow an int.
    const int64_t x1 = std::min<int64_t>(int64_t(block.x) + block.width, m_width);
    const int64_t y1 = std::min<int64_t>(int64_t(block.y) + block.height, m_height);
    const bool inside = x0 == block.x && y0 == block.y && x1 == int64_t(block.x) + block.width &&
                        y1 == int64_t(block.y) + block.height;
    // Logged for the first clipped block only, as many blocks may stick out in the same way.
    if (!inside && !m_clipLogged) {
        vyr_warning("Style output clips a block of %d x %d at (%d, %d) to the image\n", block.width, block.height,
                    block.x, block.y);
        m_clipLogged = true;
    }
    // A block wholly outside the image leaves an empty range, and the unsigned sizes below would
    // wrap around.
    if (x0 >= x1 || y0 >= y1)
        return;
    const size_t floats = size_t(m_floats);
    const size_t rowFloats = size_t(x1 - x0) * floats;
    const float *src = vyr_output_block_pixels(&block);
    float *dst = vyr_output_block_pixels(m_buffer.get());
    for (int64_t y = y0; y < y1; ++y) {
        // Source rows are block.width pixels long and buffer rows m_width. For a block at x = -8
        // with a width of 32 in a wider image, x0 is 0 and x1 is 24: each row skips 8 source
        // pixels and copies 24.
        const float *from = src + (size_t(y - block.y) * size_t(block.width) + size_t(x0 - block.x)) * floats;
        float *to = dst + (size_t(y) * size_t(m_width) + size_t(x0)) * floats;
        std::memcpy(to, from, rowFloats * sizeof(float));
    }
}

// Runs the programs one after another on the same pixels. A failure in one does not keep the
// others from running.
void StyleOutputDriver::runPrograms(vyrOutput_block &block)
{
    const fuse::ImageBlock image = blockOf(block);
    for (const auto &program : m_programs) {
        // Stays false when execute() throws, so an exception logs its own text and then the
        // block's position.
        bool done = false;
        // Out of memory for an intermediate image, say: the block goes on
        // as far as it was styled.
        try {
            done = program->execute(image);
        } catch (const std::exception &error) {
            vyr_critical("Image style stopped: %s\n", error.what());
        }
        if (!done)
            vyr_critical("Image style not applied to the block of %d x %d at (%d, %d)\n", block.width,
                         block.height, block.x, block.y);
    }
}

void StyleOutputDriver::tone_map(vyrOutput_block &block)
{
    // The caller's block stays unstyled in this case; the result comes from held_image().
    if (m_buffer) {
        copyIntoBuffer(block);
        return;
    }
    runPrograms(block);
}

// Meant to be called once, after the last block. The style is applied to the buffer in place, so a
// second call would style pixels that are already styled. The driver keeps ownership of the
// returned block.
const vyrOutput_block *StyleOutputDriver::held_image()
{
    if (!m_buffer)
        return nullptr;
    vyr_vnote("Executing style on buffered image\n");
    runPrograms(*m_buffer);
    vyr_vnote("Saving images\n");
    return m_buffer.get();
}

void registerStyleOutputDriver()
{
    vyr_output_driver_register(StyleOutputDriver::kType, makeStyleDriver);
}

} // namespace vyr
