// A horizontal slider of integer positions that the pointer sets directly:
// a press puts the handle under the pointer and a drag follows it, so that
// a drag of N moves reports N positions. Keys step by one, Page Up and Page
// Down by a tenth. moved() comes from the user only.
#pragma once

#include <QtWidgets/QWidget>

class KSliderBar : public QWidget {
    Q_OBJECT
public:
    explicit KSliderBar(QWidget *parent = nullptr);

    void setRange(int minimum, int maximum);
    int minimum() const { return m_minimum; }
    int maximum() const { return m_maximum; }
    // Clamped into the range; no signal.
    void setPosition(int position);
    int position() const { return m_position; }
    bool isSliderDown() const { return m_down; }
    // The position under a point of the widget.
    int positionAt(int x) const;
    // The x of a position's handle centre.
    int xOf(int position) const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

signals:
    void moved(int position);
    void pressed();
    void released();

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    void moveTo(int position);

    int m_minimum = 0;
    int m_maximum = 1000;
    int m_position = 0;
    bool m_down = false;
};
