/*
 * Builds the page of a volume map and passes its actions on to the node. A file from the dialog or
 * a drop ends in loadFile, which sets it and pushes; fitting to the part pushes as well. The
 * lambdas keep the node pointer taken in buildPage, so the node has to outlive the page's use of
 * them.
 */
#include "kscene/materialgraph/ui/pages/textures/kvolumeproperties.h"

#include "kscene/materialgraph/core/graph/kshadergraph.h"
#include "kscene/materialgraph/core/nodes/mappings/kmapping3d.h"
#include "kscene/materialgraph/core/nodes/textures/kvolume.h"
#include "kscene/materialgraph/ui/editors/kfurtherparameteredits.h"
#include "vyrwidgets/basic/ktoolbutton.h"
#include "vyrwidgets/editors/kfilenamedisplay.h"

namespace vyrMaterialGraph {

KVolumeProperties::KVolumeProperties(KShaderNode *node) : KShaderProperties(node) {}

KVolumeProperties::~KVolumeProperties() = default;

KShaderProperties *KVolumeProperties::create(KShaderNode *node)
{
    return dynamic_cast<KVolume *>(node) ? new KVolumeProperties(node) : nullptr;
}

void KVolumeProperties::buildPage()
{
    auto *volume = dynamic_cast<KVolume *>(node());
    if (!volume)
        return;
    m_fileDisplay = new KFileNameDisplay(QString(), 5, this);
    m_fileDisplay->setObjectName(QStringLiteral("volumeFile"));
    m_fileDisplay->setDropPattern(QStringLiteral("*.vdb"));
    addWidget(m_fileDisplay);
    addTextureSpace();
    addMappingTool(&volume->mapping3d());
    addParameter(QStringLiteral("scale"));
    // Asked once while building, so the transform editor is present or absent for the life of this
    // page.
    if (volume->mapping3d().showsTransform())
        addWidget(makeTransformEdit());
    m_fitButton = new KToolButton(1, this);
    m_fitButton->setObjectName(QStringLiteral("fitToPart"));
    m_fitButton->setText(tr("Fit to Part"));
    // Decided once: a part to fit to is there or not when the page opens.
    m_fitButton->setEnabled(volume->mappingObject() != nullptr);
    addWidget(m_fitButton, 0, Qt::AlignHCenter);

    connect(m_fileDisplay, &KFileNameDisplay::openClicked, this, [this, volume] {
        const QString file = volume->askVolumeFile(this);
        if (!file.isEmpty())
            loadFile(file);
    });
    connect(m_fileDisplay, &KFileNameDisplay::filenameDropped, this, &KVolumeProperties::loadFile);
    // Removes the node itself, not just its file. The deletion comes last because the pointer must
    // not be used after it.
    connect(m_fileDisplay, &KFileNameDisplay::removeClicked, this, [volume] {
        if (KShaderGraph *g = volume->graph())
            g->deleteNode(volume->id());
    });
    connect(m_fitButton, &KToolButton::clicked, this, [this, volume] {
        volume->fitToPart();
        push();
    });
}

// Callers filter empty names where needed; the push follows whatever setTextureFile returns.
void KVolumeProperties::loadFile(const QString &file)
{
    if (KShaderNode *n = node())
        n->setTextureFile(file);
    push();
}

// The display is null when buildPage found no volume node, hence the second test.
void KVolumeProperties::updatePage()
{
    if (auto *volume = dynamic_cast<KVolume *>(node()); volume && m_fileDisplay)
        m_fileDisplay->setFilename(volume->volumeFile());
}

} // namespace vyrMaterialGraph
