// The 2D texture mapping of a texture node: how the (u, v) of a 2D texture
// come about on a surface. A projection with a placement transform, a size
// in scene units, shift, angle, flips, repeat or clipping, two-sidedness
// and sizing from the image's pixels and a DPI value. It declares the
// node's mapping parameters (bound to its fields), packs its state into
// the engine shader's uv entries and reads it back, fits itself to the
// part that carries the material, places itself at a picked surface point
// and makes the move controller of its projection. Lives by value in its
// node; GUI thread.
#pragma once

#include <QtCore/QList>
#include <QtCore/QSize>

#include "kscene/materialgraph/core/graph/kmapping.h"
#include "kscene/materialgraph/core/parameters/shaderparameterdecl.h"
#include "vyrrender/math/vyrmath.h"

struct vyrRT_pick;

namespace vyrMaterialGraph {

class KMapping2D : public KMapping {
public:
    enum Option { OfferDpi = 1, OfferRepeat = 2, OfferClipping = 4 };
    enum Projection { Planar = 0, Box = 1, Cylinder = 2, Sphere = 3, UV = 4, Camera = 5, Node = 6, ProjectionCount = 7 };
    enum TextureSpace { LegacySpace = 0, ModelSpace = 1, PartSpace = 2 };
    // Bits of the engine's uv_flags.
    enum Flag {
        FlagFlipU = 1,
        FlagFlipV = 2,
        FlagRepeatU = 4,
        FlagRepeatV = 8,
        FlagTwoSided = 16,
        FlagLockAspect = 32,
        FlagUseDpi = 64,
        FlagClipU = 128,
        FlagClipV = 256,
    };

    // The texture space of the mapping part: object to texture space (world
    // points, row vectors), the matrix normals go through (its inverse
    // transpose) and the scale factor. Identities and 1 without a part.
    struct Frame {
        vyrMatrix matrix;
        vyrMatrix normalMatrix;
        float scale = 1.f;
    };

    // `options`: the Option bits the owner offers.
    KMapping2D(KShaderNode *node, int options);
    ~KMapping2D() override;

    // ---- KMapping
    bool positionAt(int x, int y) override;
    bool reset() override;
    KMoveController *createMoveController(std::shared_ptr<KManipulator> manipulator) override;
    void readFromShader(ShaderEditHolder *edit) override;
    void writeToShader(ShaderEditHolder *edit) override;
    bool scale(float factor) override;

    // ---- state
    int projection() const { return m_projection; }
    int textureSpace() const { return m_textureSpace; }
    float width() const { return m_width; }
    float height() const { return m_height; }
    float shiftU() const { return m_shiftU; }
    float shiftV() const { return m_shiftV; }
    float angle() const { return m_angle; }
    float radius() const { return m_radius; }
    float diameter() const { return 2.f * m_radius; }
    float depth() const { return m_depth; }
    float aspect() const { return m_aspect; }
    bool flipU() const { return m_flipU; }
    bool flipV() const { return m_flipV; }
    bool repeatU() const { return m_repeatU; }
    bool repeatV() const { return m_repeatV; }
    bool clipU() const { return m_clipU; }
    bool clipV() const { return m_clipV; }
    bool twoSided() const { return m_twoSided; }
    bool lockAspect() const { return m_lockAspect; }
    bool useDpi() const { return m_useDpi; }
    QSize imageSize() const { return m_imageSize; }
    const vyrMatrix &transform() const { return m_transform; }
    int options() const { return m_options; }
    // All bits of the flag set; for 0, no option at all.
    bool testOption(int flag) const { return flag == 0 ? m_options == 0 : (m_options & flag) == flag; }
    // The uv_flags word of the flags.
    int32_t flagWord() const;
    // Pixels per inch of the image at the size; 72 without one.
    float dpi() const;
    // The cylinder's wrap, degrees.
    float wrapAngle() const;
    bool canUseDpi() const;
    bool aspectMatchesImage() const;
    bool isWorldSizedProjection() const { return m_projection < Sphere; }
    bool usesTransform() const { return m_projection < UV; }

