/*
 * Runs the cylindrical projection's handle and draws its shape. A press picks the handle here,
 * inside a saved matrix, and passes the result to the base tool, which also handles drag, hover
 * and release. Drawing applies the object frame once for both the wire lines and the preview, and
 * the preview measures the texture against the circumference.
 */
#include "kscene/manipulators/handles/kmanipulatorcylinder.h"

#include "kscene/manipulators/handles/kmanipulator.h"
#include "kscene/manipulators/handles/kmanipulatorhandle.h"
#include "libs/opengl_utility/core/glgeometry.h"
#include "libs/opengl_utility/core/iglcontext.h"
#include "libs/opengl_utility/shader/iglshadercontext.h"
#include "vyrrender/math/vyrmatrixaxis.h"

#include <algorithm>
#include <cmath>

namespace {
constexpr int kHandleParts = KManipulatorHandle::Arrows | KManipulatorHandle::Rings | KManipulatorHandle::PlaneSquares;
constexpr double kDegToRad = 0.01745329238474369;
} // namespace

KManipulatorCylinder::KManipulatorCylinder(KManipulator *manipulator, IRayProvider *rayProvider)
    : KManipulatorTool(manipulator, rayProvider), handle_(std::make_unique<KManipulatorHandle>(manipulator, kHandleParts))
{
}

KManipulatorCylinder::~KManipulatorCylinder() = default;

void KManipulatorCylinder::setRadiusAndLength(float radius, float length)
{
    radius_ = radius;
    length_ = length;
}

void KManipulatorCylinder::setSize(float width, float height)
{
    textureWidth_ = width;
    textureHeight_ = height;
}

void KManipulatorCylinder::resetChannels() { handle_->resetChannel(); }

bool KManipulatorCylinder::press(const QPoint &pos, Qt::MouseButtons, Qt::KeyboardModifiers)
{
    beginPress(pos, *handle_);
    opengl::IGLContext *c = context();
    // finishPress() is still called, with no handle, so that the beginPress() above is completed.
    if (!c)
        return finishPress(nullptr);
    c->pushMatrix();
    // The pick takes device positions, so the widget position is converted first.
    const QPoint d = toDevice(pos);
    const bool hit = pickHandle(d.x(), d.y(), *handle_);
    c->popMatrix();
    return finishPress(hit ? handle_.get() : nullptr);
}

bool KManipulatorCylinder::drag(const QPoint &pos, Qt::MouseButtons, Qt::KeyboardModifiers modifiers)
{
    return commonDrag(pos, modifiers);
}

bool KManipulatorCylinder::release()
{
    commonRelease();
    return false;
}

void KManipulatorCylinder::hover(const QPoint &pos)
{
    hoverHandle(pos, *handle_);
}

KManipulatorTool::Bounds KManipulatorCylinder::bounds()
{
    // The diagonal of the cylinder's lengthwise section: a radius of 1.5 and a length of 4 give 5.
    return boundsAround(*handle_, std::sqrt(double(2 * radius_) * (2 * radius_) + double(length_) * length_));
}

void KManipulatorCylinder::draw(void *, bool pass)
{
    opengl::IGLContext *c = context();
    if (pass || !c)
        return;
    // Saved around the whole draw, because the object frame and the preview's scale and rotation
    // have no pop of their own.
    c->pushMatrix();
    drawHandle(*handle_);
    glEnable(GL_DEPTH_TEST);
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    applyObjectFrame();
    glLineWidth(2.f);
    drawWireCylinder();
    drawPreview();
    glDisable(GL_BLEND);
    glDisable(GL_DEPTH_TEST);
    c->popMatrix();
}

void KManipulatorCylinder::drawWireCylinder()
{
    opengl::IGLContext *c = context();
    if (!c->shaderContext())
        return;
    c->shaderContext()->useFlatColor();
    c->shaderContext()->setColor(0.3f, 0.3f, 0.3f, 0.85f);
    const float r = radius_, half = length_ / 2;
    std::vector<float> lines;
    // The circle lies in the x-z plane with y along the axis: 0 degrees is (r, y, 0) and 90
    // degrees is (0, y, r).
    auto point = [&](double degrees, float y) {
        const double a = degrees * kDegToRad;
        lines.push_back(float(r * std::cos(a)));
        lines.push_back(y);
        lines.push_back(float(r * std::sin(a)));
    };
    // Each of the 72 steps adds a piece of the lower ring, a piece of the upper ring and one
    // upright line. The last step runs from 355 to 360 and closes the rings.
    for (int i = 0; i < 360; i += 5) {
        point(i, -half);
        point(i + 5, -half);
        point(i, half);
        point(i + 5, half);
        point(i, -half);
        point(i, half);
    }
    GLGeometryVectors *g = c->createVectorGeometry(GL_LINES, lines);
    c->drawGeometry(g);
    c->deleteGeometry(g);
}

void KManipulatorCylinder::drawPreview()
{
    opengl::IGLContext *c = context();
    // Turned off before the early return, so it is off on both paths; the preview is drawn without
    // being hidden by earlier depth.
    glDisable(GL_DEPTH_TEST);
    const double circumference = 6.283185307179586 * radius_;
    // The default radius of 0 stops here, which also protects the divisions by the circumference
    // and radius below.
    if (!c->shaderContext() || !(circumference > 0) || !(textureWidth_ > 0.f) || !(textureHeight_ > 0.f))
        return;
    // Both sides are measured against the circumference, so the tile keeps its proportions. At
    // radius 1, a width of 3.1416 gives 0.5, or two tiles around.
    const float su = float(textureWidth_ / circumference), sv = float(textureHeight_ / circumference);
    vyrMatrix t;
    t.scale(su, sv, 1);
    // Turns about +z, whereas the box preview turns about -z.
    vyr_matrix_rotate_around_axis_deg(t, angle_, {0, 0, 1});
    t.invert();
    const float s = unitSizeAt(handlePosition(*handle_));
    // The radius cancels out in the products passed below: k * su is s / meterScale() * 2 pi /
    // textureHeight_, and k * sv is the same over textureWidth_.
    const float k = s * (1.f / meterScale()) / (sv * su * radius_);
    c->shaderContext()->useManipulator(t.m, k * su, k * sv, 1.f, float(length_ / circumference), true);
    // The radius scales x and z and the length scales y, matching the axis of the wire cylinder.
    const opengl::double3 size{radius_, length_, radius_};
    c->scale(&size);
    const opengl::float3 up{0, 1, 0};
    // Half a turn about the axis, in radians, so the texture starts on the opposite side.
    c->rotate(3.1415927410125732f, &up);
    c->drawCylinder();
}
