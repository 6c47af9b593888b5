/*
 * Keeps the widget's pick framebuffer bound for the lifetime of a picker and turns a block of its
 * pixels into the id of the nearest coloured one. Ids have to be drawn as colours between
 * construction and the read, since picking only reads back what is there. The memento works in the
 * same scoped way, with the model-view matrix as its state.
 */
#include "libs/opengl_utility/core/glpicker.h"

#include "libs/opengl_utility/core/iglcontext.h"
#include "libs/opengl_utility/kopenglwidget.h"

#include <QOpenGLFramebufferObject>

#include <algorithm>
#include <vector>

namespace opengl {

namespace {
// Null when the context's widget is of another type; binding and releasing are then skipped and
// image() returns a null QImage.
KOpenGLWidget *pickWidget(IGLContext *context)
{
    return dynamic_cast<KOpenGLWidget *>(context->widget());
}
} // namespace

GLPicker::GLPicker(IGLContext *context) : context_(context)
{
    if (KOpenGLWidget *w = pickWidget(context_))
        w->bindPickFramebuffer();
}

GLPicker::~GLPicker()
{
    if (KOpenGLWidget *w = pickWidget(context_))
        w->releasePickFramebuffer();
}

// Returns -1, with a depth of 1e20, when the block holds no coloured pixel or lies outside the
// viewport.
int GLPicker::pickIn(int x, int y, float *depth, int size, int offset)
{
    int result = -1;
    float best = 1e20f;
    // Only the part of the block inside the viewport is read: pixels beyond
    // the framebuffer's edge hold no defined colour.
    GLint vp[4] = {0, 0, 0, 0};
    glGetIntegerv(GL_VIEWPORT, vp);
    // With a viewport starting at 0, x = 2, size 8 and offset 4, the block would start at -2; it
    // is cut to columns 0 to 5.
    const int x0 = std::max(x - offset, int(vp[0]));
    const int y0 = std::max(y - offset, int(vp[1]));
    const int x1 = std::min(x - offset + size, int(vp[0] + vp[2]));
    const int y1 = std::min(y - offset + size, int(vp[1] + vp[3]));
    if (size > 0 && x1 > x0 && y1 > y0) {
        const int w = x1 - x0, h = y1 - y0;
        const size_t n = size_t(w) * size_t(h);
        std::vector<float> depths(n, 0.f);
        std::vector<unsigned char> colours(3 * n, 0);
        GLint alignment = 4;
        glGetIntegerv(GL_PACK_ALIGNMENT, &alignment);
        // The vectors hold rows without padding. With an alignment of 4, a row of 6 RGB pixels
        // would take 20 bytes instead of 18 and the read would run past the end.
        glPixelStorei(GL_PACK_ALIGNMENT, 1);
        glReadPixels(x0, y0, w, h, GL_DEPTH_COMPONENT, GL_FLOAT, depths.data());
        glReadPixels(x0, y0, w, h, GL_RGB, GL_UNSIGNED_BYTE, colours.data());
        for (size_t i = 0; i < n; ++i) {
            const unsigned char *c = &colours[3 * i];
            // Black counts as background, so an object drawn in black cannot be picked.
            if (!c[0] && !c[1] && !c[2])
                continue;
            // The comparison is strict, so at equal depth the first pixel read wins.
            if (depths[i] < best) {
                best = depths[i];
                result = context_->packColor(c[0], c[1], c[2]);
            }
        }
        glPixelStorei(GL_PACK_ALIGNMENT, alignment);
    }
    if (depth)
        *depth = best;
    return result;
}

int GLPicker::pick(int x, int y)
{
    // Covers x - 4 to x + 3 and the same in y, so a near miss on a thin shape still hits.
    float depth;
    return pickIn(x, y, &depth, 8, 4);
}

QImage GLPicker::image()
{
    KOpenGLWidget *w = pickWidget(context_);
    return w ? w->pickFramebuffer()->toImage() : QImage();
}

ModelViewMemento::ModelViewMemento(IGLContext *context) : context_(context)
{
    const float *m = context_->modelViewMatrix();
    // The values are copied, so the destructor can put them back whatever happens to the context's
    // matrix meanwhile.
    std::copy(m, m + 16, saved_.begin());
}

ModelViewMemento::~ModelViewMemento() { context_->setModelViewMatrix(saved_.data()); }

} // namespace opengl
