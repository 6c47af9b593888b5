/*
 * Compares clicks with a shortcut and spells the shortcut out for the user.
 */
#include "vyrwidgets/view/kmouseshortcut.h"

#include <QtCore/QCoreApplication>

namespace {

struct Part {
    Qt::KeyboardModifier modifier;
    const char *text;
};

// The table's order is the order shown, as in "Ctrl+Shift+Right Click". The macro only marks the
// texts for translation; tr looks them up when they are used.
constexpr Part kModifiers[] = {
    {Qt::ControlModifier, QT_TRANSLATE_NOOP("KMouseShortcut", "Ctrl+")},
    {Qt::ShiftModifier, QT_TRANSLATE_NOOP("KMouseShortcut", "Shift+")},
    {Qt::AltModifier, QT_TRANSLATE_NOOP("KMouseShortcut", "Alt+")},
    {Qt::MetaModifier, QT_TRANSLATE_NOOP("KMouseShortcut", "Meta+")},
};

QString tr(const char *text) { return QCoreApplication::translate("KMouseShortcut", text); }

} // namespace

bool KMouseShortcut::clickMatch(Qt::MouseButtons buttons, Qt::KeyboardModifiers modifiers) const
{
    // The keypad flag is removed from the incoming modifiers only, so a shortcut's own modifiers
    // must not contain it.
    return m_event == Click && buttons == this->buttons() && (modifiers & ~Qt::KeypadModifier) == m_modifiers;
}

QString KMouseShortcut::toString() const
{
    QString text;
    for (const Part &p : kModifiers)
        if (m_modifiers & p.modifier)
            text += tr(p.text);
    const Qt::MouseButtons b = buttons();
    if (b == Qt::RightButton)
        return text + tr("Right Click");
    if (b == Qt::MiddleButton)
        return text + tr("Middle Click");
    return text + tr("Click");
}
