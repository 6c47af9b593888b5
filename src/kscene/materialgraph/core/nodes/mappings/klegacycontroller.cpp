/*
 * Couples a manipulator to the texture transform of a legacy 2D mapping. A sync pushes the part
 * matrix and the pivot-shifted transform into the manipulator; a move reads the result back,
 * undoes the pivot shift and writes the mapping at once. The constructor takes the snapshot that
 * cancel returns to, so it has to run before the first move. Without a manipulator or a part
 * frame, sync and move do nothing.
 */
#include "kscene/materialgraph/core/nodes/mappings/klegacycontroller.h"

#include "kscene/manipulators/handles/kmanipulator.h"
#include "kscene/manipulators/handles/kmanipulatorpoint.h"
#include "kscene/materialgraph/core/graph/kshadergraph.h"
#include "kscene/materialgraph/core/graph/kshadernode.h"
#include "kscene/materialgraph/core/nodes/mappings/k3dmovecontroller.h"
#include "kscene/materialgraph/core/nodes/mappings/kmapping2dlegacy.h"

namespace vyrMaterialGraph {

namespace {

// The point tool's outline of a shaped projection; 0 for the others.
int pointShape(int projection)
{
    switch (projection) {
    case KMapping2DLegacy::BoxMap: return KManipulatorPoint::BoxShape;
    case KMapping2DLegacy::Spherical: return KManipulatorPoint::SphereShape;
    case KMapping2DLegacy::Cylindrical: return KManipulatorPoint::CylinderShape;
    default: return KManipulatorPoint::NoShape;
    }
}

} // namespace

KLegacyController::KLegacyController(std::shared_ptr<KManipulator> manipulator, KMapping2DLegacy *mapping)
    : KMoveController(std::move(manipulator), mapping),
      m_legacy(mapping),
      m_savedTransform(mapping->textureTransform()),
      m_savedShift{mapping->shiftU(), mapping->shiftV()},
      m_savedScale{mapping->scaleU(), mapping->scaleV()},
      m_savedFlip{mapping->flipU(), mapping->flipV()}
{
    setFlag(FitsToAxis, false);
    setFlag(ChoosesCenter, false);
    const int shape = pointShape(mapping->projection());
    if (shape != KManipulatorPoint::NoShape) {
        setFlag(UsesHandles, true);
        setFlag(PositionsByClick, true);
        // The parameter of the same name hides the accessor and has been moved from, so this-> is
        // needed here.
        if (KManipulator *m = this->manipulator())
            if (auto *point = dynamic_cast<KManipulatorPoint *>(m->tool(KManipulator::PointTool))) {
                point->setEnabled(true);
                point->setMode(shape);
            }
        refresh();
    } else {
        setFlag(UsesHandles, false);
        setFlag(PositionsByClick, true);
        setMode(true);
    }
}

void KLegacyController::syncManipulator()
{
    vyrMatrix part;
    vyrVector pivot;
    if (!manipulator() || !legacyPartFrame(m_legacy->node(), part, pivot))
        return;
    manipulator()->setParentMatrix(part);
    vyrMatrix object = m_legacy->textureTransform();
    // The manipulator works with the pivot taken off and manipulatorMoved adds it back, so both
    // must use the pivot of legacyPartFrame.
    object.translate(-pivot);
    manipulator()->setObjectMatrix(object);
}

void KLegacyController::manipulatorMoved()
{
    vyrMatrix part;
    vyrVector pivot;
    bool ok = false;
    if (!manipulator() || !legacyPartFrame(m_legacy->node(), part, pivot))
        return;
    vyrMatrix m = manipulator()->inverseFrameMatrix(&ok);
    // While ok is false the mapping keeps its last transform and no change is committed.
    if (!ok)
        return;
    m.translate(pivot);
    m_legacy->setTextureTransform(m);
    commitChange(true);
}

void KLegacyController::cancel()
{
    m_legacy->setTextureTransform(m_savedTransform);
    m_legacy->setShift(m_savedShift[0], m_savedShift[1]);
    // setScale reads mirroring from the sign, so magnitude and flip are joined again: a saved 2
    // with its flip set goes in as -2 and is stored as 2, flipped.
    m_legacy->setScale(m_savedFlip[0] ? -m_savedScale[0] : m_savedScale[0],
                       m_savedFlip[1] ? -m_savedScale[1] : m_savedScale[1]);
    commitChange(false);
}

void KLegacyController::accept()
{
    KShaderNode *n = m_legacy->node();
    if (n && n->graph())
        n->graph()->createChangeCommand(true, n->id());
}

} // namespace vyrMaterialGraph
