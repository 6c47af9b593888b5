/*
 * Implements the texture-mapping tool for 2D mappings, with one controller each for the box,
 * cylinder and planar handles and a base for the handle-free and point variants. Construction
 * saves the mapping's state, enables a tool and refreshes, which pushes the mapping's frame and
 * sizes to the handles. Drags travel the other way through manipulatorMoved() and are committed at
 * once, while fitting, centring and cancelling use the deferred commit. Each cancel() writes the
 * saved values back before it commits.
 */
#include "kscene/materialgraph/core/mapping/k2dmovecontrollers.h"

#include <cmath>

#include "kscene/manipulators/handles/kmanipulator.h"
#include "kscene/manipulators/handles/kmanipulatorbox.h"
#include "kscene/manipulators/handles/kmanipulatorcylinder.h"
#include "kscene/manipulators/handles/kmanipulatorplanar.h"
#include "kscene/materialgraph/core/mapping/kmapping2d.h"

namespace vyrMaterialGraph {

namespace {

// The tool is enabled before its class is checked. The result is null when there is no such tool
// or when it is of another class, and syncManipulator() then leaves out the handle's own settings.
template <class Tool>
Tool *enableTool(KManipulator *manipulator, int id)
{
    if (!manipulator)
        return nullptr;
    KManipulatorTool *tool = manipulator->tool(id);
    if (tool)
        tool->setEnabled(true);
    return dynamic_cast<Tool *>(tool);
}

} // namespace

// The saved values are what cancel() returns to, so they are read before the tool can change
// anything. The mapping must not be null here, although the base class would accept that.
K2DMoveController::K2DMoveController(std::shared_ptr<KManipulator> manipulator, KMapping2D *mapping, int kind)
    : KMoveController(std::move(manipulator), mapping),
      m_mapping2D(mapping),
      m_savedTransform(mapping->transform()),
      m_savedSpace(mapping->textureSpace()),
      m_savedShiftU(mapping->shiftU()),
      m_savedShiftV(mapping->shiftV())
{
    // Returns before a tool is enabled, so the handles stay hidden as the base constructor left
    // them, and every click positions.
    if (kind == PositionOnly) {
        setMode(true);
        setFlag(PositionsByClick, true);
        return;
    }
    // Sets bits 0 to 3; OffersLegacyCenter, bit 4, stays off.
    for (int bit = UsesHandles; bit <= ChoosesCenter; ++bit)
        setFlag(bit, true);
    if (kind == PointTool) {
        // The manipulator is fetched through the accessor, because the parameter of the same name
        // was moved into the base class and is now empty.
        enableTool<KManipulatorTool>(this->manipulator(), KManipulator::PointTool);
        refresh();
    }
}

void K2DMoveController::fitToAxis(int axis)
{
    // Leaves position mode, so that a plain click after the fit does not move the texture again.
    setMode(false);
    m_mapping2D->fit(axis);
    refresh();
    commitChange(false);
}

void K2DMoveController::setCenterOn(int space)
{
    m_mapping2D->setTextureSpace(space);
    refresh();
    commitChange(false);
}

int K2DMoveController::centerOn() const
{
    return m_mapping2D->textureSpace();
}

void K2DMoveController::syncManipulator()
{
    if (!manipulator())
        return;
    manipulator()->setParentMatrix(m_mapping2D->textureSpaceMatrix());
    manipulator()->setObjectMatrix(m_mapping2D->transform());
}

// Does not commit, so that a subclass's cancel() can restore its own values as well and send them
// all in one commit.
void K2DMoveController::restoreFrame()
{
    m_mapping2D->setTransform(m_savedTransform);
    m_mapping2D->setTextureSpace(m_savedSpace);
    m_mapping2D->setShift(m_savedShiftU, m_savedShiftV);
}

void K2DMoveController::cancel()
{
    restoreFrame();
    commitChange(false);
}

void K2DMoveController::manipulatorMoved()
{
    if (!manipulator())
        return;
    bool ok = false;
    const vyrMatrix m = manipulator()->inverseFrameMatrix(&ok);
    // A singular frame (a handle squashed to nothing) keeps the last one.
    if (!ok)
        return;
    m_mapping2D->setTransform(m);
    commitChange(true);
}

bool K2DMoveController::alternativeClick(int px, int py, Qt::KeyboardModifiers)
{
    if (!m_mapping2D->placeOnSurface(px, py))
        return false;
    refresh();
    commitChange(true);
    return true;
}

// ---- box

KBoxMoveController::KBoxMoveController(std::shared_ptr<KManipulator> manipulator, KMapping2D *mapping)
    : K2DMoveController(std::move(manipulator), mapping),
      m_savedWidth(mapping->width()),
      m_savedHeight(mapping->height())
{
    // m_tool has to be set before refresh(), which reaches this class's syncManipulator() and
    // passes the size and angle to the tool. The base constructor could not do this, since a
    // virtual call made there does not reach this override.
    m_tool = enableTool<KManipulatorBox>(this->manipulator(), KManipulator::BoxTool);
    refresh();
}

void KBoxMoveController::syncManipulator()
{
    K2DMoveController::syncManipulator();
    if (!m_tool)
        return;
    m_tool->setSize(m_mapping2D->width(), m_mapping2D->height());
    m_tool->setAngle(m_mapping2D->angle());
}

void KBoxMoveController::cancel()
{
    restoreFrame();
    m_mapping2D->setSize(m_savedWidth, m_savedHeight);
    commitChange(false);
}

// ---- cylinder

KCylinderMoveController::KCylinderMoveController(std::shared_ptr<KManipulator> manipulator, KMapping2D *mapping)
    : K2DMoveController(std::move(manipulator), mapping),
      m_savedRadius(mapping->radius())
{
    m_tool = enableTool<KManipulatorCylinder>(this->manipulator(), KManipulator::CylinderTool);
    refresh();
}

void KCylinderMoveController::syncManipulator()
{
    K2DMoveController::syncManipulator();
    if (!m_tool)
        return;
    const float w = m_mapping2D->width();
    const float h = m_mapping2D->height();
    // The length is the diagonal of the mapping's size: width 3 and height 4 give 5.
    m_tool->setRadiusAndLength(m_mapping2D->radius(), std::sqrt(w * w + h * h));
    m_tool->setSize(w, h);
    m_tool->setAngle(m_mapping2D->angle());
}

void KCylinderMoveController::cancel()
{
    restoreFrame();
    m_mapping2D->setRadius(m_savedRadius);
    commitChange(false);
}

// ---- planar

KPlanarMoveController::KPlanarMoveController(std::shared_ptr<KManipulator> manipulator, KMapping2D *mapping)
    : K2DMoveController(std::move(manipulator), mapping),
      m_savedWidth(mapping->width()),
      m_savedHeight(mapping->height()),
      m_savedLock(mapping->lockAspect())
{
    m_tool = enableTool<KManipulatorPlanar>(this->manipulator(), KManipulator::PlanarTool);
    // Starts in position mode, so a plain click places the texture without Ctrl until fitToAxis()
    // or setMode() turns that off.
    setMode(true);
    refresh();
}

void KPlanarMoveController::syncManipulator()
{
    K2DMoveController::syncManipulator();
    if (!m_tool)
        return;
    m_tool->setSize(m_mapping2D->width(), m_mapping2D->height());
    m_tool->setLockAspect(m_mapping2D->lockAspect());
}

void KPlanarMoveController::cancel()
{
    restoreFrame();
    m_mapping2D->setSize(m_savedWidth, m_savedHeight);
    m_mapping2D->setLockAspect(m_savedLock);
    commitChange(false);
}

void KPlanarMoveController::manipulatorMoved()
{
    // The size and the lock go into the mapping first, because the base call ends in the commit,
    // which then covers them together with the frame.
    if (m_tool) {
        m_mapping2D->setSize(m_tool->width(), m_tool->height());
        m_mapping2D->setLockAspect(m_tool->lockAspect());
    }
    K2DMoveController::manipulatorMoved();
}

} // namespace vyrMaterialGraph
