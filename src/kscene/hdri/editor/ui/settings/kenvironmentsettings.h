// The global settings of one lighting environment: its image file,
// brightness and contrast, the dome's size, height and rotation, the
// background and the ground. Every edit goes through the bound controller,
// which records it as one undo step (a drag merges); the panel re-reads all
// of it on each change of the controller and keeps no document state.
#pragma once

#include <QtCore/QPointer>
#include <QtCore/QString>
#include <QtWidgets/QWidget>

class KColorWidget;
class KDoubleEdit;
class KDoubleSliderEdit;
class KFileNameDisplay;
class KUnitManager;
class QCheckBox;
class QLabel;
class QRadioButton;
class QtThumbWheel;

namespace vyr {
namespace hdri {

class KEnvironmentCtrl;

class KEnvironmentSettings : public QWidget {
    Q_OBJECT
public:
    explicit KEnvironmentSettings(const KUnitManager *units);

    // Null unbinds and disables the panel.
    void setEnvironmentCtrl(KEnvironmentCtrl *controller);
    KEnvironmentCtrl *environmentCtrl() const { return m_controller; }

    // The slider's contrast and the stored gamma, single precision.
    static float contrastToGamma(float contrast);
    static float gammaToContrast(float gamma);

    // Opens a file without a dialog; false for an empty name or a file
    // that is not there.
    bool loadEnvironment(const QString &file);
    bool loadBackplate(const QString &file);

signals:
    // A drag of the rotation wheel ended: the full settings are due at the
    // engine now, not at the next edit.
    void interactiveEditFinished();

private:
    void updateSettings();
    void updateBackground();
    void rotationWheelMoved(int value);
    void rotationEdited();
    void openEnvironment();
    bool openBackplate();
    void selectBackplateBackground();
    void connectControls();

    KDoubleSliderEdit *m_brightness = nullptr;
    KDoubleSliderEdit *m_contrast = nullptr;
    KDoubleSliderEdit *m_size = nullptr;
    KDoubleSliderEdit *m_height = nullptr;
    KDoubleSliderEdit *m_groundSize = nullptr;
    KDoubleEdit *m_rotationEdit = nullptr;
    KColorWidget *m_shadowColor = nullptr;
    KColorWidget *m_backgroundColor = nullptr;
    QCheckBox *m_groundShadows = nullptr;
    QCheckBox *m_occlusionShadows = nullptr;
    QCheckBox *m_groundReflection = nullptr;
    QCheckBox *m_flattenGround = nullptr;
    QCheckBox *m_adjustBrightness = nullptr;
    QtThumbWheel *m_wheel = nullptr;
    KFileNameDisplay *m_backplateDisplay = nullptr;
    KFileNameDisplay *m_environmentDisplay = nullptr;
    QLabel *m_backplatePreview = nullptr;
    QWidget *m_backplateGroup = nullptr;
    QRadioButton *m_environmentRadio = nullptr;
    QRadioButton *m_colorRadio = nullptr;
    QRadioButton *m_backplateRadio = nullptr;
    float m_brightnessValue = 1.0f;
    float m_contrastValue = 1.0f;
    float m_heightValue = 0.0f;
    float m_sizeValue = 25.0f;
    float m_rotationValue = 0.0f;
    float m_groundSizeValue = 10.0f;
    QPointer<KEnvironmentCtrl> m_controller;
    QString m_lastBackplateFolder;
    QString m_lastEnvironmentFolder;
};

} // namespace hdri
} // namespace vyr
