/*
 * Ties two check boxes to two boolean contour parameters and lets each decide whether its width
 * can be edited. buildPage looks the parameters up, makes the widgets and ends by calling
 * updatePage, which loads the boxes and editors from the node. contourToggled carries changes the
 * other way, from the boxes into the parameters, and then pushes. Both work on members that
 * buildPage fills, and skip those still null.
 */
#include "kscene/materialgraph/ui/pages/materials/ktoonproperties.h"

#include <QtWidgets/QBoxLayout>
#include <QtWidgets/QCheckBox>
#include <QtWidgets/QLabel>

#include "kscene/materialgraph/core/graph/kshadernode.h"
#include "kscene/materialgraph/ui/editors/kbasicparameteredits.h"
#include "vyrwidgets/panels/kaccordionwidget.h"
#include "vyrwidgets/panels/kfliplabel.h"
#include "vyrwidgets/panels/kparametergroup.h"

namespace vyrMaterialGraph {

namespace {

// A missing parameter or one without a value counts as off.
bool isOn(const ShaderParameterPtr &p) { return p && p->value() && p->value()->toBool(); }

} // namespace

KToonProperties::KToonProperties(KShaderNode *node) : KShaderProperties(node) {}

KShaderProperties *KToonProperties::create(KShaderNode *node) { return node ? new KToonProperties(node) : nullptr; }

void KToonProperties::buildPage()
{
    m_outline = parameter(QStringLiteral("outline contour"));
    m_part = parameter(QStringLiteral("part contour"));
    // Each width: its check box beside its editor, the box naming it.
    auto widthRow = [this](const char *name, QCheckBox **box, KFloatParameterEdit **edit) -> QWidget * {
        // Without the width parameter the box and editor members keep their initial null, which
        // the other methods test for.
        const ShaderParameterPtr width = parameter(QLatin1String(name));
        if (!width)
            return nullptr;
        *box = new QCheckBox(width->label());
        // The box names the width; the editor's own label stays empty.
        auto *label = new QLabel;
        *edit = qobject_cast<KFloatParameterEdit *>(makeFloatParameter(width, label));
        auto *row = new QWidget;
        auto *layout = new QHBoxLayout(row);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->addWidget(*box);
        // The cast yields null if the factory made another kind of editor; the row then holds the
        // box alone.
        if (*edit)
            layout->addWidget(*edit, 1);
        connect(*box, &QCheckBox::stateChanged, this, &KToonProperties::contourToggled);
        return row;
    };
    QWidget *outlineRow = widthRow("outline width multiplier", &m_outlineBox, &m_outlineWidth);
    QWidget *partRow = widthRow("part width multiplier", &m_partBox, &m_partWidth);

    KParameterGroup *group = nullptr;
    if (const ShaderParameterPtr contour = parameter(QStringLiteral("contour width"))) {
        group = new KParameterGroup(contour->label());
        group->setGroupWidget(makeParameterWidget(contour, group->titleLabel()));
        for (QWidget *row : {outlineRow, partRow})
            if (row)
                group->addDetailWidget(row);
    }

    auto *advanced = new KAccordionWidget(tr("Advanced"), QStringLiteral("ui.matgraph.toon.advanced"), false, false, true);
    for (const char *name : {"contour quality", "contour width is in pixels", "interior edge contour",
                             "material contour", "environment shadows", "light source shadows"})
        if (QWidget *edit = makeParameter(QLatin1String(name)))
            advanced->addWidget(edit);

    addParameter(QStringLiteral("color"));
    addParameter(QStringLiteral("contour color"));
    addParameter(QStringLiteral("shadow color"));
    addWidget(group);
    addParameter(QStringLiteral("contour angle"));
    addParameter(QStringLiteral("shadow strength"));
    addParameter(QStringLiteral("transparency"));
    addWidget(advanced);
    // The new boxes start unchecked, so the node's real state has to be loaded here.
    updatePage();
}

// One slot serves both boxes by writing both states: with outline ticked and part clear it sets
// true and false, then pushes once.
void KToonProperties::contourToggled()
{
    if (m_outline && m_outline->value() && m_outlineBox)
        m_outline->value()->setBool(m_outlineBox->isChecked());
    if (m_part && m_part->value() && m_partBox)
        m_part->value()->setBool(m_partBox->isChecked());
    push();
}

void KToonProperties::updatePage()
{
    const struct {
        QCheckBox *box;
        KFloatParameterEdit *edit;
        const ShaderParameterPtr &contour;
    } rows[] = {{m_outlineBox, m_outlineWidth, m_outline}, {m_partBox, m_partWidth, m_part}};
    for (const auto &row : rows) {
        if (row.box) {
            // Unblocked, setChecked would run contourToggled in mid-load. While the outline row
            // loads, the part box still shows its old state, which would be written into m_part
            // before the second row reads it.
            const QSignalBlocker quiet(row.box);
            row.box->setChecked(isOn(row.contour));
        }
        // The width follows the parameter, not the box, so it is right even for a row without a
        // box.
        if (row.edit)
            row.edit->setEditable(isOn(row.contour));
    }
}

} // namespace vyrMaterialGraph
