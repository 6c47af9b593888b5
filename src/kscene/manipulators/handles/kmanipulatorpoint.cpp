/*
 * Wraps a single handle at the pivot as a complete tool, with an optional wire shape around it.
 * Pointer input goes almost straight to the shared press, drag, hover and release steps of the
 * base class. The handle's parts and the shape mode are read afresh on each draw, so changing
 * either takes effect on the next one.
 */
#include "kscene/manipulators/handles/kmanipulatorpoint.h"

#include "kscene/manipulators/handles/kmanipulator.h"
#include "kscene/manipulators/handles/kmanipulatorhandle.h"
#include "libs/opengl_utility/core/iglcontext.h"
#include "libs/opengl_utility/shader/iglshadercontext.h"

KManipulatorPoint::KManipulatorPoint(KManipulator *manipulator, IRayProvider *rayProvider)
    : KManipulatorTool(manipulator, rayProvider),
      handle_(std::make_unique<KManipulatorHandle>(manipulator, KManipulatorHandle::Arrows |
                                                                     KManipulatorHandle::PlaneSquares))
{
}

KManipulatorPoint::~KManipulatorPoint() = default;

void KManipulatorPoint::setRotationHandlesEnabled(bool enabled)
{
    // Touches only the Rings bit. Both drawing and picking test it, so rings that are switched off
    // can't be grabbed either.
    if (enabled)
        handle_->parts |= KManipulatorHandle::Rings;
    else
        handle_->parts &= ~KManipulatorHandle::Rings;
}

void KManipulatorPoint::resetChannels() { handle_->resetChannel(); }

bool KManipulatorPoint::press(const QPoint &pos, Qt::MouseButtons, Qt::KeyboardModifiers)
{
    // Must come before finishPress(), as it clears the active handle that finishPress() then sets.
    beginPress(pos, *handle_);
    const QPoint d = toDevice(pos);
    return finishPress(pickHandle(d.x(), d.y(), *handle_) ? handle_.get() : nullptr);
}

bool KManipulatorPoint::drag(const QPoint &pos, Qt::MouseButtons, Qt::KeyboardModifiers modifiers)
{
    return commonDrag(pos, modifiers);
}

bool KManipulatorPoint::release()
{
    commonRelease();
    return false;
}

void KManipulatorPoint::hover(const QPoint &pos)
{
    hoverHandle(pos, *handle_);
}

void KManipulatorPoint::draw(void *, bool pass)
{
    opengl::IGLContext *c = context();
    // Draws when pass is false, the opposite of the planar tool.
    if (pass || !c)
        return;
    c->pushMatrix();
    applyHandleFrame(*handle_);
    handle_->draw(c);
    // Drawn inside the handle's frame, so the shape follows its position, axes and scale. The
    // handle's draw() has just switched the depth test off, so the outline goes over the gizmo.
    drawShape();
    c->popMatrix();
}

void KManipulatorPoint::drawShape()
{
    opengl::IGLContext *c = context();
    // Numbers outside the three shapes, NoShape included, draw nothing.
    if (mode_ < BoxShape || mode_ > CylinderShape || !c->shaderContext())
        return;
    glLineWidth(1.f);
    c->shaderContext()->useFlatColor();
    c->shaderContext()->setColor(1.f, 1.f, 1.f, 1.f);
    switch (mode_) {
    case BoxShape: {
        const opengl::double3 low{-1.5, -1.5, -1.5}, high{1.5, 1.5, 1.5};
        c->drawWireBox(&low, &high);
        break;
    }
    case SphereShape: c->drawWireSphere(); break;
    case CylinderShape: c->drawWireCylinder(); break;
    default: break;
    }
}

KManipulatorTool::Bounds KManipulatorPoint::bounds() { return handleBounds(*handle_); }
