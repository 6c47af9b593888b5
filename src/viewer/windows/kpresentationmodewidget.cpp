/*
 * Builds the overlay's actions and runs its fading from one timer and one application-wide event
 * filter. Pointer events go from eventFilter to onActivity, which restarts the hide timer while
 * the overlay is visible and calls fadeIn when it is not; the timer's timeout calls fadeOut. Both
 * fades work through the opacity effect that addFadingWidget attaches, and share m_fading so that
 * neither starts during the other. The constructor suspends the mouse actions and hot keys and
 * installs the filter; the destructor turns the mouse actions back on and removes the filter.
 */
#include "viewer/windows/kpresentationmodewidget.h"

#include <QtCore/QPropertyAnimation>
#include <QtGui/QMouseEvent>
#include <QtGui/QWheelEvent>
#include <QtWidgets/QAction>
#include <QtWidgets/QActionGroup>
#include <QtWidgets/QApplication>
#include <QtWidgets/QGraphicsOpacityEffect>

#include "kscene/camera/icameramodel.h"
#include "kscene/camera/kcameracommandcontroller.h"
#include "vyrcore/kglobaliconcache.h"
#include "vyrcore/ksettings.h"
#include "vyrwidgets/view/kmouseactionsettings.h"

namespace {

// Zoom drag, focal-length wheel, twist wheel and pick act on the view the
// overlay covers.
constexpr int kSuspendedMouseActions[] = {10, 9, 5, 8};

// Changes the shared settings instance, so the effect reaches beyond this overlay. A position
// without an action is skipped.
void setMouseActionsEnabled(bool enabled)
{
    for (int position : kSuspendedMouseActions)
        if (KMouseAction *a = KMouseActionSettings::instance()->action(position))
            a->enabled = enabled;
}

} // namespace

// A transparency of 30 gives an opacity of 0.7, the level at which faded-in widgets rest.
KPresentationModeWidget::KPresentationModeWidget(QWidget *parent, ICameraModel *cameraModel, int transparency)
    : QWidget(parent), m_opacity(float(100 - transparency) / 100.0f), m_cameraModel(cameraModel)
{
    suspendShortcuts();
    setContentsMargins(2, 2, 2, 2);

    m_cameraActions = new QActionGroup(this);
    m_cameraActions->setExclusive(true);
    // The mode number travels as the action's data and is cast to KCameraMoveMode when the action
    // is triggered. QT_TR_NOOP only marks the tool tips; tr() looks them up in the loop.
    const struct {
        QAction **action;
        const char *icon;
        const char *toolTip;
        int mode;
    } cameraTools[] = {{&m_tumbleAction, ":ui/toolbar/tumble_icon", QT_TR_NOOP("Tumble Camera"), 1},
                       {&m_panAction, ":ui/toolbar/pan_icon", QT_TR_NOOP("Pan Camera"), 2},
                       {&m_dollyAction, ":ui/toolbar/dolly_icon", QT_TR_NOOP("Dolly Camera"), 3}};
    for (const auto &tool : cameraTools) {
        QAction *a = m_cameraActions->addAction(KGlobalIconCache::getSvg(QLatin1String(tool.icon)), QString());
        a->setToolTip(tr(tool.toolTip));
        a->setData(tool.mode);
        a->setCheckable(true);
        *tool.action = a;
    }

    m_resetCameraAction = makeAction(":ui/toolbar/reset_camera_icon", QT_TR_NOOP("Reset Camera"));
    // The controller is set after construction, so it is tested at the click and not here.
    connect(m_resetCameraAction, &QAction::triggered, this, [this] {
        if (m_cameraController)
            m_cameraController->resetCamera();
    });
    if (m_cameraModel)
        connect(m_cameraModel, &ICameraModel::cameraUpdated, this, &KPresentationModeWidget::updateCameraActions);

    m_resetConfigurationAction = makeAction(":ui/project/refresh_icon", QT_TR_NOOP("Reset Configuration"));
    connect(m_resetConfigurationAction, &QAction::triggered, this, [this] { resetConfiguration(); });
    m_screenshotAction = makeAction(":/ui/toolbar/screenshot", QT_TR_NOOP("Screenshot"));
    connect(m_screenshotAction, &QAction::triggered, this, &KPresentationModeWidget::screenshot);

    m_autoHide = KSettings(QStringLiteral("presentationmode")).value(QStringLiteral("auto_hide"), true).toBool();
    m_autoHideAction = makeAction(":ui/realtime/autohide_icon", QT_TR_NOOP("Automatically hide this window."));
    m_autoHideAction->setCheckable(true);
    // Set before toggled is connected; otherwise restoring the stored value would call setAutoHide
    // and write it back.
    m_autoHideAction->setChecked(m_autoHide);
    connect(m_autoHideAction, &QAction::toggled, this, &KPresentationModeWidget::setAutoHide);

    m_exitAction = makeAction(":ui/realtime/exit_icon", QT_TR_NOOP("Exit presentation mode"));
    connect(m_exitAction, &QAction::triggered, this, &KPresentationModeWidget::requestExit);
    m_configuratorAction = makeAction(":ui/toolbar/configurator_icon", QT_TR_NOOP("Enter presentation mode"));
    connect(m_configuratorAction, &QAction::triggered, this, &KPresentationModeWidget::requestFullscreen);

    m_hideTimer.setInterval(m_hideDelay);
    connect(&m_hideTimer, &QTimer::timeout, this, &KPresentationModeWidget::fadeOut);
    // Installed on the application because the pointer events of interest go to other widgets as
    // well, such as the view and the overlay's children.
    qApp->installEventFilter(this);

    // The group's triggered signal does not fire for setChecked, so checking the initial tool
    // below leaves the model's mode alone. Data that is not a number falls back to mode 0.
    connect(m_cameraActions, &QActionGroup::triggered, this, [this](QAction *a) {
        bool ok = false;
        const int mode = a->data().toInt(&ok);
        if (m_cameraModel)
            m_cameraModel->setLeftButtonMode(KCameraMoveMode(ok ? mode : 0));
    });
    // Shows the mode the model already has; if it matches none of the three tools, none is
    // checked.
    if (m_cameraModel) {
        for (QAction *a : {m_tumbleAction, m_panAction, m_dollyAction})
            if (a->data().toInt() == int(m_cameraModel->leftButtonMode())) {
                a->setChecked(true);
                break;
            }
    }

    // Registered before any other widget, so it is the first entry, whose visibility onActivity
    // goes by.
    addFadingWidget(this);
    updateCameraActions();
}

