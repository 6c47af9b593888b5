/*
 * Turns brushes and pins into painter objects of its own and runs them over the image, four pixels
 * at a time. setBackground and addPin build these objects; paint and paintRgb both go through
 * paintRows, which paints or reuses the background, links copy brushes to it and calls paintPins.
 * There each pin brush is prepared, the rows run in parallel with one RowPainter per thread, and
 * the brushes are finished. Options belong before reset, and the size before the pins, because
 * both are read at those moments.
 */
#include "kscene/hdri/painter.h"
#include "kscene/hdri/parallel.h"

#include <algorithm>
#include <cmath>

#include <tbb/enumerable_thread_specific.h>

#include "kscene/hdri/brush.h"
#include "kscene/hdri/brushpainters.h"
#include "kscene/hdri/pinmask.h"
#include "vyrrender/images/vyrimageio.h"
#include "vyrrender/core/vyrrender.h"

namespace vyr {
namespace hdri {

namespace {

constexpr float kPi = 3.14159265358979323846f;
constexpr float kDegToRad = 0.017453292f;

// One per worker thread: its row buffer and span list are reused across rows.
class RowPainter {
public:
    // Blocks are rounded up to four pixels: a width of 10 gives 3 blocks and 12 lanes. The pins
    // and the background are shared between the threads; the blocks and spans are this object's
    // own.
    RowPainter(const Painter &painter, const BackgroundPainter &background, std::vector<PinEntry> &pins,
               float *rgb)
        : m_painter(painter), m_background(background), m_pins(pins), m_rgb(rgb),
          m_width(painter.width()), m_height(painter.height()), m_blocks(size_t((m_width + 3) / 4)),
          m_fullBit(painter.isFull() ? QuadFullQuality : 0)
    {
        // Columns keep their azimuth on every row and for every pin.
        const size_t lanes = m_blocks.size() * 4;
        m_azimuth.resize(lanes);
        m_cosAzimuth.resize(lanes);
        m_sinAzimuth.resize(lanes);
        for (size_t x = 0; x < lanes; ++x) {
            // Azimuth of the pixel centre, from -pi at the left edge to pi at the right. With a
            // width of 4 the columns lie at -0.75, -0.25, 0.25 and 0.75 pi.
            const float az = ((float(x) + 0.5f) / float(m_width) - 0.5f) * 2 * kPi;
            m_azimuth[x] = az;
            m_cosAzimuth[x] = std::cos(az);
            m_sinAzimuth[x] = std::sin(az);
        }
    }

