/*
 * Shows a row of tool buttons for its actions, highest priority first, and hides itself while no
 * action is visible. Adding, removing, changing or destroying an action leads to relayout(), which
 * drops dead entries, sorts the rest, refills the layout and sets what is visible. It relies on an
 * entry's action or button reading as null once that object is gone.
 */
#include "vyrwidgets/panels/knotificationbar.h"

#include <QtCore/QTimer>
#include <QtWidgets/QAction>
#include <QtWidgets/QHBoxLayout>

#include <algorithm>

#include "vyrwidgets/basic/knotificationaction.h"
#include "vyrwidgets/basic/ktoolbutton.h"

namespace {

// A plain QAction ranks as 0, level with a notification of priority 0.
int priorityOf(const QAction *action)
{
    const auto *n = qobject_cast<const KNotificationAction *>(action);
    return n ? n->priority() : 0;
}

bool highlighted(const QAction *action)
{
    const auto *n = qobject_cast<const KNotificationAction *>(action);
    return n && (n->flags() & KNotificationAction::Highlighted);
}

} // namespace

KNotificationBar::KNotificationBar(QWidget *parent) : QWidget(parent), m_layout(new QHBoxLayout(this))
{
    setObjectName(QStringLiteral("notificationBar"));
    m_layout->setContentsMargins(0, 0, 0, 0);
    m_layout->setSpacing(4);
    setAttribute(Qt::WA_TranslucentBackground);
    hide();
}

void KNotificationBar::addNotificationAction(QAction *action)
{
    // One button per action: adding the same action again does nothing.
    if (!action || buttonFor(action))
        return;
    auto *button = new KToolButton(1, this);
    button->setDefaultAction(action);
    button->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    button->setObjectName(action->objectName().isEmpty() ? QStringLiteral("notification") : action->objectName());
    // The running number is not reused after a removal, so it keeps the order of adding among
    // equal priorities.
    m_entries.push_back({action, button, m_added++});
    connect(action, &QAction::changed, this, &KNotificationBar::relayout);
    connect(action, &QObject::destroyed, this, [this] {
        // The button goes with its action at the next layout.
        QTimer::singleShot(0, this, &KNotificationBar::relayout);
    });
    relayout();
}

void KNotificationBar::removeNotificationAction(QAction *action)
{
    for (auto it = m_entries.begin(); it != m_entries.end(); ++it) {
        if (it->action != action)
            continue;
        // The action may live on; without this its later changes would still set off a relayout
        // here.
        disconnect(action, nullptr, this, nullptr);
        delete it->button.data();
        m_entries.erase(it);
        relayout();
        // The loop must end here, as erase() has made the iterator invalid.
        return;
    }
}

// Goes by the actions' own visibility, in the order of the last layout.
QList<QAction *> KNotificationBar::shownActions() const
{
    QList<QAction *> shown;
    for (const Entry &e : m_entries)
        if (e.action && e.action->isVisible())
            shown.append(e.action);
    return shown;
}

QToolButton *KNotificationBar::buttonFor(const QAction *action) const
{
    for (const Entry &e : m_entries)
        if (action && e.action == action)
            return e.button;
    return nullptr;
}

void KNotificationBar::relayout()
{
    m_entries.erase(std::remove_if(m_entries.begin(), m_entries.end(),
                                   [](const Entry &e) {
                                       if (!e.action)
                                           delete e.button.data();
                                       return !e.action || !e.button;
                                   }),
                    m_entries.end());
    // Priorities 5, 0, 5 added in that order come out as first, third, second.
    std::stable_sort(m_entries.begin(), m_entries.end(), [](const Entry &a, const Entry &b) {
        const int pa = priorityOf(a.action), pb = priorityOf(b.action);
        return pa != pb ? pa > pb : a.added < b.added;
    });
    bool any = false;
    for (const Entry &e : m_entries) {
        // Taking each button out and adding it at the end, in turn, makes the layout follow the
        // sorted entries.
        m_layout->removeWidget(e.button);
        m_layout->addWidget(e.button);
        const bool on = highlighted(e.action);
        // The property remembers the last look, so the style sheet is set only on a change. On a
        // new button it is unset and reads as false, so a plain one is left untouched.
        if (e.button->property("highlighted").toBool() != on) {
            e.button->setProperty("highlighted", on);
            if (on)
                e.button->setStyleSheet(QStringLiteral("KToolButton { background: palette(highlight); "
                                                       "color: palette(highlighted-text); border-radius: 3px; "
                                                       "padding: 3px; }"));
            else
                static_cast<KToolButton *>(e.button.data())->setIconOnlyMode(false); // its own frame

        }
        e.button->setVisible(e.action->isVisible());
        // Asks the action, not the button: a button inside a hidden bar counts as not visible, and
        // the bar would never show itself.
        any = any || e.action->isVisible();
    }
    setVisible(any);
    adjustSize();
    // Comes last, so a listener that positions the bar finds its new size and visibility.
    emit layoutChanged();
}
