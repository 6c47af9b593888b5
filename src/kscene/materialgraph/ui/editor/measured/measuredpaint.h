// A paint measurement turned into a "vyr_paint" node: a CIE L*a*b*
// reflectance read with (SCI) or without (SCE) the specular component, the
// angle of incidence and the clear coat's refractive index give the node's
// colour (the coat's Fresnel reflection taken out, the base colour lifted
// under the coat) and its index. The node is made with the record.
#pragma once

#include "kscene/materialgraph/core/ids/graphid.h"
#include "vyrcore/kcolor.h"
#include "vyrrender/math/vyrmath.h"

namespace vyrMaterialGraph {

class KShaderGraph;
class KShaderNode;

class MeasuredPaint {
public:
    // Makes the node as the material's surface (for a multi-material in a
    // new active sub-material) and applies the initial values.
    explicit MeasuredPaint(KShaderGraph *graph);

    KShaderNode *node() const;
    NodeId nodeId() const { return m_node; }

    // Degrees; a value outside 0..90 is ignored.
    void setAngle(double degrees);
    double angle() const { return m_angle; }
    // Raised to 1 below 1.
    void setClearCoatIor(double n);
    double clearCoatIor() const { return m_ior; }
    // L* clamped to 0..100, a* and b* to -100..100.
    void setLab(const KColor::LAB &lab);
    KColor::LAB lab() const { return m_lab; }
    void setSpecularIncluded(bool on) { m_specularIncluded = on; }
    bool specularIncluded() const { return m_specularIncluded; }

    // The node's colour for the present values.
    vyrColor color() const;
    // The same from sRGB-encoded channels of the measured colour.
    static vyrColor colorFromEncoded(const vyrColor &encoded, double degrees, double ior, bool specularIncluded);
    // Writes colour and index into the node, which schedules its commit.
    void apply();

private:
    KShaderGraph *m_graph;
    KColor::LAB m_lab;
    double m_angle = 45.0;
    double m_ior = 1.5;
    bool m_specularIncluded = true;
    NodeId m_node;
};

} // namespace vyrMaterialGraph
