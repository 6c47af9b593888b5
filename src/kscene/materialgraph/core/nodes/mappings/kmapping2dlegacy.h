// The mapping of the older 2D textures: scale and shift in texture units,
// one of twelve projections, an angle, a depth and a DPI value that the
// engine carries signed (a negative scale mirrors, a negative DPI is off).
// Lives by value in its node; GUI thread.
#pragma once

#include <QtCore/QCoreApplication>
#include <QtCore/QList>
#include <QtCore/QSize>

#include "kscene/materialgraph/core/graph/kmapping.h"
#include "kscene/materialgraph/core/parameters/shaderparameterdecl.h"
#include "vyrrender/math/vyrmath.h"

struct vyrRT_pick;

namespace vyrMaterialGraph {

class KMapping2DLegacy : public KMapping {
    Q_DECLARE_TR_FUNCTIONS(KMapping2DLegacy)
public:
    enum Projection {
        PlanarX = 0,
        PlanarY = 1,
        PlanarZ = 2,
        UVCoordinates = 3,
        BoxMap = 4,
        Spherical = 5,
        Cylindrical = 6,
        Camera = 7,
        NormalProjection = 8,
        MatCap = 9,
        MatCapVertexColor = 10,
        MatCapTexture = 11,
    };

    // `imageMap`: the legacy image texture, whose engine names are short
    // and which declares the DPI, UV transform and centre parameters.
    KMapping2DLegacy(KShaderNode *node, bool imageMap);

    // ---- KMapping
    bool positionAt(int x, int y) override;
    bool reset() override;
    KMoveController *createMoveController(std::shared_ptr<KManipulator> manipulator) override;

    void setDefaults();
    int projection() const { return m_projection; }
    // Refused above 11 and while locked (true then when it is the current
    // one); a change between shapes that are not both world-sized refits.
    bool setProjection(int projection);
    static bool isWorldSized(int projection);
    void setProjectionLocked(bool on) { m_projectionLocked = on; }
    bool isProjectionLocked() const { return m_projectionLocked; }

    float scaleU() const { return m_scaleU; }
    float scaleV() const { return m_scaleV; }
    // Negative values mirror.
    void setScale(float u, float v);
    float signedScaleU() const { return m_flipU ? -m_scaleU : m_scaleU; }
    float signedScaleV() const { return m_flipV ? -m_scaleV : m_scaleV; }
    bool flipU() const { return m_flipU; }
    bool flipV() const { return m_flipV; }
    float shiftU() const { return m_shiftU; }
    float shiftV() const { return m_shiftV; }
    void setShift(float u, float v)
    {
        m_shiftU = u;
        m_shiftV = v;
    }
    float angle() const { return m_angle; }
    void setAngle(float degrees) { m_angle = degrees; }
    bool useDpi() const { return m_useDpi; }
    float dpi() const { return m_dpi; }
    // A positive value turns DPI sizing on.
    void setDpi(float dpi);
    float signedDpi() const { return m_useDpi ? m_dpi : -m_dpi; }
    bool offersDpi() const { return m_offersDpi; }
    void setOffersDpi(bool on) { m_offersDpi = on; }

    QSize imageSize() const { return m_imageSize; }
    // With `keepAspect` the height scale follows a change of the image's
    // aspect.
    void setImageSize(const QSize &size, bool keepAspect);
    float imageAspect() const;
    void fitAspect();
    // Sizes and places the projection on the graph's mapping part: axis 0
    // X, 1 Y or 2 Z turns onto the projection's y (-1: as it is). False
    // without a mapping part.
    bool fitToPart(int axis);

    // The scene length of one repeat; 1 where it would not be finite.
    float repeatSize() const;
    // Texture units to the image's (u, v); every factor finite.
    vyrMatrix uvMatrix() const;
    // The part's placement times textureTransform, less the part's centre
    // unless the projection is along the normal; identity without a part.
    vyrMatrix placementMatrix() const;
    float depth() const { return m_depth; }
    void setDepth(float depth) { m_depth = depth; }
    bool twoSided() const { return m_twoSided; }
    const vyrMatrix &textureTransform() const { return m_textureTransform; }
    void setTextureTransform(const vyrMatrix &m) { m_textureTransform = m; }
    const vyrMatrix &uvTransform() const { return m_uvTransform; }

    void declareParameters(QList<ShaderParameterDecl> &list);
    void copyFrom(const KMapping2DLegacy &other);

private:
    // The projection along the normal placed at the hit, the hit point its
    // origin.
    bool placeNormal(const vyrRT_pick &hit);
    // `e`: the part's extents in the world.
    void fitPlanar(const vyrVector &e);
    void fitCylinder(int axis, const vyrVector &e);

    float m_scaleU = 1.f;
    float m_scaleV = 1.f;
    float m_shiftU = -0.5f;
    float m_shiftV = -0.5f;
    float m_angle = 0.f;
    float m_depth = 1.f;
    int32_t m_projection = BoxMap;
    bool m_twoSided = true;
    bool m_flipU = false;
    bool m_flipV = false;
    bool m_useDpi = false;
    float m_dpi = 72.f;
    vyrMatrix m_textureTransform;
    vyrMatrix m_uvTransform;
    bool m_imageMap;
    bool m_offersDpi = false;
    bool m_projectionLocked = false;
    bool m_centerOnPart = false;
    QSize m_imageSize{1, 1};
};

} // namespace vyrMaterialGraph
