// The driver's generic commands: any visible widget of the program, found by
// its object name, tool tip or text, is clicked, typed into, dragged over and
// grabbed as the window system would deliver a user's input to it.
#include "support/testdriver/testdriver.h"

#include "vyrwidgets/dialogs/extractframesfromvideodlg.h"

#include <algorithm>

#include <QtGui/QDragEnterEvent>
#include <QtGui/QDropEvent>
#include <QtCore/QUrl>
#include <QtCore/QMimeData>
#include <QtCore/QCoreApplication>
#include <QtCore/QEventLoop>
#include <QtCore/QFileInfo>
#include <QtCore/QRegularExpression>
#include <QtGui/QKeyEvent>
#include <QtGui/QKeySequence>
#include <QtGui/QMouseEvent>
#include <QtGui/QScreen>
#include <QtGui/QWheelEvent>
#include <QtGui/QWindow>
#include <QtTest/QTest>
#include <QtCore/QPointer>
#include <QtWidgets/QAbstractButton>
#include <QtWidgets/QAbstractSpinBox>
#include <QtWidgets/QAbstractItemView>
#include <QtWidgets/QApplication>
#include <QtWidgets/QComboBox>
#include <QtWidgets/QDockWidget>
#include <QtWidgets/QGraphicsProxyWidget>
#include <QtWidgets/QGraphicsScene>
#include <QtWidgets/QGraphicsView>
#include <QtWidgets/QGroupBox>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QPlainTextEdit>
#include <QtWidgets/QMenu>
#include <QtWidgets/QMainWindow>
#include <QtWidgets/QMenuBar>
#include <QtWidgets/QScrollArea>
#include <QtWidgets/QTabBar>

#include "viewer/windows/mainwindow.h"
#include "vyrrender/core/vyrrender.h"
#include "vyrwidgets/dialogs/kfiledialog.h"

