// The image texture map: an image placed by a 2D mapping. Its engine shader
// follows what it feeds: the RGBA variant while an edge ends at a colour
// with alpha, the RGB one otherwise.
#pragma once

#include <QtCore/QString>

#include "kscene/materialgraph/core/graph/kshadernode.h"
#include "kscene/materialgraph/core/mapping/kmapping2d.h"
#include "vyrrender/math/vyrmath.h"

class KImageInfo;

namespace vyrMaterialGraph {

class KTextureMap : public KShaderNode {
public:
    KTextureMap(KShaderGraph *graph, const KShaderType *type);
    static KShaderNode *create(KShaderGraph *graph, const KShaderType *type);

    QString caption() const override;
    // The texture page, also inline under a colour editor.
    KShaderProperties *createPropertiesPage(const KPropertiesContext &context) override;
    QString textureFile() const override { return m_textureFile; }
    // Fits the mapping to the image, names an unnamed node after the file
    // and takes a file named "normal" as a normal map.
    bool setTextureFile(const QString &file) override;
    // The file alone: no fitting, renaming or mode change.
    bool assignTextureFile(const QString &file);
    bool browseTextureFile() override;
    bool usesLengthUnits() const override;
    KMapping *mapping() const override { return &m_mapping; }
    KMapping2D &mapping2d() { return m_mapping; }
    bool initFromType(const ShaderNodeDescriptor &descriptor) override;
    void declareParameters() override;
    void pushParameters() override;
    void pullParameters() override;
    bool syncFrom(KShaderNode *other) override;
    void copyValuesFrom(KShaderNode *other) override;

    int bumpMode() const { return m_bumpMode; }
    bool isRgba() const { return m_isRgba; }

private:
    bool loadTextureFile(const QString &file, bool fit);
    void fitToImage(const KImageInfo &info);
    bool feedsRgba() const;

    QString m_textureFile;
    int32_t m_bumpMode = 0;
    bool m_blendColor = false;
    float m_brightness = 1.f;
    float m_contrast = 1.f;
    float m_bumpHeight = 1.f;
    vyrColor m_defaultColor{0.f};
    mutable KMapping2D m_mapping;
    bool m_isRgba = false;
};

} // namespace vyrMaterialGraph
