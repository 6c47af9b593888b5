// Captures Qt's message log while it lives.
#pragma once

#include <QtCore/QString>
#include <QtCore/QStringList>
#include <QtCore/QtGlobal>

#include <ostream>

namespace testsupport {

// Constructing one swaps in handler() for Qt's message handler and keeps the earlier one, which
// gets no messages until the destructor puts it back. m_messages and m_types grow and clear
// together, so index i names the same message in both.
class QtMessages {
public:
    QtMessages() { m_previous = qInstallMessageHandler(&QtMessages::handler); current() = this; }
    ~QtMessages()
    {
        qInstallMessageHandler(m_previous);
        current() = nullptr;
    }
    QtMessages(const QtMessages &) = delete;
    QtMessages &operator=(const QtMessages &) = delete;

    bool contains(const QString &fragment) const
    {
        for (const QString &m : m_messages)
            if (m.contains(fragment))
                return true;
        return false;
    }
    int count(QtMsgType type, const QString &fragment = QString()) const
    {
        // An empty fragment is contained in every text, so leaving it out counts all messages of
        // that type.
        int n = 0;
        for (int i = 0; i < m_messages.size(); ++i)
            if (m_types.at(i) == type && m_messages.at(i).contains(fragment))
                ++n;
        return n;
    }
    const QStringList &all() const { return m_messages; }
    void clear()
    {
        m_messages.clear();
        m_types.clear();
    }

private:
    // Qt's handler is a plain function pointer with no user data, so handler() finds the living
    // object through this one static slot. While the slot is null, a message is dropped.
    static QtMessages *&current()
    {
        static QtMessages *instance = nullptr;
        return instance;
    }
    static void handler(QtMsgType type, const QMessageLogContext &, const QString &text)
    {
        if (QtMessages *m = current()) {
            m->m_messages.append(text);
            m->m_types.append(type);
        }
    }
    QtMessageHandler m_previous = nullptr;
    QStringList m_messages;
    QList<QtMsgType> m_types;
};

} // namespace testsupport

// Readable Qt strings in test failures.
QT_BEGIN_NAMESPACE
inline void PrintTo(const QString &s, std::ostream *out) { *out << '"' << s.toStdString() << '"'; }
inline void PrintTo(const QStringList &l, std::ostream *out)
{
    *out << '{';
    for (int i = 0; i < l.size(); ++i)
        *out << (i ? ", \"" : "\"") << l.at(i).toStdString() << '"';
    *out << '}';
}
QT_END_NAMESPACE
