// The mouse actions of the real-time view: records at fixed positions (0
// tumble, 1 and 2 pan, 3 and 4 dolly, 5 zoom, 8 focal-length wheel, 9
// twist wheel, 10 pick), each bound to an event kind, buttons and
// modifiers. The left button without modifiers can be handed to another
// action for a while (the view's left-button mode).
#pragma once

#include <QtCore/QString>
#include <Qt>

#include <array>
#include <memory>

#include "vyrwidgets/view/kmouseshortcut.h"

class KMouseAction {
public:
    enum Kind { Wheel = 4, Drag = 5 };

    KMouseAction(const QString &name, int kind, Qt::MouseButtons buttons, Qt::KeyboardModifiers modifiers)
        : name(name), kind(kind), buttons(buttons), modifiers(modifiers)
    {
    }

    // The shortcut the action answers to now, and its text for a user.
    KMouseShortcut getShortcut() const { return KMouseShortcut(kind, modifiers, buttons); }
    void setShortcut(const KMouseShortcut &shortcut)
    {
        kind = shortcut.event();
        modifiers = shortcut.modifiers();
        buttons = shortcut.buttons();
    }
    QString publicShortcutText() const { return getShortcut().toString(); }

    QString name;
    int kind;
    Qt::MouseButtons buttons;
    Qt::KeyboardModifiers modifiers;
    // A disabled action does not act in the real-time view.
    bool enabled = true;
};

class KMouseActionSettings {
public:
    static constexpr int kCount = 11;

    static KMouseActionSettings *instance();

    // Null for a free position or one outside the table.
    KMouseAction *action(int position) const;
    // The first action of that name; null when none has it.
    KMouseAction *actionNamed(const QString &name) const;
    // The enabled action bound to the event, or none. The left button
    // without modifiers answers with the default left action while one is
    // set.
    const KMouseAction *findAction(int kind, Qt::MouseButtons buttons, Qt::KeyboardModifiers modifiers) const;
    // The action the table itself binds to a plain left-button drag.
    const KMouseAction *getSettingsNonDefaultLeftMouseAction() const;
    void setDefaultLeftMouseAction(const KMouseAction *action);
    const KMouseAction *defaultLeftMouseAction() const { return m_defaultLeft; }
    // The default bindings again.
    void reset();

    KMouseActionSettings();

private:
    std::array<std::unique_ptr<KMouseAction>, kCount> m_actions;
    const KMouseAction *m_defaultLeft = nullptr;
};
