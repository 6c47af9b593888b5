// The measured paint's colour tweaker: shifts of the paint's CIELAB colour
// at the three measurement geometries (Near Spec, Face, Flop). Each change
// refits the paint's A e^(-B x) + C per CIE channel to the shifted colours
// and writes the fit into "_A", "_B" and "_C" at once; Cancel writes back
// what they held when the window opened.
#pragma once

#include <array>

#include <QtWidgets/QWidget>

#include "vyrrender/math/vyrmath.h"

class QDoubleSpinBox;
struct vyrShader_edit_parm;

namespace vyrMaterialGraph {

class KDarezuColorTweaker : public QWidget {
    Q_OBJECT
public:
    // The three entries are written in place; they must outlive the window.
    KDarezuColorTweaker(vyrShader_edit_parm *a, vyrShader_edit_parm *b, vyrShader_edit_parm *c,
                        QWidget *parent = nullptr);

    // The geometry coordinates of Near Spec, Face and Flop.
    static constexpr std::array<double, 3> kGeometries{{0.07409, 0.24119, 0.55956}};
    // CIE XYZ (Y 0..100) to L*, a*, b* under D65 (10 degree observer), and
    // back; the inverse is the piecewise one, so the two meet for dark
    // colours too.
    static vyrVector labOf(const vyrVector &xyz);
    static vyrVector xyzOf(const vyrVector &lab);

    // Row 0 Near Spec, 1 Face, 2 Flop; column 0 L*, 1 a*, 2 b*.
    QDoubleSpinBox *deltaBox(int geometry, int component) const { return m_boxes[geometry * 3 + component]; }
    vyrVector targetLab(int geometry) const { return m_target[geometry]; }

signals:
    void valuesUpdated();
    void valuesAccepted();

public slots:
    void valueUpdated(double);
    void accept();
    void reject();

private:
    void write(const double values[9]);

    vyrShader_edit_parm *m_entries[3];
    // A, B, C of the channels X, Y, Z: m_initial[entry][channel].
    double m_initial[3][3] = {};
    std::array<vyrVector, 3> m_initialLab;
    std::array<vyrVector, 3> m_target;
    std::array<QDoubleSpinBox *, 9> m_boxes{};
};

} // namespace vyrMaterialGraph
