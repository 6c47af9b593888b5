/*
 * Draws the held image through an image style on the GPU and redoes work when something has
 * changed. The setters and image uploads mostly raise m_needsRebuild or m_needsRun, and the
 * drawing calls act on these flags later. Drawing goes through readyToRun(), where
 * rebuildProgram() turns a graph into a node program and requests a run; runProgram() then
 * executes it and keeps the display texture. An image has to be set first, or there is nothing to
 * build for. renderToImage() bypasses the flags with a shorter graph of its own.
 */
#include "kscene/imagestyle/krtstyleview.h"

#include <algorithm>
#include <vector>

#include "kscene/imagestyle/imagestyle.h"
#include "kscene/imagestyle/imagestyleapi.h"
#include "vyrcore/kcolor.h"
#include "vyrcore/kcolormanagement.h"
#include "vyrrender/core/vyrrender.h"

namespace vyrImageStyle {

using vyr::fuse::Display;

namespace {
// The build and the run find images and outputs by these strings, so both sides have to use the
// same constant.
const char *const kImage = ":image";
const char *const kCmsLut = ":cmslut";
const char *const kHistogram = ":histogram";
const char *const kDisplay = ":display";
// The side of the square a stand-in run of the passes covers, in pixels.
constexpr int kPrepareSide = 8;
} // namespace

KRTStyleView::KRTStyleView(IImageStyleManager *manager, std::shared_ptr<vyr::ImageStyleApi> api,
                           std::unique_ptr<vyr::fusegl::Painter> painter)
    : m_painter(std::move(painter)), m_manager(manager), m_api(std::move(api))
{
    // runProgram() reads elapsed(), which is undefined for a timer that was never started.
    m_histogramTimer.start();
    m_graph = std::make_unique<vyr::fuse::Graph>();
    m_builder = std::make_unique<vyr::fusegl::NodeBuilder>(m_painter.get());
    // The view's passes end in 8-bit pictures: the screen and its screenshots.
    m_painter->setHalfFloatTargets(true);
}

KRTStyleView::~KRTStyleView()
{
    // The program and the builder depend on the painter, so they go first and the painter goes
    // last.
    if (m_program)
        m_program->releaseAll();
    m_program.reset();
    m_graph.reset();
    m_builder.reset();
    m_api.reset();
    m_painter.reset();
}

// The mode decides which operations the graph holds, so a new run of the old program would not
// show it.
void KRTStyleView::setDisplayMode(int mode)
{
    m_displayMode = mode;
    m_needsRebuild = true;
}

void KRTStyleView::setSynchronousUpload(bool on)
{
    m_painter->setSynchronousUpload(on);
}

void KRTStyleView::setRegion(const QRect &rect)
{
    m_region = rect;
    // The painter takes corners with an exclusive end, hence x + width and not QRect::right(),
    // which is one less. A rectangle at (10, 20) of 100 x 50 is passed as 10, 20, 110, 70.
    m_painter->setRegion(rect.x(), rect.y(), rect.x() + rect.width(), rect.y() + rect.height());
    m_needsRun = true;
}

void KRTStyleView::setStyleOverride(int id)
{
    // An id of -1 means no override: the view then follows the style the api reports.
    if (id == m_styleOverride)
        return;
    m_styleOverride = id;
    m_needsRebuild = true;
}

void KRTStyleView::setColorManagement(KColorManagement *cms)
{
    if (cms == m_cms)
        return;
    m_cms = cms;
    m_needsRun = true;
}

void KRTStyleView::dropImage(const std::string &name)
{
    m_painter->dropImage(name);
    m_needsRebuild = true;
}

// False means no usable table (no manager, management turned off or a failed fill), and the caller
// then leaves the lookup out of the graph.
bool KRTStyleView::prepareColorLookup()
{
    if (!m_cms || !m_cms->colorManagementEnabled())
        return false;
    constexpr int n = KColorManagement::kClutSide;
    // Three floats for every point of a cubic grid: a side of 16 would take 16 * 16 * 16 * 3 =
    // 12288.
    std::vector<float> table(size_t(n) * n * n * 3);
    if (!m_cms->make_CLUT(table.data()))
        return false;
    m_painter->uploadLookupTable(kCmsLut, n, table.data());
    return true;
}

// With full set, the chain is source, style, colour lookup and display step, with the histogram as
// a side output. Without it the chain ends at the style's result. If the build fails the previous
// program stays in place and m_needsRebuild is not cleared, so the next readyToRun() tries again.
void KRTStyleView::rebuildProgram(bool full)
{
    // Kept for the failure path: the flag has to describe the program that stays in use, because
    // runProgram() relies on it.
    const bool histogramWasPresent = m_histogramPresent;
    m_graph->clear();
    m_styleInUse = vyr::ImageStyleId(m_styleOverride != -1 ? m_styleOverride : (m_api ? m_api->currentStyle() : -1));
    m_histogramPresent = false;
    vyr::fuse::ImageSource *source = m_graph->addImageSource(kImage);
    vyr::StyleGraphContext context;
    context.graph = m_graph.get();
    context.input = source;
    context.styleId = m_styleInUse.value;
    context.effects = context.composite = context.gamma = true;
    // Mode 1 shows the source without a style, but only in a full build, so renderToImage() still
    // gets the styled picture in that mode.
    const bool sourceOnly = full && m_displayMode == 1;
    if (sourceOnly)
        context.output = m_graph->addDisplay(Display::ShowAlpha | Display::ShowBadPixels, source);
    else if (m_api)
        m_api->buildGraph(context);
    // Must follow buildGraph(), which receives the context and can change the gamma in it.
    KColor::setGamma(context.displayGamma);
    vyr::fuse::Op *output = context.output;
    if (full && !sourceOnly && output) {
        if (prepareColorLookup()) {
            vyr::fuse::LookUp *lut = m_graph->addLookUp(output);
            lut->setFile(kCmsLut);
            lut->setStrength(1.0f);
            output = lut;
        }
        // Taps what goes into the curves operation, so the histogram shows the values before the
        // curve is applied. It is a separate output and does not alter the displayed chain.
        if (context.curvesOp && context.curvesOp->input) {
            vyr::fuse::Histogram *h = m_graph->addHistogram(context.curvesOp->input);
            h->setBins(256);
            h->setScale(1.5f);
            h->setPerceptual(true);
            m_graph->setOutput(kHistogram, h);
            m_histogramPresent = true;
        }
        const int flags = m_displayMode == 2   ? Display::ShowAlpha | Display::ShowBadPixels
                          : m_displayMode == 3 ? Display::ShowClamping | Display::ShowBadPixels
                                               : Display::Clamp;
        output = m_graph->addDisplay(flags, output);
    }
    std::unique_ptr<vyr::fusegl::NodeList> program;
    if (output) {
        m_graph->setOutput(kDisplay, output);
        program = m_builder->buildList(*m_graph);
    }
    if (!program) {
        vyr_critical("Failed building image processing program for image style\n");
        m_histogramPresent = histogramWasPresent;
        return;
    }
    // The old program is released only now that its successor exists.
    if (m_program)
        m_program->releaseAll();
    m_program = std::move(program);
    // Starts switched off; runProgram() turns it on when the interval has passed, so that not
    // every frame pays for a histogram.
    if (m_histogramPresent)
        m_program->setEnabled(kHistogram, false);
    m_needsRun = true;
    m_needsRebuild = false;
}

// On failure the display texture is null and m_needsRun keeps its value, so a pending run stays
// pending.
bool KRTStyleView::runProgram()
{
    m_displayTexture = nullptr;
    if (!m_program)
        return false;
    // Both sides are in milliseconds. With the interval at 100, a run 100 ms after the last
    // restart still skips the histogram and one at 101 ms asks for it.
    if (m_histogramPresent && double(m_histogramTimer.elapsed()) > m_histogramInterval) {
        m_histogramTimer.restart();
        m_program->setEnabled(kHistogram, true);
    }
    if (!m_program->run())
        return false;
    m_displayTexture = m_painter->textureById(m_program->textureOf(kDisplay));
    m_needsRun = false;
    // If no histogram came back, the output stays enabled and the next run can deliver it.
    if (std::shared_ptr<vyr::Histogram> h = m_program->histogramOf(kHistogram)) {
        if (m_manager)
            m_manager->setHistogram(m_styleInUse, h);
        m_program->setEnabled(kHistogram, false);
    }
    return true;
}

bool KRTStyleView::readyToRun()
{
    if (m_painter->textureInfo(kImage).id == 0)
        return false;
    // A style change is noticed by comparing here, before each draw, and not through a
    // notification. An override makes the api's current style irrelevant.
    if (m_styleOverride == -1 && m_api && m_api->currentStyle() != m_styleInUse.value)
        m_needsRebuild = true;
    if (m_needsRebuild)
        rebuildProgram(true);
    // A failed rebuild can still end in true, with the previous program.
    return m_program != nullptr;
}

bool KRTStyleView::fitsScreen() const
{
    int w = 0, h = 0;
    m_painter->imageSize(w, h);
    // An empty region counts as the whole image. For a 1280 x 720 image and screen, a region of
    // (0, 0, 1280, 720) fits and (0, 0, 640, 720) does not.
    return w > 0 && h > 0 && m_screen == QSize(w, h) && (m_region.isEmpty() || m_region == QRect(0, 0, w, h));
}

opengl::Texture *KRTStyleView::render()
{
    if (m_painter->textureInfo(kImage).id == 0)
        return nullptr;
    // The result can be ignored, as runProgram() copes with a missing program.
    readyToRun();
    if (m_needsRun)
        runProgram();
    return m_displayTexture;
}

bool KRTStyleView::renderToScreen()
{
    if (!fitsScreen() || !readyToRun())
        return false;
    m_painter->setDrawsToScreen(true);
    // A successful run is not enough: the last pass may have gone to a texture instead. The result
    // is then false, and render() can return that texture without another run.
    const bool drawn = runProgram() && m_program->textureOf(kDisplay) == vyr::fusegl::Painter::kScreen;
    m_painter->setDrawsToScreen(false);
    // The screen keeps nothing of it for the next call.
    if (drawn)
        m_needsRun = true;
    return drawn;
}

void KRTStyleView::prepare()
{
    if (!readyToRun())
        return;
    // Not through runProgram: no histogram of it reaches the manager. The
    // run only has the passes compiled and their targets made, and its
    // pixels are thrown away: a corner of the image does that, without
    // shading every pixel of each pass beside the load's first frame. A
    // picture shown straight on the screen compiles its last pass there,
    // and makes no target for it.
    m_painter->setRegion(0, 0, kPrepareSide, kPrepareSide);
    m_painter->setDrawsToScreen(fitsScreen());
    m_program->run();
    m_painter->setDrawsToScreen(false);
    m_painter->setRegion(m_region.x(), m_region.y(), m_region.x() + m_region.width(), m_region.y() + m_region.height());
    // The texture holds just the small corner, so render() must not hand it out.
    m_displayTexture = nullptr;
    m_needsRun = true;
}

vyr::fuse::RgbaImagePtr KRTStyleView::renderToImage()
{
    rebuildProgram(false);
    runProgram();
    vyr::fuse::RgbaImagePtr image;
    if (m_program)
        image = m_painter->readTexture(m_program->textureOf(kDisplay));
    // The program left behind lacks the display steps, so the view needs its own built again
    // before the next draw.
    m_needsRebuild = true;
    return image;
}

vyr::fusegl::TextureInfo KRTStyleView::setImage(const QSize &size, bool hasAlpha, const float *pixels,
                                                bool topRowFirst)
{
    fitImageSize(size);
    const vyr::fusegl::TextureInfo info =
        m_painter->uploadImage(kImage, size.width(), size.height(), hasAlpha ? 1 : 0, pixels, topRowFirst);
    m_needsRun = true;
    return info;
}

vyr::fusegl::TextureInfo KRTStyleView::setHalfImage(const QSize &size, const uint16_t *pixels)
{
    fitImageSize(size);
    const vyr::fusegl::TextureInfo info = m_painter->uploadHalfImage(kImage, size.width(), size.height(), pixels);
    m_needsRun = true;
    return info;
}

void KRTStyleView::fitImageSize(const QSize &size)
{
    int w = 0, h = 0;
    m_painter->imageSize(w, h);
    // An upload of the same size keeps the program and only needs a run. A new size also drops the
    // display texture, which belongs to the old size.
    if (size.width() != w || size.height() != h) {
        m_needsRebuild = true;
        m_painter->setImageSize(size.width(), size.height());
        m_painter->setRegion(m_region.x(), m_region.y(), m_region.x() + m_region.width(),
                             m_region.y() + m_region.height());
        m_displayTexture = nullptr;
    }
}

} // namespace vyrImageStyle

namespace vyr {

uint32_t toRgba32(const float4 &p, bool withAlpha)
{
    // The limits are tested before the cast, since converting a float outside the integer's range
    // is undefined. For example 0.5 gives 127.5 and is cut to 127.
    auto byte = [](float x) -> uint32_t {
        const float v = x * 255.0f;
        // NaN lands on 0 too.
        return v >= 255.0f ? 255u : (v > 0.0f ? uint32_t(v) : 0u);
    };
    const uint32_t a = withAlpha ? byte(p[3]) : 255u;
    return (a << 24) | (byte(p[0]) << 16) | (byte(p[1]) << 8) | byte(p[2]);
}

QImage toQImage(const fuse::RgbaImagePtr &image, bool withAlpha)
{
    if (!image)
        return QImage();
    QImage out(image->width(), image->height(), QImage::Format_ARGB32);
    for (int y = 0; y < image->height(); ++y) {
        auto *line = reinterpret_cast<QRgb *>(out.scanLine(y));
        const float4 *row = image->row(y);
        for (int x = 0; x < image->width(); ++x)
            line[x] = toRgba32(row[x], withAlpha);
    }
    return out;
}

} // namespace vyr
