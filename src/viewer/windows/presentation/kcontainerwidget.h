// Titled pages of the presentation mode: tabs, tabs that share the width
// equally, or a drop-down box above a stack of pages.
#pragma once

#include <QtWidgets/QComboBox>
#include <QtWidgets/QStackedWidget>
#include <QtWidgets/QTabBar>
#include <QtWidgets/QTabWidget>
#include <QtWidgets/QWidget>

class ExpandingTabBar : public QTabBar {
public:
    explicit ExpandingTabBar(QTabWidget *tabWidget);

protected:
    QSize tabSizeHint(int index) const override;

private:
    QTabWidget *m_tabWidget;
};

class ExpandingTabWidget : public QTabWidget {
public:
    explicit ExpandingTabWidget(QWidget *parent = nullptr);
};

class KContainerWidget : public QWidget {
    Q_OBJECT
public:
    enum Flag { HideSingleTitle = 1, DropDown = 2, ExpandingTabs = 4 };

    explicit KContainerWidget(int flags);

    void addPage(const QString &title, QWidget *page);
    void clear();
    int count() const;
    QWidget *currentWidget() const;
    QWidget *widget(int index) const;
    void setCurrentIndex(int index);
    bool isEmpty() const;

    QTabWidget *tabWidget() const { return m_tabWidget; }
    QComboBox *comboBox() const { return m_comboBox; }
    QStackedWidget *stack() const { return m_stack; }

signals:
    // A page chosen by the user.
    void widgetActivated(QWidget *page);

private:
    int m_flags;
    QTabWidget *m_tabWidget = nullptr;
    QStackedWidget *m_stack = nullptr;
    QComboBox *m_comboBox = nullptr;
};
