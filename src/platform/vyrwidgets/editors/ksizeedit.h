// A width and a height with an aspect lock: while locked, editing one side
// sets the other from the aspect (width / height). "Reset" goes back to the
// default aspect, where one was given. With "size only" the editors give
// way to a line of text. sizeChanged() follows the user's edits only.
#pragma once

#include <QtWidgets/QWidget>

class KDoubleSliderEdit;
class KToolButton;
class KUnitManager;
class QLabel;

class KSizeEdit : public QWidget {
    Q_OBJECT
public:
    explicit KSizeEdit(KUnitManager *units = nullptr, QWidget *parent = nullptr);

    void setSize(double width, double height);
    double sizeWidth() const { return m_width; }
    double sizeHeight() const { return m_height; }
    // Above 0 locks the aspect to it; anything else unlocks.
    void setAspect(double aspect);
    double aspect() const { return m_aspect; }
    bool isAspectLocked() const { return m_aspect > 0.0; }
    // Above 0 shows the reset button.
    void setDefaultAspect(double aspect);
    double defaultAspect() const { return m_defaultAspect; }
    void setShowSizeOnly(bool on);
    void setSizeOnlyText(const QString &text);
    void setSizeText(const QString &widthText, const QString &heightText);
    void setQuantity(int quantity);
    void setUnit(KUnitManager *units);

    KDoubleSliderEdit *widthEdit() const { return m_widthEdit; }
    KDoubleSliderEdit *heightEdit() const { return m_heightEdit; }
    KToolButton *lockButton() const { return m_lock; }
    KToolButton *resetButton() const { return m_reset; }

signals:
    void sizeChanged(double width, double height);

private:
    void edited(bool widthSide);
    void showSize();

    float m_width = 1.f, m_height = 1.f;
    double m_aspect = 0.0;
    double m_defaultAspect = 0.0;
    bool m_sizeOnly = false;
    QString m_sizeOnlyText;
    KDoubleSliderEdit *m_widthEdit;
    KDoubleSliderEdit *m_heightEdit;
    KToolButton *m_lock;
    KToolButton *m_reset;
    QLabel *m_sizeOnlyLabel;
};
