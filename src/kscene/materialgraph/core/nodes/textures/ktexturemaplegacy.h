// The image texture of older scenes: one image (two for "MatCap * Tex")
// placed by the legacy 2D mapping. Its engine shader is one of four
// variants chosen by what the node feeds: colour, colour with alpha, bump
// or normal-map bump; every push may switch it. It hands its background
// colour to the parameters it feeds.
#pragma once

#include <QtCore/QString>

#include "kscene/materialgraph/core/graph/kshadernode.h"
#include "kscene/materialgraph/core/nodes/mappings/kmapping2dlegacy.h"
#include "vyrrender/math/vyrmath.h"

namespace vyrMaterialGraph {

class KTextureMapLegacy : public KShaderNode {
public:
    KTextureMapLegacy(KShaderGraph *graph, const KShaderType *type);
    static KShaderNode *create(KShaderGraph *graph, const KShaderType *type);

    QString caption() const override;
    // The legacy page, also inline under a colour editor.
    KShaderProperties *createPropertiesPage(const KPropertiesContext &context) override;
    // The second file for "MatCap * Tex".
    QString textureFile() const override;
    bool setTextureFile(const QString &file) override { return setTextureFile(file, false); }
    // False for an empty name and, logged, for a missing file that is not a
    // resource path (the name stays stored).
    bool setTextureFile(const QString &file, bool fit);
    bool browseTextureFile() override { return browseTextureFile(nullptr); }
    bool browseTextureFile(QWidget *parent);
    KMapping *mapping() const override { return &m_mapping; }
    KMapping2DLegacy &legacyMapping() { return m_mapping; }
    bool initFromType(const ShaderNodeDescriptor &descriptor) override;
    void declareParameters() override;
    void prepareCommit() override;
    void pushParameters() override;
    void pullParameters() override;
    bool syncFrom(KShaderNode *other) override;
    void copyValuesFrom(KShaderNode *other) override;

    bool isBump() const { return m_isBump; }
    bool isRgba() const { return m_isRgba; }
    bool isNormalMap() const { return m_isNormalMap; }
    // Case-sensitive: ".LMT" is not one.
    bool isLmtFile() const { return m_textureFile.endsWith(QLatin1String(".lmt")); }
    QString firstFile() const { return m_textureFile; }
    QString secondFile() const { return m_textureFile2; }
    float brightness() const { return m_brightness; }
    float contrast() const { return m_contrast; }
    float bumpHeight() const { return m_bumpHeight; }
    bool blendWithColor() const { return m_blendWithColor; }
    bool repeat() const { return m_repeat; }
    vyrColor backgroundColor() const { return m_backgroundColor; }
    void loadImageInfo(bool reload);
    bool refreshTexture();
    // The engine variant for how the node is used; true when it changed.
    bool chooseShaderVariant();

private:
    QString m_textureFile;
    QString m_textureFile2;
    float m_bumpHeight = 1.f;
    float m_contrast = 1.f;
    float m_brightness = 1.f;
    bool m_isNormalMap = false;
    bool m_blendWithColor = false;
    bool m_repeat = true;
    ShaderParameterPtr m_backgroundParameter;
    mutable KMapping2DLegacy m_mapping;
    float m_mappingScale = 1.f;
    ShaderParameterPtr m_useDpiParameter;
    vyrColor m_backgroundColor{0.f};
    bool m_isBump = false;
    bool m_isRgba = false;
    bool m_bumpIsNormalMap = false;
};

} // namespace vyrMaterialGraph
