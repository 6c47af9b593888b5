/*
 * Fills an accordion with the controls of a legacy mapping. Plain parameters get editors that
 * wire() collects in m_edits, while projection, scale, cylinder fit and DPI have handlers that
 * call the mapping directly. updateEdit() is the way back: it reloads the values and sets what is
 * visible and enabled for the current projection. The constructor ends with it, so the form is
 * filled from the start.
 */
#include "kscene/materialgraph/ui/mapping/kmapping2dlegacyedit.h"

#include <cmath>
#include <limits>

#include <QtWidgets/QCheckBox>
#include <QtWidgets/QComboBox>
#include <QtWidgets/QGridLayout>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QToolButton>

#include "kscene/materialgraph/core/graph/kshadernode.h"
#include "kscene/materialgraph/core/nodes/mappings/kmapping2dlegacy.h"
#include "kscene/materialgraph/ui/editors/kbasicparameteredits.h"
#include "kscene/materialgraph/ui/mapping/kmappingtoolwidget.h"
#include "rtapi/geometry/vyrtransform.h"
#include "vyrwidgets/editors/knumberedits.h"
#include "vyrwidgets/editors/kscalewidget.h"

namespace vyrMaterialGraph {

namespace {

constexpr float kInfinity = std::numeric_limits<float>::infinity();

// A row of the projection list. The label is only marked for translation, since the table is a
// compile-time constant; tr() runs when the combo is filled.
struct ProjectionChoice {
    // Stored as the item's data, so a row's position in the combo does not matter and entries can
    // be left out.
    int value;
    const char *label;
};

// MatCap kinds are listed only as the one the mapping has: the node's
// shader follows them, so a switch among them is no mapping edit.
constexpr ProjectionChoice kProjections[] = {
    {KMapping2DLegacy::PlanarX, QT_TRANSLATE_NOOP("KMapping2DLegacyEdit", "Planar X")},
    {KMapping2DLegacy::PlanarY, QT_TRANSLATE_NOOP("KMapping2DLegacyEdit", "Planar Y")},
    {KMapping2DLegacy::PlanarZ, QT_TRANSLATE_NOOP("KMapping2DLegacyEdit", "Planar Z")},
    {KMapping2DLegacy::NormalProjection, QT_TRANSLATE_NOOP("KMapping2DLegacyEdit", "Normal Projection")},
    {KMapping2DLegacy::BoxMap, QT_TRANSLATE_NOOP("KMapping2DLegacyEdit", "Box Map")},
    {KMapping2DLegacy::Spherical, QT_TRANSLATE_NOOP("KMapping2DLegacyEdit", "Spherical")},
    {KMapping2DLegacy::Cylindrical, QT_TRANSLATE_NOOP("KMapping2DLegacyEdit", "Cylindrical")},
    {KMapping2DLegacy::UVCoordinates, QT_TRANSLATE_NOOP("KMapping2DLegacyEdit", "UV Coordinates")},
    {KMapping2DLegacy::Camera, QT_TRANSLATE_NOOP("KMapping2DLegacyEdit", "Camera")},
    {KMapping2DLegacy::MatCap, QT_TRANSLATE_NOOP("KMapping2DLegacyEdit", "MatCap")},
    {KMapping2DLegacy::MatCapVertexColor, QT_TRANSLATE_NOOP("KMapping2DLegacyEdit", "MatCap + VCol")},
    {KMapping2DLegacy::MatCapTexture, QT_TRANSLATE_NOOP("KMapping2DLegacyEdit", "MatCap * Tex")},
};

// A range test, so it relies on MatCapVertexColor having a value between the other two and on no
// other projection lying there.
bool isMatCap(int p) { return p >= KMapping2DLegacy::MatCap && p <= KMapping2DLegacy::MatCapTexture; }

} // namespace

KMapping2DLegacyEdit::KMapping2DLegacyEdit(KMapping2DLegacy *mapping, QWidget *parent)
    : KAccordionWidget(tr("Mapping"), QStringLiteral("ui.matgraph.mapping2dlegacy_open"), true, true, true, parent),
      m_mapping(mapping)
{
    setObjectName(QStringLiteral("mapping2dLegacyEdit"));
    KShaderNode *node = mapping ? mapping->node() : nullptr;
    // The accordion stays empty without a node. m_projection is then null, which makes
    // updateEdit() return at once.
    if (!node)
        return;

    m_tool = new KMappingToolWidget(mapping, this);
    addWidget(m_tool);
    getLayout()->setAlignment(m_tool, Qt::AlignHCenter);
    connect(m_tool, &KMappingToolWidget::valueChanged, this, &KMapping2DLegacyEdit::valueChanged);

    m_fitRow = new QWidget(this);
    m_fitRow->setObjectName(QStringLiteral("legacyFitRow"));
    auto *fits = new QHBoxLayout(m_fitRow);
    fits->setContentsMargins(0, 0, 0, 0);
    // Pairs each label with the slot its button calls, so the loop can build all three alike. The
    // labels are marked here and translated in the loop.
    const struct {
        const char *label;
        void (KMapping2DLegacyEdit::*slot)();
    } fitButtons[] = {{QT_TR_NOOP("Fit X"), &KMapping2DLegacyEdit::cylinderAlignX},
                      {QT_TR_NOOP("Fit Y"), &KMapping2DLegacyEdit::cylinderAlignY},
                      {QT_TR_NOOP("Fit Z"), &KMapping2DLegacyEdit::cylinderAlignZ}};
    for (const auto &b : fitButtons) {
        auto *button = new QToolButton(m_fitRow);
        button->setText(tr(b.label));
        button->setMinimumWidth(55);
        connect(button, &QToolButton::clicked, this, b.slot);
        fits->addWidget(button);
    }
    addWidget(m_fitRow);
    getLayout()->setAlignment(m_fitRow, Qt::AlignHCenter);
    m_fitRow->hide();

    auto *typeRow = new QHBoxLayout;
    typeRow->setContentsMargins(0, 0, 0, 0);
    typeRow->addWidget(new QLabel(tr("Mapping Type:"), this), 1, Qt::AlignLeft);
    m_projection = new QComboBox(this);
    m_projection->setObjectName(QStringLiteral("legacyProjection"));
    m_projection->setFixedWidth(140);
    // A mapping set to MatCapTexture, for example, gets the entries that are not MatCap plus
    // "MatCap * Tex", and neither of the other two MatCap kinds.
    for (const ProjectionChoice &c : kProjections)
        if (!isMatCap(c.value) || c.value == mapping->projection())
            m_projection->addItem(tr(c.label), c.value);
    typeRow->addWidget(m_projection, 0, Qt::AlignRight);
    addLayout(typeRow);
    // activated comes only from a choice by the user, so the setCurrentIndex() in updateEdit()
    // does not lead back into projectionTypeChanged().
    connect(m_projection, QOverload<int>::of(&QComboBox::activated), this,
            &KMapping2DLegacyEdit::projectionTypeChanged);

    m_scale = new KScaleWidget(tr("Scale:"), this);
    m_scale->setObjectName(QStringLiteral("legacyScale"));
    addWidget(m_scale);
    connect(m_scale, &KScaleWidget::scaleUpdated, this, &KMapping2DLegacyEdit::scaleChanged);
    // No member is kept for these editors; updateEdit() reaches them through m_edits.
    for (const char *name : {"shift_u", "shift_v"})
        if (KFloatParameterEdit *e = floatEdit(name))
            e->setRange(-5.f, 5.f);
    if (KFloatParameterEdit *e = floatEdit("angle"))
        e->setLimitsAndRange(-180.f, 180.f);
    m_depth = floatEdit("texture_depth");
    if (m_depth) {
        m_depth->setRange(0.f, 5.f);
        m_depth->setLimits(0.f, kInfinity);
        m_depth->setAutoScaleRange(true);
        // Hidden until updateEdit() finds the normal projection.
        m_depth->hide();
    }

    if (mapping->offersDpi()) {
        auto *dpiRow = new QHBoxLayout;
        dpiRow->setContentsMargins(0, 0, 0, 0);
        m_useDpi = new QCheckBox(tr("DPI"), this);
        m_useDpi->setObjectName(QStringLiteral("legacyUseDpi"));
        m_dpi = mapping->dpi();
        m_dpiEdit = new KDoubleEdit(this, 0.f, kInfinity, &m_dpi);
        m_dpiEdit->setObjectName(QStringLiteral("legacyDpi"));
        dpiRow->addWidget(m_useDpi, 1, Qt::AlignLeft);
        dpiRow->addWidget(m_dpiEdit);
        addLayout(dpiRow);
        connect(m_useDpi, &QCheckBox::toggled, this, &KMapping2DLegacyEdit::useDpiChanged);
        connect(m_dpiEdit, &KDoubleEdit::valueUpdated, this, [this] {
            // The sign passed to setDpi() carries the on or off state. With DPI sizing off, an
            // entered 300 is stored as -300, so that typing a number does not switch it on.
            m_mapping->setDpi(m_mapping->useDpi() ? m_dpi : -m_dpi);
            emit valueChanged();
        });
    }

    // The switches made here leave row 0, column 1 free; a page can fill it through addToGrid().
    auto *gridHost = new QWidget(this);
    m_grid = new QGridLayout(gridHost);
    m_grid->setContentsMargins(0, 0, 0, 0);
    if (KBoolParameterEdit *e = boolEdit("flip_horizontal"))
        m_grid->addWidget(e, 0, 0);
    if (KBoolParameterEdit *e = boolEdit("flip_vertical"))
        m_grid->addWidget(e, 1, 0);
    m_twoSided = boolEdit("two_sided");
    if (m_twoSided) {
        m_grid->addWidget(m_twoSided, 1, 1);
        m_twoSided->hide();
    }
    m_grid->setColumnStretch(0, 1);
    m_grid->setColumnStretch(1, 1);
    addWidget(gridHost);
    // Has to come last, because it uses the controls built above.
    updateEdit();
}

// Also adds the editor to the accordion, so the order of the calls is the order on screen. Returns
// null if the node has no such parameter.
KFloatParameterEdit *KMapping2DLegacyEdit::floatEdit(const char *name)
{
    KShaderNode *node = m_mapping->node();
    const ShaderParameterPtr p = node->parameter(QLatin1String(name));
    if (!p)
        return nullptr;
    auto *e = new KFloatParameterEdit(node, p, nullptr, this);
    e->setObjectName(QLatin1String(name));
    addWidget(e);
    wire(e);
    return e;
}

// Unlike floatEdit(), it leaves placing the box to the caller, who puts it in the grid.
KBoolParameterEdit *KMapping2DLegacyEdit::boolEdit(const char *name)
{
    KShaderNode *node = m_mapping->node();
    const ShaderParameterPtr p = node->parameter(QLatin1String(name));
    if (!p)
        return nullptr;
    auto *e = new KBoolParameterEdit(node, p);
    e->setObjectName(QLatin1String(name));
    wire(e);
    return e;
}

// Being in m_edits is what gets an editor refreshed by updateEdit(); one that is not wired would
// keep showing its old value.
void KMapping2DLegacyEdit::wire(KParameterEdit *edit)
{
    m_edits.append(edit);
    connect(edit, &KParameterEdit::valueChanged, this, &KMapping2DLegacyEdit::valueChanged);
}

// Does nothing for a null widget, or when the form was built without a node and so has no grid.
void KMapping2DLegacyEdit::addToGrid(QWidget *widget, int row, int column)
{
    if (widget && m_grid)
        m_grid->addWidget(widget, row, column);
}

void KMapping2DLegacyEdit::projectionTypeChanged(int index)
{
    // If the mapping turns the projection down, nothing is reported and nothing is refreshed.
    if (!m_mapping->setProjection(m_projection->itemData(index).toInt()))
        return;
    emit valueChanged();
    updateEdit();
}

// Axis 0, 1 or 2 stands for x, y or z. The fit changes the mapping behind the editors, so they are
// reloaded before the change is reported.
void KMapping2DLegacyEdit::cylinderAlign(int axis)
{
    m_mapping->fitToPart(axis);
    updateEdit();
    emit valueChanged();
}

void KMapping2DLegacyEdit::scaleChanged(float u, float v)
{
    // The sizes are unsigned here; mirroring stays with the flip switches.
    const float su = std::fabs(u), sv = std::fabs(v);
    // The sign holds the flip, so it is put back from the mapping. With U flipped and V not, an
    // entry of 2 and 3 is stored as -2 and 3.
    m_mapping->setScale(m_mapping->flipU() ? -su : su, m_mapping->flipV() ? -sv : sv);
    emit valueChanged();
}

void KMapping2DLegacyEdit::useDpiChanged(bool on)
{
    // Switching off passes the negated number: at 72 the mapping is given -72, so the figure
    // itself is not lost.
    m_mapping->setDpi(on ? m_mapping->dpi() : -m_mapping->dpi());
    m_dpiEdit->setEnabled(on);
    if (on) {
        // The image's size now sets the scale: the transform keeps only its
        // turn and its place.
        vyrTransform_decomposed parts = vyr_transform_decompose(m_mapping->textureTransform());
        parts.stretch = vyrMatrix();
        m_mapping->setTextureTransform(vyr_transform_compose(parts));
        // Runs after the stretch has been taken out, so an old scaling in the transform does not
        // add to the new fit.
        m_mapping->fitAspect();
    }
    emit valueChanged();
}

// Reloads the form from the mapping. It returns early if the form was never built.
void KMapping2DLegacyEdit::updateEdit()
{
    if (!m_mapping || !m_projection)
        return;
    // qAsConst keeps the loop from detaching, and so copying, the shared Qt list.
    for (KParameterEdit *e : qAsConst(m_edits))
        e->pull();
    m_scale->set(m_mapping->scaleU(), m_mapping->scaleV(), 1.f);
    const int p = m_mapping->projection();
    // Goes from the stored value back to its row. A value that is not listed gives -1, which
    // leaves the combo with no selection.
    m_projection->setCurrentIndex(m_projection->findData(p));
    // A lock covers the projection, the move tool and the cylinder fit; scale, shift and angle
    // remain editable.
    const bool locked = m_mapping->isProjectionLocked();
    m_projection->setEnabled(!locked);
    m_tool->setEnabled(!locked);
    m_fitRow->setEnabled(!locked);
    m_fitRow->setVisible(p == KMapping2DLegacy::Cylindrical);
    // Box, spherical and cylindrical mappings get the "Move Texture" button; the others, such as
    // Planar X, get "Position Texture".
    m_tool->setPositionMode(p != KMapping2DLegacy::BoxMap && p != KMapping2DLegacy::Spherical &&
                            p != KMapping2DLegacy::Cylindrical);
    if (m_twoSided)
        m_twoSided->setVisible(p == KMapping2DLegacy::NormalProjection || p == KMapping2DLegacy::BoxMap);
    if (m_depth)
        m_depth->setVisible(p == KMapping2DLegacy::NormalProjection);
    if (m_useDpi) {
        m_dpi = m_mapping->dpi();
        m_dpiEdit->updateValue();
        m_dpiEdit->setEnabled(m_mapping->useDpi());
        // Without the blocker, setChecked() would run useDpiChanged() during a refresh, which can
        // strip the stretch from the transform and reports an edit.
        const QSignalBlocker block(m_useDpi);
        m_useDpi->setChecked(m_mapping->useDpi());
    }
}

} // namespace vyrMaterialGraph
