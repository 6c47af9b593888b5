// Applies the current image style to the real-time frame on the GPU: a
// graph of the style plus the display steps, compiled into a node program
// that runs for every new frame and is rebuilt only when the style, the
// display mode or the frame size changes.
#pragma once

#include <QtCore/QElapsedTimer>
#include <QtGui/QImage>

#include <memory>

#include "kscene/fuse/fusegraph.h"
#include "kscene/fuse/glnodes.h"
#include "kscene/imagestyle/iimagestylemanager.h"
#include "kscene/imagestyle/irtstyleview.h"

namespace vyrImageStyle {

class KRTStyleView : public IRTStyleView {
public:
    KRTStyleView(IImageStyleManager *manager, std::shared_ptr<vyr::ImageStyleApi> api,
                 std::unique_ptr<vyr::fusegl::Painter> painter);
    ~KRTStyleView() override;

    void setDisplayMode(int mode) override;
    void setSynchronousUpload(bool on) override;
    void setRegion(const QRect &rect) override;
    void setStyleOverride(int id) override;
    opengl::Texture *render() override;
    void setScreenSize(const QSize &size) override { m_screen = size; }
    bool renderToScreen() override;
    bool fitsScreen() const override;
    vyr::fuse::RgbaImagePtr renderToImage() override;
    void setColorManagement(KColorManagement *cms) override;
    void invalidate() override { m_needsRebuild = true; }
    void prepare() override;
    void dropImage(const std::string &name) override;
    vyr::fusegl::TextureInfo setImage(const QSize &size, bool hasAlpha, const float *pixels,
                                      bool topRowFirst = false) override;
    vyr::fusegl::TextureInfo setHalfImage(const QSize &size, const uint16_t *pixels) override;

    vyr::fusegl::Painter *painter() const { return m_painter.get(); }
    vyr::fusegl::NodeList *program() const { return m_program.get(); }
    vyr::ImageStyleId styleInUse() const { return m_styleInUse; }
    bool needsRebuild() const { return m_needsRebuild; }
    bool needsRun() const { return m_needsRun; }

private:
    void rebuildProgram(bool full);
    bool prepareColorLookup();
    bool runProgram();
    // An image is held and the program is built for it and the style.
    bool readyToRun();
    // The painter's image size made `size` (the program rebuilt for it).
    void fitImageSize(const QSize &size);

    std::unique_ptr<vyr::fusegl::Painter> m_painter;
    IImageStyleManager *m_manager;
    std::shared_ptr<vyr::ImageStyleApi> m_api;
    KColorManagement *m_cms = nullptr;
    QElapsedTimer m_histogramTimer;
    double m_histogramInterval = 100.0;
    bool m_needsRun = false;
    bool m_needsRebuild = true;
    bool m_histogramPresent = false;
    int m_displayMode = 0;
    vyr::ImageStyleId m_styleInUse;
    int m_styleOverride = -1;
    QRect m_region{0, 0, 0, 0};
    QSize m_screen;
    opengl::Texture *m_displayTexture = nullptr;
    std::unique_ptr<vyr::fusegl::NodeList> m_program;
    std::unique_ptr<vyr::fusegl::NodeBuilder> m_builder;
    std::unique_ptr<vyr::fuse::Graph> m_graph;
};

} // namespace vyrImageStyle

namespace vyr {
// Each component times 255, clamped to 0..255 and truncated: 0xAARRGGBB.
uint32_t toRgba32(const float4 &pixel, bool withAlpha);
// ARGB32; alpha 255 unless withAlpha. A null image gives a null QImage.
QImage toQImage(const fuse::RgbaImagePtr &image, bool withAlpha);
} // namespace vyr
