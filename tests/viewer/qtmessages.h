// Captures what Qt's message handler receives while it lives.
#pragma once

#include <QtCore/QMutex>
#include <QtCore/QMutexLocker>
#include <QtCore/QString>
#include <QtCore/QStringList>
#include <QtCore/QtGlobal>

namespace viewertest {

// Qt's handler is a plain function without a user pointer, so it finds the object through
// current(). That holds a single pointer, so only one capture may live at a time.
class QtMessages {
public:
    QtMessages() : m_previous(qInstallMessageHandler(&QtMessages::handler)) { current() = this; }
    ~QtMessages()
    {
        // Cleared first, so a message arriving before the old handler is back finds no object and
        // is dropped.
        current() = nullptr;
        qInstallMessageHandler(m_previous);
    }
    QtMessages(const QtMessages &) = delete;
    QtMessages &operator=(const QtMessages &) = delete;

    QStringList texts() const
    {
        QMutexLocker lock(&m_mutex);
        return m_texts;
    }
    bool contains(const QString &fragment) const
    {
        // Works on a copy and tests each text by itself, so a fragment cannot match across two
        // messages as it could in all().
        for (const QString &t : texts())
            if (t.contains(fragment))
                return true;
        return false;
    }
    QString all() const { return texts().join(QLatin1Char('\n')); }
    void clear()
    {
        QMutexLocker lock(&m_mutex);
        m_texts.clear();
    }

private:
    static QtMessages *&current()
    {
        static QtMessages *c = nullptr;
        return c;
    }
    // Keeps the text without its type and does not pass it on to the previous handler.
    static void handler(QtMsgType, const QMessageLogContext &, const QString &text)
    {
        if (QtMessages *c = current()) {
            QMutexLocker lock(&c->m_mutex);
            c->m_texts << text;
        }
    }
    mutable QMutex m_mutex;
    QStringList m_texts;
    QtMessageHandler m_previous;
};

} // namespace viewertest
