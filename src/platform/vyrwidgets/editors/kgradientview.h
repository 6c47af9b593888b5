// The editor of a KGradient: the ramp with the colour stops' handles below
// it and, when the gradient has alpha stops, their handles above it. A click
// on a handle selects its stop, a drag moves it, a click on the ramp adds a
// colour stop there, Delete removes the selected stop (the last colour stop
// stays). Below the ramp the selected colour stop's colour and the
// caller's location editor, which the view hosts.
#pragma once

#include <QtCore/QPointer>
#include <QtWidgets/QWidget>

#include "vyrwidgets/editors/kgradient.h"

class KColorWidget;

class KGradientRamp;

class KGradientView : public QWidget {
    Q_OBJECT
public:
    explicit KGradientView(QWidget *locationEditor = nullptr, QWidget *parent = nullptr);

    void setGradient(KGradient *gradient);
    KGradient *gradient() const { return m_gradient; }
    // The selected colour stop's colour.
    KColorWidget *stopColorWidget() const { return m_color; }
    QWidget *ramp() const;
    // Where a stop's handle lies, in the ramp's coordinates.
    QRect handleRect(const KGradientStop &stop) const;

private:
    void showSelection();

    QPointer<KGradient> m_gradient;
    KGradientRamp *m_ramp;
    KColorWidget *m_color;
};

// The ramp and its handles; part of KGradientView.
class KGradientRamp : public QWidget {
    Q_OBJECT
public:
    static constexpr int kHandle = 10;
    static constexpr int kBar = 24;

    explicit KGradientRamp(QWidget *parent = nullptr);
    void setGradient(KGradient *gradient);
    QRect handleRect(const KGradient::Stop &stop) const;
    QRect barRect() const;
    QSize sizeHint() const override { return QSize(200, kBar + 2 * kHandle + 4); }
    QSize minimumSizeHint() const override { return QSize(60, kBar + 2 * kHandle + 4); }

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    double locationAt(int x) const;
    int xOf(double location) const;

    QPointer<KGradient> m_gradient;
    KGradientStop m_dragged;
};
