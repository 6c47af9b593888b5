/*
 * Turns nested begin and end calls into a depth count and lets three GUI timers act on it. The
 * check timer runs for the object's lifetime and opens the dialog or arms the close timer; the
 * update timer runs only while the dialog is open. The mutex guards the depth, the start time and
 * the enabled flag, while the dialog and timers belong to the GUI thread.
 */
#include "viewer/dialogs/ksetupprogressdialog.h"

#include <cmath>

#include <QtCore/QCoreApplication>
#include <QtWidgets/QProgressDialog>

#include "vyrrender/core/vyrrender.h"

KSetupProgressDialog::KSetupProgressDialog(QObject *parent, Observer *observer, int closeDelayMs)
    : m_parent(parent), m_observer(observer), m_clock(vyr_get_time), m_closeTimer(this), m_updateTimer(this),
      m_checkTimer(this)
{
    m_closeTimer.setObjectName(QStringLiteral("closeTimer"));
    m_updateTimer.setObjectName(QStringLiteral("updateTimer"));
    m_checkTimer.setObjectName(QStringLiteral("checkTimer"));
    m_closeTimer.setSingleShot(true);
    m_closeTimer.setInterval(closeDelayMs);
    m_updateTimer.setInterval(100);
    m_checkTimer.setInterval(200);
    connect(&m_closeTimer, &QTimer::timeout, this, &KSetupProgressDialog::close);
    connect(&m_updateTimer, &QTimer::timeout, this, &KSetupProgressDialog::update);
    connect(&m_checkTimer, &QTimer::timeout, this, &KSetupProgressDialog::check);
    m_checkTimer.start();
}

KSetupProgressDialog::~KSetupProgressDialog()
{
    // No engine may call an object that is gone.
    vyr_progress_class_forget(this);
    delete m_dialog.data();
}

void KSetupProgressDialog::setClock(Clock clock) { m_clock = std::move(clock); }

bool KSetupProgressDialog::begin()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    if (!m_enabled)
        return false;
    const bool outermost = m_depth == 0;
    // Only the outermost operation sets the start time, so nested ones do not restart the
    // half-second wait.
    if (outermost)
        m_startTime = m_clock();
    ++m_depth;
    return outermost;
}

bool KSetupProgressDialog::end()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    if (!m_enabled)
        return true;
    // The count stops at 0, so an end whose begin was forgotten by setDisabled cannot make it
    // negative.
    m_depth = m_depth <= 1 ? 0 : m_depth - 1;
    return m_depth == 0;
}

void KSetupProgressDialog::setDisabled(bool disabled)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    const bool enabled = !disabled;
    if (enabled == m_enabled)
        return;
    m_enabled = enabled;
    // A real change of state drops the open operations; a repeated call returns above and keeps
    // the count.
    m_depth = 0;
    m_startTime = 0.0;
    vyr_vnote("Progress enabled state is %s\n", enabled ? "yes" : "no");
}

int KSetupProgressDialog::percent(float progress)
{
    // Rounds to the nearest whole percent and clamps: 0.256 gives 26, and 1.2 gives 100.
    const double value = std::floor(double(progress) * 100.0 + 0.5);
    return int(std::min(100.0, std::max(0.0, value)));
}

bool KSetupProgressDialog::shouldShow()
{
    const double now = m_clock();
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_enabled && m_depth > 0 && now - m_startTime > 0.5;
}

void KSetupProgressDialog::check()
{
    if (shouldShow()) {
        // A new long operation cancels a pending close, so the dialog stays up across short gaps.
        m_closeTimer.stop();
        open();
    } else if (m_dialog && !m_closeTimer.isActive()) {
        m_closeTimer.start();
    }
}

void KSetupProgressDialog::open()
{
    if (!m_observer->canShow() || m_dialog)
        return;
    auto *dialog = new QProgressDialog(qobject_cast<QWidget *>(m_parent),
                                       Qt::Dialog | Qt::WindowTitleHint | Qt::CustomizeWindowHint);
    m_dialog = dialog;
    dialog->setCancelButton(nullptr);
    dialog->setLabelText(QCoreApplication::translate("KSetupProgressDialog", "Setup"));
    // Reaching 100 must not hide or reset the dialog, since another operation may follow; only the
    // close timer ends it.
    dialog->setAutoClose(false);
    dialog->setAutoReset(false);
    dialog->setRange(0, 100);
    dialog->setMinimumDuration(0);
    m_updateTimer.start();
    // Blocks here in a nested event loop while the timers keep firing. The dialog pointer is set
    // beforehand, so a check during the run does not open a second dialog.
    dialog->exec();
    m_updateTimer.stop();
    // The pointer clears itself if the dialog was destroyed during the run, for example together
    // with its parent.
    if (m_dialog)
        m_dialog->deleteLater();
    m_dialog = nullptr;
}

void KSetupProgressDialog::update()
{
    if (!m_dialog)
        return;
    if (const char *text = m_observer->modeText())
        m_dialog->setLabelText(QCoreApplication::translate("KSetupProgressDialog", text));
    m_dialog->setValue(percent(m_observer->progress()));
    m_dialog->update();
    check();
}

void KSetupProgressDialog::close()
{
    m_closeTimer.stop();
    // Ends the modal run, after which open stops the update timer and disposes of the dialog.
    if (m_dialog)
        m_dialog->close();
}
