#include "vyrwidgets/view/keystateinformation.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QPointer>
#include <QtGui/QKeyEvent>

#include "vyrrender/core/vyrtsan.h"

KeyStateInformation::KeyStateInformation(QObject *parent) : QObject(parent) {}

KeyStateInformation *KeyStateInformation::instance()
{
    static QPointer<KeyStateInformation> tracker;
    if (!tracker) {
        QCoreApplication *app = QCoreApplication::instance();
        if (!app)
            return nullptr;
        tracker = new KeyStateInformation(app);
        app->installEventFilter(tracker);
    }
    return tracker;
}

bool KeyStateInformation::eventFilter(QObject *watched, QEvent *event)
{
    // An application filter sees every event first, also those posted from
    // other threads, which release the event for the thread checker.
    vyr_tsan_acquire(event);
    switch (event->type()) {
    case QEvent::KeyPress:
    case QEvent::KeyRelease: {
        // The event reaches the filter once per receiver in the widget chain;
        // recording it again is harmless.
        auto *key = static_cast<QKeyEvent *>(event);
        if (!key->isAutoRepeat()) {
            if (event->type() == QEvent::KeyPress)
                m_pressed.insert(key->key());
            else
                m_pressed.remove(key->key());
        }
        break;
    }
    case QEvent::ApplicationDeactivate:
        m_pressed.clear();
        break;
    default:
        break;
    }
    return QObject::eventFilter(watched, event);
}
