/*
 * Links a 3D mapping's transform to a manipulator in the scene. syncManipulator passes the
 * mapping's state to the manipulator, and manipulatorMoved takes the manipulator's frame back into
 * the mapping and commits it. The state saved at construction lets cancel undo the session. The
 * legacy variant works in the frame of the part and shifts by a pivot in both directions, and
 * placeAt builds a transform from a picked surface point.
 */
#include "kscene/materialgraph/core/nodes/mappings/k3dmovecontroller.h"

#include <algorithm>
#include <cmath>

#include "kscene/manipulators/handles/kmanipulator.h"
#include "kscene/manipulators/handles/kmanipulatortool.h"
#include "kscene/materialgraph/core/graph/kshadergraph.h"
#include "kscene/materialgraph/core/graph/kshadernode.h"
#include "kscene/materialgraph/core/nodes/mappings/kmapping3d.h"
#include "rtapi/scene/vyrrt_pick.h"
#include "vyrrender/scene/vyrscene.h"

namespace vyrMaterialGraph {

// The mapping must not be null, since its transform, space and scale are read in the initialiser
// list. These three are the state that cancel returns to.
K3DMoveController::K3DMoveController(std::shared_ptr<KManipulator> manipulator, KMapping3D *mapping)
    : KMoveController(std::move(manipulator), mapping), m_mapping3D(mapping), m_savedTransform(mapping->transform()),
      m_savedSpace(mapping->textureSpace()), m_savedScale(mapping->scaleValue())
{
    setFlag(UsesHandles, true);
    setFlag(FitsToAxis, false);
    setFlag(PositionsByClick, true);
    setFlag(ChoosesCenter, mapping->offersCenterOn());
    setFlag(OffersLegacyCenter, mapping->textureSpace() == KMapping3D::Legacy);
    KShaderNode *n = mapping->node();
    if (n && n->graph())
        n->graph()->createChangeCommand(false, n->id());
    refresh();
    // Asks the base through this->, because the parameter of the same name has been moved from.
    if (KManipulator *m = this->manipulator())
        if (KManipulatorTool *tool = m->tool(KManipulator::PointTool))
            tool->setEnabled(true);
}

void K3DMoveController::setCenterOn(int space)
{
    m_mapping3D->setTextureSpace(space);
    refresh();
    commitChange(false);
}

int K3DMoveController::centerOn() const { return m_mapping3D->textureSpace(); }

void K3DMoveController::syncManipulator()
{
    if (!manipulator())
        return;
    manipulator()->setParentMatrix(m_mapping3D->objectToTextureSpace());
    manipulator()->setObjectMatrix(m_mapping3D->transform());
}

void K3DMoveController::cancel()
{
    // Leaving the Legacy space folded the transform into the scale: the
    // transform alone would be scaled twice.
    if (m_mapping3D->textureSpace() != m_savedSpace) {
        m_mapping3D->setTextureSpace(m_savedSpace);
        m_mapping3D->setScaleValue(m_savedScale);
    }
    // Restored last, after the space and the scale, because changing the space can rewrite the
    // transform.
    m_mapping3D->setTransform(m_savedTransform);
    commitChange(false);
}

void K3DMoveController::manipulatorMoved()
{
    // Stays false without a manipulator, so the placeholder matrix is never written to the
    // mapping.
    bool ok = false;
    const vyrMatrix m = manipulator() ? manipulator()->inverseFrameMatrix(&ok) : vyrMatrix();
    if (!ok)
        return;
    m_mapping3D->setTransform(m);
    commitChange(true);
}

K3DMoveCtrlLegacy::K3DMoveCtrlLegacy(std::shared_ptr<KManipulator> manipulator, KMapping3D *mapping)
    : K3DMoveController(std::move(manipulator), mapping)
{
    // Overrides what the base constructor derived from the mapping: here the centre cannot be
    // chosen and the legacy one is offered whatever the texture space.
    setFlag(ChoosesCenter, false);
    setFlag(OffersLegacyCenter, true);
}

KMoveController *K3DMoveCtrlLegacy::create(std::shared_ptr<KManipulator> manipulator, KMapping3D *mapping)
{
    return new K3DMoveCtrlLegacy(std::move(manipulator), mapping);
}

bool K3DMoveCtrlLegacy::partFrame(vyrMatrix &matrix, vyrVector &pivot) const
{
    return legacyPartFrame(m_mapping3D->node(), matrix, pivot);
}

// On failure neither output is written. The centre is taken into the part's own space: with a part
// moved by (10, 0, 0) and a centre at (12, 0, 0), the pivot is (2, 0, 0). A matrix that cannot be
// inverted still succeeds, with a default pivot.
bool legacyPartFrame(const KShaderNode *n, vyrMatrix &matrix, vyrVector &pivot)
{
    KShaderNode::MappingFrame frame;
    if (!n || !n->mappingObjectCenter(frame))
        return false;
    matrix = vyrMatrix(frame.transform);
    vyrMatrix inverse = matrix;
    pivot = inverse.invert() ? inverse.transform_pos(vyrVector(frame.centre[0], frame.centre[1], frame.centre[2]))
                             : vyrVector();
    return true;
}

void K3DMoveCtrlLegacy::syncManipulator()
{
    vyrMatrix part;
    vyrVector pivot;
    if (!manipulator() || !partFrame(part, pivot))
        return;
    manipulator()->setParentMatrix(part);
    vyrMatrix object = m_mapping3D->transform();
    // The manipulator works relative to the pivot, so the pivot is taken out here and put back in
    // manipulatorMoved. The two shifts must stay opposite, or each move would displace the
    // mapping.
    object.translate(-pivot);
    manipulator()->setObjectMatrix(object);
}

void K3DMoveCtrlLegacy::manipulatorMoved()
{
    bool ok = false;
    vyrMatrix part;
    vyrVector pivot;
    if (!manipulator() || !partFrame(part, pivot))
        return;
    vyrMatrix m = manipulator()->inverseFrameMatrix(&ok);
    if (!ok)
        return;
    m.translate(pivot);
    m_mapping3D->setTransform(m);
    commitChange(true);
}

bool K3DMoveCtrlLegacy::placeAt(const vyrRT_pick &hit, const vyrMatrix &partMatrix, const vyrVector &pivot, int axis,
                                vyrMatrix &transform)
{
    vyrMatrix toLocal = partMatrix;
    // A part matrix without an inverse is replaced by a default matrix.
    if (!toLocal.invert())
        toLocal = vyrMatrix();
    const vyrVector p = toLocal.transform_pos(hit.hit_point);
    vyrVector scale, rotation, translation;
    // Of the old transform only the rotation is reused, and only when no axis from 0 to 2 is
    // given.
    const bool hadRotation = transform.get_transformation(scale, rotation, translation);
    vyrMatrix m;
    m.translate(-p);
    if (axis >= 0 && axis <= 2) {
        // Without a ray there is no surface normal, and (0, 1, 0) is used instead.
        vyrVector n = hit.ray ? toLocal.transform_normal(hit.ray->hit_normal) : vyrVector(0, 1, 0);
        if (n.length() > 0) {
            n.normalize();
            vyrVector a;
            a[axis] = 1;
            // The cosine between the normal and the chosen axis. For normal (0, 1, 0) and axis 2
            // it is 0, which gives a turn of 90 degrees about (1, 0, 0).
            const double c = n.dot(a);
            // At 1 the two already agree and no turn is needed. The clamp keeps rounding just
            // below -1 from making acos return not a number.
            if (c < 1)
                m.rotate_around_axis_deg(std::acos(std::clamp(c, -1.0, 1.0)) * 180.0 / M_PI, n.cross(a));
        }
    } else if (hadRotation) {
        m.rotate(rotation.x, rotation.y, rotation.z);
    }
    m.translate(pivot);
    transform = m;
    return true;
}

} // namespace vyrMaterialGraph
