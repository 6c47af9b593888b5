/*
 * Adapts the tone curve to the editor's curve model, converting between the linear values the
 * curve stores and the perceptual coordinates the editor shows. Reading a point or the path
 * applies vyr_lab_f on the way out, and moving a point applies its inverse on the way in. Changes
 * made through setPoint() and setToneCurve() are announced with changed(); writing through the
 * non-const toneCurve() is not.
 */
#include "kscene/imagestyle/ktonecurve.h"

#include <cmath>

#include "rtapi/values/vyrcolorconv.h"

namespace vyrImageStyle {

namespace {
bool sameFloat(float a, float b)
{
    return a == b;
}
} // namespace

QPointF KToneCurve::point(int index) const
{
    if (index < 0 || index > 4)
        return QPointF(0, 0);
    float x = 0, y = 0;
    m_curve.controlPoint(index, x, y);
    return QPointF(vyr_lab_f(x), vyr_lab_f(y));
}

void KToneCurve::setPoint(int index, const QPointF &p)
{
    m_curve.setControl(index, vyr_lab_f_inverse(float(p.y())));
    emit changed();
}

double KToneCurve::evaluate(double x) const
{
    const float s = std::pow(2.0f, m_curve.highlight());
    float k[vyr::ToneCurve::kKnots + 4] = {};
    float v[3 * (vyr::ToneCurve::kKnots + 4)] = {};
    const int n = m_curve.spline(k, v);
    if (n < 2)
        return x;
    // Finds the first knot above x and evaluates that cubic by repeated interpolation (de
    // Casteljau). Neighbouring segments share an end value, so segment i - 1 starts at v[3 * (i -
    // 1)].
    for (int i = 1; i < n; ++i)
        if (x < double(k[i])) {
            const double t = (x - double(k[i - 1])) / (double(k[i]) - double(k[i - 1]));
            const double c0 = v[3 * (i - 1)], c1 = v[3 * (i - 1) + 1], c2 = v[3 * (i - 1) + 2],
                         c3 = v[3 * (i - 1) + 3];
            const double a = c0 + (c1 - c0) * t, b = c1 + (c2 - c1) * t, c = c2 + (c3 - c2) * t;
            const double d = a + (b - a) * t, e = b + (c - b) * t;
            return d + (e - d) * t;
        }
    // From the last knot on, the curve is a straight line: with white and highlight at 0, x = 2
    // gives (2 - 1) * 1 + 1 = 2.
    return (x - double(k[n - 1])) * double(s) + double(v[3 * (n - 1)]);
}

QPainterPath KToneCurve::path(const QRectF &rect) const
{
    QPainterPath path;
    const double left = rect.left(), w = rect.right() - rect.left();
    for (int i = 0; i < 512; ++i) {
        // The factor is 1/512, so the last sample lies at 511/512 of the width.
        const double x = left + double(i) * w * 0.001953125;
        const double y = vyr_lab_f(float(evaluate(vyr_lab_f_inverse(float(x)))));
        if (i == 0)
            path.moveTo(x, y);
        else
            path.lineTo(x, y);
    }
    return path;
}

bool KToneCurve::setToneCurve(const vyr::ToneCurve &c)
{
    if (sameFloat(c.shadow(), m_curve.shadow()) && sameFloat(c.midtone(), m_curve.midtone()) &&
        sameFloat(c.light(), m_curve.light()) && sameFloat(c.white(), m_curve.white()) &&
        sameFloat(c.highlight(), m_curve.highlight()))
        return false;
    m_curve = c;
    emit changed();
    return true;
}

} // namespace vyrImageStyle
