/*
 * Runs the box projection's handle and draws its cube. Mouse events go through the shared press,
 * drag and hover helpers of the base tool with this one handle. Drawing places the handle first,
 * then the wire cube and the texture preview in the object frame, both sized by an edge derived
 * from the texture size.
 */
#include "kscene/manipulators/handles/kmanipulatorbox.h"

#include "kscene/manipulators/handles/kmanipulator.h"
#include "kscene/manipulators/handles/kmanipulatorhandle.h"
#include "libs/opengl_utility/core/glgeometry.h"
#include "libs/opengl_utility/core/glpicker.h"
#include "libs/opengl_utility/core/iglcontext.h"
#include "libs/opengl_utility/shader/iglshadercontext.h"
#include "vyrrender/math/vyrmatrixaxis.h"

#include <algorithm>
#include <cmath>
#include <memory>

namespace {
constexpr int kHandleParts = KManipulatorHandle::Arrows | KManipulatorHandle::Rings | KManipulatorHandle::PlaneSquares;
} // namespace

KManipulatorBox::KManipulatorBox(KManipulator *manipulator, IRayProvider *rayProvider)
    : KManipulatorTool(manipulator, rayProvider), handle_(std::make_unique<KManipulatorHandle>(manipulator, kHandleParts))
{
}

KManipulatorBox::~KManipulatorBox() = default;

void KManipulatorBox::setSize(float width, float height)
{
    width_ = width;
    height_ = height;
}

// The diagonal of the texture tile, so a tile fits on a face at any angle: 3 by 4 gives an edge of
// 5.
float KManipulatorBox::edge() const { return std::sqrt(width_ * width_ + height_ * height_); }

void KManipulatorBox::resetChannels() { handle_->resetChannel(); }

bool KManipulatorBox::press(const QPoint &pos, Qt::MouseButtons, Qt::KeyboardModifiers)
{
    beginPress(pos, *handle_);
    return finishPress(handleAt(pos, *handle_));
}

bool KManipulatorBox::drag(const QPoint &pos, Qt::MouseButtons, Qt::KeyboardModifiers modifiers)
{
    return commonDrag(pos, modifiers);
}

bool KManipulatorBox::release()
{
    // The result is false even after a real drag, and the manipulator returns it for the release
    // event.
    commonRelease();
    return false;
}

void KManipulatorBox::hover(const QPoint &pos)
{
    hoverHandle(pos, *handle_);
}

KManipulatorTool::Bounds KManipulatorBox::bounds()
{
    return boundsAround(*handle_, edge());
}

void KManipulatorBox::draw(void *, bool pass)
{
    if (pass || !context())
        return;
    drawHandle(*handle_);
    drawShape();
}

void KManipulatorBox::drawShape()
{
    opengl::IGLContext *c = context();
    // Held until the function returns, since the object frame and the preview's scale are applied
    // without a pop of their own.
    std::unique_ptr<opengl::IModelViewMemento> saved(c->saveMatrices());
    // With earlier depth gone, the cube is tested only against itself and is not hidden by the
    // scene or the handle.
    glClear(GL_DEPTH_BUFFER_BIT);
    glEnable(GL_DEPTH_TEST);
    glEnable(GL_BLEND);
    applyObjectFrame();
    glLineWidth(2.f);
    const float d = edge();
    drawWireCube(d);
    drawPreview(d);
    glDisable(GL_BLEND);
    glDisable(GL_DEPTH_TEST);
}

void KManipulatorBox::drawWireCube(float d)
{
    opengl::IGLContext *c = context();
    if (!c->shaderContext())
        return;
    c->shaderContext()->useFlatColor();
    c->shaderContext()->setColor(0.3f, 0.3f, 0.3f, 0.85f);
    const float h = d / 2;
    std::vector<float> lines;
    // Each edge joins two corners that differ in one coordinate.
    for (int a = 0; a < 8; ++a)
        for (int axis = 0; axis < 3; ++axis) {
            // Bit k of a corner number selects the sign on axis k. If the bit is already set, b
            // equals a and is skipped, so 24 pairs leave 12 edges. Corner 5 lies at (h, -h, h) and
            // adds only the edge to corner 7.
            const int b = a | (1 << axis);
            if (b == a)
                continue;
            for (int corner : {a, b})
                for (int k = 0; k < 3; ++k)
                    lines.push_back((corner >> k) & 1 ? h : -h);
        }
    GLGeometryVectors *g = c->createVectorGeometry(GL_LINES, lines);
    c->drawGeometry(g);
    c->deleteGeometry(g);
}

void KManipulatorBox::drawPreview(float d)
{
    opengl::IGLContext *c = context();
    // Written as negated comparisons so that NaN is refused too; this guards the divisions below.
    if (!c->shaderContext() || !(d > 0.f) || !(width_ > 0.f) || !(height_ > 0.f))
        return;
    const float sx = width_ / d, sy = height_ / d;
    vyrMatrix t;
    t.scale(sx, sy, 1);
    vyr_matrix_rotate_around_axis_deg(t, angle_, {0, 0, -1});
    // After inversion the matrix divides by the tile's share of the face: with 3 by 4 on an edge
    // of 5 and no rotation, x = 0.6 becomes 1.
    t.invert();
    const float s = unitSizeAt(handlePosition(*handle_));
    // The edge cancels out in the products passed below: sx * h is s * (5 / meterScale()) /
    // height_, and sy * h is the same over width_.
    const float h = s * (5.f / meterScale()) / (sx * sy * d);
    c->shaderContext()->useManipulator(t.m, sx * h, sy * h, 1.f, 1.f, true);
    const float half = d * 0.5f;
    c->scale(&half);
    // The slightly smaller cube writes depth only. It then hides the far faces of the full-size
    // cube, while the 1% gap keeps the near faces in front of it.
    c->disableColorWrite();
    c->pushMatrix();
    const float inner = 0.99f;
    c->scale(&inner);
    c->drawCube();
    c->enableColorWrite();
    c->popMatrix();
    c->drawCube();
}
