// The panel of a manipulator: done and cancel, the Local/Global choice and
// the Translate/Rotate visibility boxes. Subclasses build their own layouts
// from the builders; each returns a new widget without a parent.
#pragma once

#include "kscene/manipulators/tools/krealtimecontroller.h"

class QCheckBox;
class QRadioButton;
class QWidget;
class KToolButton;

class KManipulatorController : public KRealtimeController {
    Q_OBJECT
public:
    KManipulatorController();

    KToolButton *createCancelButton();
    KToolButton *createDoneButton();
    QRadioButton *createLocalButton();
    QRadioButton *createGlobalButton();
    QWidget *createVisibilityRow();
    // The layout of a manipulator made without a panel of its own.
    void createDefaultLayout();

    // Each does nothing before createVisibilityRow.
    void setTranslationChecked(bool checked);
    void setRotationChecked(bool checked);
    bool isTranslationChecked() const;
    bool isRotationChecked() const;
    bool isGlobal() const { return !local_; }

signals:
    void doneClicked();
    void cancelClicked();
    void localClicked();
    void globalClicked();
    void translationVisibilityChanged(bool v);
    void rotationVisibilityChanged(bool v);

private:
    bool local_ = true;
    QCheckBox *translateBox_ = nullptr;
    QCheckBox *rotateBox_ = nullptr;
};
