/*
 * Builds the page of a 3D texture node from the parameters the node has, and keeps the radius
 * editors in step with the switch that limits the radius. buildPage stores the switch's parameter
 * and the two editors in members; updateRadiusEnabled reads the one and enables or disables the
 * others. It runs once when the page is built and again whenever the switch's editor reports a
 * change.
 */
#include "kscene/materialgraph/ui/pages/textures/kbrushedradialproperties.h"

#include <QtWidgets/QBoxLayout>

#include "kscene/materialgraph/core/nodes/textures/ktexture3dnode.h"
#include "kscene/materialgraph/ui/editors/kparameteredit.h"
#include "kscene/materialgraph/ui/editors/kfurtherparameteredits.h"
#include "vyrwidgets/panels/kaccordionwidget.h"
#include "vyrwidgets/panels/kfliplabel.h"
#include "vyrwidgets/panels/kparametergroup.h"

namespace vyrMaterialGraph {

KBrushedRadialProperties::KBrushedRadialProperties(KTexture3DNode *node) : KShaderProperties(node) {}

KShaderProperties *KBrushedRadialProperties::create(KShaderNode *node)
{
    // The cast gives null for a null node as well as for another node type, so both yield no page.
    auto *texture = dynamic_cast<KTexture3DNode *>(node);
    return texture ? new KBrushedRadialProperties(texture) : nullptr;
}

void KBrushedRadialProperties::buildPage()
{
    addTextureSpace();
    if (KShaderNode *n = node())
        addMappingTool(n->mapping());
    addOpacityMapMode();
    addParameter(QStringLiteral("scale"));
    addWidget(makeTransformEdit());
    if (showsColorControls()) {
        addParameter(QStringLiteral("color1"));
        addParameter(QStringLiteral("color2"));
    }
    if (showsBumpControls())
        addParameter(QStringLiteral("bump_height"));

    m_limitRadius = parameter(QStringLiteral("limit_radius"));
    KAccordionWidget *radius = makeSection(tr("Radius"), QStringLiteral("radius"));
    KParameterEdit *limit = m_limitRadius ? makeBoolParameter(m_limitRadius) : nullptr;
    m_radius = makeParameter(QStringLiteral("radius"));
    m_radiusFalloff = makeParameter(QStringLiteral("radius_falloff"));
    // The cast gives the braced list a single element type, without which the loop would not
    // compile.
    for (QWidget *w : {static_cast<QWidget *>(limit), m_radius, m_radiusFalloff})
        if (w)
            radius->addWidget(w);

    KAccordionWidget *advanced = makeSection(tr("Advanced"), QStringLiteral("advanced"));
    if (QWidget *crossover = makeParameter(QStringLiteral("crossover")))
        advanced->addWidget(crossover);

    KAccordionWidget *variation = makeSection(tr("Variation"), QStringLiteral("variation"));
    if (QWidget *noise = makeParameter(QStringLiteral("angular_noise")))
        variation->addWidget(noise);
    // The scale is only shown along with the noise it belongs to; a node with the scale alone gets
    // neither.
    if (parameter(QStringLiteral("distortion_noise")))
        if (QWidget *distortion =
                makeParameterGroup({QStringLiteral("distortion_noise"), QStringLiteral("distortion_noise_scale")}))
            variation->addWidget(distortion);

    // A section the node has no parameter for would open onto nothing.
    for (KAccordionWidget *section : {radius, variation, advanced}) {
        // The page order is set by this loop, not by the order of creation. A node without
        // "crossover", for example, leaves the advanced section at count 0, and it is deleted
        // before it is ever placed.
        if (section->getLayout()->count() > 0)
            addWidget(section);
        else
            delete section;
    }
    addWidget(makeSync());
    addApplyBumpToLabels();

    // The connection below only reports later changes, so the starting state is set by a direct
    // call.
    updateRadiusEnabled();
    if (limit)
        connect(limit, &KParameterEdit::valueChanged, this, &KBrushedRadialProperties::updateRadiusEnabled);
}

void KBrushedRadialProperties::updateRadiusEnabled()
{
    // No switch parameter, or one without a value, counts as off and leaves the radius editors
    // disabled.
    const vyr::Variant *value = m_limitRadius ? m_limitRadius->value() : nullptr;
    const bool enabled = value && value->toBool();
    for (QWidget *w : {m_radius, m_radiusFalloff})
        if (w)
            w->setEnabled(enabled);
}

} // namespace vyrMaterialGraph
