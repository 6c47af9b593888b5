/*
 * Keeps a timer's interval between 1 millisecond and its limit.
 */
#include "vyrwidgets/view/kadaptivetimer.h"

#include <algorithm>

KAdaptiveTimer::KAdaptiveTimer(int maximumInterval, QObject *parent)
    : QTimer(parent), m_maximum(std::max(1, maximumInterval))
{
}

bool KAdaptiveTimer::setNewInterval(int milliseconds)
{
    const int value = std::clamp(milliseconds, 1, m_maximum);
    // Setting the interval of a running QTimer restarts its wait, so an unchanged value is
    // skipped.
    if (value == interval())
        return false;
    setInterval(value);
    return true;
}
