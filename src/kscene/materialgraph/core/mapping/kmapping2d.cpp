/*
 * Keeps the placement of a 2D texture on a surface consistent while parameters, fits, clicks and
 * move tools change it. Size edits go through setters that hold width, height and aspect together,
 * and the DPI and wrap angle are computed from that size rather than stored. Fits measure the part
 * in texture space and rebuild the transform from identity. Clicks pick a surface point and adjust
 * the transform or, where the engine places the texture, the shift. Nothing here notifies the
 * node, so a caller commits after a change.
 */
#include "kscene/materialgraph/core/mapping/kmapping2d.h"

#include <algorithm>
#include <cmath>

#include <QtCore/QCoreApplication>

#include "kscene/materialgraph/core/graph/kshadergraph.h"
#include "kscene/materialgraph/core/graph/kshadernode.h"
#include "kscene/materialgraph/core/graph/shadereditholder.h"
#include "kscene/materialgraph/core/manager/kmaterialmanager.h"
#include "kscene/materialgraph/core/manager/kmovecontroller.h"
#include "kscene/materialgraph/core/mapping/k2dmovecontrollers.h"
#include "kscene/materialgraph/core/parameters/variant.h"
#include "rtapi/geometry/vyrcameraangles.h"
#include "rtapi/geometry/vyrmapping.h"
#include "rtapi/geometry/vyrmatrixops.h"
#include "rtapi/scene/vyrrt_pick.h"
#include "vyrrender/render/vyrrenderers.h"
#include "vyrrender/scene/vyrscene.h"
#include "vyrrender/shaders/vyrshaderinfo.h"

