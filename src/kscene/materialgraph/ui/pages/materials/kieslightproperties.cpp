/*
 * Edits an IES light, with the profile path handled by the page itself and the other parameters by
 * ordinary editors. A chosen file and a dropped one both end in setProfileFile, which writes the
 * parameter, refreshes the display and pushes. updatePage does the reverse and copies the
 * parameter's path into the display, so buildPage has to fetch m_file first.
 */
#include "kscene/materialgraph/ui/pages/materials/kieslightproperties.h"

#include <QtCore/QFileInfo>

#include "kscene/materialgraph/core/graph/kshadernode.h"
#include "kscene/materialgraph/core/manager/kmaterialmanager.h"
#include "kscene/materialgraph/ui/editors/kfurtherparameteredits.h"
#include "vyrwidgets/dialogs/kfiledialog.h"
#include "vyrwidgets/editors/kfilenamedisplay.h"

namespace vyrMaterialGraph {

KIESLightProperties::KIESLightProperties(KShaderNode *node) : KShaderProperties(node) {}

// Rejects only a null node and does not look at its type, so the caller has to pick this page for
// the right nodes.
KShaderProperties *KIESLightProperties::create(KShaderNode *node)
{
    return node ? new KIESLightProperties(node) : nullptr;
}

void KIESLightProperties::buildPage()
{
    m_file = parameter(QStringLiteral("file"));
    m_display = new KFileNameDisplay(tr("File"), KFileNameDisplay::Open);
    m_display->setAcceptDrops(true);
    m_display->setDropPattern(QStringLiteral("*.ies"));
    m_display->setOpenToolTip(tr("Load IES File"));
    connect(m_display, &KFileNameDisplay::openClicked, this, &KIESLightProperties::browseProfile);
    connect(m_display, &KFileNameDisplay::filenameDropped, this, &KIESLightProperties::setProfileFile);
    if (const ShaderParameterPtr axis = parameter(QStringLiteral("light axis"))) {
        m_axis = new KRadioEdit(node(), axis);
        // The values follow the axis: X, Y and Z are 0, 1 and 2, and the negative direction adds
        // 3, so Negative Y is 1 + 3 = 4.
        m_axis->setChoices({{tr("Positive X"), 0},
                            {tr("Negative X"), 3},
                            {tr("Positive Y"), 1},
                            {tr("Negative Y"), 4},
                            {tr("Positive Z"), 2},
                            {tr("Negative Z"), 5}});
        connectEdit(m_axis);
    }
    addWidget(m_display);
    for (const char *name : {"color", "multiplier", "radius"})
        addParameter(QLatin1String(name));
    addWidget(m_axis);
}

void KIESLightProperties::updatePage()
{
    if (m_display)
        m_display->setFilename(m_file && m_file->value() ? m_file->value()->toString() : QString());
}

void KIESLightProperties::browseProfile()
{
    const QString current = m_file && m_file->value() ? m_file->value()->toString() : QString();
    QString folder;
    // Starts beside the present profile while that file exists, otherwise in the material library.
    // Without a manager the folder stays empty.
    if (!current.isEmpty() && QFileInfo::exists(current))
        folder = QFileInfo(current).absolutePath();
    else if (auto *manager = qobject_cast<KMaterialManager *>(node()->materialManager()))
        folder = manager->libraryPath();
    const QString path = KFileDialog::getOpenFileName(this, tr("Select IES Profile"), folder,
                                                      tr("IES Profile") + QStringLiteral(" (*.ies)"));
    if (!path.isEmpty() && QFileInfo::exists(path))
        setProfileFile(QFileInfo(path).absoluteFilePath());
}

void KIESLightProperties::setProfileFile(const QString &path)
{
    // Without a value object there is nothing to write to, so the display keeps its old text and
    // no step is pushed.
    if (!m_file || !m_file->value())
        return;
    m_file->value()->setString(path);
    m_display->setFilename(path);
    pushNoMerge();
}

} // namespace vyrMaterialGraph
