/*
 * Keeps the placement of a 2D texture as scale, shift, angle and two matrices, and fits or moves
 * it on the node's part. placementMatrix leads into the projection's frame, and uvMatrix turns
 * projected coordinates into image ones. setProjection and reset rewrite this shared state through
 * fitToPart, a click through positionAt, which hands the normal projection to placeNormal. Scales
 * are held as magnitudes with separate flip flags. The setters for scale, shift and DPI send no
 * change notice themselves.
 */
#include "kscene/materialgraph/core/nodes/mappings/kmapping2dlegacy.h"

#include <algorithm>
#include <cmath>

#include "kscene/materialgraph/core/graph/kshadernode.h"
#include "kscene/materialgraph/core/manager/kmaterialmanager.h"
#include "kscene/materialgraph/core/nodes/mappings/k3dmovecontroller.h"
#include "kscene/materialgraph/core/nodes/mappings/klegacycontroller.h"
#include "rtapi/geometry/vyrmatrixops.h"
#include "rtapi/scene/vyrrt_pick.h"
#include "vyrrender/render/vyrrenderers.h"
#include "vyrrender/scene/vyrscene.h"
#include "vyrrender/shaders/vyrshaderinfo.h"
#include "kscene/materialgraph/core/parameters/variant.h"
#include "rtapi/geometry/vyrmapping.h"

