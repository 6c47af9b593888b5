// The move controllers of the 2D mapping, one per projection family: the
// base drives the frame (and the point tool for spheres, plain clicks for
// the projections without a transform); box, cylinder and planar add their
// shape tool and the sizes it edits. They change the mapping directly and
// only ask the node to commit; cancel puts back what they saved at creation.
#pragma once

#include "kscene/materialgraph/core/manager/kmovecontroller.h"
#include "vyrrender/math/vyrmath.h"

class KManipulatorBox;
class KManipulatorCylinder;
class KManipulatorPlanar;

namespace vyrMaterialGraph {

class KMapping2D;

class K2DMoveController : public KMoveController {
    Q_OBJECT
public:
    enum Kind {
        // The frame tools of a shape subclass enable their own tool.
        FrameOnly = 0,
        // Sphere: the point tool.
        PointTool = 1,
        // UV, camera and node projections: every click positions.
        PositionOnly = 2,
    };

    K2DMoveController(std::shared_ptr<KManipulator> manipulator, KMapping2D *mapping, int kind = FrameOnly);

    void fitToAxis(int axis) override;
    void setCenterOn(int space) override;
    int centerOn() const override;
    void syncManipulator() override;
    void accept() override {}
    void cancel() override;
    void manipulatorMoved() override;
    bool alternativeClick(int px, int py, Qt::KeyboardModifiers modifiers) override;

    KMapping2D *mapping2D() const { return m_mapping2D; }

protected:
    // The transform, the texture space and the shift of the start: a cancel
    // of any of the controllers undoes a "Center On" change and a click's
    // placement as well.
    void restoreFrame();

    KMapping2D *m_mapping2D;
    vyrMatrix m_savedTransform;
    int m_savedSpace;
    // A click moves the shift of the projections the engine places.
    float m_savedShiftU, m_savedShiftV;
};

class KBoxMoveController : public K2DMoveController {
    Q_OBJECT
public:
    KBoxMoveController(std::shared_ptr<KManipulator> manipulator, KMapping2D *mapping);
    void syncManipulator() override;
    void cancel() override;

private:
    KManipulatorBox *m_tool = nullptr;
    float m_savedWidth;
    float m_savedHeight;
};

class KCylinderMoveController : public K2DMoveController {
    Q_OBJECT
public:
    KCylinderMoveController(std::shared_ptr<KManipulator> manipulator, KMapping2D *mapping);
    void syncManipulator() override;
    void cancel() override;

private:
    KManipulatorCylinder *m_tool = nullptr;
    float m_savedRadius;
};

class KPlanarMoveController : public K2DMoveController {
    Q_OBJECT
public:
    KPlanarMoveController(std::shared_ptr<KManipulator> manipulator, KMapping2D *mapping);
    void syncManipulator() override;
    void cancel() override;
    void manipulatorMoved() override;

private:
    KManipulatorPlanar *m_tool = nullptr;
    float m_savedWidth;
    float m_savedHeight;
    bool m_savedLock;
};

} // namespace vyrMaterialGraph
