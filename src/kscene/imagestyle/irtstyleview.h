// The real-time view's handle on image styles: the current style applied to
// each rendered frame on the GPU.
#pragma once

#include <QtCore/QRect>
#include <QtCore/QSize>

#include <string>

#include "kscene/fuse/glpainter.h"

class KColorManagement;

namespace vyrImageStyle {

class IRTStyleView {
public:
    virtual ~IRTStyleView() = default;
    virtual void setDisplayMode(int mode) = 0;
    virtual void setSynchronousUpload(bool on) = 0;
    virtual void setRegion(const QRect &rect) = 0;
    // -1 follows the current style.
    virtual void setStyleOverride(int id) = 0;
    // The styled frame as a texture; null when there is none.
    virtual opengl::Texture *render() = 0;
    // The size in pixels of the framebuffer of the view's context, which
    // the picture is shown in; empty for none.
    virtual void setScreenSize(const QSize &) {}
    // Where the picture fills that framebuffer pixel for pixel (its whole
    // region), its last pass draws it there instead of into a texture of
    // its own, again at every call: false, with nothing drawn there, where
    // it does not (render() then gives the picture).
    virtual bool renderToScreen() { return false; }
    // Whether renderToScreen() would draw the picture held.
    virtual bool fitsScreen() const { return false; }
    // The styled frame without the display steps, top row first.
    virtual vyr::fuse::RgbaImagePtr renderToImage() = 0;
    virtual void setColorManagement(KColorManagement *cms) = 0;
    virtual void invalidate() = 0;
    virtual void dropImage(const std::string &name) = 0;
    // 4 floats a pixel with alpha, else 3; bottom row first unless
    // topRowFirst.
    virtual vyr::fusegl::TextureInfo setImage(const QSize &size, bool hasAlpha, const float *pixels,
                                              bool topRowFirst = false) = 0;
    // 4 half floats a pixel, bottom row first.
    virtual vyr::fusegl::TextureInfo setHalfImage(const QSize &size, const uint16_t *pixels) = 0;
    // Builds the program and runs it once on the image held, its result
    // passed on nowhere: the driver has then compiled the passes before a
    // frame needs them.
    virtual void prepare() {}
};

} // namespace vyrImageStyle
