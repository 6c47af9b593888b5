/*
 * Declares a measured paint's parameters and takes undo snapshots of it. Roughness, refraction
 * index and sample count are members of the node, while the colour tweak lives only in the entries
 * of the engine shader. A checkpoint therefore reads both places and writes both back.
 */
#include "kscene/materialgraph/core/nodes/materials/kdarezunode.h"

#include <QtCore/QCoreApplication>

#include "kscene/materialgraph/core/graph/shadereditholder.h"
#include "kscene/materialgraph/core/parameters/parameterdecls.h"
#include "rtapi/materials/vyrrt_edit_records.h"

namespace vyrMaterialGraph {

namespace {

QString trShader(const char *text) { return QCoreApplication::translate("ShaderEditor", text); }

// The position in this table is also the index into the checkpoint's m_tweak and m_hasTweak, so
// capture and restore must walk it in the same order.
const char *const kTweakEntries[] = {"_A", "_B", "_C"};

} // namespace

// Hands the base a graph and an id, and restore asks node() for the paint again instead of keeping
// the pointer it was built from.
class KDarezuNode::PaintCheckpoint : public KShaderNode::Checkpoint {
public:
    explicit PaintCheckpoint(const KDarezuNode *node)
        : Checkpoint(node->graph(), node->id()), m_roughness(node->m_roughness), m_ior(node->m_ior),
          m_glossySamples(node->m_glossySamples)
    {
        // An entry the shader lacks leaves its flag false. With "_A" and "_C" present but not
        // "_B", the flags read true, false, true.
        for (int i = 0; i < 3; ++i)
            if (const vyrShader_edit_parm *e = node->engineParameterByName(QLatin1String(kTweakEntries[i]))) {
                m_tweak[i] = editvalue::getColor(*e);
                m_hasTweak[i] = true;
            }
        if (const vyrShader_edit_parm *e = node->engineParameterByName(QStringLiteral("_set"))) {
            m_set = editvalue::getBool(*e);
            m_hasSet = true;
        }
    }
    void restore() override
    {
        // Does nothing when the node is gone or is no longer a paint.
        auto *n = dynamic_cast<KDarezuNode *>(node());
        if (!n)
            return;
        n->m_roughness = m_roughness;
        n->m_ior = m_ior;
        n->m_glossySamples = m_glossySamples;
        // An entry is written only if it existed at capture and still exists now; without the
        // flag, a default colour would replace a tweak that was never recorded.
        for (int i = 0; i < 3; ++i)
            if (vyrShader_edit_parm *e = m_hasTweak[i] ? n->engineParameterByName(QLatin1String(kTweakEntries[i])) : nullptr)
                editvalue::setColor(*e, m_tweak[i]);
        if (vyrShader_edit_parm *e = m_hasSet ? n->engineParameterByName(QStringLiteral("_set")) : nullptr)
            editvalue::setBool(*e, m_set);
    }

private:
    float m_roughness;
    float m_ior;
    int32_t m_glossySamples;
    std::array<vyrColor, 3> m_tweak{};
    std::array<bool, 3> m_hasTweak{};
    bool m_set = false;
    bool m_hasSet = false;
};

KDarezuNode::KDarezuNode(KShaderGraph *graph, const KShaderType *type) : KSurfaceNode(graph, type) {}

KDarezuNode::~KDarezuNode() = default;

KShaderNode *KDarezuNode::create(KShaderGraph *graph, const KShaderType *type) { return new KDarezuNode(graph, type); }

KShaderNode::Checkpoint *KDarezuNode::makeCheckpoint() const { return new PaintCheckpoint(this); }

// Stops at the first missing entry, so a shader with one or two of the three counts as having
// none.
bool KDarezuNode::hasTweakEntries() const
{
    for (const char *name : kTweakEntries)
        if (!engineParameterByName(QLatin1String(name)))
            return false;
    return true;
}

void KDarezuNode::declareParameters()
{
    using P = ShaderParameter;
    declareSurfaceParameters();
    QList<ShaderParameterDecl> decls;
    appendParameter(decls, "roughness", trShader("Roughness"), field(&m_roughness)).setEngineBacked();
    appendParameter(decls, "ior", trShader("Refraction Index"), field(&m_ior)).setEngineBacked().addFlags(P::Advanced);
    appendParameter(decls, "glossy_samples", trShader("Samples"), field(&m_glossySamples))
        .setEngineBacked()
        .addFlags(P::Advanced);
    // Has neither a member behind it nor an engine-backed mark, unlike the three above; the Hidden
    // flag goes with it.
    decls.append(ShaderParameterDecl(QStringLiteral("texture multiplier"), trShader("Texture"))
                     .setType(2)
                     .addFlags(P::Hidden | P::Color));
    addParameters(decls);
}

} // namespace vyrMaterialGraph
