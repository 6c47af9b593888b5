// A material whose reflectance comes from a measured data file: a radiance
// BSDF (".xml") or a measured-material file (".axf") read through the cache
// library. What the file holds picks the engine shader (the kind); the node
// moves the values that shader takes itself.
#pragma once

#include <memory>

#include <QtCore/QString>

#include "kscene/materialgraph/core/graph/ksurfacenode.h"
#include "kscene/materialgraph/core/mapping/kmapping2d.h"
#include "vyrrender/math/vyrmath.h"

namespace vyr {
struct axfData;
}

namespace vyrMaterialGraph {

class KMeasuredMaterial : public KSurfaceNode {
public:
    enum Kind { None = 0, RadianceBsdf = 1, CarPaint = 2, Svbrdf = 3 };

    KMeasuredMaterial(KShaderGraph *graph, const KShaderType *type);
    ~KMeasuredMaterial() override;
    static KShaderNode *create(KShaderGraph *graph, const KShaderType *type);

    bool usesLengthUnits() const override;
    KMapping *mapping() const override { return &m_mapping; }
    KMapping2D &mapping2d() { return m_mapping; }
    // A car paint shader without file; false when the engine cannot make it.
    bool initFromType(const ShaderNodeDescriptor &descriptor) override;
    void declareParameters() override;
    void pushParameters() override;
    void pullParameters() override;

    QString bsdfFile() const { return m_bsdfPath; }
    // Loads the file and takes its kind; false, keeping the file and kind,
    // for a missing file, another suffix or data the cache cannot read.
    bool setBsdfFile(const QString &path);
    int loadStatus() const { return m_lastLoadStatus; }
    int kind() const { return m_kind; }
    bool hasFlakes() const;
    bool hasClearcoat() const;
    void loadBsdf(const QString &path);

    static int kindOfShader(const QString &definitionName);
    static QString shaderOfKind(int kind);

private:
    mutable KMapping2D m_mapping;
    QString m_bsdfPath;
    int32_t m_kind = None;
    int32_t m_lastLoadStatus = None;
    bool m_shaderStale = false;
    float m_roughnessFactor = 1.f;
    float m_bumpHeight = 1.f;
    float m_clearcoatBumpHeight = 1.f;
    vyrColor m_diffuseTint{1.f, 1.f, 1.f};
    float m_diffuseGain = 1.f;
    vyrColor m_specularTint{1.f, 1.f, 1.f};
    float m_specularGain = 1.f;
    bool m_showFlakes = true;
    std::shared_ptr<const vyr::axfData> m_measuredData;
};

} // namespace vyrMaterialGraph
