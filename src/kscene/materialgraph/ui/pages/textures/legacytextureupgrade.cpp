/*
 * Replaces a legacy texture node by a MatCap node or a texture map. The constructor works out the
 * legacy placement and the inverses that the mapping conversions share. convert() then makes the
 * new node, copies files and settings, and hands over the name and the edges; the legacy node
 * itself is not deleted here. For a texture map the old projection is rewritten as the transform,
 * size, shift and angle of the new one, and convertMapping must store the texture space before the
 * projection helpers run.
 */
#include "kscene/materialgraph/ui/pages/textures/legacytextureupgrade.h"

#include <cmath>

#include "kscene/materialgraph/core/graph/kshadergraph.h"
#include "kscene/materialgraph/core/mapping/kmapping2d.h"
#include "kscene/materialgraph/core/nodes/textures/kmatcapnode.h"
#include "kscene/materialgraph/core/nodes/textures/ktexturemap.h"
#include "kscene/materialgraph/core/nodes/textures/ktexturemaplegacy.h"
#include "rtapi/geometry/vyrmatrixops.h"
#include "rtapi/geometry/vyrtransform.h"

namespace vyrMaterialGraph {

namespace {

using L = KMapping2DLegacy;

constexpr double kPi = 3.14159265358979323846;

// A zero vector comes back unchanged, which avoids a division by zero.
vyrVector normalized(const vyrVector &v)
{
    const double n = std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z);
    return n > 0 ? vyrVector(v.x / n, v.y / n, v.z / n) : v;
}

double length(const vyrVector &v) { return std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z); }

vyrVector cross(const vyrVector &a, const vyrVector &b)
{
    return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}

double dot(const vyrVector &a, const vyrVector &b) { return a.x * b.x + a.y * b.y + a.z * b.z; }

// Wraps a texture position onto a cylinder of radius 1 around y. With shift 0, q.x = 0.5 gives
// theta 0 and the point (1, q.y, 0); q.x = 0.25 gives a quarter turn and (0, q.y, 1).
vyrVector cylinderPoint(const vyrVector &q, double shift)
{
    const double theta = kPi - 2 * kPi * (shift + q.x);
    return {std::cos(theta), q.y, std::sin(theta)};
}

// Turns a step in texture space into a vector whose round part is 2 pi |q.x| long and whose height
// is q.y. The step (1, 0, 0) thus measures a whole turn, about 6.283. convertCylinder uses just
// the lengths of the results.
vyrVector cylinderTangent(const vyrVector &q, double shift)
{
    const double theta = kPi - 2 * kPi * (shift + q.x);
    return {-2 * kPi * q.x * std::sin(theta), q.y, 2 * kPi * q.x * std::cos(theta)};
}

// A parameter's value holder, or null.
vyr::Variant *holder(const KShaderNode *node, const char *name)
{
    const ShaderParameterPtr p = node->parameter(QLatin1String(name));
    return p ? p->value() : nullptr;
}

float floatOf(const KShaderNode *node, const char *name, float fallback)
{
    const vyr::Variant *v = holder(node, name);
    return v ? v->toFloat() : fallback;
}

bool boolOf(const KShaderNode *node, const char *name)
{
    const vyr::Variant *v = holder(node, name);
    return v && v->toBool();
}

} // namespace

LegacyTextureUpgrade::LegacyTextureUpgrade(KTextureMapLegacy *legacy)
    : m_legacy(legacy), m_graph(legacy ? legacy->graph() : nullptr)
{
    if (!m_legacy)
        return;
    const KMapping2DLegacy &lm = m_legacy->legacyMapping();
    // Without a mapping part the engine places the legacy texture by its
    // texture transform alone: the upgrade starts from the same placement,
    // so that a turned or scaled texture keeps its picture.
    KShaderNode::MappingFrame frame;
    // Only the yes or no of mappingObjectCenter counts here; the frame it is given is not read
    // afterwards.
    m_placement = m_legacy->mappingObjectCenter(frame) ? lm.placementMatrix() : lm.textureTransform();
    m_placementInverse = vyr_matrix_inverse_copy(m_placement);
    m_uvInverse = vyr_matrix_inverse_copy(lm.uvMatrix());
}

