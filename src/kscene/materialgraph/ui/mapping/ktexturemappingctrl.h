// The panel over the real-time view while a texture is placed with the
// manipulator: the manipulator's own controls plus fitting to an axis, the
// mapping's centre, click positioning and two hint lines. It shows only what
// the current move controller's option bits allow, and between controllers
// every control does nothing. While shown it switches the view's Ctrl+drag
// pick off, since Ctrl+click then positions the texture.
#pragma once

#include <memory>

#include <QtCore/QPointer>

#include "kscene/manipulators/tools/kmanipulatorcontroller.h"
#include "kscene/materialgraph/core/manager/kmovecontroller.h"
#include "kscene/materialgraph/core/manager/itexturemappingpanel.h"

class KManipulator;
class KToolButton;
class QButtonGroup;
class QLabel;
class QRadioButton;

namespace vyrMaterialGraph {

class KTextureMappingCtrl : public KManipulatorController, public ITextureMappingPanel {
    Q_OBJECT
public:
    // The view's mouse action that the panel switches off while shown.
    static QString suspendedMouseAction();

    KTextureMappingCtrl();
    ~KTextureMappingCtrl() override;

    void setManipulator(const std::shared_ptr<KManipulator> &manipulator);
    void setController(KMoveController *controller) override;
    void updateFromController() override;

    KMoveController *controller() const { return m_controller.data(); }
    QWidget *axisRow() const { return m_axisRow; }
    QWidget *fitRow() const { return m_fitRow; }
    QWidget *visibilityRow() const { return m_visibilityRow; }
    QWidget *centerRow() const { return m_centerRow; }
    QLabel *rotateHint() const { return m_rotateHint; }
    QLabel *clickHint() const { return m_clickHint; }
    KToolButton *positionButton() const { return m_position; }
    // 0 X, 1 Y, 2 Z.
    KToolButton *fitButton(int axis) const;
    // 1 Model, 2 Part, 0 Legacy.
    QRadioButton *centerButton(int mode) const;

protected:
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    void positionToggled(bool checked);
    void suspendMouseAction();
    void restoreMouseAction();

    QWidget *m_axisRow = nullptr;
    QWidget *m_fitRow = nullptr;
    QWidget *m_visibilityRow = nullptr;
    QLabel *m_rotateHint = nullptr;
    QLabel *m_clickHint = nullptr;
    QWidget *m_centerRow = nullptr;
    QButtonGroup *m_centerGroup = nullptr;
    KToolButton *m_position = nullptr;
    KToolButton *m_fit[3] = {nullptr, nullptr, nullptr};
    std::weak_ptr<KManipulator> m_manipulator;
    QPointer<KMoveController> m_controller;
    // The action's flag when the panel switched it off; restored on hide.
    bool m_suspended = false;
    bool m_actionWasEnabled = true;
};

} // namespace vyrMaterialGraph
