/*
 * Holds a 3D texture's transform, scale, axis and texture space, and places the texture at a
 * picked point. In the Legacy space clicks and the move tool go through K3DMoveCtrlLegacy and the
 * part's own frame; in the others a picked point first passes through objectToTextureSpace.
 * Leaving Legacy folds the size held in the transform into the scale, so a switch has to go
 * through setTextureSpace. Failed space lookups fall back to identity, while a failed click
 * returns false.
 */
#include "kscene/materialgraph/core/nodes/mappings/kmapping3d.h"

#include <algorithm>
#include <cmath>

#include "kscene/materialgraph/core/graph/kshadernode.h"
#include "kscene/materialgraph/core/nodes/mappings/k3dmovecontroller.h"
#include "kscene/materialgraph/core/parameters/variant.h"
#include "kscene/materialgraph/core/types/kshadertype.h"
#include "rtapi/geometry/vyrmapping.h"
#include "rtapi/scene/vyrrt_pick.h"
#include "vyrrender/scene/vyrscene.h"
#include "vyrrender/shaders/vyrshaderdef.h"

namespace vyrMaterialGraph {

KMapping3D::KMapping3D(KShaderNode *node, int options)
    : KMapping(node), m_options(options), m_textureSpace(options & OfferCenterOn ? Model : Legacy)
{
}

// Just the largest scale factor of each matrix counts. A transform scaling by 2, an identity
// object matrix, scale 3 and 100 units per metre give 2 * 1 * 3 / 100 = 0.06; zero or negative
// units count as 1.
float KMapping3D::foldedScale(const vyrMatrix &transform, const vyrMatrix &objectToTexture, float scale,
                              float unitsPerMetre)
{
    const double perMetre = unitsPerMetre > 0 ? unitsPerMetre : 1.0;
    return float(transform.largest_scale_factor() * objectToTexture.largest_scale_factor() * scale / perMetre);
}

void KMapping3D::setTextureSpace(int space)
{
    if (space < Legacy || space > Part || space == m_textureSpace)
        return;
    if (m_textureSpace == Legacy) {
        KShaderNode *n = node();
        // Runs while m_textureSpace is still Legacy, since objectToTextureSpace reads it. Rotation
        // and offset go with the old transform; a change between other spaces, or back to Legacy,
        // keeps scale and transform.
        m_scale = foldedScale(m_transform, objectToTextureSpace(), m_scale, vyr_meter_scale(n ? n->scene() : nullptr));
        m_transform = vyrMatrix();
    }
    m_textureSpace = space;
}

vyrMatrix KMapping3D::objectToTextureSpace(float *factor) const
{
    if (factor)
        *factor = 1.f;
    KShaderNode *n = node();
    vyrObject *object = n ? n->mappingObject() : nullptr;
    if (!object)
        return vyrMatrix();
    const std::unique_ptr<vyr_texture_space_cache> mapping = vyr_mapping_create(m_textureSpace, n->scene(), vyrMatrix());
    if (!mapping)
        return vyrMatrix();
    const vyrMapping_transform &t = mapping->lookup(object);
    if (factor)
        *factor = float(t.inv_scale);
    // t is a reference obtained from mapping; returning by value copies the matrix before mapping
    // is freed.
    return t.transform;
}

float KMapping3D::objectExtent() const
{
    KShaderNode *n = node();
    KShaderNode::MappingFrame box;
    if (!n || !n->mappingObjectCenter(box))
        return 1.f;
    const vyrMatrix toTexture = objectToTextureSpace();
    double longest = 0;
    for (int i = 0; i < 3; ++i) {
        vyrVector edge;
        // The box edges are measured one by one in texture space: edges 2, 4 and 1 under a matrix
        // that scales by 3 give 12. A zero or non-finite result becomes 1.
        edge[i] = box.maximum[i] - box.minimum[i];
        longest = std::max(longest, toTexture.transform_dir(edge).length());
    }
    return longest > 0 && std::isfinite(longest) ? float(longest) : 1.f;
}

bool KMapping3D::hasTextureSpaceParameter() const
{
    KShaderNode *n = node();
    if (!n || !n->type())
        return false;
    const vyrShader_definition *def = vyr_shader_definition_lookup(n->scene(), n->type()->name().toUtf8().constData());
    return def && vyr_shader_definition_parameter_find(def, "texture_space") >= 0;
}

bool KMapping3D::positionAt(int x, int y)
{
    KShaderNode *n = node();
    vyrRT_pick hit;
    if (!n || !n->pickMappingPart(x, y, hit))
        return false;
    if (m_textureSpace == Legacy) {
        KShaderNode::MappingFrame frame;
        if (!n->mappingObjectCenter(frame))
            return false;
        const vyrMatrix part(frame.transform);
        vyrMatrix inverse = part;
        // placeAt takes its pivot in the part's own space, so the centre is brought back through
        // the inverse; a matrix without one gives a default vector.
        const vyrVector pivot = inverse.invert()
                                    ? inverse.transform_pos(vyrVector(frame.centre[0], frame.centre[1], frame.centre[2]))
                                    : vyrVector();
        if (!K3DMoveCtrlLegacy::placeAt(hit, part, pivot, m_axis, m_transform))
            return false;
        notifyChanged();
        return true;
    }
    const vyrMatrix toTexture = objectToTextureSpace();
    const vyrVector p = toTexture.transform_pos(hit.hit_point);
    if (m_axis < 0 || m_axis > 2) {
        m_transform.translate(-p);
    } else {
        vyrVector normal = hit.ray ? toTexture.transform_normal(hit.ray->hit_normal) : vyrVector(0, 1, 0);
        if (normal.length() <= 0)
            return false;
        normal.normalize();
        vyrVector axis;
        axis[m_axis] = 1;
        // Rounding can push the product just past 1, where acos gives NaN. For normal (1, 0, 0)
        // and axis 1, c is 0, so the turn is 90 degrees about (0, 0, 1).
        const double c = std::clamp(normal.dot(axis), -1.0, 1.0);
        vyrMatrix m;
        m.translate(-p);
        m.rotate_around_axis_deg(std::acos(c) * 180.0 / M_PI, normal.cross(axis));
        m_transform = m;
    }
    notifyChanged();
    return true;
}

bool KMapping3D::reset()
{
    // Scale, texture space and axis stay as they are.
    m_transform = vyrMatrix();
    return true;
}

bool KMapping3D::scale(float factor)
{
    // These elements are the translation, which has to grow with the scale. The result tells
    // whether the scale is offered as a parameter, not whether something changed.
    for (int i = 12; i < 15; ++i)
        m_transform.m[i] *= factor;
    m_scale *= factor;
    return offersScale();
}

KMoveController *KMapping3D::createMoveController(std::shared_ptr<KManipulator> manipulator)
{
    if (m_textureSpace == Legacy)
        return K3DMoveCtrlLegacy::create(std::move(manipulator), this);
    return new K3DMoveController(std::move(manipulator), this);
}

void KMapping3D::declareParameters(QList<ShaderParameterDecl> &list)
{
    using P = ShaderParameter;
    ShaderParameterDecl transform(QStringLiteral("transform_obj_to_uv"), tr("Texture Transform"));
    // The accessors capture this, so the mapping must outlive their use.
    transform.setType(9)
        .setVariant(new vyr::FunctorVariant<vyrMatrix>([this] { return m_transform; },
                                                       [this](const vyrMatrix &m) { m_transform = m; }))
        .setEngineBacked();
    if (!showsTransform())
        transform.addFlags(P::Hidden);
    list.append(transform);
    if (offersScale()) {
        ShaderParameterDecl s(QStringLiteral("scale"), tr("Scale"));
        s.setType(3)
            .setVariant(new vyr::FunctorVariant<float>([this] { return m_scale; }, [this](const float &v) { m_scale = v; }))
            .setUnit(P::UnitMeter)
            .setEngineBacked()
            .setOrder(10);
        list.append(s);
    }
    if (offersCenterOn()) {
        ShaderParameterDecl c(QStringLiteral("texture_space"), tr("Center On"));
        // Written through setTextureSpace, so a value out of range is ignored and leaving Legacy
        // folds the scale.
        c.setType(6)
            .setVariant(new vyr::FunctorVariant<int32_t>([this] { return m_textureSpace; },
                                                         [this](const int32_t &v) { setTextureSpace(v); }))
            .addFlags(P::Hidden)
            .setEngineBacked();
        list.append(c);
    }
}

void KMapping3D::copyFrom(const KMapping3D &other)
{
    // Assigned directly: the copied scale already belongs to the copied space, and setTextureSpace
    // could fold it again.
    m_scale = other.m_scale;
    m_textureSpace = other.m_textureSpace;
    m_axis = other.m_axis;
    m_transform = other.m_transform;
}

} // namespace vyrMaterialGraph
