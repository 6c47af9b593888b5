// A slider and a number field over one float of the caller's (bound by
// pointer, which must outlive the widget): a label on the left, trailing
// widgets and the field on the right, the slider below. The range is the
// slider's span, the limits the values accepted; a value typed outside the
// range but inside the limits widens the range when automatic scaling is
// on. valueUpdated() follows the user's edits only; updateValue() shows
// the float again without it.
#pragma once

#include <QtCore/QPointer>
#include <QtWidgets/QWidget>
#include <QtWidgets/QLabel>

class KSliderBar;
class KUnitManager;
class QHBoxLayout;
class QLabel;
class QLineEdit;

class KDoubleSliderEdit : public QWidget {
    Q_OBJECT
public:
    // What the value is, for its display: 0 a plain number, 1 a length in
    // scene units (shown in the unit manager's display unit), 4 nanometres,
    // 5 degrees.
    enum Quantity { Number = 0, Length = 1, Nanometre = 4, Degree = 5 };

    KDoubleSliderEdit(const QString &label, float minimum, float maximum, float *value, float lowerLimit,
                      float upperLimit, QWidget *parent = nullptr, QWidget *trailing = nullptr);
    // The label widget is the caller's: it joins this widget's row (and so
    // its children), and is no more than a pointer here.
    KDoubleSliderEdit(QLabel *label, float minimum, float maximum, float *value, float lowerLimit,
                      float upperLimit, QWidget *parent = nullptr, QWidget *trailing = nullptr);
    ~KDoubleSliderEdit() override;

    void addTrailingWidget(QWidget *widget);
    void setRange(float minimum, float maximum);
    float rangeMinimum() const { return m_rangeMin; }
    float rangeMaximum() const { return m_rangeMax; }
    void setLimits(float lower, float upper);
    float lowerLimit() const { return m_limitMin; }
    float upperLimit() const { return m_limitMax; }
    // With `backToBase` the range returns to the one last set once the value
    // is inside it again.
    void setAutoScaleRange(bool on, bool backToBase);
    bool autoScaleRange() const { return m_autoScale; }
    // Widens the range (from the one last set) to hold the value, whatever
    // the automatic scaling.
    void adjustSliderRange();
    void setDecimals(int decimals);
    void setDecimalsIsAbsolute(bool absolute);
    void setQuantity(int quantity);
    int quantity() const { return m_quantity; }
    void setUnit(KUnitManager *units);
    void setSuffix(const QString &suffix);
    void setSliderEditEnabled(bool enabled);
    bool isSliderEditEnabled() const;

    void updateValue();
    float value() const { return *m_value; }
    bool isSliderDown() const;

    QLabel *label() const { return m_label.data(); }
    KSliderBar *slider() const { return m_slider; }
    QLineEdit *lineEdit() const { return m_edit; }
    // The text the field shows for a value.
    QString displayText(float value) const;

signals:
    // `final` is false while the slider is dragged.
    void valueUpdated(bool final);
    void sliderReleased();

private:
    void build(QLabel *label, float minimum, float maximum, float *value, float lowerLimit, float upperLimit,
               QWidget *trailing);
    void sliderMoved(int position);
    void editFinished();
    // Widens (or with the base rule narrows) the range for the value.
    void fitRange(float value, bool force);
    void showValue();
    double toDisplay(double value) const;
    double fromDisplay(double value) const;
    QString unitSuffix() const;

    float m_own = 0.f;
    float *m_value = nullptr;
    QPointer<QLabel> m_label;
    KSliderBar *m_slider = nullptr;
    QLineEdit *m_edit = nullptr;
    QHBoxLayout *m_row = nullptr;
    float m_rangeMin = 0.f, m_rangeMax = 1.f;
    float m_baseMin = 0.f, m_baseMax = 1.f;
    float m_limitMin = 0.f, m_limitMax = 1.f;
    bool m_autoScale = false;
    bool m_backToBase = false;
    int m_decimals = 3;
    bool m_absolute = false;
    int m_quantity = Number;
    KUnitManager *m_units = nullptr;
    QString m_suffix;
};
