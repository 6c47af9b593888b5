// A mouse shortcut: the kind of mouse event (0 a click), the buttons and the
// keyboard modifiers that make it. No button flags stand for the left
// button alone.
#pragma once

#include <QtCore/QString>
#include <Qt>

class KMouseShortcut {
public:
    enum Event { Click = 0 };

    KMouseShortcut() = default;
    KMouseShortcut(int event, Qt::KeyboardModifiers modifiers, Qt::MouseButtons buttons = Qt::NoButton)
        : m_event(event), m_modifiers(modifiers), m_buttons(buttons)
    {
    }

    int event() const { return m_event; }
    Qt::KeyboardModifiers modifiers() const { return m_modifiers; }
    // The buttons a click needs: the left one where none is set.
    Qt::MouseButtons buttons() const { return m_buttons ? m_buttons : Qt::MouseButtons(Qt::LeftButton); }
    // True when a click with these buttons and modifiers makes the shortcut;
    // the keypad flag does not count.
    bool clickMatch(Qt::MouseButtons buttons, Qt::KeyboardModifiers modifiers) const;
    // What a user reads, "Ctrl+Click" and the like, translated.
    QString toString() const;

    bool operator==(const KMouseShortcut &o) const
    {
        return m_event == o.m_event && m_modifiers == o.m_modifiers && buttons() == o.buttons();
    }

private:
    int m_event = Click;
    Qt::KeyboardModifiers m_modifiers = Qt::NoModifier;
    Qt::MouseButtons m_buttons = Qt::NoButton;
};