namespace vyrMaterialGraph {

namespace {

// The unit suffixes matter: m_angle and the wrap angle are in degrees, the trigonometry works in
// radians, sizes are in metres, and kInch is metres per inch for the DPI sums.
constexpr float kDegToRad = 0.017453292f;
constexpr float kRadToDeg = 57.295776f;
constexpr float kInch = 0.0254f;
constexpr float kTwoPi = 6.2831855f;
// The plane keeps its twist while the surface turns less than this from
// its axis: cos of 45 taken in radians (about 58.3 degrees).
constexpr double kKeepTwist = 0.525322;

// A free function has no class context of its own, so the translation context is spelled out. If
// it stops matching the one in the translation catalogues, labels fall back to their source text.
QString tr(const char *text) { return QCoreApplication::translate("vyrMaterialGraph::KMapping2D", text); }

// Relative comparison: the difference may be at most a hundred-thousandth of the smaller
// magnitude. 100 and 100.0005 match, 100 and 100.002 do not. Zero matches nothing but zero.
bool nearlyEqual(double a, double b) { return std::fabs(a - b) * 100000.0 <= std::min(std::fabs(a), std::fabs(b)); }

// NaN fails the comparison and infinity fails isfinite, so a value that passes can be divided by
// or stored as a size.
bool positive(float v) { return v > 0.f && std::isfinite(v); }

// a / b for the fit's roundness test: a side without extent is never round.
double ratio(double a, double b) { return b > 0.0 ? a / b : INFINITY; }

// Binds a holder directly to a member, so a write through it runs no setter. Use it for fields
// that no other field has to follow, and a FunctorVariant where a setter must run.
template <typename T> vyr::PointerVariant<T> *field(T *p) { return new vyr::PointerVariant<T>(p); }

} // namespace

// The options are fixed here for the life of the mapping: no method changes them, and copyFrom
// leaves them alone.
KMapping2D::KMapping2D(KShaderNode *node, int options) : KMapping(node), m_options(options) {}

KMapping2D::~KMapping2D() = default;

// ------------------------------------------------------------ size and aspect

void KMapping2D::setWidth(float width)
{
    // NaN and infinity are turned away because they would spread into the other side and the
    // aspect. Zero and negative widths do get through, which is why later divisions test their
    // operands first.
    if (width == m_width || std::isnan(width) || std::isinf(width))
        return;
    // Locked, the aspect is the master and the height follows: aspect 2 and width 4 give height 2.
    // Unlocked, the height stays and the aspect is recomputed, keeping it current for a later
    // lock.
    m_width = width;
    if (m_lockAspect)
        m_height = positive(m_aspect) ? width / m_aspect : width;
    else if (positive(m_height))
        m_aspect = m_width / m_height;
}

// Mirror of setWidth: under the lock the width follows as height times aspect, so aspect 2 and
// height 3 give width 6.
void KMapping2D::setHeight(float height)
{
    if (height == m_height || std::isnan(height) || std::isinf(height))
        return;
    m_height = height;
    if (m_lockAspect)
        m_width = height * (positive(m_aspect) ? m_aspect : 1.f);
    else if (positive(m_height))
        m_aspect = m_width / m_height;
}

// Stores both sides at once and takes the aspect from them, even under the lock. Calling setWidth
// and then setHeight would not do the same there, since the second call would overwrite the first
// side.
bool KMapping2D::setSize(float width, float height)
{
    // An unchanged size succeeds before the range test, so repeating the current values is never
    // reported as a failure.
    if (width == m_width && height == m_height)
        return true;
    if (!positive(width) || !positive(height))
        return false;
    m_width = width;
    m_height = height;
    m_aspect = width / height;
    return true;
}

void KMapping2D::fitSize(float width, float height)
{
    // A flat part has one side of zero, and the other side then has to carry the size. Unlocked,
    // fitSize(0, 2) on a 1 by 1 mapping sets the height to 2, and the setSize below refuses the
    // zero width, leaving 1 by 2.
    if (width <= 0.f && height > 0.f)
        setHeight(height);
    else if (height <= 0.f && width > 0.f)
        setWidth(width);
    if (width < 0.f && height < 0.f)
        return;
    // Under the lock only the width is taken from the part and the height follows from the aspect,
    // so the given height is not used when the width is positive.
    if (m_lockAspect) {
        if (width > 0.f)
            setWidth(width);
    } else {
        setSize(width, height);
    }
}

void KMapping2D::setLockAspect(bool on)
{
    if (on == m_lockAspect)
        return;
    // Locking freezes the ratio the size has at this moment, so the size does not jump. Without a
    // usable ratio the lock holds a square.
    if (on)
        m_aspect = positive(m_height) && std::isfinite(m_width) ? m_width / m_height : 1.f;
    m_lockAspect = on;
}

void KMapping2D::setRadius(float radius)
{
    if (positive(radius))
        m_radius = radius;
}

void KMapping2D::setShift(float u, float v)
{
    m_shiftU = u;
    m_shiftV = v;
}

void KMapping2D::setFlip(bool u, bool v)
{
    m_flipU = u;
    m_flipV = v;
}

void KMapping2D::setRepeat(bool u, bool v)
{
    m_repeatU = u;
    m_repeatV = v;
}

void KMapping2D::setClip(bool u, bool v)
{
    m_clipU = u;
    m_clipV = v;
}

void KMapping2D::updateAspectFromImage()
{
    // The width is kept and the height follows the image, whether or not the lock is on: a 200 by
    // 100 image on width 3 gives aspect 2 and height 1.5. An empty image size counts as square, as
    // it does in aspectMatchesImage.
    if (m_imageSize.isEmpty()) {
        m_height = m_width;
        m_aspect = 1.f;
        return;
    }
    m_aspect = float(m_imageSize.width()) / float(m_imageSize.height());
    m_height = m_width * float(m_imageSize.height()) / float(m_imageSize.width());
}

bool KMapping2D::aspectMatchesImage() const
{
    const float c = m_imageSize.isEmpty() ? 1.f : float(m_imageSize.width()) / float(m_imageSize.height());
    return nearlyEqual(c, m_aspect);
}

// The DPI needs a size in scene units and pixels to divide by, so all three conditions must hold.
// Switching it off in setUseDpi is possible at any time.
bool KMapping2D::canUseDpi() const { return testOption(OfferDpi) && isWorldSizedProjection() && !m_imageSize.isEmpty(); }

bool KMapping2D::setUseDpi(bool on)
{
    if (on && !canUseDpi())
        return false;
    m_useDpi = on;
    return true;
}

float KMapping2D::dpi() const
{
    // Every side must be there to divide by: no infinite resolution.
    if (m_imageSize.isEmpty() || !positive(m_width) || !positive(m_height))
        return 72.f;
    // Each side has its own density when the size does not follow the image's aspect, and the
    // denser one is reported. 1000 by 1000 pixels on 0.254 by 0.508 m give 100 and 50, so the
    // answer is 100.
    const double d = std::max(double(m_imageSize.width()) * kInch / m_width,
                              double(m_imageSize.height()) * kInch / m_height);
    return d > 0.0 && std::isfinite(d) ? float(d) : 72.f;
}

bool KMapping2D::setDpi(float dpi)
{
    if (m_imageSize.isEmpty() || !m_useDpi || !positive(dpi))
        return false;
    const float current = this->dpi();
    // Writing back the value just read must not alter the size: going on would force the image's
    // aspect onto a size that had another one.
    if (nearlyEqual(dpi, current))
        return true;
    // Both sides come from the pixel counts, so the size takes the image's aspect even under the
    // lock. 720 pixels at 72 DPI are 10 inches, 0.254 m.
    return setSize(float(m_imageSize.width()) * kInch / dpi, float(m_imageSize.height()) * kInch / dpi);
}

float KMapping2D::wrapAngleOf(float width, float height, float radius, float angleDegrees)
{
    // Stands in for a size that cannot be wrapped and keeps the division by the radius defined.
    if (height == 0.f || width == 0.f || radius == 0.f)
        return 1.f;
    const float a = angleDegrees * kDegToRad;
    // The extent of the rotated rectangle around the cylinder is the larger horizontal reach of
    // its two diagonals. Divided by the radius it is an arc in radians: width 3.1416, radius 1 and
    // angle 0 give 180 degrees, while at 90 degrees the height alone counts.
    const float span = std::max(std::fabs(std::cos(a) * width - std::sin(a) * height),
                                std::fabs(std::sin(a) * height + std::cos(a) * width));
    return span / radius * kRadToDeg;
}

float KMapping2D::wrapAngle() const { return wrapAngleOf(m_width, m_height, m_radius, m_angle); }

void KMapping2D::setWrapAngle(float degrees)
{
    // The inverse of wrapAngleOf. It resizes the texture and leaves the radius as it is, keeping
    // the ratio of the current sides.
    if (degrees < 1e-5f || m_width == 0.f || m_height == 0.f || !std::isfinite(degrees))
        return;
    const float r = m_width / m_height;
    const float a = m_angle * kDegToRad;
    // g is the span for a height of 1, so height = arc / g. For a 2 by 1 size, angle 0 and radius
    // 1, g is 2, and 180 degrees give height 1.571 and width 3.142. A g near zero would blow the
    // size up, hence the test below.
    const float g = std::max(std::fabs(std::sin(a) + std::cos(a) * r), std::fabs(std::cos(a) * r - std::sin(a)));
    if (!(g > 1e-12f) || !std::isfinite(r))
        return;
    m_aspect = r;
    m_height = degrees * kDegToRad * m_radius / g;
    m_width = r * m_height;
}

// ------------------------------------------------------------ projection

void KMapping2D::endMoveToolOfThis()
{
    // Only a tool that edits this very mapping is ended; the move controller of another mapping
    // keeps running. The cast yields null for a missing manager, which the condition catches.
    KShaderNode *n = node();
    auto *manager = n ? qobject_cast<KMaterialManager *>(n->materialManager()) : nullptr;
    if (manager && manager->moveController() && manager->moveController()->mapping() == this)
        n->endMoveTool();
}

void KMapping2D::setProjection(int projection)
{
    if (projection == m_projection || projection < 0 || projection >= ProjectionCount)
        return;
    // Has to come before the projection changes: the running controller was made by
    // createMoveController for the old projection and holds its shape tool.
    endMoveToolOfThis();
    const bool wasWorldSized = isWorldSizedProjection();
    m_projection = projection;
    if (!isWorldSizedProjection())
        m_useDpi = false;
    // Sizes in scene units mean nothing to Sphere and the projections after it, so leaving the
    // first three resets to unit size. Coming back fits to the part, while a change among Planar,
    // Box and Cylinder keeps the size.
    if (wasWorldSized && !isWorldSizedProjection()) {
        m_width = m_height = 1.f;
        m_shiftU = m_shiftV = 0.f;
        m_angle = 0.f;
    } else if (!wasWorldSized && isWorldSizedProjection()) {
        fitToObject();
    }
}

void KMapping2D::setTextureSpace(int space)
{
    if (space < LegacySpace || space > PartSpace || space == m_textureSpace)
        return;
    m_textureSpace = space;
}

bool KMapping2D::reset()
{
    // Undoes the placement only: size, radius, projection, texture space and flags stay.
    m_transform = vyrMatrix();
    m_shiftU = m_shiftV = 0.f;
    m_angle = 0.f;
    return true;
}

bool KMapping2D::scale(float factor)
{
    // A refused factor changes nothing. Once past this test the values are scaled, even where the
    // answer at the end is false because the owner offers clipping.
    if (!isWorldSizedProjection() || !std::isfinite(factor) || factor <= 0.f)
        return false;
    m_width *= factor;
    m_height *= factor;
    m_radius *= factor;
    m_depth *= factor;
    // Elements 12 to 14 are the translation of a row-vector matrix. The rotation must stay
    // unscaled, and the aspect needs no change because both sides grow by the same factor.
    for (int i = 12; i < 15; ++i)
        m_transform.m[i] *= factor;
    return !testOption(OfferClipping);
}

void KMapping2D::copyFrom(const KMapping2D &o)
{
    // Plain assignments instead of setters, on purpose for the result: setProjection could refit
    // to this node's part, and setWidth would recompute the height under the lock. A new field has
    // to be added here by hand.
    m_transform = o.m_transform;
    m_textureSpace = o.m_textureSpace;
    m_aspect = o.m_aspect;
    m_lockAspect = o.m_lockAspect;
    m_projection = o.m_projection;
    m_width = o.m_width;
    m_height = o.m_height;
    m_shiftU = o.m_shiftU;
    m_shiftV = o.m_shiftV;
    m_angle = o.m_angle;
    m_radius = o.m_radius;
    m_depth = o.m_depth;
    m_flipU = o.m_flipU;
    m_flipV = o.m_flipV;
    m_repeatU = o.m_repeatU;
    m_repeatV = o.m_repeatV;
    m_twoSided = o.m_twoSided;
    m_useDpi = o.m_useDpi;
}

// ------------------------------------------------------------ engine entries

int32_t KMapping2D::flagWord() const
{
    // Each bit must match the test in readFromShader. A mapping with its initial values gives 4 +
    // 8 + 16 = 28, both repeats and two-sided; locking the aspect makes it 60.
    return (m_flipU ? FlagFlipU : 0) | (m_flipV ? FlagFlipV : 0) | (m_repeatU ? FlagRepeatU : 0) |
           (m_repeatV ? FlagRepeatV : 0) | (m_twoSided ? FlagTwoSided : 0) | (m_lockAspect ? FlagLockAspect : 0) |
           (m_useDpi ? FlagUseDpi : 0) | (m_clipU ? FlagClipU : 0) | (m_clipV ? FlagClipV : 0);
}

void KMapping2D::writeToShader(ShaderEditHolder *edit)
{
    if (!edit)
        return;
    // For Planar and Cylinder the shader's shift is written as zero, and the angle as zero for
    // Planar. The cylinder passes its radius as the u unit, the others pass 1. Size, depth and
    // transform are not written here.
    const bool shifted = m_projection != Planar && m_projection != Cylinder;
    edit->setInt("uv_flags", flagWord());
    edit->setInt("uv_projection", m_projection);
    edit->setFloat("uv_shift_u", shifted ? m_shiftU : 0.f);
    edit->setFloat("uv_shift_v", shifted ? m_shiftV : 0.f);
    edit->setFloat("uv_angle", m_projection == Planar ? 0.f : m_angle);
    edit->setFloat("uv_unit_u", m_projection == Cylinder ? m_radius : 1.f);
    edit->setFloat("uv_unit_v", 1.f);
}

void KMapping2D::readFromShader(ShaderEditHolder *edit)
{
    if (!edit)
        return;
    const int32_t f = edit->getInt("uv_flags");
    m_flipU = f & FlagFlipU;
    m_flipV = f & FlagFlipV;
    m_repeatU = f & FlagRepeatU;
    m_repeatV = f & FlagRepeatV;
    m_twoSided = f & FlagTwoSided;
    m_lockAspect = f & FlagLockAspect;
    m_useDpi = f & FlagUseDpi;
    m_clipU = f & FlagClipU;
    m_clipV = f & FlagClipV;
    // An unknown projection number keeps the current one. The field is set directly, so reading
    // back neither refits the size nor ends a move tool, as setProjection would.
    const int32_t p = edit->getInt("uv_projection");
    if (p >= 0 && p < ProjectionCount)
        m_projection = p;
    setRadius(edit->getFloat("uv_unit_u"));
    m_shiftU = edit->getFloat("uv_shift_u");
    m_shiftV = edit->getFloat("uv_shift_v");
    m_angle = edit->getFloat("uv_angle");
    // Width and height are not read here, so the aspect comes from the values the fields already
    // hold; they have to be in place before this call.
    if (m_lockAspect)
        m_aspect = positive(m_height) ? m_width / m_height : 1.f;
}

// ------------------------------------------------------------ declarations

void KMapping2D::declareParameters(QList<ShaderParameterDecl> &list)
{
    using P = ShaderParameter;
    // The list may already hold declarations of the node. Remembering where this mapping's begin
    // lets the closing loop hide these and leave the earlier ones alone.
    const int first = list.size();
    const bool clipping = testOption(OfferClipping);
    // Width, height and diameter go through their setters, so an edit keeps the aspect and the
    // range tests. The lambdas capture this, so the mapping must stay at its address as long as
    // the holders live.
    auto floatOf = [this](float (KMapping2D::*get)() const, void (KMapping2D::*set)(float)) {
        return new vyr::FunctorVariant<float>([this, get] { return (this->*get)(); },
                                              [this, set](const float &v) { (this->*set)(v); });
    };
    // The returned reference points into the list and is good only until the next append, so flags
    // and units are chained on at once.
    auto add = [&list](const QString &label, const char *id, vyr::Variant *holder) -> ShaderParameterDecl & {
        list.append(ShaderParameterDecl(QLatin1String(id), label).setVariant(holder));
        return list.last();
    };
    add(clipping ? tr("Clipping Width") : tr("Width"), "uv_scale_u", floatOf(&KMapping2D::width, &KMapping2D::setWidth))
        .setUnit(P::UnitMeter)
        .setEngineBacked();
    add(clipping ? tr("Clipping Height") : tr("Height"), "uv_scale_v",
        floatOf(&KMapping2D::height, &KMapping2D::setHeight))
        .setUnit(P::UnitMeter)
        .setEngineBacked();
    add(tr("Lock Aspect"), "uv_lock_aspect",
        new vyr::FunctorVariant<bool>([this] { return m_lockAspect; }, [this](const bool &v) { setLockAspect(v); }));
    add(tr("Shift U"), "uv_shift_u", field(&m_shiftU)).setUnit(P::UnitMeter);
    add(tr("Shift V"), "uv_shift_v", field(&m_shiftV)).setUnit(P::UnitMeter);
    add(tr("Angle UV"), "uv_angle", field(&m_angle)).setUnit(P::UnitDegree);
    add(tr("Diameter"), "uv_diameter", floatOf(&KMapping2D::diameter, &KMapping2D::setDiameter)).setUnit(P::UnitMeter);
    add(tr("Depth"), "uv_depth", field(&m_depth)).setUnit(P::UnitMeter).setEngineBacked();
    add(tr("Texture Transform"), "transform_obj_to_uv", field(&m_transform)).setEngineBacked();
    add(tr("Mapping Type"), "uv_mapping",
        new vyr::FunctorVariant<int32_t>([this] { return m_projection; }, [this](const int32_t &v) { setProjection(v); }));
    add(tr("Center On"), "texture_space",
        new vyr::FunctorVariant<int32_t>([this] { return m_textureSpace; },
                                         [this](const int32_t &v) { setTextureSpace(v); }))
        .setEngineBacked();
    add(tr("Flip Horizontal"), "uv_flip_u", field(&m_flipU));
    add(tr("Flip Vertical"), "uv_flip_v", field(&m_flipV));
    add(tr("Two Sided"), "uv_two_sided", field(&m_twoSided));
    // Repeat and clipping are alternatives: an owner that offers both gets the repeat parameters
    // only.
    if (testOption(OfferRepeat)) {
        add(tr("Repeat Horizontal"), "uv_repeat_u", field(&m_repeatU));
        add(tr("Repeat Vertical"), "uv_repeat_v", field(&m_repeatV));
    } else if (clipping) {
        add(tr("Clip Horizontal"), "uv_clip_u", field(&m_clipU));
        add(tr("Clip Vertical"), "uv_clip_v", field(&m_clipV));
    }
    if (testOption(OfferDpi)) {
        add(tr("Use DPI for size"), "uv_use_dpi", field(&m_useDpi));
        // The DPI's setter answers (bool); the holder's writer does not.
        add(tr("DPI"), "uv_dpi",
            new vyr::FunctorVariant<float>([this] { return dpi(); }, [this](const float &v) { setDpi(v); }));
    }
    list.append(ShaderParameterDecl(QStringLiteral("uv_shader"), tr("UV Mapping"))
                    .setType(P::TypeMappingInput)
                    .addFlags(P::InputOnly | P::MappingInput)
                    .setEngineBacked());
    for (int i = first; i < list.size(); ++i)
        list[i].addFlags(P::Hidden);
}

// ------------------------------------------------------------ texture space

KMapping2D::Frame KMapping2D::textureSpaceFrame(bool withTransform) const
{
    // Without a node, a part or a mapping the default frame goes back, so callers need no test but
    // cannot tell this case from a real identity.
    Frame frame;
    KShaderNode *n = node();
    vyrObject *object = n ? n->mappingObject() : nullptr;
    if (!object)
        return frame;
    // Pass true to get coordinates within the current placement, as positionCylinder needs, and
    // false when a new transform is about to be computed, since the old one must not enter it.
    const std::unique_ptr<vyr_texture_space_cache> mapping =
        vyr_mapping_create(m_textureSpace, n->scene(), withTransform ? m_transform : vyrMatrix());
    if (!mapping)
        return frame;
    // The lookup gives a reference into the cache object, which dies on return, so the values are
    // copied into the frame first.
    const vyrMapping_transform &t = mapping->lookup(object);
    frame.matrix = t.transform;
    frame.normalMatrix = t.transform;
    frame.scale = t.inv_scale;
    return frame;
}

bool KMapping2D::partExtents(vyrVector &extents, vyrVector &centre) const
{
    KShaderNode *n = node();
    KShaderNode::MappingFrame box;
    if (!n || !n->mappingObjectCenter(box))
        return false;
    const vyrMatrix toTexture = textureSpaceMatrix();
    // The bounds are the world's: their edges go into texture space.
    for (int i = 0; i < 3; ++i) {
        // One world edge at a time is turned into texture space and measured, so extents[i] is the
        // length of world edge i, including any scale of the texture space. As a direction it
        // ignores the translation; the centre below is a position and takes it.
        vyrVector edge;
        edge[i] = box.maximum[i] - box.minimum[i];
        extents[i] = vyr_matrix_transform_dir(toTexture, edge).length();
    }
    centre = vyr_matrix_transform_pos(toTexture, vyrVector(box.centre[0], box.centre[1], box.centre[2]));
    return true;
}

vyrMatrix KMapping2D::axisMatrix(int axis)
{
    // With row vectors each result component is the dot product with one column. For axis 0 the
    // second column is (1, 0, 0), so x lands on y. Axis 2 negates x because swapping y and z alone
    // would mirror the texture.
    switch (axis) {
    case 0: return vyr_matrix_from_columns(vyrVector(0, 0, 1), vyrVector(1, 0, 0), vyrVector(0, 1, 0));
    case 2: return vyr_matrix_from_columns(vyrVector(-1, 0, 0), vyrVector(0, 0, 1), vyrVector(0, 1, 0));
    default: return vyrMatrix();
    }
}

// ------------------------------------------------------------ fitting

void KMapping2D::fitPlanar(int axis, const vyrVector &e)
{
    // The automatic choice projects along the thinnest side. Extents (4, 1, 3) give axis 1 with a
    // 4 by 3 size, and (1, 2, 3) give axis 0 with width 3 and height 2. The sides chosen below
    // match how axisMatrix turns them.
    if (axis < 0)
        axis = e.x < e.y && e.x < e.z ? 0 : e.z > e.y ? 1 : 2;
    const float w = float(axis == 0 ? e.z : e.x);
    const float h = float(axis == 1 ? e.z : e.y);
    fitSize(w, h);
    m_depth = 0.f;
    m_transform = m_transform * axisMatrix(axis);
    m_flipU = m_flipV = false;
}

void KMapping2D::fitCylinder(int axis, const vyrVector &e)
{
    if (axis < 0) {
        // The two sides closest to equal form the round section and the remaining one is the axis.
        // For (2, 5, 2) the x to z ratio is exactly 1, so the axis is y.
        const double dxy = std::fabs(ratio(e.x, e.y) - 1.0), dxz = std::fabs(ratio(e.x, e.z) - 1.0),
                     dyz = std::fabs(ratio(e.y, e.z) - 1.0);
        axis = dxy < dxz && dxy < dyz ? 2 : dxz < dyz ? 1 : 0;
    }
    m_transform = m_transform * axisMatrix(axis);
    const float h = float(e[axis]);
    // The mean of the two section sides is the diameter, and half of it the radius: sides 2 and 2
    // give 1. A section without extent is refused by setRadius, and the radius of 1 set by fit
    // stays.
    setRadius(float((e[(axis + 1) % 3] + e[(axis + 2) % 3]) * 0.5 * 0.5));
    const float c = m_radius * kTwoPi;
    if (m_lockAspect) {
        // Takes the largest size of the locked aspect that fits the unrolled wall. With
        // circumference 6.28 and height 5, aspect 1 gives 5 by 5, while aspect 2 would need width
        // 10 and so gets 6.28 by 3.14.
        if (h * m_aspect > c)
            setWidth(c);
        else
            setHeight(h);
    } else {
        setSize(c, h);
    }
}

bool KMapping2D::fit(int axis)
{
    // The start values go in before the part is looked up, so they replace the old placement even
    // when the fit fails. A locked aspect survives, as the size helpers need it.
    m_transform = vyrMatrix();
    m_width = m_height = 1.f;
    if (!m_lockAspect)
        m_aspect = 1.f;
    m_shiftU = m_shiftV = 0.f;
    m_angle = 0.f;
    m_depth = 1.f;
    m_radius = 1.f;
    vyrVector e, centre;
    if (!partExtents(e, centre))
        return false;
    switch (m_projection) {
    case Planar: fitPlanar(axis, e); break;
    case Box: {
        // One side length serves all faces of the box, the largest extent, so the texture does not
        // repeat within a face. It is set square, regardless of a locked aspect.
        const float side = float(std::max({e.x, e.y, e.z}));
        if (positive(side))
            m_width = m_height = side;
        break;
    }
    case Cylinder: fitCylinder(axis, e); break;
    default: m_transform = axisMatrix(axis); break;
    }
    return true;
}

void KMapping2D::fitToObject()
{
    const bool fitted = fit(-1);
    if (!fitted || m_projection != Planar)
        return;
    // For a plane only the size of the fit is kept; its transform is replaced by this start
    // rotation, which then stands if the centre has no pixel or the pick there misses. A
    // successful fit implies a node, so node() is not tested again.
    m_transform = vyr_matrix_rotation_deg(0, 90, 0);
    KShaderNode::MappingFrame box;
    double x = 0, y = 0;
    if (node()->mappingObjectCenter(box) &&
        node()->pixelLocation(vyrVector(box.centre[0], box.centre[1], box.centre[2]), x, y))
        placeOnSurface(int(x), int(y));
}

// ------------------------------------------------------------ placing

bool KMapping2D::positionAt(int x, int y)
{
    KShaderNode *n = node();
    vyrRT_pick hit;
    if (!n || !n->pickMappingPart(x, y, hit))
        return false;
    // Same pick as in placeOnSurface; the flag makes the difference. Positioning works for all
    // projections, placing only for Planar and Cylinder.
    return placeOnHit(hit, true);
}

bool KMapping2D::placeOnSurface(int x, int y)
{
    KShaderNode *n = node();
    vyrRT_pick hit;
    if (!n || !n->pickMappingPart(x, y, hit))
        return false;
    return placeOnHit(hit, false);
}

bool KMapping2D::placeOnHit(const vyrRT_pick &hit, bool positioning)
{
    switch (m_projection) {
    case Planar: return placePlaneOnSurface(hit);
    case Cylinder: return positioning ? positionCylinder(hit) : placeCylinderOnSurface(hit);
    case Sphere: return positioning && positionSphere(hit);
    default: return positioning && positionFromShaderInfo(hit);
    }
}

bool KMapping2D::placePlaneOnSurface(const vyrRT_pick &hit)
{
    if (!hit.ray)
        return false;
    // The frame leaves out the current transform because point and normal must be in the space
    // that the new transform starts from.
    const Frame frame = textureSpaceFrame(false);
    const vyrVector p = vyr_matrix_transform_pos(frame.matrix, hit.hit_point);
    vyrVector n = vyr_matrix_transform_normal(frame.normalMatrix, hit.ray->hit_normal);
    if (n.length() <= 0.0)
        return false;
    n.normalize();
    const vyrVector axis = vyr_matrix_column(m_transform, 1);
    // Column 1 is the projection axis in texture space. While the normal stays near it, only
    // origin and direction are replaced, so a twist set by the user survives a drag across a
    // curved surface.
    if (n.dot(axis) > kKeepTwist) {
        vyrCamera_angles angles = vyr_camera_angles_from_matrix(m_transform);
        angles.origin = p;
        vyrVector d = n;
        vyr_camera_angles_from_direction(angles, d);
        m_transform = vyr_camera_angles_to_matrix(angles);
        return true;
    }
    // Turned away: the plane stands upright as the camera sees it.
    KShaderNode *owner = node();
    vyrCamera *camera = owner && owner->scene() ? vyr_camera_get(owner->scene()) : nullptr;
    if (!camera)
        return false;
    // The camera's up is snapped to the nearest texture-space axis, so small camera tilts do not
    // tilt the plane. z, as n cross x, is then the part of that axis lying in the surface.
    const vyrVector up = vyr_matrix_transform_dir(frame.matrix, camera->transform.transform_dir(camera->up));
    vyrVector u;
    if (std::fabs(up.y) > std::fabs(up.x) && std::fabs(up.y) > std::fabs(up.z))
        u.y = up.y < 0 ? -1 : 1;
    else if (std::fabs(up.x) > std::fabs(up.z))
        u.x = up.x < 0 ? -1 : 1;
    else
        u.z = up.z < 0 ? -1 : 1;
    vyrVector x = u.cross(n);
    vyrVector z = n.cross(x);
    // When the normal runs along the up axis the cross products vanish and give no direction. The
    // formula builds a perpendicular from u instead: u = (0, 1, 0) gives x = (0, 0, 1). For u.z =
    // -1 it would divide by zero, hence the separate case.
    if (x.length() < 1e-5 || z.length() < 1e-5) {
        if (u.z < -0.9999999) {
            x = vyrVector(0, 1, 0);
        } else {
            const double k = 1.0 / (1.0 + u.z);
            x = vyrVector(u.x * u.y * k, u.y * u.y * k - 1.0, u.y);
        }
        z = n.cross(x);
    }
    // Row vectors apply the left matrix first: the clicked point moves to the origin, then the
    // axes turn. The normal becomes column 1, where the next placement looks for the axis.
    m_transform = vyr_matrix_translate_new(-p) * vyr_matrix_from_columns(z.normalize(), n, x.normalize());
    return true;
}

bool KMapping2D::placeCylinderOnSurface(const vyrRT_pick &hit)
{
    if (!placePlaneOnSurface(hit))
        return false;
    // The cylinder stands along the normal, moved by half its height along its own axis; height 2
    // moves it by 1.
    m_transform.translate(0, m_height * 0.5, 0);
    m_angle = 0.f;
    return true;
}

bool KMapping2D::positionCylinder(const vyrRT_pick &hit)
{
    // The hit is taken within the current placement, so the corrections are relative: the turn
    // about the axis uses the point's own angle, and the shift takes its height to zero. At (0,
    // 0.3, 2) that is a quarter turn and -0.3. Radius and size stay.
    const vyrVector p = vyr_matrix_transform_pos(textureSpaceFrame(true).matrix, hit.hit_point);
    m_transform.rotate(0, std::atan2(p.z, p.x), 0);
    m_transform.translate(0, -p.y, 0);
    return true;
}

bool KMapping2D::positionSphere(const vyrRT_pick &hit)
{
    vyrVector d = vyr_matrix_transform_pos(textureSpaceFrame(false).matrix, hit.hit_point);
    if (d.length() <= 0.0)
        return false;
    d.normalize();
    vyrVector c = d.cross(vyrVector(0, 1, 0));
    vyrVector b;
    // At the poles the direction runs along y and the cross product vanishes, so fixed axes stand
    // in. Elsewhere b is the direction nearest to y at a right angle to d; a hit along +x gives
    // the identity rotation.
    if (c.length() < 1e-5) {
        c = vyrVector(0, 0, 1);
        b = vyrVector(1, 0, 0);
    } else {
        c.normalize();
        b = c.cross(d);
    }
    // Read before the matrix is overwritten: the click turns the sphere but must not move its
    // centre.
    const vyrVector t = vyr_matrix_translation(m_transform);
    m_transform = vyr_matrix_from_columns(d, b, c);
    m_transform.translate(t);
    m_shiftU = m_shiftV = m_angle = 0.f;
    return true;
}

bool KMapping2D::positionFromShaderInfo(const vyrRT_pick &hit)
{
    vyrTexture_place info{};
    // The shader itself reports the texture place at the hit, and this becomes the shift. The
    // transform stays untouched; without a ray or an answer the old shift remains.
    if (!hit.ray || !node() || !node()->callInfo(hit.ray, VYR_INFO_TEXTURE_PLACE, &info))
        return false;
    m_shiftU = info.coordinates[0];
    m_shiftV = info.coordinates[1];
    return true;
}

// ------------------------------------------------------------ controllers

KMoveController *KMapping2D::createMoveController(std::shared_ptr<KManipulator> manipulator)
{
    // The controller's type is settled here from the current projection and does not follow later
    // changes, which is why setProjection ends a running tool.
    switch (m_projection) {
    case Planar: return new KPlanarMoveController(std::move(manipulator), this);
    case Box: return new KBoxMoveController(std::move(manipulator), this);
    case Cylinder: return new KCylinderMoveController(std::move(manipulator), this);
    case Sphere: return new K2DMoveController(std::move(manipulator), this, K2DMoveController::PointTool);
    default: return new K2DMoveController(std::move(manipulator), this, K2DMoveController::PositionOnly);
    }
}

} // namespace vyrMaterialGraph
