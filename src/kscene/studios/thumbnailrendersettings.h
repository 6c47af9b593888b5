// The modal dialog of the two studio thumbnail settings: the samples of a
// rendered thumbnail and whether studios without a camera take their
// environment's preview.
#pragma once

#include <QtWidgets/QDialog>

class QCheckBox;
class QSpinBox;

namespace studios {

class ThumbnailRenderSettings : public QDialog {
    Q_OBJECT
public:
    explicit ThumbnailRenderSettings(QWidget *parent = nullptr);
    // Stores both settings, changed or not.
    void accept() override;

private:
    QSpinBox *m_samples = nullptr;
    QCheckBox *m_useEnvironmentThumbnail = nullptr;
};

} // namespace studios
