/*
 * Builds the editor page for a gradient node and keeps it in step with the node's type and
 * selected stop. buildPage creates the editors, and updatePage later brings them in line with the
 * node. A table keyed by the type number gives units, ranges and visibility, which
 * applyGradientType puts on the editors when the type differs from the one last applied. Stop
 * edits run in a loop: the location editor writes the selected stop, and the gradient's own signal
 * then leads to gradientEdited, which refreshes the location and pushes the change.
 */
#include "kscene/materialgraph/ui/pages/textures/kgradientproperties.h"

#include <QtWidgets/QBoxLayout>
#include <QtWidgets/QLabel>

#include "kscene/materialgraph/core/graph/kshadergraph.h"
#include "kscene/materialgraph/core/nodes/textures/kgradientnode.h"
#include "kscene/materialgraph/ui/editors/kbasicparameteredits.h"
#include "kscene/materialgraph/ui/editors/kfurtherparameteredits.h"
#include "vyrwidgets/basic/kwidgets.h"
#include "vyrwidgets/editors/kdoubleslideredit.h"
#include "vyrwidgets/editors/kgradientview.h"

namespace vyrMaterialGraph {

namespace {

const QString kDegree = QStringLiteral("\u00b0");
// Used as a shift limit where the value should be practically unbounded, while the range set
// beside it stays small, such as -1 to 1.
constexpr float kHuge = 1e20f;

// One row of settings per gradient type. Type 4, for example, runs the location over 0 to 360 and
// the shift over -180 to 180, both with the degree sign, hides the angle and keeps scale, shift
// and transform visible.
struct TypeControls {
    bool degrees;
    float locationMin, locationMax;
    // When false, the four shift numbers after it are ignored and the shift editor keeps its
    // former range and limits; type 9 does this, and its shift is hidden anyway.
    bool setsShift;
    float shiftMin, shiftMax, shiftLimitMin, shiftLimitMax;
    bool angle, scaleAndShift, transform;
};

// What each gradient type offers; any other type is the planar row.
TypeControls controlsOf(int type)
{
    switch (type) {
    case 2:
    case 3:
        return {false, 0, 1, true, 0, 1, 0, kHuge, false, true, true};
    case 4:
        return {true, 0, 360, true, -180, 180, -180, 180, false, true, true};
    case 5:
        return {true, 0, 180, true, -180, 180, -180, 180, false, true, false};
    case 6:
        return {false, 0, 1, true, -1, 1, -kHuge, kHuge, true, true, true};
    case 7:
    case 8:
        return {false, 0, 1, true, -1, 1, -kHuge, kHuge, false, true, false};
    case 9:
        return {true, 0, 90, false, 0, 0, 0, 0, false, false, false};
    default:
        return {false, 0, 1, true, -1, 1, -kHuge, kHuge, true, true, true};
    }
}

} // namespace

KGradientProperties::KGradientProperties(KGradientNode *node) : KShaderProperties(node) {}

KShaderProperties *KGradientProperties::create(KShaderNode *node)
{
    auto *gradient = dynamic_cast<KGradientNode *>(node);
    return gradient ? new KGradientProperties(gradient) : nullptr;
}

KGradientNode *KGradientProperties::gradientNode() const { return dynamic_cast<KGradientNode *>(node()); }

void KGradientProperties::buildPage()
{
    KGradientNode *g = gradientNode();
    if (!g)
        return;
    addTextureSpace();
    addMappingTool(g->mapping());
    m_transform = makeTransformEdit();
    addWidget(m_transform);
    addOpacityMapMode();

    // The editor is given the address of m_locationValue, so that member is the exchange point:
    // showStopLocation fills it before updateValue, and stopLocationEdited reads it back.
    m_location = new KDoubleSliderEdit(tr("Location"), 0.f, 1.f, &m_locationValue, 0.f, 1.f);
    m_location->setAutoScaleRange(false, true);
    m_view = new KGradientView(m_location);
    m_view->setGradient(&g->gradient());
    connect(&g->gradient(), &KGradient::gradientChanged, this, &KGradientProperties::gradientEdited);
    connect(&g->gradient(), &KGradient::selectionChanged, this, &KGradientProperties::setSelectedStop);
    connect(m_location, &KDoubleSliderEdit::valueUpdated, this, &KGradientProperties::stopLocationEdited);
    addWidget(m_view);

    // The cast gives null when no float editor was made, so the later uses of m_angle, m_scale and
    // m_shift test for null.
    m_angle = qobject_cast<KFloatParameterEdit *>(makeFloatParameter(parameter(QStringLiteral("angle"))));
    if (m_angle) {
        m_angle->setLimitsAndRange(0.f, 360.f);
        m_angle->setSuffix(kDegree);
    }
    m_scale = qobject_cast<KFloatParameterEdit *>(makeFloatParameter(parameter(QStringLiteral("scale"))));
    m_shift = qobject_cast<KFloatParameterEdit *>(makeFloatParameter(parameter(QStringLiteral("shift"))));
    if (m_shift)
        m_shift->setRange(-1.f, 1.f);
    m_invert = makeBoolParameter(parameter(QStringLiteral("invert")));
    m_repeat = makeBoolParameter(parameter(QStringLiteral("repeat")));
    addWidget(makeGradientTypeRow());
    for (QWidget *w : {static_cast<QWidget *>(m_scale), static_cast<QWidget *>(m_angle),
                       static_cast<QWidget *>(m_shift), static_cast<QWidget *>(m_invert),
                       static_cast<QWidget *>(m_repeat)})
        addWidget(w);
    addParameter(QStringLiteral("blend"));
    addWidget(makeSync());
    // Sets the starting count for the first gradientEdited, then shows the stop that is already
    // selected, since selectionChanged reports later changes only.
    m_stopCount = int(g->gradient().stops().size());
    setSelectedStop(g->gradient().selected());
}

QWidget *KGradientProperties::makeGradientTypeRow()
{
    auto *row = new QWidget;
    auto *box = new QHBoxLayout(row);
    box->setContentsMargins(0, 0, 0, 0);
    box->addWidget(new QLabel(tr("Gradient Type")), 0, Qt::AlignLeft);
    m_type = new KComboBox;
    m_type->setFixedWidth(124);
    const struct {
        const char *text;
        int type;
    } items[] = {{QT_TR_NOOP("Planar"), 1},   {QT_TR_NOOP("Spherical"), 2}, {QT_TR_NOOP("Cylindrical"), 3},
                 {QT_TR_NOOP("Diamond"), 6},  {QT_TR_NOOP("Angular"), 4},   {QT_TR_NOOP("Camera"), 5},
                 {QT_TR_NOOP("View Direction"), 9}, {QT_TR_NOOP("Curve"), 8}, {QT_TR_NOOP("Map"), 7}};
    // Type 5 gets an item only when the node already has it, so it can be kept but not newly
    // chosen from another type. The type number travels as item data because the list order
    // differs from the numbering.
    const int current = gradientNode() ? gradientNode()->gradientType() : 0;
    for (const auto &item : items)
        if (item.type != 5 || current == 5)
            m_type->addItem(tr(item.text), item.type);
    // activated fires on a user's choice and not on setCurrentIndex, so updatePage can move the
    // combo without changing the node or pushing.
    connect(m_type, QOverload<int>::of(&QComboBox::activated), this, &KGradientProperties::gradientTypeChanged);
    box->addWidget(m_type, 0, Qt::AlignRight);
    return row;
}

void KGradientProperties::gradientTypeChanged(int index)
{
    KGradientNode *g = gradientNode();
    if (!g || !m_type)
        return;
    g->changeGradientType(m_type->itemData(index).toInt());
    applyGradientType();
    pushNoMerge();
}

// Returns early for an unchanged type, so routine page updates don't reset the ranges.
// m_appliedType starts at 0, so the first update with any other type does the full setup.
void KGradientProperties::applyGradientType()
{
    KGradientNode *g = gradientNode();
    if (!g || g->gradientType() == m_appliedType)
        return;
    m_appliedType = g->gradientType();
    const TypeControls c = controlsOf(m_appliedType);
    // These bounds must be set before showStopLocation below, which converts the stop's location
    // with them.
    m_minimum = c.locationMin;
    m_maximum = c.locationMax;
    if (m_shift && c.setsShift) {
        m_shift->setRange(c.shiftMin, c.shiftMax);
        m_shift->setLimits(c.shiftLimitMin, c.shiftLimitMax);
    }
    m_location->setLimits(m_minimum, m_maximum);
    m_location->setRange(m_minimum, m_maximum);
    showStopLocation();
    const QString suffix = c.degrees ? kDegree : QString();
    m_location->setSuffix(suffix);
    if (m_shift)
        m_shift->setSuffix(suffix);
    if (m_angle)
        m_angle->setVisible(c.angle);
    for (QWidget *w : {static_cast<QWidget *>(m_scale), static_cast<QWidget *>(m_shift)})
        if (w)
            w->setVisible(c.scaleAndShift);
    if (m_transform)
        m_transform->setVisible(c.transform);
    updateMappingTool(true, c.transform);
}

void KGradientProperties::updatePage()
{
    KGradientNode *g = gradientNode();
    if (!g || !m_type)
        return;
    // A type with no item makes findData return -1, which leaves the combo without a selection.
    m_type->setCurrentIndex(m_type->findData(g->gradientType()));
    KShaderGraph *graph = g->graph();
    // The type can't be changed by hand while an edge feeds the "map" parameter; without a graph
    // there is no such edge and the combo stays enabled.
    m_type->setEnabled(!graph || !graph->parameterEdge(g->id(), QStringLiteral("map")).isValid());
    applyGradientType();
    m_stopCount = int(g->gradient().stops().size());
}

// An empty stop disables the location editor and leaves its last number standing, as there is
// nothing to convert.
void KGradientProperties::setSelectedStop(const KGradientStop &stop)
{
    m_selected = stop;
    if (m_location)
        m_location->setEnabled(bool(m_selected));
    if (m_selected)
        showStopLocation();
}

void KGradientProperties::showStopLocation()
{
    if (!m_selected || !m_location)
        return;
    m_locationValue = float(m_selected.locationOn(m_minimum, m_maximum));
    m_location->updateValue();
}

// Converts back with the same bounds that showStopLocation used. There is no push here; that is
// left to gradientEdited.
void KGradientProperties::stopLocationEdited()
{
    if (!m_selected)
        return;
    m_selected.setLocationOn(m_locationValue, m_minimum, m_maximum);
}

void KGradientProperties::gradientEdited()
{
    showStopLocation();
    KGradientNode *g = gradientNode();
    // m_stopCount is not refreshed here but in updatePage, so the push receives the new count
    // beside the one from the last update. Adding a stop to a gradient of three passes 4 and 3.
    pushGradientEdit(g ? int(g->gradient().stops().size()) : 0, m_stopCount);
}

} // namespace vyrMaterialGraph
