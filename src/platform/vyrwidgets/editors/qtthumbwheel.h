// A thumb wheel: a ribbed drum turned by dragging along it. The value moves
// by the dragged pixels divided by the transmission ratio; with wrapping the
// value runs past the maximum to the minimum and back. valueChanged() and
// sliderReleased() follow the user's drag; setValue() from code emits
// valueChanged() as QAbstractSlider does, so callers block signals to show a
// value.
#pragma once

#include <QtWidgets/QAbstractSlider>

class QtThumbWheel : public QAbstractSlider {
    Q_OBJECT
public:
    explicit QtThumbWheel(QWidget *parent = nullptr);
    QtThumbWheel(int minimum, int maximum, int pageStep, int value, Qt::Orientation orientation,
                 QWidget *parent = nullptr);

    void setWrapsAround(bool on) { m_wraps = on; }
    bool wrapsAround() const { return m_wraps; }
    // Limited drag ends a drag at the widget's edge; unlimited drags go on
    // while the mouse moves beyond it.
    void setLimitedDrag(bool on) { m_limited = on; }
    bool limitedDrag() const { return m_limited; }
    // Pixels of drag per value step; at least 0.01.
    void setTransmissionRatio(double ratio);
    double transmissionRatio() const { return m_ratio; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void wheelEvent(QWheelEvent *event) override;

private:
    int along(const QPoint &p) const;
    // The value the drag reaches, wrapped or clamped.
    int dragged(int delta) const;

    bool m_wraps = false;
    bool m_limited = true;
    double m_ratio = 1.0;
    bool m_dragging = false;
    int m_pressAt = 0;
    int m_pressValue = 0;
};