KPresentationModeWidget::~KPresentationModeWidget()
{
    m_hideTimer.stop();
    // Widgets still registered are deleted along with the overlay, except the overlay itself,
    // which is already being destroyed. Clearing the effect deletes it together with a fade
    // animation it owns.
    for (const QPointer<QWidget> &w : m_fadingWidgets) {
        if (!w)
            continue;
        w->setGraphicsEffect(nullptr);
        if (w != this)
            w->deleteLater();
    }
    m_fadingWidgets.clear();
    restoreShortcuts();
    qApp->removeEventFilter(this);
}

// The tool tip is translated here, so callers pass source text marked with QT_TR_NOOP. The action
// belongs to this widget.
QAction *KPresentationModeWidget::makeAction(const char *icon, const char *toolTip)
{
    auto *a = new QAction(KGlobalIconCache::getSvg(QLatin1String(icon)), QString(), this);
    a->setToolTip(tr(toolTip));
    return a;
}

void KPresentationModeWidget::setCameraCommandController(KCameraCommandController *controller)
{
    m_cameraController = controller;
}

void KPresentationModeWidget::setHideDelay(int ms)
{
    // Both are updated because the timer is also started with m_hideDelay explicitly, which would
    // bring back the old interval.
    m_hideDelay = ms;
    m_hideTimer.setInterval(ms);
}

// Before the shortcut system is initialized this changes nothing; restoreShortcuts makes the same
// test.
void KPresentationModeWidget::suspendShortcuts()
{
    if (!KShortcutHandler::instance()->systemInitialized())
        return;
    m_hotKeyBlocker.disableHotKeys(
        {QStringLiteral("if.iPresentationTggl"), QStringLiteral("rt.bPause"), QStringLiteral("if.tToggleStudio")},
        {QKeySequence(Qt::Key_Escape)});
    setMouseActionsEnabled(false);
}

void KPresentationModeWidget::restoreShortcuts()
{
    if (KShortcutHandler::instance()->systemInitialized())
        setMouseActionsEnabled(true);
}

void KPresentationModeWidget::updateCameraActions()
{
    // Without a model the camera counts as unlocked.
    const bool locked = m_cameraModel && m_cameraModel->isLocked();
    for (QAction *a : {m_tumbleAction, m_panAction, m_dollyAction, m_resetCameraAction})
        a->setEnabled(!locked);
}

void KPresentationModeWidget::fitToParent()
{
    QWidget *p = parentWidget();
    if (!p)
        return;
    const QRect r = p->rect();
    // Centres horizontally at the top: a parent 1000 wide and a widget 200 wide give x = 400. The
    // height follows the parent, the width stays.
    move(r.left() + (r.width() - width()) / 2, 0);
    setFixedHeight(r.height());
}

QRect KPresentationModeWidget::freeViewArea()
{
    return QRect();
}

void KPresentationModeWidget::resetConfiguration() {}

bool KPresentationModeWidget::isOverFadingWidget(QPoint position)
{
    // Hidden widgets count too, which is how the pointer can bring them back. A widget at x 10 and
    // 100 wide covers x 10 to 109, in its parent's coordinates.
    for (const QPointer<QWidget> &w : m_fadingWidgets)
        if (w && QRect(w->pos(), w->size()).contains(position))
            return true;
    return false;
}

