// The base of the presentation overlay: the actions its buttons show, the
// fading of registered widgets after a while without pointer activity over
// them, and the suspension of the hot keys and mouse actions it replaces.
#pragma once

#include <QtCore/QList>
#include <QtCore/QPoint>
#include <QtCore/QPointer>
#include <QtCore/QRect>
#include <QtCore/QTimer>
#include <QtWidgets/QWidget>

#include "vyrwidgets/view/kshortcuthandler.h"

class ICameraModel;
class KCameraCommandController;
class QAction;
class QActionGroup;

// Subclasses register more widgets with addFadingWidget and adapt layout and fading through the
// virtual slots. The constructor and destructor both use qApp, so the application object must
// outlive the overlay.
class KPresentationModeWidget : public QWidget {
    Q_OBJECT
public:
    // transparency in percent; 0 is opaque.
    KPresentationModeWidget(QWidget *parent, ICameraModel *cameraModel, int transparency);
    ~KPresentationModeWidget() override;

    void setCameraCommandController(KCameraCommandController *controller);

    // Shorter periods for tests; the product keeps 10 s and 500 ms.
    void setHideDelay(int ms);
    // Read when a fade starts; one already running keeps its length.
    void setFadeDuration(int ms) { m_fadeDuration = ms; }
    bool autoHide() const { return m_autoHide; }
    bool isFading() const { return m_fading; }
    float fadeOpacity() const { return m_opacity; }
    const QTimer &hideTimer() const { return m_hideTimer; }

    QAction *tumbleAction() const { return m_tumbleAction; }
    QAction *panAction() const { return m_panAction; }
    QAction *dollyAction() const { return m_dollyAction; }
    QAction *autoHideAction() const { return m_autoHideAction; }
    QAction *exitAction() const { return m_exitAction; }
    QAction *resetCameraAction() const { return m_resetCameraAction; }
    QAction *screenshotAction() const { return m_screenshotAction; }
    QAction *configuratorAction() const { return m_configuratorAction; }
    QAction *resetConfigurationAction() const { return m_resetConfigurationAction; }

public slots:
    virtual void fitToParent();
    virtual QRect freeViewArea();
    virtual void resetConfiguration();
    // Gate for pointer activity: on false the hide timer is not restarted and nothing fades in.
    virtual bool isOverFadingWidget(QPoint position);
    // Asked by fadeIn for a hidden widget; false leaves that one hidden while others return.
    virtual bool mayFadeIn(QWidget *widget);

signals:
    void screenshot();
    void selectionChanged();
    void requestExit();
    void requestFullscreen();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void showEvent(QShowEvent *event) override;

    // Also hands over lifetime: a widget still registered when the overlay is destroyed is deleted
    // with it.
    void addFadingWidget(QWidget *widget);
    void removeFadingWidget(QWidget *widget);
    void fadeIn();
    void setAutoHide(bool on);

private slots:
    void fadeOut();
    void updateCameraActions();

private:
    QAction *makeAction(const char *icon, const char *toolTip);
    void suspendShortcuts();
    void restoreShortcuts();
    void onActivity(const QPoint &position);

    bool m_autoHide = true;
    // In milliseconds; change it through setHideDelay so that the timer's interval stays equal.
    int m_hideDelay = 10000;
    int m_fadeDuration = 500;
    // The resting opacity, 0 to 1 for a transparency of 100 down to 0.
    float m_opacity = 1.0f;
    QTimer m_hideTimer;
    // One flag for both directions and for all registered widgets.
    bool m_fading = false;
    // Updated by presses and releases too, and compared only for moves.
    QPoint m_lastGlobalPos;
    QActionGroup *m_cameraActions = nullptr;
    QAction *m_tumbleAction = nullptr;
    QAction *m_panAction = nullptr;
    QAction *m_dollyAction = nullptr;
    QAction *m_resetCameraAction = nullptr;
    QAction *m_resetConfigurationAction = nullptr;
    QAction *m_screenshotAction = nullptr;
    QAction *m_autoHideAction = nullptr;
    QAction *m_exitAction = nullptr;
    QAction *m_configuratorAction = nullptr;
    HotKeysDisableEnable m_hotKeyBlocker;
    // Guarded pointers: an entry turns null when its widget is deleted but stays in the list, so
    // loops test it.
    QList<QPointer<QWidget>> m_fadingWidgets;
    // Not owned and may be null; it must outlive the overlay, which reads it at show and on
    // clicks.
    ICameraModel *m_cameraModel = nullptr;
    // Not owned; while null, the reset camera action does nothing.
    KCameraCommandController *m_cameraController = nullptr;
};
