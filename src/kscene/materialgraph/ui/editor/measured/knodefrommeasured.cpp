/*
 * Builds a modal-style form that edits a paint node live while its changes collect in one undo
 * macro. The constructor opens the macro, then lets m_paint create the node, then wires the
 * controls. Moving a slider or picking a mode updates the dialog's members and calls
 * applyValues(), which copies them into m_paint and on to the node. accept() and reject() both end
 * the macro through closeStep(); reject() then undoes back to the index saved at the start.
 */
#include "kscene/materialgraph/ui/editor/measured/knodefrommeasured.h"

#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QRadioButton>
#include <QtWidgets/QVBoxLayout>

#include "kscene/materialgraph/core/graph/kshadergraph.h"
#include "kscene/materialgraph/core/imaterialmanager.h"
#include "vyrcore/kundostack.h"
#include "vyrwidgets/editors/kdoubleslideredit.h"

namespace vyrMaterialGraph {

namespace {

KUndoStack *stackOf(KShaderGraph *graph)
{
    IMaterialManager *manager = graph ? graph->materialManager() : nullptr;
    return manager ? manager->undoStack() : nullptr;
}

} // namespace

int KNodeFromMeasured::openStep(KShaderGraph *graph)
{
    // Edits still waiting on the commit timer belong to the time before the dialog. Committed
    // later, they would land inside the macro and be undone by Cancel.
    if (graph && graph->commitTimer().isActive())
        graph->commitGraph(true);
    KUndoStack *stack = stackOf(graph);
    if (!stack)
        return -1;
    // Read before beginMacro(), so it marks the state to return to. If it is 4 and the closed
    // macro brings the stack to 5, reject() undoes once and stops at 4.
    const int index = stack->index();
    stack->beginMacro(tr("New Measured Paint"));
    return index;
}

void KNodeFromMeasured::closeStep()
{
    // The last live edit may still be waiting on the timer, so it is committed while the macro is
    // open and becomes part of the same step.
    if (m_graph && m_graph->commitTimer().isActive())
        m_graph->commitGraph(true);
    KUndoStack *stack = stackOf(m_graph);
    if (stack && m_stepOpen)
        stack->endMacro();
    // Clearing the flag lets the destructor call this again after accept() or reject() without
    // ending a macro twice.
    m_stepOpen = false;
}

// Covers a dialog destroyed without accept() or reject(): the macro must not stay open on a stack
// that outlives the dialog.
KNodeFromMeasured::~KNodeFromMeasured() { closeStep(); }

// Members initialise in the header's declaration order, and this relies on it: openStep() must run
// before m_paint, whose constructor already creates the node. Declaring m_paint earlier would put
// that creation outside the macro.
KNodeFromMeasured::KNodeFromMeasured(KShaderGraph *graph, QWidget *parent)
    : QDialog(parent), m_graph(graph), m_undoIndex(openStep(graph)), m_stepOpen(m_undoIndex >= 0), m_paint(graph)
{
    setWindowTitle(tr("New Measured Paint"));
    setObjectName(QStringLiteral("measuredPaintDialog"));
    auto *layout = new QVBoxLayout(this);
    auto *mode = new QHBoxLayout;
    mode->addWidget(new QLabel(tr("Mode"), this));
    m_sci = new QRadioButton(tr("SCI"), this);
    m_sci->setObjectName(QStringLiteral("measuredSci"));
    m_sci->setToolTip(tr("Specular Component Included"));
    m_sce = new QRadioButton(tr("SCE"), this);
    m_sce->setObjectName(QStringLiteral("measuredSce"));
    m_sce->setToolTip(tr("Specular Component Excluded"));
    (m_specularIncluded ? m_sci : m_sce)->setChecked(true);
    mode->addWidget(m_sci);
    mode->addWidget(m_sce);
    layout->addLayout(mode);

    struct Row {
        const char *label;
        const char *name;
        float low, high;
        float *value;
    };
    // Each row hands the slider a pointer to the member it edits, which is where applyValues()
    // reads the value. The row order is also the index order of edit().
    const Row rows[5] = {
        {QT_TR_NOOP("Reflectance L*"), "measuredL", 0, 100, &m_L},
        {QT_TR_NOOP("Reflectance a*"), "measuredA", -100, 100, &m_a},
        {QT_TR_NOOP("Reflectance b*"), "measuredB", -100, 100, &m_b},
        {QT_TR_NOOP("Angle of Incidence"), "measuredAngle", 0, 90, &m_angle},
        {QT_TR_NOOP("Clear-Coat Refractive Index"), "measuredIor", 1, 5, &m_ior},
    };
    for (int i = 0; i < 5; ++i) {
        const Row &row = rows[i];
        auto *edit = new KDoubleSliderEdit(tr(row.label), row.low, row.high, row.value, row.low, row.high);
        edit->setObjectName(QLatin1String(row.name));
        edit->lineEdit()->setObjectName(QLatin1String(row.name) + QStringLiteral("Field"));
        layout->addWidget(edit);
        connect(edit, &KDoubleSliderEdit::valueUpdated, this, &KNodeFromMeasured::applyValues);
        m_edits[i] = edit;
    }
    auto *buttons = new QHBoxLayout;
    m_done = new QPushButton(tr("Done"), this);
    m_done->setObjectName(QStringLiteral("measuredDone"));
    m_cancel = new QPushButton(tr("Cancel"), this);
    m_cancel->setObjectName(QStringLiteral("measuredCancel"));
    // Push buttons in a QDialog are auto-default, so Enter in a value field could otherwise press
    // one and close the dialog.
    m_done->setAutoDefault(false);
    m_cancel->setAutoDefault(false);
    buttons->addWidget(m_done);
    buttons->addWidget(m_cancel);
    layout->addLayout(buttons);

    // clicked comes from the user's action, not from setChecked(), and fires for the pressed
    // button alone; toggled would fire for both buttons on each switch.
    connect(m_sci, &QRadioButton::clicked, this, [this] {
        m_specularIncluded = true;
        applyValues();
    });
    connect(m_sce, &QRadioButton::clicked, this, [this] {
        m_specularIncluded = false;
        applyValues();
    });
    connect(m_done, &QPushButton::clicked, this, &KNodeFromMeasured::accept);
    connect(m_cancel, &QPushButton::clicked, this, &KNodeFromMeasured::reject);
}

void KNodeFromMeasured::applyValues()
{
    // m_paint holds a plain pointer to the graph, so this QPointer test has to come before apply()
    // uses it.
    if (!m_graph)
        return;
    m_paint.setAngle(m_angle);
    m_paint.setClearCoatIor(m_ior);
    m_paint.setLab(KColor::LAB{m_L, m_a, m_b});
    m_paint.setSpecularIncluded(m_specularIncluded);
    m_paint.apply();
}

void KNodeFromMeasured::accept()
{
    // Applied before closeStep(), so that the final values are committed inside the macro.
    applyValues();
    closeStep();
    QDialog::accept();
}

// The whole dialog is one step of the history: its live edits, kept or
// taken back together.
// The paint node took the surface's place (and, for a multi-material, came
// with a new sub-material): deleting it alone would leave the material
// without a surface, so the history goes back to where it stood.
void KNodeFromMeasured::reject()
{
    KUndoStack *stack = stackOf(m_graph);
    closeStep();
    if (m_graph && stack && m_undoIndex >= 0) {
        // The macro is closed by now, so it can be undone as a whole. The loop also ends when
        // undo() reports failure, which keeps it from spinning.
        while (stack->index() > m_undoIndex && stack->undo()) {
        }
    } else if (m_graph && m_paint.nodeId().isValid()) {
        // Without a history there is nothing to undo, so the node itself is deleted.
        m_graph->deleteNode(m_paint.nodeId());
    }
    QDialog::reject();
}

} // namespace vyrMaterialGraph