// Returns an empty id when there is no legacy node or graph, or when the new node could not be
// made. The legacy node is still unchanged in those cases.
NodeId LegacyTextureUpgrade::convert()
{
    if (!m_legacy || !m_graph)
        return NodeId();
    const int p = m_legacy->legacyMapping().projection();
    KShaderNode *made = p >= L::MatCap && p <= L::MatCapTexture ? makeMatCapNode() : makeTextureNode();
    if (!made)
        return NodeId();
    // The legacy node, about to go, gives its name up first: names are
    // unique in a graph.
    if (const QString name = m_legacy->name(); !name.isEmpty()) {
        m_legacy->assignName(QString());
        // If the new node cannot take the name, the legacy node gets it back.
        if (!made->setName(name))
            m_legacy->assignName(name);
    }
    m_graph->transferEdges(m_legacy, made);
    return made->id();
}

KShaderNode *LegacyTextureUpgrade::makeMatCapNode()
{
    // The cast covers both failures at once: a node that was not created and one of another class.
    auto *node = dynamic_cast<KMatCapNode *>(m_graph->findNode(m_graph->createNodeOfType(QStringLiteral("matcap"))));
    if (!node)
        return nullptr;
    node->setMatcapFile(m_legacy->firstFile());
    if (!m_legacy->secondFile().isEmpty())
        node->setTextureFile(m_legacy->secondFile());
    // The first MatCap projection becomes mode 0 and the following ones count up from there, so
    // the legacy order has to match the numbering of the modes.
    node->setMode(m_legacy->legacyMapping().projection() - L::MatCap);
    if (vyr::Variant *v = holder(node, "brightness"))
        v->setFloat(m_legacy->brightness());
    if (vyr::Variant *v = holder(node, "contrast"))
        v->setFloat(m_legacy->contrast());
    return node;
}

KShaderNode *LegacyTextureUpgrade::makeTextureNode()
{
    auto *node = dynamic_cast<KTextureMap *>(m_graph->findNode(m_graph->createNodeOfType(QStringLiteral("__texture"))));
    if (!node)
        return nullptr;
    node->assignTextureFile(m_legacy->firstFile());
    // These parameters have the same names on both nodes. One that is missing on the legacy node
    // is set to 1.
    for (const char *name : {"brightness", "contrast", "bump_height"})
        if (vyr::Variant *v = holder(node, name))
            v->setFloat(floatOf(m_legacy, name, 1.f));
    // This switch has another name on each node, so it cannot be copied in a loop by name.
    if (vyr::Variant *v = holder(node, "normal"))
        v->setBool(boolOf(m_legacy, "is_normalmap"));
    if (vyr::Variant *v = holder(node, "blend_color"))
        v->setBool(boolOf(m_legacy, "blend_color"));
    if (vyr::Variant *v = holder(node, "default_color")) {
        const vyr::Variant *from = holder(m_legacy, "default_color");
        // NaN in all channels is the fallback colour, so a missing background cannot be taken for
        // a real one such as black.
        const float nan = std::nanf("");
        v->setColor(from ? from->toColor(vyrColor(nan, nan, nan)) : vyrColor(nan, nan, nan));
    }
    node->setSync(m_legacy->isSynced());
    convertMapping(node->mapping2d());
    // The mapping's entries reach the engine with the next push.
    node->mapping2d().setDirty(true);
    return node;
}

