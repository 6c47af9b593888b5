// The filmic style's tone curve: four knots on [0, 1] with a straight line
// beyond, given by five values (offsets from the identity line, and the
// highlight slope as a base-2 exponent). The style pipeline and the curve
// editor share this maths.
#pragma once

namespace vyr {

class ToneCurve {
public:
    static constexpr int kKnots = 4;
    enum Control { Shadow = 0, Midtone = 1, Light = 2, White = 3, Highlight = 4 };

    float shadow() const { return m_shadow; }
    float midtone() const { return m_midtone; }
    float light() const { return m_light; }
    float white() const { return m_white; }
    float highlight() const { return m_highlight; }
    // Values below -1 become -1.
    void setShadow(float v);
    void setMidtone(float v);
    void setLight(float v);
    void setWhite(float v);
    void setHighlight(float v) { m_highlight = v; }
    // Slope after the last knot: 2^highlight.
    float outSlope() const;

    // Knot positions and Bezier control values (three per segment plus the
    // end value) as the Curves operation takes them; the knot count.
    int spline(float x[], float y[]) const;
    // The handle the curve editor shows for a control; (0, 0) for another index.
    void controlPoint(int index, float &x, float &y) const;
    // Moves a control so that the curve passes y there; y below 0 counts as 0.
    void setControl(int index, float y);

    bool operator==(const ToneCurve &o) const;
    bool operator!=(const ToneCurve &o) const { return !(*this == o); }

private:
    struct Segment {
        float c[4];
    };
    // Segment i (0 to 2), made monotone.
    Segment segment(int i) const;
    // Moves c1 so that the segment passes y at t; nothing when the basis
    // weight there is 0.
    static void solveSegment(Segment &s, float t, float y);

    float m_shadow = 0.0f;
    float m_midtone = 0.0f;
    float m_light = 0.0f;
    float m_white = 0.0f;
    float m_highlight = 0.0f;
};

} // namespace vyr
