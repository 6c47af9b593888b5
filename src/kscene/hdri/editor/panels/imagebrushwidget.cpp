/*
 * Shows and changes the file behind an image brush. The open dialog and a dropped file both end in
 * the controller's setFilename, and removal in removeImage; none of them touches the display
 * directly. The name and pixel size appear when syncFromModel reads them back from the controller.
 */
#include "kscene/hdri/editor/panels/imagebrushwidget.h"

#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QVBoxLayout>

#include "kscene/hdri/editor/controllers/kimagectrl.h"
#include "kscene/hdri/editor/panels/kcolormodifierwidget.h"
#include "vyrcore/kimageinfo.h"
#include "vyrwidgets/dialogs/kfiledialog.h"
#include "vyrwidgets/editors/kdoubleslideredit.h"
#include "vyrwidgets/editors/kfilenamedisplay.h"
#include "vyrwidgets/panels/kaccordionwidget.h"

namespace vyr {
namespace hdri {

ImageBrushWidget::ImageBrushWidget(KImageCtrl *controller) : BrushWidget(controller), m_controller(controller)
{
    const bool background = controller && controller->isBackground();
    m_file = new KFileNameDisplay(tr("Image"), background ? 7 : 3, this);
    m_file->setDropPattern(KImageInfo::imageFileTypesFilter());
    m_sizeRow = new QWidget(this);
    // An explicit hide keeps the row hidden when the panel itself is shown, until a sync finds a
    // size to display.
    m_sizeRow->hide();
    auto *sizeLayout = new QHBoxLayout(m_sizeRow);
    sizeLayout->setContentsMargins(0, 0, 0, 0);
    sizeLayout->addWidget(new QLabel(tr("Resolution:"), m_sizeRow), 1, Qt::AlignLeft);
    m_sizeLabel = new QLabel(m_sizeRow);
    sizeLayout->addWidget(m_sizeLabel, 0, Qt::AlignRight);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_sizeRow);
    layout->addWidget(m_file);
    // A background has no blend mode row, and its blur and transform rows are built only here, so
    // for other brushes the base sync passes over them.
    if (background) {
        layout->addWidget(colorModifierWidget(KColorModifierWidget::AllControls));
        layout->addWidget(blurWidget());
        layout->addWidget(transformWidget());
    } else {
        layout->addWidget(blendModeWidget());
        layout->addWidget(colorModifierWidget(KColorModifierWidget::AllControls));
    }
    connect(m_file, &KFileNameDisplay::openClicked, this, &ImageBrushWidget::openImage);
    connect(m_file, &KFileNameDisplay::removeClicked, this, [this] {
        if (m_controller)
            m_controller->removeImage();
    });
    // A dropped name is passed on as it comes, without the empty test made after the dialog.
    connect(m_file, &KFileNameDisplay::filenameDropped, this, [this](const QString &name) {
        if (m_controller)
            m_controller->setFilename(name);
    });
    syncFromModel();
}

// Cancelling the dialog gives an empty name and leaves the brush as it is. The controller is
// tested again because it may be destroyed while the dialog is open.
void ImageBrushWidget::openImage()
{
    if (!m_controller)
        return;
    const QString name =
        KFileDialog::getOpenFileName(this, tr("Open Image"), QString(), KImageInfo::imageFileTypesFilter());
    if (!name.isEmpty() && m_controller)
        m_controller->setFilename(name);
}

// Called at the end of the constructor and on each change of the controller, so the size row can
// come and go as images are set or removed.
void ImageBrushWidget::syncFromModel()
{
    if (!m_controller)
        return;
    BrushWidget::syncFromModel();
    m_file->setFilename(m_controller->filename());
    const QSize size = m_controller->imageSize();
    // QSize counts as empty when either side is zero or less, so 0 x 500 hides the row just as an
    // unset size does.
    if (size.isEmpty()) {
        m_sizeRow->hide();
    } else {
        m_sizeLabel->setText(tr("%1 x %2").arg(size.width()).arg(size.height()));
        m_sizeRow->show();
    }
}

} // namespace hdri
} // namespace vyr
