#include "viewer/app/settingswriter.h"

#include <QtCore/QDebug>
#include <QtCore/QMetaObject>

#include "vyrcore/ksettings.h"

namespace viewer {

SettingsWriter::SettingsWriter(std::shared_ptr<KSettingsIO> store, int delayMs, QObject *parent)
    : QObject(parent), m_store(std::move(store))
{
    m_timer.setSingleShot(true);
    m_timer.setInterval(delayMs);
    connect(&m_timer, &QTimer::timeout, this, [this] { flush(); });
    if (!m_store)
        return;
    // Any thread may change a value; the timer lives on this one.
    m_store->setChangeHandler([this] {
        if (!m_pending.exchange(true))
            QMetaObject::invokeMethod(this, [this] { schedule(); }, Qt::QueuedConnection);
    });
}

SettingsWriter::~SettingsWriter()
{
    if (!m_store)
        return;
    m_store->setChangeHandler(nullptr);
    flush();
}

void SettingsWriter::schedule()
{
    // Not restarted by later changes: a steady stream of them is still
    // written every interval.
    if (m_pending.load() && !m_timer.isActive())
        m_timer.start();
}

bool SettingsWriter::flush()
{
    m_timer.stop();
    if (!m_store || !m_pending.exchange(false))
        return true;
    const bool ok = m_store->write();
    if (!ok) {
        // Tried again with the next change.
        if (!m_failureLogged)
            qWarning().noquote() << "Could not save the settings file" << m_store->path() << ":"
                                 << m_store->errorString();
        m_failureLogged = true;
    } else {
        m_failureLogged = false;
    }
    emit written(ok);
    return ok;
}

} // namespace viewer
