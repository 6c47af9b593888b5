/*
 * Edits a KMetalNode, which is either a plain colour or a measured metal with index data from a
 * preset or a file. buildPage creates the editors for both kinds, and updatePage then shows the
 * ones that fit the node's current type. Loading a file and switching the coating act on the node
 * directly rather than through a parameter editor, so both call push themselves. The last folder
 * used for files is read from the settings in the constructor and written back in the destructor.
 */
#include "kscene/materialgraph/ui/pages/materials/kmetalproperties.h"

#include <algorithm>

#include <QtCore/QCoreApplication>
#include <QtCore/QDir>
#include <QtCore/QFileInfo>
#include <QtWidgets/QCheckBox>

#include "kscene/materialgraph/core/manager/kmaterialmanager.h"
#include "kscene/materialgraph/core/nodes/materials/kmetalnode.h"
#include "kscene/materialgraph/ui/editors/kbasicparameteredits.h"
#include "kscene/materialgraph/ui/editors/kfurtherparameteredits.h"
#include "vyrcore/ksettings.h"
#include "vyrwidgets/basic/ktoolbutton.h"
#include "vyrwidgets/dialogs/kfiledialog.h"
#include "vyrwidgets/dialogs/kmessagebox.h"
#include "vyrwidgets/panels/kaccordionwidget.h"

