// The filmic style's tone curve as an editable curve: five control points
// in perceptual coordinates (CIE lightness of linear values).
#pragma once

#include "kscene/imagestyle/tonecurve.h"
#include "vyrcore/kcurvemodel.h"

namespace vyrImageStyle {

class KToneCurve : public KCurveModel {
    Q_OBJECT
public:
    explicit KToneCurve(QObject *parent = nullptr) : KCurveModel(parent) {}

    int pointCount() const override { return 5; }
    QPointF point(int index) const override;
    // Only the height is taken; emits changed() every time.
    void setPoint(int index, const QPointF &p) override;
    // 512 points across the rectangle's width, in curve coordinates.
    QPainterPath path(const QRectF &rect) const override;

    // The curve at a linear value.
    double evaluate(double x) const;
    vyr::ToneCurve &toneCurve() { return m_curve; }
    const vyr::ToneCurve &toneCurve() const { return m_curve; }
    // False, and no signal, when all five values are the same.
    bool setToneCurve(const vyr::ToneCurve &curve);

private:
    vyr::ToneCurve m_curve;
};

} // namespace vyrImageStyle
