// The metal material: a colour metal ("vyr_metal") or a measured one
// ("vyr_metal_coated": a preset or a spectral index read from a file, with
// an optional anodized film). The node keeps both descriptions and switches
// the engine shader to the one its metal type needs when it pushes.
#pragma once

#include <vector>

#include "kscene/materialgraph/core/graph/ksurfacenode.h"
#include "vyrrender/math/vyrmath.h"

namespace vyrMaterialGraph {

class KMetalNode : public KSurfaceNode {
public:
    // Metal presets of the measured shader, by engine value; -1 is the
    // spectral index loaded from a file.
    struct Preset {
        int value;
        const char *label;
    };
    static const Preset kPresets[13];
    static constexpr int kCustomPreset = -1;

    KMetalNode(KShaderGraph *graph, const KShaderType *type);
    ~KMetalNode() override;
    static KShaderNode *create(KShaderGraph *graph, const KShaderType *type);

    void declareParameters() override;
    void pushParameters() override;
    void pullParameters() override;

    int metalType() const { return m_metalType; }
    // 0 colour, 1 measured; any other value is ignored.
    void setMetalType(int type);
    bool isIorType() const { return m_metalType == 1; }
    bool isCustomIor() const { return m_metalType == 1 && m_metalPreset == kCustomPreset; }
    bool isCoated() const { return m_coated; }
    void setCoated(bool on) { m_coated = on; }
    int metalPreset() const { return m_metalPreset; }
    bool usesCoatedShader() const { return m_usesCoatedShader; }
    // (wavelength in nm, n, k) triples in file order.
    const std::vector<float> &spectralIor() const { return m_spectralIor; }
    // Reads a complex-index file (.ior, .nk, .csv); true when it gave rows.
    // A missing or empty file changes nothing.
    bool loadIorFile(const QString &path);

private:
    bool m_usesCoatedShader = false;
    vyrColor m_color{0.5f, 0.5f, 0.5f};
    float m_roughness = 0.f;
    bool m_coated = false;
    float m_filmIor = 2.f;
    float m_filmExtinction = 0.f;
    float m_filmThickness = 100.f;
    int32_t m_metalPreset = 1;
    int32_t m_metalType = 0;
    std::vector<float> m_spectralIor;
};

} // namespace vyrMaterialGraph