bool LegacyTextureUpgrade::convertMapping(KMapping2D &m)
{
    const KMapping2DLegacy &lm = m_legacy->legacyMapping();
    m.setRepeat(m_legacy->repeat(), m_legacy->repeat());
    m.setFlip(lm.flipU(), lm.flipV());
    m.setTwoSided(lm.twoSided());
    const int k = lm.projection();
    if (k == L::UVCoordinates)
        return convertUv(m);
    if (k == L::Camera)
        return convertCamera(m);
    // Set before the switch because convertPlanar and convertCylinder read m_textureSpace and
    // rigidFrame reads m_normalSpace. UV and Camera need neither and have returned by now.
    const KMapping2D::Frame frame = m.textureSpaceFrame(false);
    m_textureSpace = frame.matrix;
    m_normalSpace = frame.normalMatrix;
    bool ok;
    switch (k) {
    case L::PlanarX:
    case L::PlanarY:
    case L::PlanarZ:
    case L::NormalProjection: ok = convertPlanar(m, k); break;
    case L::BoxMap: ok = convertBox(m); break;
    case L::Spherical: ok = convertSphere(m); break;
    case L::Cylindrical: ok = convertCylinder(m); break;
    // A projection without a counterpart here keeps the repeat, flip and two-sided settings
    // already made and reports false.
    default: ok = false; break;
    }
    if (ok)
        m.setUseDpi(lm.useDpi());
    return ok;
}

bool LegacyTextureUpgrade::convertUv(KMapping2D &m)
{
    const KMapping2DLegacy &lm = m_legacy->legacyMapping();
    m.setProjection(KMapping2D::UV);
    m.setSize(lm.scaleU(), lm.scaleV());
    m.setShift(lm.shiftU(), lm.shiftV());
    m.setAngle(lm.angle());
    return true;
}

bool LegacyTextureUpgrade::convertCamera(KMapping2D &m)
{
    const KMapping2DLegacy &lm = m_legacy->legacyMapping();
    m.setProjection(KMapping2D::Camera);
    m.setSize(lm.scaleU(), lm.scaleV());
    // A legacy shift of 0 becomes 0.5 here, and -0.5 becomes 0, while convertUv takes the shift
    // unchanged.
    m.setShift(lm.shiftU() + 0.5f, lm.shiftV() + 0.5f);
    m.setAngle(lm.angle());
    return true;
}

bool LegacyTextureUpgrade::convertPlanar(KMapping2D &m, int k)
{
    const KMapping2DLegacy &lm = m_legacy->legacyMapping();
    m.setProjection(KMapping2D::Planar);
    vyrMatrix r;
    // The rows say where the picture's u, v and normal go: for X along y, z and x, and in the
    // branch below for Y along x, z and y. PlanarZ leaves r at its default.
    if (k == L::PlanarX || k == L::NormalProjection)
        r = vyr_matrix_from_rows({0, 1, 0}, {0, 0, 1}, {1, 0, 0});
    else if (k == L::PlanarY)
        r = vyr_matrix_from_rows({1, 0, 0}, {0, 0, 1}, {0, 1, 0});
    // Read from left to right, this undoes the legacy picture transform, turns the picture into
    // its plane, undoes the placement and enters the current texture space.
    const vyrMatrix mm = m_uvInverse * r * m_placementInverse * m_textureSpace;
    const vyrVector c = mm.transform_pos(vyrVector(0.5, 0.5, 0));
    const vyrVector u = mm.transform_dir(vyrVector(1, 0, 0));
    const vyrVector v = mm.transform_dir(vyrVector(0, 1, 0));
    // The images of the two unit edges give the picture's size: edges stretched to 2 and 3 make a
    // size of 2 by 3.
    const double d = length(u), l = length(v);
    const vyrVector uh = normalized(u), vh = normalized(v), wh = cross(uh, vh);
    // Moves the picture's centre to the origin and then lays its v edge along x, its normal along
    // y and its u edge along z.
    m.setTransform(vyr_matrix_translate_xyz(-c.x, -c.y, -c.z) * vyr_matrix_from_columns(vh, wh, uh));
    m.setSize(float(d), float(l));
    // Only the normal projection has a depth; it is sent through the same matrix so that it scales
    // with the placement.
    m.setDepth(k == L::NormalProjection ? float(length(mm.transform_dir(vyrVector(0, 0, lm.depth())))) : 0.f);
    return true;
}

