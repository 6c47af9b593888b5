// A flat tool button. Border style 0 draws no frame, 1 a thin rounded one;
// findIcons takes its state pictures from "<base>.png", "<base>_hover.png",
// "<base>_pressed.png" and "<base>_disabled.png" where they exist, and
// findSvgIcons the same from ".svg" files.
#pragma once

#include <QtWidgets/QToolButton>

class KToolButton : public QToolButton {
    Q_OBJECT
public:
    explicit KToolButton(int borderStyle = 0, QWidget *parent = nullptr);

    int borderStyle() const { return borderStyle_; }
    // True when at least the plain picture was found.
    bool findIcons(const QString &base);
    bool findSvgIcons(const QString &base);
    using QToolButton::setIcon;
    // The picture of a resource or file path; a path without extension takes
    // ".svg", then ".png".
    void setIcon(const QString &path);
    // Only the icon, without frame or text, at the icon's size.
    void setIconOnlyMode(bool on);
    bool isIconOnlyMode() const { return iconOnly_; }
    // The icon takes the style's tool bar size, scaled by the button's font
    // against the application's, and follows later font changes.
    void setupSizeAdjustedIcons();

protected:
    void changeEvent(QEvent *event) override;

private:
    bool findStateIcons(const QString &base, const char *extension);

    int borderStyle_;
    bool iconOnly_ = false;
    bool sizeAdjusted_ = false;
};