namespace viewer {

namespace {

QString plainText(QString text)
{
    // A mnemonic's marker is not part of what the user reads.
    text.remove(QRegularExpression(QStringLiteral("&(?!&)")));
    return text.replace(QLatin1String("&&"), QLatin1String("&"));
}

QString widgetText(const QWidget *widget)
{
    if (const auto *button = qobject_cast<const QAbstractButton *>(widget))
        return plainText(button->text());
    if (const auto *label = qobject_cast<const QLabel *>(widget))
        return label->text();
    if (const auto *group = qobject_cast<const QGroupBox *>(widget))
        return plainText(group->title());
    if (const auto *edit = qobject_cast<const QLineEdit *>(widget))
        return edit->text();
    if (const auto *combo = qobject_cast<const QComboBox *>(widget))
        return combo->currentText();
    if (const auto *plain = qobject_cast<const QPlainTextEdit *>(widget))
        return plain->toPlainText();
    if (const auto *dock = qobject_cast<const QDockWidget *>(widget))
        return dock->windowTitle();
    if (widget->isWindow())
        return widget->windowTitle();
    return QString();
}

bool matches(const QWidget *widget, const QString &query)
{
    if (query.startsWith(QLatin1Char('@')))
        return widget->objectName() == query.mid(1);
    if (query.startsWith(QLatin1String("tip:")))
        return plainText(widget->toolTip()) == query.mid(4);
    if (query.startsWith(QLatin1String("class:")))
        return widget->inherits(query.mid(6).toLatin1().constData());
    return widgetText(widget) == query;
}

// Visible top-level windows, the modal dialog and popups first: what a user
// can reach.
QList<QWidget *> reachableWindows()
{
    QList<QWidget *> windows;
    if (QWidget *popup = QApplication::activePopupWidget())
        windows << popup;
    if (QWidget *modal = QApplication::activeModalWidget())
        windows << modal;
    for (QWidget *window : QApplication::topLevelWidgets())
        if (window->isVisible() && !windows.contains(window))
            windows << window;
    return windows;
}

bool reallyVisible(const QWidget *widget)
{
    return widget->isVisible() && widget->width() > 0 && widget->height() > 0 && !widget->visibleRegion().isEmpty();
}

// A shown widget a scroll area holds wholly or partly out of view is
// scrolled into it, as the user scrolls to reach it.
bool inView(QWidget *widget)
{
    if (!widget->isVisible() || widget->width() <= 0 || widget->height() <= 0)
        return false;
    for (QWidget *up = widget->parentWidget(); up; up = up->parentWidget())
        if (auto *area = qobject_cast<QScrollArea *>(up)) {
            if (area->widget() && area->widget()->isAncestorOf(widget))
                area->ensureWidgetVisible(widget, 0, 0);
            break;
        }
    return reallyVisible(widget);
}

// "QUERY" or "QUERY #N" for the N-th match (from 0), in window order.
QWidget *findWidget(QString query)
{
    int wanted = 0;
    const QRegularExpression index(QStringLiteral(" #(\\d+)$"));
    const QRegularExpressionMatch m = index.match(query);
    if (m.hasMatch()) {
        wanted = m.captured(1).toInt();
        query.chop(m.capturedLength());
    }
    // "OUTER / INNER": INNER among the children of OUTER.
    QList<QWidget *> windows;
    const int inner = query.indexOf(QLatin1String(" / "));
    if (inner > 0 && (query.startsWith(QLatin1Char('@')) || query.startsWith(QLatin1String("tip:")) ||
                      query.startsWith(QLatin1String("class:")))) {
        QWidget *outer = findWidget(query.left(inner));
        if (!outer)
            return nullptr;
        windows << outer;
        query = query.mid(inner + 3);
    } else {
        windows = reachableWindows();
    }
    int seen = 0;
    for (QWidget *window : qAsConst(windows)) {
        QList<QWidget *> candidates{window};
        candidates += window->findChildren<QWidget *>();
        for (QWidget *widget : qAsConst(candidates))
            if (matches(widget, query) && inView(widget) && seen++ == wanted)
                return widget;
    }
    return nullptr;
}

// The window of the last press.
QPointer<QWidget> &pressedWindow()
{
    static QPointer<QWidget> window;
    return window;
}

// Where typed keys go: the focus, or, when the last press was in a window
// that is not the active one (a floating dock, a tool window; no window
// manager activates them), the text field the press focused there.
QWidget *keyTarget()
{
    QWidget *pressed = pressedWindow();
    QWidget *field = pressed && pressed != QApplication::activeWindow() ? pressed->focusWidget() : nullptr;
    if (field && (qobject_cast<QLineEdit *>(field) || qobject_cast<QAbstractSpinBox *>(field)) && field->isVisible())
        return field;
    return QApplication::focusWidget();
}

QPoint fractionPoint(const QWidget *widget, double fx, double fy)
{
    return QPoint(int(fx * (widget->width() - 1)), int(fy * (widget->height() - 1)));
}

// The number words of a line come first; the rest is the query.
bool splitNumbers(const QString &rest, int count, QList<double> &numbers, QString &query)
{
    QStringList words = rest.split(QLatin1Char(' '), Qt::SkipEmptyParts);
    if (words.size() < count)
        return false;
    for (int i = 0; i < count; ++i) {
        bool ok = false;
        numbers << words.takeFirst().toDouble(&ok);
        if (!ok)
            return false;
    }
    query = words.join(QLatin1Char(' '));
    return true;
}

void settle()
{
    for (int i = 0; i < 5; ++i)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
}

} // namespace

void TestDriver::mouseTo(QWidget *widget, QEvent::Type type, const QPoint &local, Qt::MouseButton button,
                         Qt::MouseButtons buttons, Qt::KeyboardModifiers modifiers, bool posted)
{
    QWidget *top = widget->window();
    const QPoint global = widget->mapToGlobal(local);
    QPoint inWindow = widget->mapTo(top, local);
    // A widget shown on a graphics view (the real-time view's notification
    // area) has no window of its own: the mouse goes to the view showing it.
    if (QGraphicsProxyWidget *proxy = top->graphicsProxyWidget()) {
        const QList<QGraphicsView *> views = proxy->scene() ? proxy->scene()->views() : QList<QGraphicsView *>();
        if (views.isEmpty()) {
            fail(QStringLiteral("no view shows the widget for ") + m_current);
            return;
        }
        QWidget *viewport = views.first()->viewport();
        const QPoint inView = views.first()->mapFromScene(proxy->mapToScene(QPointF(inWindow)));
        top = viewport->window();
        inWindow = viewport->mapTo(top, inView);
    }
    QWindow *window = top->windowHandle();
    if (!window) {
        fail(QStringLiteral("no window for ") + m_current);
        return;
    }
    if (type == QEvent::MouseButtonPress)
        pressedWindow() = top;
    if (posted) {
        QCoreApplication::postEvent(window, new QMouseEvent(type, inWindow, inWindow, global, button, buttons, modifiers));
        return;
    }
    QMouseEvent event(type, inWindow, inWindow, global, button, buttons, modifiers);
    QCoreApplication::sendEvent(window, &event);
}

// Posted, and the script resumes from the event loop: a click that opens a
// modal dialog runs its loop, where the next lines then run. The click waits
// for the widget to hold still in its window: a panel just shown or hidden
// relays its window out over several turns of the loop, and with no window
// manager a window's new size lands only when the window system confirms it,
// moving the widget after its point was taken.
void TestDriver::clickWidget(QWidget *widget, const QPoint &local, Qt::MouseButton button, bool twice,
                             Qt::KeyboardModifiers modifiers)
{
    const QPointer<QWidget> target(widget);
    const auto place = [target] {
        return target ? QRect(target->mapTo(target->window(), QPoint()), target->size()) : QRect();
    };
    QRect last = place();
    int still = 0;
    bool posted = false;
    waitFor(10.0, [=]() mutable {
        if (posted)
            return true;
        if (!target) {
            fail(QStringLiteral("the widget went before the click ") + m_current);
            return true;
        }
        const QRect now = place();
        still = now == last ? still + 1 : 0;
        last = now;
        if (still < 3)
            return false;
        mouseTo(target, QEvent::MouseMove, local, Qt::NoButton, Qt::NoButton, modifiers, true);
        for (int i = 0; i < (twice ? 2 : 1); ++i) {
            mouseTo(target, QEvent::MouseButtonPress, local, button, button, modifiers, true);
            mouseTo(target, QEvent::MouseButtonRelease, local, button, Qt::NoButton, modifiers, true);
            if (twice && i == 0)
                mouseTo(target, QEvent::MouseButtonDblClick, local, button, button, modifiers, true);
        }
        // The script goes on from the loop once they are delivered.
        posted = true;
        return false;
    });
}

void TestDriver::resumeFromLoop()
{
    waitFor(10.0, [] { return true; });
}

bool TestDriver::clickMenuPath(const QStringList &path, QString &why)
{
    // The main window's menus first, then those of the other windows shown
    // (the material graph window has its own).
    QList<QMenuBar *> bars;
    if (m_window && m_window->menuBar())
        bars << m_window->menuBar();
    for (QWidget *window : reachableWindows())
        if (auto *main = qobject_cast<QMainWindow *>(window))
            if (main != m_window && main->menuBar())
                bars << main->menuBar();
    QMenuBar *bar = nullptr;
    for (QMenuBar *candidate : qAsConst(bars)) {
        if (!reallyVisible(candidate) || path.isEmpty())
            continue;
        for (QAction *action : candidate->actions())
            if (action->isVisible() && plainText(action->text()) == path.first().trimmed())
                bar = bar ? bar : candidate;
    }
    // A menu a button or a right click has opened takes the path itself.
    QWidget *owner = bar;
    if (auto *popup = qobject_cast<QMenu *>(QApplication::activePopupWidget()); popup && !bar)
        owner = popup;
    if (!owner) {
        why = QStringLiteral("no menu bar or open menu has ") + path.value(0).trimmed();
        return false;
    }
    QList<QAction *> actions = owner->actions();
    for (int depth = 0; depth < path.size(); ++depth) {
        QAction *found = nullptr;
        for (QAction *action : qAsConst(actions))
            if (action->isVisible() && plainText(action->text()) == path.at(depth).trimmed())
                found = action;
        if (!found || !found->isEnabled()) {
            why = path.at(depth).trimmed() + (found ? QStringLiteral(" is disabled") : QStringLiteral(" is not shown"));
            return false;
        }
        QRect rect;
        if (auto *menuBar = qobject_cast<QMenuBar *>(owner))
            rect = menuBar->actionGeometry(found);
        else if (auto *menu = qobject_cast<QMenu *>(owner))
            rect = menu->actionGeometry(found);
        if (depth + 1 == path.size()) {
            clickWidget(owner, rect.center(), Qt::LeftButton, false, Qt::NoModifier);
            return true;
        }
        QMenu *sub = found->menu();
        // The popup opens from the event loop. On a loaded machine a click
        // now and then opens nothing (the bar may take it as closing a menu
        // it thinks open), so one that shows nothing is given again.
        const double until = vyr_get_time() + 10.0 * m_waitScale;
        double again = 0;
        while (sub && !sub->isVisible() && vyr_get_time() < until) {
            if (vyr_get_time() >= again) {
                mouseTo(owner, QEvent::MouseMove, rect.center(), Qt::NoButton, Qt::NoButton, Qt::NoModifier, false);
                mouseTo(owner, QEvent::MouseButtonPress, rect.center(), Qt::LeftButton, Qt::LeftButton, Qt::NoModifier, false);
                mouseTo(owner, QEvent::MouseButtonRelease, rect.center(), Qt::LeftButton, Qt::NoButton, Qt::NoModifier, false);
                settle();
                again = vyr_get_time() + 2.0;
            }
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        }
        if (!sub || !sub->isVisible()) {
            why = path.at(depth).trimmed() + (sub ? QStringLiteral("'s menu did not open") : QStringLiteral(" has no menu"));
            return false;
        }
        owner = sub;
        actions = sub->actions();
    }
    return true;
}

bool TestDriver::runWidgetCommand(const QString &command, const QString &rest)
{
    auto need = [&](QWidget *widget) {
        if (!widget)
            fail(QStringLiteral("no widget ") + m_current);
        return widget != nullptr;
    };
    if (command == QLatin1String("menu")) {
        QString why;
        if (!clickMenuPath(rest.split(QLatin1Char('>')), why))
            fail(QStringLiteral("no menu entry ") + m_current + QStringLiteral(": ") + why);
        else
            report(QStringLiteral("menu ") + rest);
    } else if (command == QLatin1String("click") || command == QLatin1String("right-click") ||
               command == QLatin1String("double-click") || command == QLatin1String("ctrl-click")) {
        QWidget *widget = findWidget(rest);
        if (!need(widget))
            return true;
        const Qt::MouseButton button = command == QLatin1String("right-click") ? Qt::RightButton : Qt::LeftButton;
        const Qt::KeyboardModifiers modifiers =
            command == QLatin1String("ctrl-click") ? Qt::ControlModifier : Qt::NoModifier;
        clickWidget(widget, widget->rect().center(), button, command == QLatin1String("double-click"), modifiers);
        report(command + QLatin1Char(' ') + rest);
    } else if (command == QLatin1String("click-at") || command == QLatin1String("right-click-at") ||
               command == QLatin1String("ctrl-click-at")) {
        QList<double> at;
        QString query;
        QWidget *widget = splitNumbers(rest, 2, at, query) ? findWidget(query) : nullptr;
        if (!need(widget))
            return true;
        clickWidget(widget, fractionPoint(widget, at[0], at[1]),
                    command == QLatin1String("right-click-at") ? Qt::RightButton : Qt::LeftButton, false,
                    command == QLatin1String("ctrl-click-at") ? Qt::ControlModifier : Qt::NoModifier);
        report(command + QLatin1Char(' ') + rest);
    } else if (command == QLatin1String("hover-at")) {
        // The mouse comes across the widget from its corner and rests over
        // the point, no button held: a menu takes only a mouse that moved.
        QList<double> at;
        QString query;
        QWidget *widget = splitNumbers(rest, 2, at, query) ? findWidget(query) : nullptr;
        if (!need(widget))
            return true;
        const QPoint to = fractionPoint(widget, at[0], at[1]);
        for (int i = 0; i <= 5; ++i) {
            mouseTo(widget, QEvent::MouseMove, to * i / 5, Qt::NoButton, Qt::NoButton, Qt::NoModifier, false);
            settle();
        }
        report(command + QLatin1Char(' ') + rest);
    } else if (command == QLatin1String("drag-in")) {
        QList<double> at;
        QString query;
        QWidget *widget = splitNumbers(rest, 4, at, query) ? findWidget(query) : nullptr;
        if (!need(widget))
            return true;
        const QPoint from = fractionPoint(widget, at[0], at[1]);
        const QPoint to = fractionPoint(widget, at[2], at[3]);
        mouseTo(widget, QEvent::MouseMove, from, Qt::NoButton, Qt::NoButton, Qt::NoModifier, false);
        mouseTo(widget, QEvent::MouseButtonPress, from, Qt::LeftButton, Qt::LeftButton, Qt::NoModifier, false);
        for (int i = 1; i <= 10; ++i) {
            mouseTo(widget, QEvent::MouseMove, from + (to - from) * i / 10, Qt::NoButton, Qt::LeftButton,
                    Qt::NoModifier, false);
            settle();
        }
        mouseTo(widget, QEvent::MouseButtonRelease, to, Qt::LeftButton, Qt::NoButton, Qt::NoModifier, false);
        settle();
        report(QStringLiteral("drag-in ") + rest);
    } else if (command == QLatin1String("drop-file")) {
        // A file dragged from outside onto the point: enter, a move and the
        // drop, as the window system delivers them.
        QList<double> at;
        QString query;
        const bool parsed = splitNumbers(rest, 2, at, query);
        const int bar = query.lastIndexOf(QLatin1String(" | "));
        QWidget *widget = parsed && bar > 0 ? findWidget(query.mid(bar + 3)) : nullptr;
        if (!need(widget))
            return true;
        QMimeData data;
        data.setUrls({QUrl::fromLocalFile(query.left(bar).trimmed())});
        const QPoint point = fractionPoint(widget, at[0], at[1]);
        // As the window system does: to the deepest widget there that takes
        // drops (an item view's viewport rather than the view).
        QWidget *deepest = widget->childAt(point);
        while (deepest && deepest != widget && !deepest->acceptDrops())
            deepest = deepest->parentWidget();
        QPoint to = point;
        if (deepest && deepest != widget) {
            to = deepest->mapFrom(widget, point);
            widget = deepest;
        }
        QDragEnterEvent enter(to, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(widget, &enter);
        QDragMoveEvent move(to, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(widget, &move);
        if (!enter.isAccepted() || !move.isAccepted()) {
            fail(QStringLiteral("drop refused ") + m_current);
            return true;
        }
        QDropEvent drop(to, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(widget, &drop);
        // No settling: what the drop opens may run a loop of its own, which
        // the next commands then drive.
        report(QStringLiteral("drop-file ") + rest);
    } else if (command == QLatin1String("wheel-in")) {
        QList<double> delta;
        QString query;
        QWidget *widget = splitNumbers(rest, 1, delta, query) ? findWidget(query) : nullptr;
        if (!need(widget))
            return true;
        const QPoint local = widget->rect().center();
        QWidget *top = widget->window();
        QWheelEvent wheel(widget->mapTo(top, local), widget->mapToGlobal(local), QPoint(), QPoint(0, int(delta[0])),
                          Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
        if (QWindow *window = top->windowHandle())
            QCoreApplication::sendEvent(window, &wheel);
        settle();
        report(QStringLiteral("wheel-in ") + rest);
    } else if (command == QLatin1String("type")) {
        QWidget *focus = keyTarget();
        if (!need(focus))
            return true;
        QTest::keyClicks(focus, rest);
        settle();
        report(QStringLiteral("type ") + rest);
    } else if (command == QLatin1String("key")) {
        const QKeySequence sequence(rest, QKeySequence::PortableText);
        QWidget *target = keyTarget();
        if (!target)
            target = QApplication::activeWindow() ? QApplication::activeWindow() : topLevel();
        if (sequence.isEmpty() || !need(target))
            return true;
        // Without a window manager nothing gives the focus back to the window
        // once a dialog has gone, as one does for the user.
        if (!QApplication::activeWindow())
            QApplication::setActiveWindow(target->window());
        // Posted as clicks are: a key that opens a dialog runs its loop.
        for (int i = 0; i < sequence.count(); ++i) {
            const int combined = sequence[i];
            const auto key = Qt::Key(combined & ~Qt::KeyboardModifierMask);
            const auto modifiers = Qt::KeyboardModifiers(combined & Qt::KeyboardModifierMask);
            QCoreApplication::postEvent(target, new QKeyEvent(QEvent::KeyPress, key, modifiers));
            QCoreApplication::postEvent(target, new QKeyEvent(QEvent::KeyRelease, key, modifiers));
        }
        report(QStringLiteral("key ") + rest);
        resumeFromLoop();
    } else if (command == QLatin1String("choose")) {
        // "choose ITEM | QUERY": a combo box's item, picked from its popup.
        const int bar = rest.indexOf(QLatin1String(" | "));
        auto *combo = bar > 0 ? qobject_cast<QComboBox *>(findWidget(rest.mid(bar + 3))) : nullptr;
        const int row = combo ? combo->findText(rest.left(bar)) : -1;
        if (!need(row >= 0 ? combo : nullptr))
            return true;
        // The popup opens at once; the item's click is posted.
        const QPoint centre = combo->rect().center();
        mouseTo(combo, QEvent::MouseMove, centre, Qt::NoButton, Qt::NoButton, Qt::NoModifier, false);
        mouseTo(combo, QEvent::MouseButtonPress, centre, Qt::LeftButton, Qt::LeftButton, Qt::NoModifier, false);
        mouseTo(combo, QEvent::MouseButtonRelease, centre, Qt::LeftButton, Qt::NoButton, Qt::NoModifier, false);
        settle();
        QAbstractItemView *view = combo->view();
        const QModelIndex index = combo->model()->index(row, combo->modelColumn(), combo->rootModelIndex());
        if (!view || !view->isVisible()) {
            fail(QStringLiteral("no popup ") + m_current);
            return true;
        }
        view->scrollTo(index);
        clickWidget(view->viewport(), view->visualRect(index).center(), Qt::LeftButton, false, Qt::NoModifier);
        report(QStringLiteral("choose ") + rest);
    } else if (command == QLatin1String("click-row") || command == QLatin1String("right-click-row") ||
               command == QLatin1String("double-click-row")) {
        // "click-row TEXT | QUERY": the row of an item view showing TEXT.
        const int bar = rest.indexOf(QLatin1String(" | "));
        auto *view = bar > 0 ? qobject_cast<QAbstractItemView *>(findWidget(rest.mid(bar + 3))) : nullptr;
        QModelIndexList hits;
        if (view && view->model())
            hits = view->model()->match(view->model()->index(0, 0, view->rootIndex()), Qt::DisplayRole,
                                        rest.left(bar), 1, Qt::MatchExactly | Qt::MatchRecursive);
        if (!need(hits.isEmpty() ? nullptr : view))
            return true;
        view->scrollTo(hits.first());
        clickWidget(view->viewport(), view->visualRect(hits.first()).center(),
                    command == QLatin1String("right-click-row") ? Qt::RightButton : Qt::LeftButton,
                    command == QLatin1String("double-click-row"), Qt::NoModifier);
        report(command + QLatin1Char(' ') + rest);
    } else if (command == QLatin1String("tab")) {
        // The tab of that title on any visible tab bar.
        for (QWidget *window : reachableWindows())
            for (QTabBar *tabs : window->findChildren<QTabBar *>())
                for (int i = 0; reallyVisible(tabs) && i < tabs->count(); ++i)
                    if (plainText(tabs->tabText(i)) == rest) {
                        // Where the tab shows: a bar too narrow for its tabs
                        // scrolls them under its arrow buttons.
                        QRect shown = tabs->tabRect(i) & tabs->rect();
                        for (const QWidget *arrow : tabs->findChildren<QWidget *>())
                            if (arrow->isVisible() && arrow->geometry().intersects(shown))
                                shown.setRight(std::min(shown.right(), arrow->geometry().left() - 1));
                        if (shown.width() < 2) {
                            fail(QStringLiteral("tab hidden ") + m_current);
                            return true;
                        }
                        clickWidget(tabs, shown.center(), Qt::LeftButton, false, Qt::NoModifier);
                        report(QStringLiteral("tab ") + rest);
                        return true;
                    }
        fail(QStringLiteral("no tab ") + m_current);
    } else if (command == QLatin1String("wait-widget")) {
        QList<double> seconds;
        QString query;
        if (!splitNumbers(rest, 1, seconds, query)) {
            fail(QStringLiteral("bad line ") + m_current);
            return true;
        }
        waitFor(seconds[0], [query] { return findWidget(query) != nullptr; });
    } else if (command == QLatin1String("wait-gone")) {
        QList<double> seconds;
        QString query;
        if (!splitNumbers(rest, 1, seconds, query)) {
            fail(QStringLiteral("bad line ") + m_current);
            return true;
        }
        waitFor(seconds[0], [query] { return findWidget(query) == nullptr; });
    } else if (command == QLatin1String("widget")) {
        QWidget *widget = findWidget(rest);
        if (!widget) {
            report(QStringLiteral("widget none"));
            return true;
        }
        const QRect at(widget->mapToGlobal(QPoint(0, 0)), widget->size());
        report(QStringLiteral("widget %1 enabled=%2 at=%3,%4 size=%5x%6 text=%7")
                   .arg(QLatin1String(widget->metaObject()->className()))
                   .arg(widget->isEnabled() ? 1 : 0)
                   .arg(at.x())
                   .arg(at.y())
                   .arg(at.width())
                   .arg(at.height())
                   .arg(widgetText(widget).replace(QLatin1Char('\n'), QLatin1String("\\n"))));
    } else if (command == QLatin1String("grab-widget")) {
        // "grab-widget PATH QUERY": what the screen shows of that widget.
        const int space = rest.indexOf(QLatin1Char(' '));
        QWidget *widget = space > 0 ? findWidget(rest.mid(space + 1)) : nullptr;
        if (!need(widget))
            return true;
        QWidget *top = widget->window();
        const QPoint at = widget->mapTo(top, QPoint(0, 0));
        const QImage image = top->windowHandle() && top->windowHandle()->screen()
                                 ? top->windowHandle()
                                       ->screen()
                                       ->grabWindow(top->winId(), at.x(), at.y(), widget->width(), widget->height())
                                       .toImage()
                                 : QImage();
        const QString path = rest.left(space);
        report(QStringLiteral("grab-widget %1 %2").arg(path, !image.isNull() && image.save(path) ? QStringLiteral("ok")
                                                                                              : QStringLiteral("failed")));
    } else if (command == QLatin1String("file-answer")) {
        // The next file dialogs are answered with these paths, in turn (an
        // empty answer, "-", cancels; " | " joins the files of one
        // multiple choice); each dialog is reported.
        m_fileAnswers << (rest == QLatin1String("-") ? QString() : QString(rest).replace(QLatin1String(" | "), QLatin1String("\n")));
        KFileDialog::setAnswerHook([this](const KFileDialog::Request &request) {
            const QString answer = m_fileAnswers.isEmpty() ? QString() : m_fileAnswers.takeFirst();
            report(QStringLiteral("file-dialog %1 | %2 -> %3").arg(request.title, request.folder, answer));
            return answer;
        });
        report(QStringLiteral("file-answer ") + rest);
    } else if (command == QLatin1String("extract-answer")) {
        // The next frame extractions write into this folder ("-" cancels);
        // each is reported.
        const QString folder = rest == QLatin1String("-") ? QString() : rest;
        ExtractFramesFromVideoDlg::setAnswerHook([this, folder](const QString &video, const QString &) {
            report(QStringLiteral("extract-dialog %1 -> %2").arg(video, folder));
            return folder;
        });
        report(QStringLiteral("extract-answer ") + rest);
    } else {
        return false;
    }
    return true;
}

} // namespace viewer