bool KPresentationModeWidget::mayFadeIn(QWidget *)
{
    return true;
}

void KPresentationModeWidget::addFadingWidget(QWidget *widget)
{
    if (!widget)
        return;
    // The widget takes ownership of the effect, and an effect it had before is deleted.
    auto *effect = new QGraphicsOpacityEffect(widget);
    effect->setOpacity(m_opacity);
    widget->setGraphicsEffect(effect);
    m_fadingWidgets.append(widget);
    // An animation deleted with its widget never emits finished; clearing the flag here lets fades
    // start again.
    m_fading = false;
}

void KPresentationModeWidget::removeFadingWidget(QWidget *widget)
{
    if (!widget)
        return;
    // Besides ending the fading, removal means the destructor no longer deletes this widget.
    widget->setGraphicsEffect(nullptr);
    m_fadingWidgets.removeAll(widget);
}

bool KPresentationModeWidget::eventFilter(QObject *watched, QEvent *event)
{
    switch (event->type()) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseMove: {
        const auto *e = static_cast<QMouseEvent *>(event);
        // The application filter can see one move several times, once for each receiver. A move to
        // an unchanged global position is not activity, or a resting pointer could keep the
        // overlay up.
        if (event->type() == QEvent::MouseMove && e->globalPos() == m_lastGlobalPos)
            break;
        m_lastGlobalPos = e->globalPos();
        onActivity(e->pos());
        break;
    }
    case QEvent::Wheel:
        onActivity(static_cast<QWheelEvent *>(event)->position().toPoint());
        break;
    default:
        break;
    }
    // The events are only observed; the base returns false, so they go on to their receiver.
    return QWidget::eventFilter(watched, event);
}

void KPresentationModeWidget::onActivity(const QPoint &position)
{
    if (!isOverFadingWidget(position))
        return;
    const QPointer<QWidget> first = m_fadingWidgets.value(0);
    if (first && first->isVisible()) {
        // Starting a running timer begins the countdown anew.
        if (m_autoHide)
            m_hideTimer.start(m_hideDelay);
        return;
    }
    fadeIn();
}

void KPresentationModeWidget::fadeOut()
{
    if (!m_autoHide || m_fading)
        return;
    for (const QPointer<QWidget> &w : m_fadingWidgets) {
        if (!w || !w->graphicsEffect())
            continue;
        // Owned by the effect too: a widget that goes mid-fade takes it along.
        auto *animation = new QPropertyAnimation(w->graphicsEffect(), "opacity", w->graphicsEffect());
        animation->setDuration(m_fadeDuration);
        animation->setStartValue(m_opacity);
        animation->setEndValue(0.0);
        // OutBack overshoots its end, so the value dips below 0 near the end; the effect clamps it
        // to 0.
        animation->setEasingCurve(QEasingCurve::OutBack);
        m_fading = true;
        // A guarded copy, since w refers to a list entry that may be gone when the animation
        // finishes.
        const QPointer<QWidget> target = w;
        connect(animation, &QPropertyAnimation::finished, this, [this, target] {
            if (target && m_fadingWidgets.contains(target))
                target->hide();
            m_fading = false;
        });
        animation->start(QAbstractAnimation::DeleteWhenStopped);
    }
}

void KPresentationModeWidget::fadeIn()
{
    if (m_fading)
        return;
    for (const QPointer<QWidget> &w : m_fadingWidgets) {
        // isHidden is true only for a widget hidden itself, not for one whose parent is hidden.
        if (!w || !w->isHidden() || !mayFadeIn(w) || !w->graphicsEffect())
            continue;
        // Shown before the animation starts, so that the fade can be seen. When this is the
        // overlay itself, showEvent also restarts the hide countdown.
        w->show();
        // Owned by the effect too: a widget that goes mid-fade takes it along.
        auto *animation = new QPropertyAnimation(w->graphicsEffect(), "opacity", w->graphicsEffect());
        animation->setDuration(m_fadeDuration);
        animation->setStartValue(0.0);
        animation->setEndValue(m_opacity);
        animation->setEasingCurve(QEasingCurve::InBack);
        m_fading = true;
        connect(animation, &QPropertyAnimation::finished, this, [this] { m_fading = false; });
        animation->start(QAbstractAnimation::DeleteWhenStopped);
    }
}

void KPresentationModeWidget::setAutoHide(bool on)
{
    m_autoHide = on;
    KSettings(QStringLiteral("presentationmode")).setValue(QStringLiteral("auto_hide"), on, QString());
    if (on) {
        m_hideTimer.start(m_hideDelay);
    } else {
        // With the timer stopped nothing would hide the overlay again, and one already faded out
        // is brought back at once.
        m_hideTimer.stop();
        if (isHidden())
            fadeIn();
    }
}

void KPresentationModeWidget::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // Picks up the lock state as it is now, then starts the countdown even if the pointer never
    // comes near.
    updateCameraActions();
    if (m_autoHide)
        m_hideTimer.start(m_hideDelay);
}