namespace vyrMaterialGraph {

namespace {

// The variant wraps the member's own address, so the mapping must stay where it is while a
// declaration is in use.
template <typename T> vyr::PointerVariant<T> *field(T *p) { return new vyr::PointerVariant<T>(p); }

float finiteOr(double v, float fallback) { return std::isfinite(v) ? float(v) : fallback; }

} // namespace

KMapping2DLegacy::KMapping2DLegacy(KShaderNode *node, bool imageMap) : KMapping(node), m_imageMap(imageMap)
{
    setDefaults();
}

void KMapping2DLegacy::setDefaults()
{
    auto *manager = node() ? qobject_cast<KMaterialManager *>(node()->materialManager()) : nullptr;
    const bool uv = manager && manager->uvMappingDefault();
    m_scaleU = m_scaleV = 1.f;
    m_shiftU = m_shiftV = uv ? 0.f : -0.5f;
    m_angle = 0.f;
    m_depth = 1.f;
    m_projection = uv ? UVCoordinates : BoxMap;
    m_twoSided = true;
    m_flipU = m_flipV = false;
    m_useDpi = false;
    m_dpi = 72.f;
    m_textureTransform = vyrMatrix();
    m_uvTransform = vyrMatrix();
    m_centerOnPart = false;
}

bool KMapping2DLegacy::isWorldSized(int p)
{
    return p == PlanarX || p == PlanarY || p == PlanarZ || p == BoxMap || p == NormalProjection;
}

bool KMapping2DLegacy::setProjection(int p)
{
    if (m_projectionLocked)
        return p == m_projection;
    if (p < 0 || p > MatCapTexture)
        return false;
    // KLegacyController picks its handles from the projection it was built with, so the tool ends
    // before the projection changes.
    if (p != m_projection && node())
        node()->endMoveTool();
    const int before = m_projection;
    m_projection = p;
    // PlanarX to BoxMap keeps scale and placement; BoxMap to Spherical refits, and so does setting
    // Spherical again. m_projection must already be the new one, because fitToPart branches on it.
    // Without a part the fit fails but the projection still stands.
    if (!(isWorldSized(before) && isWorldSized(p)))
        fitToPart(-1);
    return true;
}

void KMapping2DLegacy::setScale(float u, float v)
{
    m_flipU = u < 0;
    m_flipV = v < 0;
    m_scaleU = std::fabs(u);
    m_scaleV = std::fabs(v);
}

void KMapping2DLegacy::setDpi(float dpi)
{
    // Zero or less turns DPI sizing off but keeps the magnitude: -72 is stored as 72 and off, and
    // signedDpi gives -72 again.
    m_useDpi = dpi > 0;
    m_dpi = std::fabs(dpi);
}

void KMapping2DLegacy::setImageSize(const QSize &size, bool keepAspect)
{
    if (keepAspect) {
        // The old aspect has to be read before m_imageSize changes. From 100 x 100 to 100 x 50 the
        // aspect falls from 1 to 0.5, and m_scaleV is halved.
        const float before = imageAspect();
        const float after = size.width() > 0 ? float(size.height()) / float(size.width()) : 1.f;
        if (std::fabs(after - before) > 1e-5f && std::fabs(before) > 1e-5f)
            m_scaleV *= after / before;
    }
    m_imageSize = size;
}

float KMapping2DLegacy::imageAspect() const
{
    return m_imageSize.width() > 0 ? float(m_imageSize.height()) / float(m_imageSize.width()) : 1.f;
}

void KMapping2DLegacy::fitAspect()
{
    m_scaleU = 1.f;
    m_scaleV = imageAspect();
}

float KMapping2DLegacy::repeatSize() const
{
    if (!m_useDpi)
        return 1.f;
    KShaderNode *n = node();
    const double f = vyr_meter_scale(n ? n->scene() : nullptr);
    // Pixels over DPI give inches, 2.54 makes them centimetres and 0.01 metres, which f turns into
    // scene units: 720 pixels at 72 DPI are 10 inches, so 25.4 units when f is 100.
    const double r = double(m_imageSize.width()) / double(m_dpi) * 2.54 * (f * 0.01);
    return std::isfinite(r) && r > 0 ? float(r) : 1.f;
}

vyrMatrix KMapping2DLegacy::uvMatrix() const
{
    float r = m_projection == UVCoordinates || m_projection == MatCap || m_projection == MatCapVertexColor
                  ? 1.f
                  : repeatSize();
    if (m_useDpi)
        r = repeatSize();
    vyrMatrix m;
    // Rotation and scale act about (0.5, 0.5), so 0.5 goes off before them and back on after. With
    // scale 2, repeat size 1 and no shift or angle, u = 1 becomes 0.5, then 0.25, then 0.75. A
    // cylinder leaves shift U out.
    m.translate(m_projection == Cylindrical ? 0.0 : -m_shiftU, -m_shiftV, 0);
    m.translate(-0.5, -0.5, 0);
    m.rotate_deg(0, 0, m_angle);
    // A zero scale or DPI would give infinite factors.
    m.scale(finiteOr(1.0 / (double(r) * m_scaleU), 1.f), finiteOr(1.0 / (double(r) * m_scaleV), 1.f), 1);
    m.translate(0.5, 0.5, 0);
    return m * m_uvTransform;
}

vyrMatrix KMapping2DLegacy::placementMatrix() const
{
    KShaderNode *n = node();
    KShaderNode::MappingFrame frame;
    if (!n || !n->mappingObjectCenter(frame))
        return vyrMatrix();
    vyrMatrix m = vyrMatrix(frame.transform) * m_textureTransform;
    if (m_projection != NormalProjection)
        m.translate(-frame.centre[0], -frame.centre[1], -frame.centre[2]);
    return m;
}

bool KMapping2DLegacy::fitToPart(int axis)
{
    KShaderNode *n = node();
    KShaderNode::MappingFrame frame;
    if (!n || !n->mappingObjectCenter(frame))
        return false;
    const vyrVector extent(std::fabs(frame.maximum[0] - frame.minimum[0]), std::fabs(frame.maximum[1] - frame.minimum[1]),
                           std::fabs(frame.maximum[2] - frame.minimum[2]));
    const bool boxed = extent.x < 1e19 && extent.y < 1e19 && extent.z < 1e19;
    const vyrVector e = boxed ? extent : vyrVector(1, 1, 1);
    // Both matrices start over for every projection; without a part the method has returned before
    // this and the mapping is untouched.
    m_textureTransform = vyrMatrix();
    m_uvTransform = vyrMatrix();
    switch (m_projection) {
    case UVCoordinates:
        m_scaleU = m_scaleV = 1.f;
        m_shiftU = m_shiftV = 0.f;
        break;
    case NormalProjection: {
        // Half the longest extent sets the scale: extents 4, 2, 1 with a repeat size of 1 give
        // scale U 2, and an image aspect of 0.5 then gives scale V 1.
        const float s = finiteOr(std::max({e.x, e.y, e.z}) * 0.5 / double(repeatSize()), 1.f);
        fitAspect();
        m_scaleU = s;
        m_scaleV = s * imageAspect();
        double x = 0, y = 0;
        // The centre is turned into a pixel and picked as a click would be, so the texture lands
        // on the surface seen there. If there is no pixel or the pick misses, the fresh identity
        // transform stays.
        if (n->pixelLocation(vyrVector(frame.centre[0], frame.centre[1], frame.centre[2]), x, y))
            positionAt(int(x), int(y));
        break;
    }
    case Camera:
    case MatCap:
    case MatCapVertexColor:
    case MatCapTexture:
        m_shiftU = m_shiftV = 0.f;
        fitAspect();
        break;
    default:
        m_textureTransform.translate(-frame.centre[0], -frame.centre[1], -frame.centre[2]);
        // The chosen axis turns onto y.
        if (axis == 0)
            m_textureTransform.rotate_around_axis_deg(90, vyrVector(0, 0, -1));
        else if (axis == 2)
            m_textureTransform.rotate_around_axis_deg(90, vyrVector(1, 0, 0));
        m_twoSided = true;
        if (m_projection == Spherical) {
            const double r = repeatSize();
            m_shiftU = m_shiftV = 0.f;
            // Scaling by r about the middle cancels the 1/r in uvMatrix, so the DPI in force at
            // the fit does not change the image's size on the sphere.
            m_uvTransform.translate(-0.5, -0.5, 0);
            m_uvTransform.scale(r, r, 1);
            m_uvTransform.translate(0.5, 0.5, 0);
            m_scaleU = m_scaleV = 1.f;
        } else if (m_projection == Cylindrical) {
            fitCylinder(axis, e);
        } else if (m_projection == BoxMap) {
            m_shiftU = m_shiftV = -0.5f;
        } else {
            fitPlanar(e);
        }
        break;
    }
    return true;
}

void KMapping2DLegacy::fitPlanar(const vyrVector &e)
{
    // The two extents in the projection's plane.
    double h = m_projection == PlanarX ? std::max(e.z, e.y) : m_projection == PlanarY ? std::max(e.z, e.x)
                                                                                      : std::max(e.y, e.x);
    if (h < 1e-5)
        h = 1.0;
    // One repeat times s spans the longer side: for PlanarX and extents (2, 3, 4), h is 4, and a
    // repeat size of 2 gives s = 2.
    const float s = finiteOr(h / double(repeatSize()), 1.f);
    fitAspect();
    m_shiftU = m_shiftV = -0.5f;
    m_scaleU = s;
    m_scaleV = s * imageAspect();
}

// Round the cylinder, m_uvTransform cancels r and the scale is 1; along it, the scale is the
// length over r, so one image covers the length. A length of 10 with r = 2 gives about 5. An angle
// beyond 45 degrees either way swaps the roles of u and v, so the cancelling factor and the length
// change sides together.
void KMapping2DLegacy::fitCylinder(int axis, const vyrVector &e)
{
    const double r = repeatSize();
    const bool turned = std::fabs(m_angle) > 45.f;
    m_uvTransform = vyrMatrix();
    m_uvTransform.translate(-0.5, -0.5, 0);
    if (turned)
        m_uvTransform.scale(1, r, 1);
    else
        m_uvTransform.scale(r, 1, 1);
    m_uvTransform.translate(0.5, 0.5, 0);
    const double along = (axis == 0 ? e.x : axis == 2 ? e.z : e.y) - 1e-5;
    const float length = finiteOr(along / r, 1.f);
    m_shiftU = 0.f;
    m_shiftV = -0.5f;
    m_scaleU = turned ? length : 1.f;
    m_scaleV = turned ? 1.f : length;
}

bool KMapping2DLegacy::positionAt(int x, int y)
{
    KShaderNode *n = node();
    vyrRT_pick hit;
    if (!n || !n->pickMappingPart(x, y, hit) || !hit.ray)
        return false;
    if (m_projection == NormalProjection)
        return placeNormal(hit);
    // The shader's own texture coordinates at the hit.
    vyrTexture_place info{};
    if (!n->callInfo(hit.ray, VYR_INFO_TEXTURE_PLACE, &info))
        return false;
    float u = info.coordinates[0], v = info.coordinates[1];
    if (!std::isfinite(u) || !std::isfinite(v))
        return false;
    if (m_projection == Cylindrical)
        u += m_shiftU;
    // uvMatrix takes off the shift and another 0.5, so this puts the hit in the middle of the
    // image: u = 0.8 gives shift 0.3, and 0.8 - 0.3 - 0.5 is 0, the point scaling leaves in place.
    m_shiftU = u - 0.5f;
    m_shiftV = v - 0.5f;
    notifyChanged();
    return true;
}

bool KMapping2DLegacy::placeNormal(const vyrRT_pick &hit)
{
    vyrMatrix part;
    vyrVector pivot;
    if (!hit.ray || !legacyPartFrame(node(), part, pivot))
        return false;
    vyrMatrix toLocal = part;
    if (!toLocal.invert())
        return false;
    const vyrVector p = toLocal.transform_pos(hit.hit_point);
    vyrMatrix m;
    m.translate(-p);
    // The projection looks along x and reads (y, z).
    vyrVector normal = hit.ray->hit_normal;
    // A normal that points along the ray belongs to a back side; turned to the viewer, it keeps u
    // from running the wrong way across the view.
    if (normal.dot(hit.ray->direction) > 0)
        normal = -normal;
    normal = toLocal.transform_normal(normal);
    vyrScene *scene = node() ? node()->scene() : nullptr;
    const vyrCamera *camera = scene ? vyr_camera_get(scene) : nullptr;
    vyrVector x;
    if (camera && normal.length() > 0) {
        // Upright as the camera sees it: u across the view, v up.
        const vyrVector up = toLocal.transform_dir(camera->transform.transform_dir(camera->up));
        x = up.cross(normal);
    }
    // With up (0, 1, 0) and normal (0, 0, 1), x is (1, 0, 0) and y becomes (0, 1, 0). The product
    // vanishes where up and normal are parallel and could not be normalized.
    if (x.length() > 1e-9) {
        const vyrVector n = vyrVector(normal).normalize();
        x.normalize();
        const vyrVector y = n.cross(x);
        m = m * vyr_matrix_from_columns(n, x, y);
        // Puts the hit at (0.5, 0.5) in the plane the projection reads. With zero shift uvMatrix
        // keeps that point fixed, so scale and angle act about the hit.
        m.translate(0, 0.5, 0.5);
    } else {
        // No camera, or one whose up is the normal: the normal turns onto x.
        normal = toLocal.transform_normal(hit.ray->hit_normal);
        if (normal.length() > 0) {
            normal.normalize();
            if (normal.x < 1)
                m.rotate_around_axis_deg(std::acos(std::clamp(normal.x, -1.0, 1.0)) * 180.0 / M_PI,
                                         normal.cross(vyrVector(1, 0, 0)));
        }
    }
    m_textureTransform = m;
    m_projection = NormalProjection;
    m_shiftU = m_shiftV = 0.f;
    notifyChanged();
    return true;
}

bool KMapping2DLegacy::reset()
{
    // Comes first because fitToPart leaves the scale of a box alone and sets nothing without a
    // part; the image's proportions then remain as the result. Angle, depth, flips and DPI are not
    // reset.
    fitAspect();
    const bool fitted = fitToPart(-1);
    notifyChanged();
    return fitted;
}

KMoveController *KMapping2DLegacy::createMoveController(std::shared_ptr<KManipulator> manipulator)
{
    return new KLegacyController(std::move(manipulator), this);
}

void KMapping2DLegacy::declareParameters(QList<ShaderParameterDecl> &list)
{
    const bool image = m_imageMap;
    // The returned reference points into the list and may not survive the next append, so further
    // calls are chained on it at once.
    auto add = [&list](const char *id, const QString &label, const char *engine, vyr::Variant *holder) -> ShaderParameterDecl & {
        list.append(ShaderParameterDecl(QLatin1String(id), label).setVariant(holder));
        if (engine)
            list.last().setEngineName(engine);
        return list.last();
    };
    // Scale, flips and DPI are not marked engine-backed: the members hold magnitude and switch
    // apart, and signedScaleU, signedScaleV and signedDpi join them.
    add("scale_u", tr("Scale X"), image ? "scale_u" : "uvmap_scale_u", field(&m_scaleU));
    add("scale_v", tr("Scale Y"), image ? "scale_v" : "uvmap_scale_v", field(&m_scaleV));
    add("shift_u", tr("Shift X"), image ? "shift_u" : "uvmap_shift_u", field(&m_shiftU)).setEngineBacked().setAnimatable();
    add("shift_v", tr("Shift Y"), image ? "shift_v" : "uvmap_shift_v", field(&m_shiftV)).setEngineBacked().setAnimatable();
    add("flip_horizontal", tr("Flip Horizontal"), nullptr, field(&m_flipU));
    add("flip_vertical", tr("Flip Vertical"), nullptr, field(&m_flipV));
    add("projection", tr("Projection"), image ? "project" : "uvmap_projection", field(&m_projection)).setEngineBacked();
    add("angle", tr("Angle"), image ? "angle" : "uvmap_angle", field(&m_angle)).setEngineBacked().setAnimatable();
    add("texture_depth", tr("Depth"), image ? "texture_depth" : "uvmap_texture_depth", field(&m_depth))
        .setEngineBacked()
        .setAnimatable();
    add("two_sided", tr("Two Sided"), image ? "two_sided" : "uvmap_two_sided", field(&m_twoSided)).setEngineBacked();
    if (image) {
        add("dpi", tr("DPI"), nullptr, field(&m_dpi));
        add("use_dpi", tr("Use DPI"), nullptr, field(&m_useDpi));
        add("transform_uv", tr("UV Transform"), "transform", field(&m_uvTransform)).setEngineBacked();
        add("center on part", tr("Center On Part"), "center on part", field(&m_centerOnPart)).setEngineBacked();
    }
    add("transform_obj_to_uv", tr("Texture Transform"), nullptr, field(&m_textureTransform)).setEngineBacked();
    list.append(ShaderParameterDecl(QStringLiteral("uvmap"), tr("UV Mapping"))
                    .setType(0x10015)
                    .setOrder(-100)
                    .setEngineBacked()
                    .addFlags(ShaderParameter::InputOnly | ShaderParameter::ShowSocket));
}

void KMapping2DLegacy::copyFrom(const KMapping2DLegacy &other)
{
    // Plain assignments, so the lock is not consulted and no refit overwrites the copied
    // transforms. Image size, lock and DPI offer stay the target's own.
    m_scaleU = other.m_scaleU;
    m_scaleV = other.m_scaleV;
    m_shiftU = other.m_shiftU;
    m_shiftV = other.m_shiftV;
    m_angle = other.m_angle;
    m_depth = other.m_depth;
    m_projection = other.m_projection;
    m_twoSided = other.m_twoSided;
    m_flipU = other.m_flipU;
    m_flipV = other.m_flipV;
    m_useDpi = other.m_useDpi;
    m_dpi = other.m_dpi;
    m_textureTransform = other.m_textureTransform;
    m_uvTransform = other.m_uvTransform;
}

} // namespace vyrMaterialGraph