    void paintRow(int32_t row)
    {
        // Also at the pixel centre, with the top row highest: two rows give pi/4 and -pi/4.
        const float inclination = (0.5f - (float(row) + 0.5f) / float(m_height)) * kPi;
        const float si = std::sin(inclination), ci = std::cos(inclination);
        const int32_t blockCount = int32_t(m_blocks.size());
        // Fills the blocks first, since the pins blend over what they hold.
        m_background.paintRow(row, inclination, m_blocks.data(), blockCount);
        const bool cull = m_painter.culling();
        for (PinEntry &pin : m_pins) {
            if (cull && (row < pin.firstRow || row > pin.lastRow))
                continue;
            PixelQuad q;
            q.flags = pin.brush->flags() | m_fullBit;
            for (int l = 0; l < 4; ++l) {
                q.inclination[l] = inclination;
                q.sinInclination[l] = si;
                q.cosInclination[l] = ci;
            }
            if (cull) {
                pin.mask->spans(inclination, m_spans);
                // The done mark below only moves to the right, so spans must come in ascending
                // order; one lying left of it would be cut off.
                m_spans.sort();
                int32_t done = 0;
                for (const Span &s : m_spans.spans()) {
                    // Maps -pi..pi to columns 0..width and rounds outwards to blocks. Columns 0 to
                    // 6 give blocks 0 and 1; a next span from 7 to 12 would start at block 1
                    // again, but done is 2 by then, so it paints block 2 alone.
                    int32_t first = int32_t(std::floor((s.lo + kPi) / (2 * kPi) * float(m_width))) & ~3;
                    const int32_t end = int32_t(std::ceil((s.hi + kPi) / (2 * kPi) * float(m_width)));
                    // Spans widened to whole blocks may share one; paint it once.
                    const int32_t b0 = std::max({first / 4, done, 0});
                    const int32_t b1 = std::min((end + 3) / 4, blockCount);
                    for (int32_t b = b0; b < b1; ++b)
                        paintBlock(pin, q, b);
                    done = std::max(done, b1);
                }
            } else {
                for (int32_t b = 0; b < blockCount; ++b)
                    paintBlock(pin, q, b);
            }
        }
        // Each row writes only its own stretch of the image, so the threads need no lock. Lanes
        // beyond the width are dropped here.
        float *out = m_rgb + size_t(row) * size_t(m_width) * 3;
        for (int32_t x = 0; x < m_width; ++x, out += 3) {
            const QuadBlock &blk = m_blocks[size_t(x >> 2)];
            out[0] = blk.r[x & 3];
            out[1] = blk.g[x & 3];
            out[2] = blk.b[x & 3];
        }
        // All rows together add up to 1.
        m_painter.addProgress(1.0 / m_height);
    }

private:
    // Blends one pin over four neighbouring pixels. The mask gives the coverage, the kernel
    // weights it, and the brush mixes its colour into the pixels loaded from the block.
    void paintBlock(const PinEntry &pin, PixelQuad &q, int32_t block)
    {
        const int32_t x = block * 4;
        for (int l = 0; l < 4; ++l) {
            q.azimuth[l] = m_azimuth[size_t(x + l)];
            q.cosAzimuth[l] = m_cosAzimuth[size_t(x + l)];
            q.sinAzimuth[l] = m_sinAzimuth[size_t(x + l)];
            // The quad is reused for the next block, so values left from the last one must go.
            q.footprint[0][l] = q.footprint[1][l] = q.footprint[2][l] = q.footprint[3][l] = 0;
        }
        pin.mask->evaluate(q);
        float weights[4];
        pin.mask->kernel().evaluate(q, weights);
        // Lanes outside the mask get no coverage at all; inside, a coverage of 0.5 with a weight
        // of 0.8 becomes 0.4.
        for (int l = 0; l < 4; ++l)
            q.coverage[l] = q.mask[l] ? q.coverage[l] * weights[l] : 0.0f;
        QuadBlock &blk = m_blocks[size_t(block)];
        // The block already holds the background and the earlier pins, which is why the queuing
        // order shows in the result.
        std::copy(blk.r, blk.r + 4, q.red);
        std::copy(blk.g, blk.g + 4, q.green);
        std::copy(blk.b, blk.b + 4, q.blue);
        pin.brush->blend(q);
        std::copy(q.red, q.red + 4, blk.r);
        std::copy(q.green, q.green + 4, blk.g);
        std::copy(q.blue, q.blue + 4, blk.b);
    }

