#include "libs/opengl_utility/core/glpicker.h"

#include "libs/opengl_utility/core/iglcontext.h"
#include "libs/opengl_utility/kopenglwidget.h"

#include <QOpenGLFramebufferObject>

#include <algorithm>
#include <vector>

namespace opengl {

namespace {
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

int GLPicker::pickIn(int x, int y, float *depth, int size, int offset)
{
    int result = -1;
    float best = 1e20f;
    if (size > 0) {
        const size_t n = size_t(size) * size_t(size);
        std::vector<float> depths(n, 0.f);
        std::vector<unsigned char> colours(3 * n, 0);
        GLint alignment = 4;
        glGetIntegerv(GL_PACK_ALIGNMENT, &alignment);
        glPixelStorei(GL_PACK_ALIGNMENT, 1);
        glReadPixels(x - offset, y - offset, size, size, GL_DEPTH_COMPONENT, GL_FLOAT, depths.data());
        glReadPixels(x - offset, y - offset, size, size, GL_RGB, GL_UNSIGNED_BYTE, colours.data());
        for (size_t i = 0; i < n; ++i) {
            const unsigned char *c = &colours[3 * i];
            if (!c[0] && !c[1] && !c[2])
                continue;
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
    std::copy(m, m + 16, saved_.begin());
}

ModelViewMemento::~ModelViewMemento() { context_->setModelViewMatrix(saved_.data()); }

} // namespace opengl
