// A flat tool button. Border style 0 draws no frame, 1 a thin rounded one;
// findIcons takes its state pictures from "<base>.png", "<base>_hover.png",
// "<base>_pressed.png" and "<base>_disabled.png" where they exist.
#pragma once

#include <QtWidgets/QToolButton>

class KToolButton : public QToolButton {
    Q_OBJECT
public:
    explicit KToolButton(int borderStyle = 0, QWidget *parent = nullptr);

    int borderStyle() const { return borderStyle_; }
    // True when at least the plain picture was found.
    bool findIcons(const QString &base);

private:
    int borderStyle_;
};
