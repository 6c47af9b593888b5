// Keeps the settings file up to date while the program runs: a change of
// the store is written soon after it, many changes in a short time at once.
#pragma once

#include <QtCore/QObject>
#include <QtCore/QTimer>

#include <atomic>
#include <memory>

class KSettingsIO;

namespace viewer {

class SettingsWriter : public QObject {
    Q_OBJECT
public:
    // The time from a change to its write, in milliseconds.
    static constexpr int kDelayMs = 200;

    // Watches the store from now on; the writes happen on this thread.
    explicit SettingsWriter(std::shared_ptr<KSettingsIO> store, int delayMs = kDelayMs, QObject *parent = nullptr);
    // Stops watching and writes what is still pending.
    ~SettingsWriter() override;

    // Writes now when a change is pending; true when nothing is left
    // unwritten.
    bool flush();
    bool pending() const { return m_pending.load(); }

signals:
    // After each write, with its result.
    void written(bool ok);

private:
    void schedule();

    std::shared_ptr<KSettingsIO> m_store;
    QTimer m_timer;
    std::atomic<bool> m_pending{false};
    bool m_failureLogged = false;
};

} // namespace viewer
