// A grip that shows where a floating panel can be taken to move it. It takes
// no mouse events itself, so a press reaches the panel underneath.
#pragma once

#include <QtWidgets/QWidget>

class KDragIndicator : public QWidget {
    Q_OBJECT
public:
    explicit KDragIndicator(QWidget *parent = nullptr);
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
};
