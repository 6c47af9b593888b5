// A splitter whose one chosen pane keeps its size when the splitter grows
// or shrinks; the other panes take the difference.
#pragma once

#include <QtCore/QPointer>
#include <QtWidgets/QSplitter>

class KStableSplitter : public QSplitter {
    Q_OBJECT
public:
    KStableSplitter(QWidget *stable, Qt::Orientation orientation, QWidget *parent = nullptr);

    QWidget *stableWidget() const { return m_stable.data(); }
    // Adds a pane; the stable one is added at construction.
    void addPane(QWidget *widget);

private:
    QPointer<QWidget> m_stable;
};