    const Painter &m_painter;
    const BackgroundPainter &m_background;
    std::vector<PinEntry> &m_pins;
    // Start of the whole image, not of a row.
    float *const m_rgb;
    int32_t m_width, m_height;
    // The row being composed; up to three lanes at its end lie past the width.
    std::vector<QuadBlock> m_blocks;
    std::vector<float> m_azimuth, m_cosAzimuth, m_sinAzimuth;
    int m_fullBit;
    SpanList m_spans;
};

// Gives null for kinds that cannot go on a pin, such as a sky, and addPin then refuses the brush.
// Only gradients care whether the pin is a rectangle.
std::unique_ptr<PinBrushPainter> makePinBrushPainter(const Brush &brush, bool rectangle)
{
    switch (brush.kind()) {
    case KindColor:
        return std::make_unique<PinColorPainter>(colorTimesGain(static_cast<const BrushColor &>(brush)),
                                                 brush.blendMode());
    case KindGradient:
        return std::make_unique<PinGradientPainter>(static_cast<const BrushGradient &>(brush), rectangle);
    case KindImage: return std::make_unique<PinImagePainter>(static_cast<const BrushImage &>(brush));
    case KindCopy: return std::make_unique<PinCopyPainter>(static_cast<const BrushCopy &>(brush));
    default: return nullptr;
    }
}

} // namespace

// Defined here because the header only declares the mask and brush classes, and unique_ptr needs
// the full type to delete them. The same goes for the Painter's background.
PinEntry::PinEntry() = default;
PinEntry::PinEntry(PinEntry &&) noexcept = default;
PinEntry &PinEntry::operator=(PinEntry &&) noexcept = default;
PinEntry::~PinEntry() = default;

Painter::Painter() = default;
Painter::~Painter() = default;

void Painter::setSize(int width, int height)
{
    width = std::clamp(width, 0, int(kMaxMapWidth));
    height = std::clamp(height, 0, int(kMaxMapHeight));
    // A background painted at another size cannot be reused; setting the same size again keeps it.
    if (width != m_width || height != m_height)
        m_backgroundPainted = false;
    m_width = width;
    m_height = height;
}

bool Painter::setSizeFromImage(const std::string &fileName)
{
    // Only the size is wanted: the image goes again at once.
    const std::unique_ptr<vyrImage_data> image = loadImage(fileName);
    // The old size stays, and the caller has to choose one, as Map::prepareFull does.
    if (!image)
        return false;
    setSize(image->width, image->height);
    return true;
}

void Painter::setOptions(PaintOptions options)
{
    m_full = options.full != 0;
    // Read by the next reset(), so it has to be set before that call.
    m_keepBackground = options.keepBackground != 0;
}

bool Painter::setBackground(const Brush *brush)
{
    if (!brush)
        return false;
    // Built aside first: a refused brush returns early and leaves the previous background, tilt
    // and blur as they were.
    std::unique_ptr<BackgroundPainter> painter;
    switch (brush->kind()) {
    case KindColor:
        painter = std::make_unique<ColorBrushPainter>(colorTimesGain(static_cast<const BrushColor &>(*brush)));
        break;
    case KindGradient: painter = std::make_unique<GradientBrushPainter>(static_cast<const BrushGradient &>(*brush)); break;
    case KindImage: painter = std::make_unique<ImageBrushPainter>(static_cast<const BrushImage &>(*brush)); break;
    case KindSky: {
        const BrushSky &sky = static_cast<const BrushSky &>(*brush);
        // The sky is painted from a snapshot; without a scene or a snapshot the brush is refused.
        vyrSky copy;
        if (!sky.scene() || !sky.snapshot(copy))
            return false;
        painter = std::make_unique<SkyBrushPainter>(copy, sky.scene(), sky.colorModifier());
        break;
    }
    default: return false;
    }
    // The brush holds degrees, the painter radians: 90 becomes about 1.571.
    m_tiltInclination = brush->tiltInclination() * kDegToRad;
    m_tiltAzimuth = brush->tiltAzimuth() * kDegToRad;
    m_blur = brush->blur();
    // Forces a repaint even when the options allow the background to be kept.
    m_backgroundPainted = false;
    m_background = std::move(painter);
    return true;
}

bool Painter::addPin(std::unique_ptr<PinMask> mask, const Brush *brush, bool rectangle)
{
    if (!brush)
        return false;
    std::unique_ptr<PinBrushPainter> painter = makePinBrushPainter(*brush, rectangle);
    if (!painter)
        return false;
    if (painter->kind() == KindCopy) {
        m_hasCopyBrushes = true;
        // A copy pin reads from the background, so one painted without a copy source is painted
        // again, this time with m_hasCopyBrushes set.
        if (!(m_backgroundPainted && m_background && m_background->hasCopySource()))
            m_backgroundPainted = false;
    }
    PinEntry entry;
    entry.mask = std::move(mask);
    entry.brush = std::move(painter);
    m_pins.push_back(std::move(entry));
    return true;
}

bool Painter::addRectangle(const PinRectangle &pin, const Brush *brush)
{
    return addPin(std::make_unique<RectangleMask>(pin, footprintAngle()), brush, true);
}

bool Painter::addCircle(const PinCircle &pin, const Brush *brush)
{
    return addPin(std::make_unique<CircleMask>(pin, footprintAngle()), brush, false);
}

// The larger of the two pixel angles, so that neither direction is undersampled. At 1000 x 1000 a
// column spans twice the angle of a row, giving 1.5 * 2 pi / 1000, about 0.0094. An empty size
// gives 0.
float Painter::footprintAngle() const
{
    if (m_width < 1 || m_height < 1)
        return 0;
    return std::max(m_footprintPixels * 2 * kPi / float(m_width), m_footprintPixels * kPi / float(m_height));
}

// Size, options, tilt and blur survive. With a kept background hasBackground() can stay true,
// which lets Map::preparePreview skip handing the brush over again.
void Painter::reset()
{
    m_hasCopyBrushes = false;
    m_pins.clear();
    if (!m_keepBackground) {
        m_background.reset();
        m_backgroundPainted = false;
    }
}

// For 1000 x 500 the base is 1000 steps; blur adds 1000000 and tilt 500. A reused background
// leaves just the 500 pin rows.
int64_t Painter::workEstimate() const
{
    const int64_t w = m_width, h = m_height;
    if (m_keepBackground && m_backgroundPainted)
        return h;
    int64_t work = 2 * h;
    if (m_blur > 0)
        work += 2 * w * h;
    if (m_tiltAzimuth != 0 || m_tiltInclination != 0)
        work += h;
    return work;
}

std::unique_ptr<vyrImage_data> Painter::loadImage(const std::string &fileName) const
{
    std::string path = fileName;
    char resolved[4096];
    // A name that cannot be resolved is tried as it stands.
    if (vyr_fpath(fileName.c_str(), resolved, sizeof resolved))
        path = resolved;
    auto image = std::make_unique<vyrImage_data>();
    if (fileName.empty() || !vyr_image_load(path, *image) || !image->valid()) {
        vyr_critical("Failed to find image '%s' used environment painter\n", fileName.c_str());
        return nullptr;
    }
    return image;
}

void Painter::setProgressText(const char *text) const
{
    if (m_scene)
        vyr_progress_set(m_scene, text, 0.0);
}

// The row painters call this from the worker threads.
void Painter::addProgress(double amount) const
{
    if (m_scene)
        vyr_progress_add(m_scene, amount);
}

EnvironmentImagePtr Painter::paint()
{
    if (!m_background || m_width < 1 || m_height < 1)
        return nullptr;
    EnvironmentImagePtr image = EnvironmentImage::create(m_width, m_height);
    // paintRows writes bare floats, so padding inside the colour type would shift the pixels.
    static_assert(sizeof(vyrColor) == 3 * sizeof(float), "a colour is three floats");
    paintRows(reinterpret_cast<float *>(image->data()));
    return image;
}

bool Painter::paintRgb(vyrFloat_buffer &rgb)
{
    if (!m_background || m_width < 1 || m_height < 1)
        return false;
    rgb.resize(size_t(m_width) * size_t(m_height) * 3);
    paintRows(rgb.data());
    return true;
}

void Painter::paintRows(float *rgb)
{
    // Reuse needs both a painted background and the option to keep it.
    if (!m_backgroundPainted || !m_keepBackground) {
        if (!m_background->paint(*this)) {
            vyr_critical("Background painting failed, using white instead\n");
            // White replaces the brush painter itself, so a kept background stays white until
            // setBackground is called again.
            m_background = std::make_unique<ColorBrushPainter>(vyrColor(1, 1, 1));
            m_background->paint(*this);
        }
        m_backgroundPainted = true;
    }
    // Linked only now, because the fallback above may have replaced the background object that the
    // copy brushes point to.
    if (m_hasCopyBrushes)
        for (PinEntry &pin : m_pins)
            if (pin.brush->kind() == KindCopy)
                static_cast<PinCopyPainter &>(*pin.brush).setBackgroundPainter(m_background.get());
    paintPins(rgb);
}

void Painter::paintPins(float *rgb)
{
    setProgressText("Painting Pins");
    const float h1 = float(m_height - 1);
    for (PinEntry &pin : m_pins) {
        const std::pair<float, float> b = pin.mask->bounds();
        // Inclination falls as rows go down, so the upper bound gives the first row. With 513
        // rows, bounds of 0 and pi/4 give rows 128 to 256. Rounding outwards keeps partly covered
        // rows.
        pin.firstRow = std::max(0, int32_t(std::floor((kPi / 2 - b.second) / kPi * h1)));
        pin.lastRow = std::min(m_height - 1, int32_t(std::ceil((kPi / 2 - b.first) / kPi * h1)));
        // Runs before the rows start, so a brush can still be swapped here. One that cannot be
        // prepared shows as red added to the image.
        if (!pin.brush->prepare(*this))
            pin.brush = std::make_unique<PinColorPainter>(vyrColor(1, 0, 0), BlendMode::Add);
    }
    {
        tbb::enumerable_thread_specific<std::unique_ptr<RowPainter>> rowPainters;
        parallelFor(0, m_height, 1, [&](int32_t row) {
            std::unique_ptr<RowPainter> &local = rowPainters.local();
            // Made on the first row a thread takes, so the azimuth tables are computed once per
            // thread and not per row.
            if (!local)
                local = std::make_unique<RowPainter>(*this, *m_background, m_pins, rgb);
            local->paintRow(row);
        });
    }
    // The row painters, which refer to the pins, are already gone here.
    for (PinEntry &pin : m_pins)
        pin.brush->finish(*this);
}

} // namespace hdri
} // namespace vyr