// Gives the mapping a transform without the placement's stretch and returns the inverse of the
// largest stretch factor, for the caller to put into the size. A factor of 2 returns 0.5; a factor
// of 0 returns 1 instead of dividing by zero.
double LegacyTextureUpgrade::rigidFrame(KMapping2D &m)
{
    const vyrMatrix x = m_normalSpace * m_placement;
    vyrTransform_decomposed d = vyr_transform_decompose(x);
    const double k = d.stretch.largest_scale_factor();
    vyrMatrix inverseStretch;
    vyr_matrix_split_translation(d, inverseStretch);
    m.setTransform(vyr_transform_compose(d));
    return k > 0 ? 1.0 / k : 1.0;
}

bool LegacyTextureUpgrade::convertBox(KMapping2D &m)
{
    const KMapping2DLegacy &lm = m_legacy->legacyMapping();
    m.setProjection(KMapping2D::Box);
    const double s = rigidFrame(m);
    const double g = lm.repeatSize();
    // The scale taken out of the transform goes in here: s = 0.5, a legacy scale of 2 and a repeat
    // size of 3 give 3. A shift of 0.25 becomes (0.25 + 0.5) * 0.5 = 0.375 below.
    m.setSize(float(s * lm.scaleU() * g), float(s * lm.scaleV() * g));
    m.setShift(float((lm.shiftU() + 0.5) * s), float((lm.shiftV() + 0.5) * s));
    m.setTwoSided(lm.twoSided());
    m.setAngle(lm.angle());
    return true;
}

bool LegacyTextureUpgrade::convertSphere(KMapping2D &m)
{
    const KMapping2DLegacy &lm = m_legacy->legacyMapping();
    m.setProjection(KMapping2D::Sphere);
    // Called for the transform it sets; the returned scale is not used, so size and shift carry
    // over without it.
    rigidFrame(m);
    m.setSize(lm.scaleU(), lm.scaleV());
    m.setShift(lm.shiftU() + 0.5f, lm.shiftV() + 0.5f);
    m.setAngle(lm.angle());
    return true;
}

bool LegacyTextureUpgrade::convertCylinder(KMapping2D &m)
{
    const KMapping2DLegacy &lm = m_legacy->legacyMapping();
    m.setProjection(KMapping2D::Cylinder);
    const vyrMatrix g = m_placementInverse * m_textureSpace;
    const double shift = lm.shiftU();
    // The picture's centre, put on the cylinder in the next line, fixes where the new mapping
    // starts around the axis.
    const vyrVector c = m_uvInverse.transform_pos(vyrVector(0.5, 0.5, 0));
    const vyrVector p = g.transform_dir(cylinderPoint(c, shift));
    const vyrVector a = g.transform_dir(cylinderTangent(m_uvInverse.transform_dir(vyrVector(0, 1, 0)), shift));
    const vyrVector b = g.transform_dir(cylinderTangent(m_uvInverse.transform_dir(vyrVector(1, 0, 0)), shift));
    const vyrVector y = normalized(g.transform_dir(vyrVector(0, 1, 0)));
    const vyrVector o = g.transform_pos(vyrVector(0, 0, 0));
    // Splits p into its height along the axis and the direction outwards from it: p = (3, 4, 0)
    // with y = (0, 1, 0) gives h = 4 and rh = (1, 0, 0).
    const double h = dot(p, y);
    const vyrVector rh = normalized(vyrVector(p.x - h * y.x, p.y - h * y.y, p.z - h * y.z));
    vyrMatrix t = vyr_matrix_translate_xyz(-o.x, -o.y, -o.z) * vyr_matrix_from_columns(rh, y, cross(rh, y));
    // Applied after the turn into the new axes, so that the picture's centre ends at height 0.
    t.translate(0, -h, 0);
    m.setTransform(t);
    m.setRadius(float(g.largest_scale_factor()));
    // b belongs to the step along u and a to the one along v. With no scaling in either matrix the
    // size is about 6.283 by 1.
    m.setSize(float(length(b)), float(length(a)));
    // The legacy shift has already gone into the transform through cylinderPoint; setting it here
    // as well would count it twice.
    m.setShift(0.f, 0.f);
    m.setAngle(lm.angle());
    return true;
}

} // namespace vyrMaterialGraph