namespace vyrMaterialGraph {

namespace {

const QString kLastIorPathKey = QStringLiteral("ui.matgraph.lastIorPath");

QString libraryPathOf(const KShaderNode *node)
{
    auto *manager = node ? qobject_cast<KMaterialManager *>(node->materialManager()) : nullptr;
    return manager ? manager->libraryPath() : QString();
}

// Sorted by the translated label, so the order on screen depends on the language and not on the
// preset numbers. Equal labels fall back on the value, which keeps the order fixed.
ChoiceList presetChoices()
{
    ChoiceList choices;
    for (const KMetalNode::Preset &preset : KMetalNode::kPresets)
        choices.append({QCoreApplication::translate("vyrMaterialGraph::KMetalProperties", preset.label), preset.value});
    std::sort(choices.begin(), choices.end(), [](const auto &a, const auto &b) {
        return a.first != b.first ? a.first < b.first : a.second < b.second;
    });
    return choices;
}

} // namespace

// The material library's folder is the default until a folder has been stored, or an empty path if
// the node has no KMaterialManager.
KMetalProperties::KMetalProperties(KMetalNode *node) : KShaderProperties(node)
{
    m_lastIorPath = KSettings(QString()).value(kLastIorPathKey, libraryPathOf(node)).toString();
}

KMetalProperties::~KMetalProperties() { KSettings(QString()).setValue(kLastIorPathKey, m_lastIorPath); }

KShaderProperties *KMetalProperties::create(KShaderNode *node)
{
    auto *metal = dynamic_cast<KMetalNode *>(node);
    return metal ? new KMetalProperties(metal) : nullptr;
}

// Casts on each call and can return null, so callers test the result.
KMetalNode *KMetalProperties::metal() const { return dynamic_cast<KMetalNode *>(node()); }

void KMetalProperties::buildPage()
{
    if (const ShaderParameterPtr type = parameter(QStringLiteral("metal_type"))) {
        m_typeEdit = new KRadioEdit(node(), type);
        m_typeEdit->setChoices({{tr("Color"), 0}, {tr("Measured"), 1}});
        connectEdit(m_typeEdit);
        addWidget(m_typeEdit);
    }
    m_fileButton = new KToolButton(0, this);
    m_fileButton->setObjectName(QStringLiteral("metalIorFile"));
    m_fileButton->setIcon(QStringLiteral(":ui/project/open_icon_inactive.png"));
    // The pictures are not part of the resources; the text keeps it usable.
    if (m_fileButton->icon().isNull())
        m_fileButton->setText(QStringLiteral("\u2026"));
    m_fileButton->setToolTip(tr("Select Complex IOR File"));
    connect(m_fileButton, &KToolButton::clicked, this, &KMetalProperties::chooseIorFile);
    // The file button travels with the preset combo, so picking a preset and loading a file sit
    // side by side.
    m_presetEdit = makeComboBox(parameter(QStringLiteral("metal_preset")), presetChoices(), m_fileButton);
    if (m_presetEdit)
        addWidget(m_presetEdit);
    m_colorEdit = makeColorParameter(parameter(QStringLiteral("color")));
    if (m_colorEdit)
        addWidget(m_colorEdit);
    if (QWidget *roughness = makeRoughness(parameter(QStringLiteral("roughness")), parameter(QStringLiteral("glossy_samples"))))
        addWidget(roughness);

    m_anodized = new KAccordionWidget(tr("Anodized"), QStringLiteral("ui.matgraph.metal_anodized_open"), true, false, true);
    m_anodized->setObjectName(QStringLiteral("anodized"));
    for (const char *name : {"film_ior", "film_extinction"})
        if (QWidget *edit = makeParameter(QLatin1String(name)))
            m_anodized->addWidget(edit);
    if (KParameterEdit *thickness = makeFloatParameter(parameter(QStringLiteral("film_thickness"))))
        m_anodized->addWidget(thickness);
    m_anodized->button()->addCustomCheckBox();
    // The switch in the header is no parameter editor: the handler sets the coating on the node,
    // enables or disables the section's content to match, and pushes the change itself.
    connect(m_anodized->button(), &KAccordionButton::customChecked, this, [this](bool on) {
        if (KMetalNode *m = metal())
            m->setCoated(on);
        m_anodized->setEnableWidget(on);
        push();
    });
    addWidget(m_anodized);
    updatePage();
}

// Safe to call repeatedly: it derives the whole visible state from the node and keeps none of its
// own.
void KMetalProperties::updatePage()
{
    KMetalNode *m = metal();
    if (!m)
        return;
    // Repainting is held back while editors appear and disappear, to avoid flicker. The former
    // state is restored rather than forced on, so a caller that had already turned updates off
    // keeps them off.
    const bool updates = updatesEnabled();
    setUpdatesEnabled(false);
    const bool measured = m->isIorType();
    if (m_colorEdit)
        m_colorEdit->setVisible(!measured);
    if (m_presetEdit) {
        m_presetEdit->setVisible(measured);
        // "Custom" is listed only while the node holds custom index data, so it cannot be picked
        // without such data. Testing hasChoice first prevents a second entry when the page updates
        // again.
        const bool custom = m->isCustomIor();
        if (!custom && m_presetEdit->hasChoice(KMetalNode::kCustomPreset))
            m_presetEdit->removeChoice(KMetalNode::kCustomPreset);
        else if (custom && !m_presetEdit->hasChoice(KMetalNode::kCustomPreset))
            m_presetEdit->addChoice(tr("Custom"), KMetalNode::kCustomPreset);
    }
    if (m_anodized) {
        // The film belongs to measured metals only. Within the section, the coating decides
        // separately whether the editors can be used, so an uncoated measured metal still shows
        // its switch.
        m_anodized->setVisible(measured);
        m_anodized->setEnabled(measured);
        m_anodized->button()->setCustomChecked(m->isCoated());
        m_anodized->setEnableWidget(m->isCoated());
    }
    setUpdatesEnabled(updates);
}

void KMetalProperties::chooseIorFile()
{
    const QString path =
        KFileDialog::getOpenFileName(this, tr("Select Complex IOR File"), m_lastIorPath,
                                     tr("All Formats (*.ior *.nk *.csv);;Sopra (*.ior *.nk);;CSV (*.csv)"));
    // A cancelled dialog leaves the node, the remembered folder and the history untouched.
    if (path.isEmpty())
        return;
    KMetalNode *m = metal();
    if (!m || !m->loadIorFile(path))
        KMessageBox::information(this, tr("Metal"), tr("Failed reading file %1").arg(path));
    m_lastIorPath = QFileInfo(path).absolutePath();
    push();
    // The file was loaded into the node behind the editors' backs, so the page is pulled
    // afterwards to show the new state.
    pull(NodeId());
}

} // namespace vyrMaterialGraph
