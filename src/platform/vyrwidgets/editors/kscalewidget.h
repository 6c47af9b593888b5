// A width and a height edited together, as two slider edits under one
// label. set() takes the values and the factor they are shown with (a
// value v shows as v × factor); with the limits on, typed values are held
// within them. scaleUpdated() follows the user's edits only.
#pragma once

#include <QtWidgets/QWidget>

class KDoubleSliderEdit;
class QLabel;

class KScaleWidget : public QWidget {
    Q_OBJECT
public:
    explicit KScaleWidget(const QString &label, QWidget *parent = nullptr);

    void set(float width, float height, float factor);
    float width() const { return m_width / m_factor; }
    float height() const { return m_height / m_factor; }
    void setLimits(bool on, float minWidth, float minHeight, float maxWidth, float maxHeight);
    void setAutoScaleRange(bool on, bool backToBase);
    KDoubleSliderEdit *widthEdit() const { return m_widthEdit; }
    KDoubleSliderEdit *heightEdit() const { return m_heightEdit; }

signals:
    void scaleUpdated(float width, float height);

private:
    QLabel *m_label;
    float m_width = 1.f, m_height = 1.f, m_factor = 1.f;
    KDoubleSliderEdit *m_widthEdit;
    KDoubleSliderEdit *m_heightEdit;
};
