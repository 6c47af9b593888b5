// The real-time texture tool on a legacy 2D mapping: the shaped projections
// (box, sphere, cylinder) are moved by the point tool, which draws their
// outline; every other projection is placed by clicks. The texture transform
// lives in the part's frame about its pivot. Cancel puts back the transform,
// shift and scale of the start; accept records one undo step.
#pragma once

#include "kscene/materialgraph/core/manager/kmovecontroller.h"
#include "vyrrender/math/vyrmath.h"

namespace vyrMaterialGraph {

class KMapping2DLegacy;

class KLegacyController : public KMoveController {
    Q_OBJECT
public:
    KLegacyController(std::shared_ptr<KManipulator> manipulator, KMapping2DLegacy *mapping);

    void syncManipulator() override;
    void accept() override;
    void cancel() override;
    void manipulatorMoved() override;

private:
    KMapping2DLegacy *m_legacy;
    vyrMatrix m_savedTransform;
    float m_savedShift[2];
    float m_savedScale[2];
    bool m_savedFlip[2];
};

} // namespace vyrMaterialGraph
