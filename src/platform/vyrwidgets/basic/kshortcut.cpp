/*
 * Wraps a window-wide QShortcut and passes its activation on as the wrapper's own signal. Both
 * objects are children of the window, which deletes them with itself.
 */
#include "vyrwidgets/basic/kshortcut.h"

#include <QtCore/QVariant>
#include <QtWidgets/QShortcut>
#include <QtWidgets/QWidget>

KShortcut::KShortcut(const QString &name, const QString &shortcutId, const QKeySequence &keys, QWidget *window)
    : QObject(window), m_name(name), m_id(shortcutId), m_default(keys),
      m_shortcut(new QShortcut(keys, window, nullptr, nullptr, Qt::WindowShortcut))
{
    m_shortcut->setProperty("shortcutId", shortcutId);
    connect(m_shortcut, &QShortcut::activated, this, &KShortcut::activated);
}
