/*
 * Derives a base colour from a measured Lab reflectance and writes it, with the coat's index, into
 * a paint node created in the constructor. The setters just store their values; nothing reaches
 * the node until apply() runs. There color() turns Lab into encoded RGB, and colorFromEncoded()
 * decodes it, removes the coat's reflection and retries at smaller angles if the result is not
 * finite. The graph is held by plain pointer, so it must be alive whenever node() or apply() is
 * called.
 */
#include "kscene/materialgraph/ui/editor/measured/measuredpaint.h"

#include <cmath>

#include "kscene/materialgraph/core/graph/kshadergraph.h"
#include "kscene/materialgraph/core/graph/kshadernode.h"
#include "kscene/materialgraph/core/graph/shadernodedescriptor.h"
#include "kscene/materialgraph/core/parameters/variant.h"

namespace vyrMaterialGraph {

namespace {

constexpr double kDegree = 0.017453292519943295;

float decodeSrgb(float v)
{
    if (double(v) < 0.04045)
        return v * 0.0773993805f;
    return std::pow((v + 0.055f) * 0.947867334f, 2.4f);
}

float encodeSrgb(float v)
{
    // Negative channels, which Lab values outside the RGB gamut can give, take this linear branch
    // and so stay out of pow().
    if (v <= 0.0031308f)
        return v * 12.92f;
    return 1.055f * std::pow(v, 1.0f / 2.4f) - 0.055f;
}

// Fresnel reflectance of the air-to-coat interface, unpolarised.
float fresnel(float c, float eta)
{
    // By Snell's law k is the squared cosine of the refracted ray. It can be negative only for eta
    // above 1, meaning an index below 1, and then all light is reflected. Head-on with index 1.5,
    // both ratios have size 0.2 and the result is 0.04.
    const float k = 1.0f - (1.0f - c * c) * eta * eta;
    if (k < 0.0f)
        return 1.0f;
    const float t = std::sqrt(k);
    const float r1 = (eta * c - t) / (eta * c + t);
    const float r2 = (c - t * eta) / (t * eta + c);
    return (r2 * r2 + r1 * r1) * 0.5f;
}

// Returns false, leaving out untouched, if a channel is not finite. Example at 0 degrees, index
// 1.5, specular included: f is 0.04, so a linear 0.5 becomes 0.46, x is about 0.479, and with m at
// 2.25 the channel ends near 0.674.
bool computeColour(const vyrColor &encoded, float degrees, double ior, bool specularIncluded, vyrColor &out)
{
    const float c = float(std::cos(double(degrees) * kDegree));
    const float eta = float(1.0 / ior);
    const float f = fresnel(c, eta);
    const float s = 1.0f / (1.0f - f);
    const float m = float(ior * ior);
    float channels[3] = {encoded.r, encoded.g, encoded.b};
    for (float &v : channels) {
        v = decodeSrgb(v);
        if (specularIncluded)
            v -= f;
        // A dark channel can measure less than the coat's share: 0.02 minus 0.04 would go
        // negative.
        if (v < 0.0f)
            v = 0.0f;
        const float x = v * s;
        v = x * m / (x * m + 1.0f - x);
        if (!std::isfinite(v))
            return false;
    }
    out = vyrColor(channels[0], channels[1], channels[2]);
    return true;
}

} // namespace

MeasuredPaint::MeasuredPaint(KShaderGraph *graph) : m_graph(graph)
{
    if (!graph)
        return;
    // The paint normally attaches to the graph's own root; a multi-material first gets a new root,
    // and with it a new sub-material, to attach to.
    NodeId target = graph->rootNodeId();
    if (graph->isMultiMaterial()) {
        ShaderNodeDescriptor root(QStringLiteral("__root"));
        root.setNewSubMaterial(true);
        target = graph->createNode(root);
    }
    ShaderNodeDescriptor paint(QStringLiteral("vyr_paint"));
    paint.setTarget(target, QStringLiteral("surface"));
    m_node = graph->createNode(paint);
    apply();
}

// Looked up by id on each call, so no node pointer is kept that a deletion could leave dangling.
KShaderNode *MeasuredPaint::node() const { return m_graph ? m_graph->findNode(m_node) : nullptr; }

void MeasuredPaint::setAngle(double degrees)
{
    if (degrees >= 0.0 && degrees <= 90.0)
        m_angle = degrees;
}

// Written so that NaN also becomes 1.
void MeasuredPaint::setClearCoatIor(double n) { m_ior = n > 1.0 ? n : 1.0; }

void MeasuredPaint::setLab(const KColor::LAB &lab)
{
    const auto clamp = [](float v, float low, float high) { return v >= high ? high : v <= low ? low : v; };
    m_lab.L = clamp(lab.L, 0.0f, 100.0f);
    m_lab.a = clamp(lab.a, -100.0f, 100.0f);
    m_lab.b = clamp(lab.b, -100.0f, 100.0f);
}

// At a grazing 90° the coat reflects everything and the base colour has no
// finite value: the largest angle below that gives one stands in.
vyrColor MeasuredPaint::colorFromEncoded(const vyrColor &encoded, double degrees, double ior, bool specularIncluded)
{
    vyrColor out;
    float angle = float(degrees);
    for (int i = 0; i < 1000000; ++i) {
        if (computeColour(encoded, angle, ior, specularIncluded, out))
            return out;
        // Moves to the next smaller float, from 90 to about 89.99999. A failure that does not
        // depend on the angle, such as a NaN channel, uses up the loop and gives black.
        angle = std::nextafter(angle, 0.0f);
    }
    return vyrColor(0.0f, 0.0f, 0.0f);
}

// KColor holds linear RGB: its channels are encoded first, so that the
// decoding of the measurement gives back the colour the Lab values name.
vyrColor MeasuredPaint::color() const
{
    const vyrColor linear = KColor(m_lab).getVyrColor();
    const vyrColor encoded(encodeSrgb(linear.r), encodeSrgb(linear.g), encodeSrgb(linear.b));
    return colorFromEncoded(encoded, m_angle, m_ior, m_specularIncluded);
}

void MeasuredPaint::apply()
{
    KShaderNode *paint = node();
    if (!paint)
        return;
    if (const ShaderParameterPtr colour = paint->parameter(QStringLiteral("color")))
        colour->value()->setColor(color());
    if (const ShaderParameterPtr ior = paint->parameter(QStringLiteral("ior")))
        ior->value()->setFloat(float(m_ior));
    // Sent after both parameters are set, so one notification covers the pair.
    paint->notifyChanged();
}

} // namespace vyrMaterialGraph
