// The "New Measured Paint" dialog: a paint node made at once as the
// material's surface and updated live while the user edits the measured
// L*a*b*, the mode (SCI or SCE), the angle and the clear coat's index.
// "Done" keeps it as one undo step; "Cancel", Escape or closing put the
// material back as it was when the dialog was made, through the history.
#pragma once

#include <QtCore/QPointer>
#include <QtWidgets/QDialog>

#include "kscene/materialgraph/ui/editor/measured/measuredpaint.h"

class KDoubleSliderEdit;
class QPushButton;
class QRadioButton;

namespace vyrMaterialGraph {

class KShaderGraph;

class KNodeFromMeasured : public QDialog {
    Q_OBJECT
public:
    KNodeFromMeasured(KShaderGraph *graph, QWidget *parent = nullptr);
    ~KNodeFromMeasured() override;

    NodeId paintNodeId() const { return m_paint.nodeId(); }
    const MeasuredPaint &paint() const { return m_paint; }
    void applyValues();

    QRadioButton *sciButton() const { return m_sci; }
    QRadioButton *sceButton() const { return m_sce; }
    // L*, a*, b*, angle, index.
    KDoubleSliderEdit *edit(int index) const { return m_edits[index]; }
    QPushButton *doneButton() const { return m_done; }
    QPushButton *cancelButton() const { return m_cancel; }

    void accept() override;
    void reject() override;

private:
    // Before the paint node: the graph's pending edits are committed first,
    // so that the history's position then is the material before the
    // dialog; the dialog's own edits gather in one step from there. The
    // position, or -1 without a history.
    static int openStep(KShaderGraph *graph);
    void closeStep();

    QPointer<KShaderGraph> m_graph;
    int m_undoIndex;
    bool m_stepOpen;
    MeasuredPaint m_paint;
    float m_L = 50, m_a = 0, m_b = 0, m_angle = 45, m_ior = 1.5f;
    bool m_specularIncluded = true;
    QRadioButton *m_sci;
    QRadioButton *m_sce;
    KDoubleSliderEdit *m_edits[5];
    QPushButton *m_done;
    QPushButton *m_cancel;
};

} // namespace vyrMaterialGraph
