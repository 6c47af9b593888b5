// A dock window with a contents widget of its own to put the page into.
#pragma once

#include <QtWidgets/QDockWidget>

class KDockWidget : public QDockWidget {
    Q_OBJECT
public:
    // `floatingOnly` keeps the dock out of the main window's dock areas.
    KDockWidget(const QString &title, const QString &name, bool floatingOnly, QWidget *parent = nullptr);

    QWidget *contentsWidget() const { return m_contents; }

private:
    QWidget *m_contents;
};
