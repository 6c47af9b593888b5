// The multi-layer optics material: thin-film layers over a substrate, kept
// as a specification text the engine shader reads. Locking leaves only an
// enciphered copy ("data") that the render engine deciphers with the
// configured key; a locked specification can only be cleared. Replacing a
// glass, gem or liquid by it gives the one-layer specification of that
// dielectric.
#pragma once

#include "kscene/materialgraph/core/graph/ksurfacenode.h"
#include "vyrrender/math/vyrmath.h"

namespace vyrMaterialGraph {

class KMultiLayerNode : public KSurfaceNode {
public:
    KMultiLayerNode(KShaderGraph *graph, const KShaderType *type);
    ~KMultiLayerNode() override;
    static KShaderNode *create(KShaderGraph *graph, const KShaderType *type);

    void declareParameters() override;
    void pushParameters() override;
    void pullParameters() override;
    void copyValuesFrom(KShaderNode *other) override;

    QString specificationText() const { return m_specification; }
    // Ignored while locked.
    void setSpecificationText(const QString &text);
    bool isLocked() const { return m_locked; }
    // Enciphers the text into "data" with the configured key and empties
    // it; false, changing nothing, when locked already, without a key or
    // when the text does not come back from its enciphered copy.
    bool lockSpecification();
    void clearSpecification();
    bool dispersion() const { return m_dispersion; }
    float iorOut() const { return m_iorOut; }
    vyrColor color() const { return m_color; }
    float colorDensity() const { return m_colorDensity; }

    // The shader types a multi-layer material is made from as a dielectric.
    static bool isConvertible(const QString &typeName);

private:
    void convertDielectric(KShaderNode *other);

    QString m_specification;
    vyrColor m_color{1.f, 1.f, 1.f};
    float m_colorDensity = 0.1f;
    float m_iorOut = 1.f;
    bool m_dispersion = false;
    bool m_locked = false;
};

} // namespace vyrMaterialGraph
