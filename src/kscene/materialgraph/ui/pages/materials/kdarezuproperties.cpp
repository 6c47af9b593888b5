/*
 * Shows a KDarezuNode's editors and runs the window that edits its three colour entries. A click
 * on the button leads to showColorTweaker, which hands the tweaker the node's own engine entries;
 * both of the tweaker's signals then lead to push, so edits made outside the page's parameter
 * editors are still passed on. A new opening, a hide and the destructor close the window through
 * closeTweaker.
 */
#include "kscene/materialgraph/ui/pages/materials/kdarezuproperties.h"

#include <QtWidgets/QPushButton>

#include "kscene/materialgraph/core/graph/shadereditholder.h"
#include "kscene/materialgraph/core/nodes/materials/kdarezunode.h"
#include "kscene/materialgraph/ui/editors/kfurtherparameteredits.h"
#include "kscene/materialgraph/ui/pages/materials/kdarezucolortweaker.h"
#include "rtapi/materials/vyrrt_edit_records.h"
#include "vyrwidgets/panels/kaccordionwidget.h"

namespace vyrMaterialGraph {

KDarezuProperties::KDarezuProperties(KDarezuNode *node) : KShaderProperties(node) {}

KDarezuProperties::~KDarezuProperties() { closeTweaker(); }

KShaderProperties *KDarezuProperties::create(KShaderNode *node)
{
    auto *paint = dynamic_cast<KDarezuNode *>(node);
    return paint ? new KDarezuProperties(paint) : nullptr;
}

void KDarezuProperties::buildPage()
{
    m_button = new QPushButton(tr("Color Tweaker"), this);
    m_button->setFixedHeight(30);
    // Without all three tweak entries there is nothing to tweak.
    auto *paint = dynamic_cast<KDarezuNode *>(node());
    m_button->setEnabled(paint && paint->hasTweakEntries());
    connect(m_button, &QPushButton::clicked, this, &KDarezuProperties::showColorTweaker);
    addWidget(m_button, 0, Qt::AlignHCenter);
    addWidget(makeRoughness(parameter(QStringLiteral("roughness")), false));
    auto *advanced =
        new KAccordionWidget(tr("Advanced"), QStringLiteral("ui.matgraph.darezu_advanced"), true, false, true);
    for (const char *name : {"ior", "glossy_samples"})
        if (QWidget *edit = makeParameter(QLatin1String(name)))
            advanced->addWidget(edit);
    addWidget(advanced);
}

// Clears the pointer at once because deleteLater destroys the window only when control is back in
// the event loop; a second call before then finds null and returns.
void KDarezuProperties::closeTweaker()
{
    if (!m_tweaker)
        return;
    m_tweaker->close();
    m_tweaker->deleteLater();
    m_tweaker = nullptr;
}

void KDarezuProperties::showColorTweaker()
{
    auto *paint = dynamic_cast<KDarezuNode *>(node());
    // Checked again at the click, since buildPage set the button's state only once.
    if (!paint || !paint->hasTweakEntries())
        return;
    closeTweaker();
    // The entry is optional: without it the tweaker still opens.
    if (vyrShader_edit_parm *set = paint->engineParameterByName(QStringLiteral("_set")))
        editvalue::setBool(*set, true);
    m_tweaker = new KDarezuColorTweaker(paint->engineParameterByName(QStringLiteral("_A")),
                                        paint->engineParameterByName(QStringLiteral("_B")),
                                        paint->engineParameterByName(QStringLiteral("_C")), this);
    connect(m_tweaker, &KDarezuColorTweaker::valuesAccepted, this, &KShaderProperties::push);
    connect(m_tweaker, &KDarezuColorTweaker::valuesUpdated, this, &KShaderProperties::push);
    m_tweaker->show();
    const QPoint centre = mapToGlobal(rect().center());
    // Placed after show, when the window has its real size. A centre at x 800 and a width of 300
    // put the left edge at 800 - 150 = 650.
    m_tweaker->move(centre.x() - m_tweaker->width() / 2, centre.y() - m_tweaker->height() / 2);
}

void KDarezuProperties::hideEvent(QHideEvent *event)
{
    closeTweaker();
    KShaderProperties::hideEvent(event);
}

} // namespace vyrMaterialGraph