    // ---- changes (no notice; the callers notify the node)
    // Values outside 0..6 are ignored.
    void setProjection(int projection);
    // Values outside 0..2 are ignored.
    void setTextureSpace(int space);
    void setWidth(float width);
    void setHeight(float height);
    // False, storing nothing, for a side <= 0 (or one not a number).
    bool setSize(float width, float height);
    // The fits' sizing: never stores a side <= 0.
    void fitSize(float width, float height);
    void setLockAspect(bool on);
    // Values <= 0 are ignored.
    void setRadius(float radius);
    void setDiameter(float diameter) { setRadius(0.5f * diameter); }
    void setDepth(float depth) { m_depth = depth; }
    void setShift(float u, float v);
    void setAngle(float degrees) { m_angle = degrees; }
    void setFlip(bool u, bool v);
    void setRepeat(bool u, bool v);
    void setClip(bool u, bool v);
    void setTwoSided(bool on) { m_twoSided = on; }
    // Turning it on is refused unless canUseDpi.
    bool setUseDpi(bool on);
    bool setDpi(float dpi);
    void setImageSize(const QSize &size) { m_imageSize = size; }
    void updateAspectFromImage();
    void setWrapAngle(float degrees);
    void setTransform(const vyrMatrix &m) { m_transform = m; }

    // ---- declared parameters and copies
    // Appends the mapping's declarations, all hidden (the mapping editor
    // shows them). The holders they bind go with the node's parameters.
    void declareParameters(QList<ShaderParameterDecl> &list);
    // Everything but the clipping flags, the image size and the options.
    void copyFrom(const KMapping2D &other);

    // ---- fitting and placing
    // Axis 0 X, 1 Y, 2 Z, -1 automatic; false without a mapping part (the
    // start values then stand).
    bool fit(int axis);
    void fitToObject();
    // Planar and Cylinder at the view pixel; false otherwise or without a
    // hit on this material.
    bool placeOnSurface(int x, int y);
    Frame textureSpaceFrame(bool withTransform) const;
    vyrMatrix textureSpaceMatrix() const { return textureSpaceFrame(false).matrix; }
    // The part's box edges in texture space (e) and its centre there;
    // false without a mapping part.
    bool partExtents(vyrVector &extents, vyrVector &centre) const;
    // The rotation that turns the axis into the projection axis (y).
    static vyrMatrix axisMatrix(int axis);
    static float wrapAngleOf(float width, float height, float radius, float angleDegrees);

private:
    bool placeOnHit(const vyrRT_pick &hit, bool positioning);
    bool placePlaneOnSurface(const vyrRT_pick &hit);
    bool placeCylinderOnSurface(const vyrRT_pick &hit);
    bool positionCylinder(const vyrRT_pick &hit);
    bool positionSphere(const vyrRT_pick &hit);
    bool positionFromShaderInfo(const vyrRT_pick &hit);
    void fitPlanar(int axis, const vyrVector &e);
    void fitCylinder(int axis, const vyrVector &e);
    void endMoveToolOfThis();

    vyrMatrix m_transform;
    int m_textureSpace = ModelSpace;
    int m_projection = Box;
    float m_width = 1.f;
    float m_height = 1.f;
    float m_shiftU = 0.f;
    float m_shiftV = 0.f;
    float m_angle = 0.f;
    float m_radius = 1.f;
    float m_depth = 0.f;
    bool m_flipU = false;
    bool m_flipV = false;
    bool m_repeatU = true;
    bool m_repeatV = true;
    bool m_clipU = false;
    bool m_clipV = false;
    bool m_twoSided = true;
    bool m_lockAspect = false;
    float m_aspect = 1.f;
    bool m_useDpi = false;
    QSize m_imageSize{-1, -1};
    int m_options;
};

} // namespace vyrMaterialGraph
