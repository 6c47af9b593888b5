/*
 * Keeps one shared table of mouse bindings and looks them up by position, name or event. An event
 * is answered by the first enabled record whose kind, buttons and modifiers all match exactly. A
 * default left action, while set, takes plain left drags away from the table.
 */
#include "vyrwidgets/view/kmouseactionsettings.h"

KMouseActionSettings *KMouseActionSettings::instance()
{
    static KMouseActionSettings settings;
    return &settings;
}

KMouseActionSettings::KMouseActionSettings() { reset(); }

void KMouseActionSettings::reset()
{
    using A = KMouseAction;
    auto make = [](const char *name, int kind, Qt::MouseButtons b, Qt::KeyboardModifiers m) {
        return std::make_unique<KMouseAction>(QString::fromLatin1(name), kind, b, m);
    };
    // Destroys the old records, so pointers obtained earlier from the table are invalid after a
    // reset. m_defaultLeft may be one of them and is cleared below.
    m_actions = {};
    m_actions[0] = make("Tumble", A::Drag, Qt::LeftButton, Qt::NoModifier);
    m_actions[1] = make("Pan", A::Drag, Qt::MiddleButton, Qt::NoModifier);
    m_actions[2] = make("Pan", A::Drag, Qt::LeftButton, Qt::ShiftModifier);
    m_actions[3] = make("Dolly", A::Drag, Qt::RightButton, Qt::NoModifier);
    m_actions[4] = make("Dolly", A::Wheel, Qt::NoButton, Qt::NoModifier);
    m_actions[5] = make("Zoom", A::Drag, Qt::LeftButton, Qt::AltModifier);
    // Positions 6 and 7 stay null, which is why the loops over the table test each pointer first.
    m_actions[8] = make("Focal Length", A::Wheel, Qt::NoButton, Qt::ControlModifier);
    m_actions[9] = make("Twist", A::Wheel, Qt::NoButton, Qt::ShiftModifier);
    m_actions[10] = make("Pick", A::Drag, Qt::LeftButton, Qt::ControlModifier);
    m_defaultLeft = nullptr;
}

KMouseAction *KMouseActionSettings::action(int position) const
{
    return position >= 0 && position < kCount ? m_actions[size_t(position)].get() : nullptr;
}

KMouseAction *KMouseActionSettings::actionNamed(const QString &name) const
{
    // Names may repeat: "Pan" gives position 1, never 2.
    for (const auto &a : m_actions)
        if (a && a->name == name)
            return a.get();
    return nullptr;
}

const KMouseAction *KMouseActionSettings::findAction(int kind, Qt::MouseButtons buttons,
                                                     Qt::KeyboardModifiers modifiers) const
{
    // A disabled default left action answers null; the search does not fall back to the table's
    // own binding.
    if (kind == KMouseAction::Drag && buttons == Qt::LeftButton && modifiers == Qt::NoModifier && m_defaultLeft)
        return m_defaultLeft->enabled ? m_defaultLeft : nullptr;
    for (const auto &a : m_actions)
        if (a && a->enabled && a->kind == kind && a->buttons == buttons && a->modifiers == modifiers)
            return a.get();
    return nullptr;
}

const KMouseAction *KMouseActionSettings::getSettingsNonDefaultLeftMouseAction() const
{
    // Unlike findAction, this ignores both the enabled flag and the default left action.
    for (const auto &a : m_actions)
        if (a && a->kind == KMouseAction::Drag && a->buttons == Qt::LeftButton && a->modifiers == Qt::NoModifier)
            return a.get();
    return nullptr;
}

// The pointer is not owned, so the action must live as long as it is set here.
void KMouseActionSettings::setDefaultLeftMouseAction(const KMouseAction *action) { m_defaultLeft = action; }
