// An action shown in a view's notification bar: an icon, a tool tip, flags
// that tell the bar how to present it and a priority that places it (higher
// first).
#pragma once

#include <cstdint>

#include <QtWidgets/QAction>

class KNotificationAction : public QAction {
    Q_OBJECT
public:
    // Flag 1: the bar shows the action as a button that asks for attention.
    enum Flag : uint32_t { Highlighted = 0x1 };

    explicit KNotificationAction(QObject *parent = nullptr);
    KNotificationAction(const QIcon &icon, const QString &text, QObject *parent = nullptr);

    uint32_t flags() const { return m_flags; }
    void setFlags(uint32_t flags) { m_flags = flags; }
    void setFlag(uint32_t flag, bool on = true) { m_flags = on ? m_flags | flag : m_flags & ~flag; }
    int priority() const { return m_priority; }
    void setPriority(int priority);

private:
    uint32_t m_flags = 0;
    int m_priority = 0;
};
