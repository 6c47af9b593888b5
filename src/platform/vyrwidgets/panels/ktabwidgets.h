// Tab widgets of the widget library: a tab bar whose tabs share the width
// of their tab widget equally, and a tab widget that tells its bar that
// width.
#pragma once

#include <QtGui/QResizeEvent>
#include <QtWidgets/QTabBar>
#include <QtWidgets/QTabWidget>

class KEqualSizeTabBar : public QTabBar {
    Q_OBJECT
public:
    explicit KEqualSizeTabBar(QWidget *parent = nullptr);

    // The width the tabs share; 0 or less leaves them at their own size.
    void setTabWidgetWidth(int width);
    int tabWidgetWidth() const { return m_width; }

protected:
    QSize tabSizeHint(int index) const override;
    QSize minimumTabSizeHint(int index) const override;

private:
    int m_width = 0;
};

class KTabWidget : public QTabWidget {
    Q_OBJECT
public:
    explicit KTabWidget(QWidget *parent = nullptr) : QTabWidget(parent) {}
    using QTabWidget::setTabBar;
};

// `Bar` has setTabWidgetWidth(int).
template <class Bar> class KDecoratedTabWidget : public KTabWidget {
public:
    explicit KDecoratedTabWidget(QWidget *parent = nullptr) : KTabWidget(parent), m_bar(new Bar(this))
    {
        setTabBar(m_bar);
    }

    Bar *decoratedTabBar() const { return m_bar; }
    bool flag() const { return m_flag; }
    void setFlag(bool on) { m_flag = on; }

protected:
    void resizeEvent(QResizeEvent *event) override
    {
        const QMargins m = contentsMargins();
        m_bar->setTabWidgetWidth(event->size().width() - m.left() - m.right() - 2);
        KTabWidget::resizeEvent(event);
    }

private:
    Bar *m_bar;
    bool m_flag = false;
    int m_index = -1;
};
