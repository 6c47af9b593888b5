// The 3D texture mapping of a procedural texture node: the transform from
// object to texture space, the size of one repeat and the space the texture
// is centred on (Legacy, Model or Part). It declares these as the node's
// engine parameters and carries out the real-time tool's placing, reset and
// rescale. Lives by value in its node; GUI thread.
#pragma once

#include <QtCore/QCoreApplication>
#include <QtCore/QList>

#include "kscene/materialgraph/core/graph/kmapping.h"
#include "kscene/materialgraph/core/parameters/shaderparameterdecl.h"
#include "vyrrender/math/vyrmath.h"

namespace vyrMaterialGraph {

class KMapping3D : public KMapping {
    Q_DECLARE_TR_FUNCTIONS(KMapping3D)
public:
    enum Option { OfferScale = 0x1, OfferCenterOn = 0x2, ShowTransform = 0x4 };
    enum Space { Legacy = 0, Model = 1, Part = 2 };

    KMapping3D(KShaderNode *node, int options);

    // ---- KMapping
    bool positionAt(int x, int y) override;
    bool reset() override;
    KMoveController *createMoveController(std::shared_ptr<KManipulator> manipulator) override;
    // Multiplies the transform's translation and the scale; true only when
    // "Scale" is offered.
    bool scale(float factor) override;

    bool offersScale() const { return m_options & OfferScale; }
    bool offersCenterOn() const { return m_options & OfferCenterOn; }
    bool showsTransform() const { return m_options & ShowTransform; }
    int options() const { return m_options; }
    float scaleValue() const { return m_scale; }
    void setScaleValue(float s) { m_scale = s; }
    int textureSpace() const { return m_textureSpace; }
    // 0 to 2; leaving Legacy folds the legacy transform into the scale.
    // Other values change nothing.
    void setTextureSpace(int space);
    int axis() const { return m_axis; }
    void setAxis(int axis) { m_axis = axis; }
    const vyrMatrix &transform() const { return m_transform; }
    void setTransform(const vyrMatrix &m) { m_transform = m; }

    // The picked part's object-to-texture matrix for the current space and
    // its scale factor; identity and 1 without a mapping part.
    vyrMatrix objectToTextureSpace(float *factor = nullptr) const;
    // The longest edge of the mapped part's box in texture space; 1
    // without one.
    float objectExtent() const;
    bool hasTextureSpaceParameter() const;

    // The scale that keeps a legacy-placed texture's size in a metric space.
    static float foldedScale(const vyrMatrix &transform, const vyrMatrix &objectToTexture, float scale,
                             float unitsPerMetre);

    void declareParameters(QList<ShaderParameterDecl> &list);
    void copyFrom(const KMapping3D &other);

private:
    int m_options;
    float m_scale = 1.f;
    int m_textureSpace;
    int m_axis = -1;
    vyrMatrix m_transform;
};

} // namespace vyrMaterialGraph
