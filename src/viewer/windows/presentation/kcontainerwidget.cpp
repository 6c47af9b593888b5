/*
 * Shows titled pages either in a tab widget or in a combo box above a stack, as the constructor's
 * flags decide once. The pointers of the form not made stay null, and the methods tell the forms
 * apart by them. In the drop-down form box and stack must hold the same pages in the same order,
 * since one index serves both. Choices by the user emit widgetActivated; setCurrentIndex() does
 * not.
 */
#include "viewer/windows/presentation/kcontainerwidget.h"

#include <QtWidgets/QListView>
#include <QtWidgets/QVBoxLayout>

namespace {
const QString kContainerName = QStringLiteral("PresentationModeContainer");
}

ExpandingTabBar::ExpandingTabBar(QTabWidget *tabWidget) : QTabBar(tabWidget), m_tabWidget(tabWidget)
{
    setUsesScrollButtons(false);
}

QSize ExpandingTabBar::tabSizeHint(int index) const
{
    QSize size = QTabBar::tabSizeHint(index);
    const int pages = m_tabWidget->count();
    // Guards the division. Four pages in a width of 302 get 75 each, with 2 pixels left over.
    if (pages > 0)
        size.setWidth(m_tabWidget->width() / pages);
    return size;
}

// setTabBar() is protected in QTabWidget, hence the subclass, and has to come before the first
// page.
ExpandingTabWidget::ExpandingTabWidget(QWidget *parent) : QTabWidget(parent) { setTabBar(new ExpandingTabBar(this)); }

KContainerWidget::KContainerWidget(int flags) : m_flags(flags)
{
    setObjectName(kContainerName);
    setContentsMargins(0, 0, 0, 0);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    // DropDown wins when ExpandingTabs is set too.
    if (flags & DropDown) {
        m_comboBox = new QComboBox;
        m_comboBox->setContentsMargins(0, 0, 0, 0);
        m_comboBox->setObjectName(kContainerName);
        auto *view = new QListView;
        view->setContentsMargins(0, 0, 0, 0);
        view->setObjectName(kContainerName);
        m_comboBox->setView(view);
        m_comboBox->setAttribute(Qt::WA_MacShowFocusRect, false);
        m_stack = new QStackedWidget;
        m_stack->setObjectName(kContainerName);
        m_stack->setAttribute(Qt::WA_MacShowFocusRect, false);
        m_stack->setContentsMargins(0, 0, 0, 0);
        layout->addWidget(m_comboBox);
        layout->addWidget(m_stack);
        // activated comes only from the user, and also when the current entry is chosen again.
        connect(m_comboBox, QOverload<int>::of(&QComboBox::activated), this, [this](int i) {
            m_stack->setCurrentIndex(i);
            emit widgetActivated(m_stack->widget(i));
        });
    } else {
        m_tabWidget = (flags & ExpandingTabs) ? new ExpandingTabWidget : new QTabWidget;
        m_tabWidget->setUsesScrollButtons(!(flags & ExpandingTabs));
        m_tabWidget->setObjectName(kContainerName);
        m_tabWidget->setAttribute(Qt::WA_MacShowFocusRect, false);
        m_tabWidget->setContentsMargins(0, 0, 0, 0);
        m_tabWidget->tabBar()->setAutoHide(flags & HideSingleTitle);
        layout->addWidget(m_tabWidget);
        // A click beside the tabs gives index -1 and so a null page, which receivers must expect.
        connect(m_tabWidget, &QTabWidget::tabBarClicked, this,
                [this](int i) { emit widgetActivated(m_tabWidget->widget(i)); });
    }
}

void KContainerWidget::addPage(const QString &title, QWidget *page)
{
    if (m_tabWidget) {
        m_tabWidget->addTab(page, title);
        return;
    }
    m_comboBox->addItem(QIcon(), title, QVariant());
    m_stack->addWidget(page);
    // With a single page there is nothing to choose, so the box is disabled, or hidden under
    // HideSingleTitle.
    m_comboBox->setEnabled(m_comboBox->count() >= 2);
    if (m_flags & HideSingleTitle)
        m_comboBox->setVisible(m_stack->count() >= 2);
}

void KContainerWidget::clear()
{
    if (m_tabWidget) {
        // QTabWidget only takes the pages out and does not delete them, so the caller has to; the
        // drop-down form below deletes its own.
        m_tabWidget->clear();
        return;
    }
    m_comboBox->clear();
    while (m_stack->count() > 0) {
        QWidget *page = m_stack->widget(0);
        m_stack->removeWidget(page);
        // Deferred, so that a page whose own signal led here is not destroyed while still running.
        page->deleteLater();
    }
}

int KContainerWidget::count() const
{
    return m_tabWidget ? m_tabWidget->count() : m_stack ? m_stack->count() : 0;
}

QWidget *KContainerWidget::currentWidget() const
{
    return m_tabWidget ? m_tabWidget->currentWidget() : m_stack ? m_stack->currentWidget() : nullptr;
}

QWidget *KContainerWidget::widget(int index) const
{
    return m_tabWidget ? m_tabWidget->widget(index) : m_stack ? m_stack->widget(index) : nullptr;
}

void KContainerWidget::setCurrentIndex(int index)
{
    if (m_tabWidget) {
        m_tabWidget->setCurrentIndex(index);
    } else if (m_comboBox && m_stack) {
        // Setting the box from code does not emit activated, so the stack has to be moved
        // separately.
        m_comboBox->setCurrentIndex(index);
        m_stack->setCurrentIndex(index);
    }
}

bool KContainerWidget::isEmpty() const
{
    return m_tabWidget ? m_tabWidget->count() == 0 : (!m_comboBox || m_comboBox->count() == 0);
}
