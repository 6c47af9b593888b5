/*
 * Builds the canvas window: a tool bar of actions looked up by name on a source object, above a
 * view that is handed in and can be exchanged. The window's geometry is saved when setVisible
 * hides it and used again at the next show if enough of it is still on a screen; otherwise the
 * window is centred.
 */
#include "kscene/hdri/editor/canvas/environmentviewwidget.h"

#include <QtGui/QCloseEvent>
#include <QtGui/QGuiApplication>
#include <QtGui/QScreen>
#include <QtWidgets/QAction>
#include <QtWidgets/QGraphicsView>
#include <QtWidgets/QToolBar>
#include <QtWidgets/QToolButton>
#include <QtWidgets/QVBoxLayout>

#include "vyrwidgets/basic/ktoolbutton.h"

namespace vyr {
namespace hdri {

namespace {

QRect &lastGeometry()
{
    // Shared by all these windows for the life of the process. It starts empty, which
    // fitsOnScreens rejects, so the first show centres the window.
    static QRect rect;
    return rect;
}

// At least half of the rectangle on one of the screens.
bool fitsOnScreens(const QRect &rect)
{
    if (rect.isEmpty())
        return false;
    const qint64 area = qint64(rect.width()) * rect.height();
    for (QScreen *screen : QGuiApplication::screens()) {
        const QRect on = screen->availableGeometry().intersected(rect);
        // A 400 by 300 window with 250 pixels of its width on the screen passes, as twice 75000 is
        // at least 120000; with 150 pixels it fails. The products are 64-bit so that they cannot
        // overflow.
        if (2 * qint64(on.width()) * on.height() >= area)
            return true;
    }
    return false;
}

void centreOver(QWidget *window, QWidget *parent)
{
    QRect area;
    if (parent && parent->isVisible())
        area = QRect(parent->mapToGlobal(QPoint(0, 0)), parent->size());
    else if (QScreen *screen = QGuiApplication::primaryScreen())
        area = screen->availableGeometry();
    if (area.isEmpty())
        return;
    const QSize size = window->size().expandedTo(window->minimumSize());
    window->move(area.center() - QPoint(size.width() / 2, size.height() / 2));
}

// The map editor's actions, in ribbon order; empty names are separators.
constexpr const char *kRibbon[] = {"map.addPin", "map.addGradientPin", "map.addImagePin", "map.addCopyPin", "",
                                   "map.pinUp", "map.pinDown", "", "map.setCircle", "map.setRectangle",
                                   "map.toggleHalf", "", "map.setHighlight", "", "map.toggleLock",
                                   "map.deletePin", ""};

} // namespace

EnvironmentViewWidget::EnvironmentViewWidget(QObject *actionSource, QAction *generate, QWidget *view,
                                             QWidget *placementParent)
    : QWidget(nullptr), m_source(actionSource), m_view(view)
{
    setWindowTitle(tr("HDRI Editor Canvas"));
    setWindowFlags(windowFlags() & ~Qt::WindowFullscreenButtonHint);
    m_toolBar = new QToolBar;
    m_toolBar->setObjectName(QStringLiteral("Ribbon"));
    auto addButton = [this](QAction *action) {
        auto *button = new KToolButton(0);
        if (action)
            button->setDefaultAction(action);
        m_toolBar->addWidget(button);
    };
    for (const char *name : kRibbon) {
        if (!*name) {
            m_toolBar->addSeparator();
            continue;
        }
        // A name that is not found still gets a button, just one without an action.
        addButton(actionSource ? actionSource->findChild<QAction *>(QLatin1String(name), Qt::FindDirectChildrenOnly)
                               : nullptr);
    }
    addButton(generate);
    for (QToolButton *button : m_toolBar->findChildren<QToolButton *>())
        button->setObjectName(QStringLiteral("Ribbon"));
    m_layout = new QVBoxLayout(this);
    m_layout->setContentsMargins(0, 0, 0, 0);
    m_layout->setSpacing(0);
    m_layout->addWidget(m_toolBar);
    if (view)
        m_layout->addWidget(view);
    setContentsMargins(0, 0, 0, 0);
    setMinimumSize(400, 250);
    centreOver(this, placementParent);
}

EnvironmentViewWidget::~EnvironmentViewWidget()
{
    // The view is a child widget, destroyed after this body; it lets go of the scene first.
    if (auto *graphics = qobject_cast<QGraphicsView *>(m_view.data()))
        graphics->setScene(nullptr);
}

void EnvironmentViewWidget::setView(QWidget *view)
{
    if (m_view) {
        // The old view is not deleted: it ends up without a parent, and its owner must take care
        // of it.
        m_layout->removeWidget(m_view);
        m_view->setParent(nullptr);
    }
    m_view = view;
    if (view)
        m_layout->addWidget(view);
}

QRect EnvironmentViewWidget::rememberedGeometry() { return lastGeometry(); }

void EnvironmentViewWidget::setVisible(bool visible)
{
    // Acts just on a real change, so repeated calls neither move a visible window nor overwrite
    // the saved geometry.
    if (visible && !isVisible()) {
        if (fitsOnScreens(lastGeometry()))
            setGeometry(lastGeometry());
        else
            centreOver(this, m_owner);
    } else if (!visible && isVisible()) {
        lastGeometry() = geometry();
    }
    QWidget::setVisible(visible);
}

void EnvironmentViewWidget::closeEvent(QCloseEvent *event)
{
    // Listeners run before the base handles the event, so they must not delete the window
    // directly.
    emit closed();
    QWidget::closeEvent(event);
}

} // namespace hdri
} // namespace vyr
