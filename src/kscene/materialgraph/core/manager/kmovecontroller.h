// One use of the texture-mapping tool: it binds one mapping to the
// manipulator in the real-time view while the user drags, rotates, clicks
// and fits the texture, and runs until it is finished, as accepted or as
// cancelled, announcing done() once. The mappings make them
// (KMapping::createMoveController); the material manager starts, finishes
// and deletes them. The option bits tell the mapping panel what the
// controller supports. GUI thread only.
#pragma once

#include <bitset>
#include <memory>

#include <QtCore/QObject>

#include "kscene/materialgraph/core/ids/graphid.h"

class KManipulator;

namespace vyrMaterialGraph {

class ITextureMappingPanel;
class KMapping;

class KMoveController : public QObject {
    Q_OBJECT
public:
    // Option bits the panel reads.
    enum Option {
        // The manipulator's handles: the Axis row, Translate/Rotate, the hint.
        UsesHandles = 0,
        // "Fit to:" X, Y, Z.
        FitsToAxis = 1,
        // Positioning by click: the Position button or the click hint.
        PositionsByClick = 2,
        // "Center On:" Model/Part.
        ChoosesCenter = 3,
        // The "Legacy" centre.
        OffersLegacyCenter = 4,
        OptionCount = 5,
    };

    // Shares the manipulator, which loses its tools until the subclass
    // enables its own; the mapping is not owned.
    KMoveController(std::shared_ptr<KManipulator> manipulator, KMapping *mapping);
    ~KMoveController() override;

    // ---- in slot order
    // 0 X, 1 Y, 2 Z.
    virtual void fitToAxis(int axis) {}
    // 1 Model, 2 Part, 0 Legacy.
    virtual void setCenterOn(int mode) {}
    virtual int centerOn() const { return 1; }
    // Puts the manipulator where the mapping is.
    virtual void syncManipulator() = 0;
    virtual void accept() = 0;
    virtual void cancel() = 0;
    // The manipulator was dragged: its frame goes into the mapping.
    virtual void manipulatorMoved() = 0;
    // The mapping placed at the view pixel; refreshes and commits at once
    // when it moved.
    virtual bool positionAt(int px, int py, Qt::KeyboardModifiers modifiers);
    virtual bool alternativeClick(int px, int py, Qt::KeyboardModifiers modifiers) { return false; }

    // The mapped node's commit: at once or on the graph's timer.
    void commitChange(bool immediate);
    // Manipulator, view and panel follow the mapping; nothing while a
    // commit of our own runs.
    void refresh();
    // Bits 0 to 4; another bit is ignored with a warning.
    void setFlag(int bit, bool on);
    bool testFlag(int bit) const;
    // Position mode: every click positions.
    void setMode(bool on) { m_positionMode = on; }
    bool mode() const { return m_positionMode; }
    // Accepted or cancelled; nothing once finished.
    void finish(bool accepted);
    // Finished (by done, cancel or finish): done() has gone out.
    bool isBusy() const { return m_finished; }
    bool isFinished() const { return m_finished; }
    bool isCommitting() const { return m_committing; }
    // Null when the manipulator's panel is none.
    ITextureMappingPanel *mappingPanel() const;
    KManipulator *manipulator() const { return m_manipulator.get(); }
    KMapping *mapping() const { return m_mapping; }

signals:
    void done();

protected slots:
    // The manipulator's image click; `accepted` is set, never cleared.
    void onClick(int px, int py, Qt::KeyboardModifiers modifiers, bool &accepted);
    void onDone();
    void onCancel();

private:
    void nodeChanged(NodeId id);

    std::shared_ptr<KManipulator> m_manipulator;
    KMapping *m_mapping;
    bool m_finished = false;
    bool m_committing = false;
    bool m_positionMode = false;
    std::bitset<OptionCount> m_options;
    // Below 0, so that no node's commands merge with this tool's, and its
    // own for each controller, so that two uses of the tool stay two steps.
    int32_t m_mergeKey;
};

} // namespace vyrMaterialGraph
