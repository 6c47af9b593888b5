// The tri-planar texture: one image projected along each axis of its 3D
// mapping, x, y and z, each with its own size, angle and normal-map switch.
#pragma once

#include <array>

#include <QtCore/QSize>
#include <QtCore/QString>

#include "kscene/materialgraph/core/nodes/textures/ktexture3dnode.h"

class QWidget;

namespace vyrMaterialGraph {

class KTriPlanar : public KTexture3DNode {
public:
    KTriPlanar(KShaderGraph *graph, const KShaderType *type);
    static KShaderNode *create(KShaderGraph *graph, const KShaderType *type);

    KShaderProperties *createPropertiesPage(const KPropertiesContext &context) override;
    // The x image.
    QString textureFile() const override { return textureFile(0); }
    // Axis 0 x, 1 y, 2 z; -1 reads 0.
    QString textureFile(int axis) const;
    // Sets y and z where they have an image, then x; x's result.
    bool setTextureFile(const QString &file) override;
    // False for an empty path or an image that does not load (the path is
    // kept then); the axis height follows the image's aspect.
    bool setTextureFile(int axis, const QString &file);
    void clearTexture(int axis);
    // Height over width of the axis's image, 1 without one.
    double textureAspect(int axis) const;
    using KShaderNode::reloadTexture;
    void reloadTexture(int axis);
    bool browseTextureFile() override;
    QString askTextureFile(QWidget *parent) const;

    float width(int axis) const { return m_width[index(axis)]; }
    float height(int axis) const { return m_height[index(axis)]; }
    bool isNormalMap(int axis) const { return m_isNormalMap[index(axis)]; }
    QSize imageSize(int axis) const { return m_imageSize[index(axis)]; }

    bool initFromType(const ShaderNodeDescriptor &descriptor) override;
    void declareParameters() override;
    void pullParameters() override;
    bool syncFrom(KShaderNode *other) override;

private:
    static size_t index(int axis) { return axis >= 0 && axis < 3 ? size_t(axis) : 0; }
    bool loadAxisImage(int axis, bool reload);

    float m_blend = 0.2f;
    bool m_blendColor = false;
    vyrColor m_defaultColor{0.f};
    std::array<QString, 3> m_textureFiles;
    std::array<float, 3> m_width{{1.f, 1.f, 1.f}};
    std::array<float, 3> m_height{{1.f, 1.f, 1.f}};
    std::array<float, 3> m_angle{{0.f, 0.f, 0.f}};
    std::array<bool, 3> m_isNormalMap{{false, false, false}};
    std::array<QSize, 3> m_imageSize;
};

} // namespace vyrMaterialGraph
