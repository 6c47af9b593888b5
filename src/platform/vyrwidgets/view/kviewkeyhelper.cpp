/*
 * Turns a Delete or Backspace press on a view into the deletePressed signal.
 */
#include "vyrwidgets/view/kviewkeyhelper.h"

#include <QtGui/QKeyEvent>
#include <QtWidgets/QAbstractItemView>

KViewKeyHelper::KViewKeyHelper(QAbstractItemView *view) : QObject(view), m_view(view)
{
    // The view must not be null. As its child, the helper is deleted with it.
    view->installEventFilter(this);
}

bool KViewKeyHelper::eventFilter(QObject *watched, QEvent *event)
{
    // An open editor has the keys itself; they never pass the view.
    if (watched == m_view && event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent *>(event)->key();
        if (key == Qt::Key_Delete || key == Qt::Key_Backspace) {
            emit deletePressed();
            // Consumes the key, so the view does not handle it as well.
            return true;
        }
    }
    return QObject::eventFilter(watched, event);
}
