// The panel of an image brush: the file (open, drop, and for a background
// remove), the image's size once it is known, the colour adjustment, and
// blur and transform (background) or the blend mode (pin).
#pragma once

#include "kscene/hdri/editor/panels/brushwidget.h"

class KFileNameDisplay;
class QLabel;

namespace vyr {
namespace hdri {

class KImageCtrl;

class ImageBrushWidget : public BrushWidget {
    Q_OBJECT
public:
    explicit ImageBrushWidget(KImageCtrl *controller);

    void syncFromModel() override;
    KFileNameDisplay *fileDisplay() const { return m_file; }
    QWidget *imageSizeRow() const { return m_sizeRow; }
    QLabel *imageSizeLabel() const { return m_sizeLabel; }

    void openImage();

private:
    QPointer<KImageCtrl> m_controller;
    KFileNameDisplay *m_file;
    QWidget *m_sizeRow;
    QLabel *m_sizeLabel;
};

} // namespace hdri
} // namespace vyr
