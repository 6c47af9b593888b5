// A tool bar for panels: border mode 0 draws no frame or handle, 1 a thin
// line below the buttons. It does not float or move.
#pragma once

#include <QtWidgets/QToolBar>

class KToolBar : public QToolBar {
    Q_OBJECT
public:
    explicit KToolBar(int borderMode = 0, QWidget *parent = nullptr);

    int borderMode() const { return m_borderMode; }

private:
    int m_borderMode;
};
