/*
 * Shows a measured material's data file and the editors that suit its content. buildPage creates
 * every editor once, whatever the file holds, and updatePage then shows or hides them from the
 * node's load status. A file chosen in the dialog and a dropped one both end in loadBsdf, which
 * hands the path to the node and pushes only on success.
 */
#include "kscene/materialgraph/ui/pages/materials/kbsdfproperties.h"

#include <QtCore/QFileInfo>

#include "kscene/materialgraph/core/manager/kmaterialmanager.h"
#include "kscene/materialgraph/core/nodes/materials/kmeasuredmaterial.h"
#include "kscene/materialgraph/ui/mapping/kmapping2dedit.h"
#include "vyrwidgets/dialogs/kfiledialog.h"
#include "vyrwidgets/dialogs/kmessagebox.h"
#include "vyrwidgets/editors/kfilenamedisplay.h"

namespace vyrMaterialGraph {

namespace {

// Serves both as the drop pattern and, in brackets, as the dialog's filter, so the two ways in
// accept the same files.
const QString kPattern = QStringLiteral("*.axf;*.xml");

// Page order; the first six show for SVBRDF data only.
const char *const kEditors[] = {"diffuse_tint",     "diffuse_gain", "specular_gain", "specular_tint",
                                "roughness_factor", "bump_height",  "cc_bump_height", "show_flakes"};

} // namespace

KBSDFProperties::KBSDFProperties(KShaderNode *node) : KShaderProperties(node) {}

KShaderProperties *KBSDFProperties::create(KShaderNode *node) { return node ? new KBSDFProperties(node) : nullptr; }

// Null when the page's node is of another kind; callers test for it.
KMeasuredMaterial *KBSDFProperties::measured() const { return dynamic_cast<KMeasuredMaterial *>(node()); }

void KBSDFProperties::buildPage()
{
    m_file = new KFileNameDisplay(tr("File"), KFileNameDisplay::Open);
    m_file->setAcceptDrops(true);
    m_file->setDropPattern(kPattern);
    m_file->setOpenToolTip(tr("Load BSDF File"));
    connect(m_file, &KFileNameDisplay::openClicked, this, &KBSDFProperties::browseBsdf);
    connect(m_file, &KFileNameDisplay::filenameDropped, this, &KBSDFProperties::loadBsdf);
    addWidget(m_file);
    if (KMeasuredMaterial *m = measured()) {
        m_mapping = makeMapping2DEdit(&m->mapping2d());
        addWidget(m_mapping);
    }
    for (const char *name : kEditors) {
        // May be null if the node lacks the parameter. The null is stored too, which is why
        // updatePage tests each editor.
        QWidget *edit = makeParameter(QLatin1String(name));
        m_editors.insert(QLatin1String(name), edit);
        addWidget(edit);
    }
}

void KBSDFProperties::updatePage()
{
    KMeasuredMaterial *m = measured();
    if (!m)
        return;
    m_file->setFilename(m->bsdfFile());
    const int status = m->loadStatus();
    if (m_mapping) {
        m_mapping->pull();
        m_mapping->setVisible(status == KMeasuredMaterial::CarPaint || status == KMeasuredMaterial::Svbrdf);
    }
    // The bound counts from the start of kEditors, so its first six entries must stay in place.
    // The last two depend on flakes and clear coat instead.
    for (int i = 0; i < 6; ++i)
        if (QWidget *edit = m_editors.value(QLatin1String(kEditors[i])))
            edit->setVisible(status == KMeasuredMaterial::Svbrdf);
    if (QWidget *flakes = m_editors.value(QStringLiteral("show_flakes")))
        flakes->setVisible(m->hasFlakes());
    if (QWidget *coat = m_editors.value(QStringLiteral("cc_bump_height")))
        coat->setVisible(m->hasClearcoat());
}

void KBSDFProperties::browseBsdf()
{
    KMeasuredMaterial *m = measured();
    if (!m)
        return;
    const QFileInfo current(m->bsdfFile());
    QString folder;
    // The dialog opens beside the current file if that still exists, otherwise in the library
    // folder.
    if (!m->bsdfFile().isEmpty() && current.exists())
        folder = current.absolutePath();
    else if (auto *manager = qobject_cast<KMaterialManager *>(m->materialManager()))
        folder = manager->libraryPath();
    const QString path =
        KFileDialog::getOpenFileName(this, tr("Select Measured BSDF"), folder, tr("BSDF") + QStringLiteral(" (") + kPattern + QLatin1Char(')'));
    // A cancelled dialog returns an empty path and changes nothing.
    if (!path.isEmpty() && QFileInfo::exists(path))
        loadBsdf(QFileInfo(path).absoluteFilePath());
}

void KBSDFProperties::loadBsdf(const QString &path)
{
    KMeasuredMaterial *m = measured();
    if (!m)
        return;
    if (m->setBsdfFile(path)) {
        pushNoMerge();
        return;
    }
    KMessageBox::critical(this, tr("Measured Material"), tr("Reading '%1' failed").arg(path));
    // Sets the display back to the file the node reports.
    updatePage();
}

} // namespace vyrMaterialGraph
