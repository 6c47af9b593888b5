// The real-time texture tool on a 3D mapping: the manipulator moves the
// texture transform; cancel puts back the transform of the start, and the
// space and scale where the tool moved the texture to another space. A
// mapping in the Legacy space is placed in the part's own frame instead.
#pragma once

#include "kscene/materialgraph/core/manager/kmovecontroller.h"
#include "vyrrender/math/vyrmath.h"

struct vyrRT_pick;

namespace vyrMaterialGraph {

class KMapping3D;
class KShaderNode;

// The node's mapping part: its object-to-world matrix and its centre in its
// own space (the pivot the legacy controllers turn about). False without one.
bool legacyPartFrame(const KShaderNode *node, vyrMatrix &matrix, vyrVector &pivot);

class K3DMoveController : public KMoveController {
    Q_OBJECT
public:
    K3DMoveController(std::shared_ptr<KManipulator> manipulator, KMapping3D *mapping);

    void setCenterOn(int space) override;
    int centerOn() const override;
    void syncManipulator() override;
    void accept() override {}
    void cancel() override;
    void manipulatorMoved() override;

protected:
    KMapping3D *m_mapping3D;
    vyrMatrix m_savedTransform;
    int m_savedSpace;
    float m_savedScale;
};

// The Legacy space: the transform lives in the part's local frame about its
// pivot.
class K3DMoveCtrlLegacy : public K3DMoveController {
    Q_OBJECT
public:
    K3DMoveCtrlLegacy(std::shared_ptr<KManipulator> manipulator, KMapping3D *mapping);
    static KMoveController *create(std::shared_ptr<KManipulator> manipulator, KMapping3D *mapping);

    void syncManipulator() override;
    void manipulatorMoved() override;

    // The transform put at the hit: the hit point becomes the origin and,
    // for axis 0 to 2, that axis turns onto the normal; otherwise the old
    // rotation stays. True.
    static bool placeAt(const vyrRT_pick &hit, const vyrMatrix &partMatrix, const vyrVector &pivot, int axis,
                        vyrMatrix &transform);

private:
    bool partFrame(vyrMatrix &matrix, vyrVector &pivot) const;
};

} // namespace vyrMaterialGraph
