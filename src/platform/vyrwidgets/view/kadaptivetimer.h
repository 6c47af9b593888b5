// A timer whose interval its users change while it runs: fast while the
// view moves, slower when idle, never above the limit given at
// construction.
#pragma once

#include <QtCore/QTimer>

class KAdaptiveTimer : public QTimer {
    Q_OBJECT
public:
    explicit KAdaptiveTimer(int maximumInterval, QObject *parent = nullptr);

    int maximumInterval() const { return m_maximum; }
    // Clamped to 1 .. the limit; true when the interval changed.
    bool setNewInterval(int milliseconds);

private:
    int m_maximum;
};
