/*
 * Carries the host's exclude list to and from the engine record "exclude" as a plain array of
 * 32-bit ids. Pulling replaces the list's content and pushing replaces the record's; when the list
 * or the record is absent, both stop after the base class's part.
 */
#include "kscene/materialgraph/core/nodes/special/kcutaway.h"

#include "kscene/materialgraph/core/graph/shadereditholder.h"
#include "kscene/materialgraph/core/manager/kmaterialmanager.h"
#include "kscene/materialgraph/core/manager/shadereditcompare.h"
#include "rtapi/materials/vyrrt_edit_records.h"

namespace vyrMaterialGraph {

KCutaway::KCutaway(KShaderGraph *graph, const KShaderType *type) : KShaderNode(graph, type)
{
    // A manager of another class casts to null, which leaves the list null like a missing context
    // does.
    auto *manager = qobject_cast<KMaterialManager *>(materialManager());
    if (ICutawayContext *context = manager ? manager->cutawayContext() : nullptr)
        m_excludeList = context->createExcludeList();
}

KCutaway::~KCutaway() = default;

KShaderNode *KCutaway::create(KShaderGraph *graph, const KShaderType *type) { return new KCutaway(graph, type); }

void KCutaway::pullParameters()
{
    KShaderNode::pullParameters();
    vyrShader_edit_parm *e = editHolder() ? editHolder()->find("exclude") : nullptr;
    if (!m_excludeList || !e)
        return;
    m_excludeList->clear();
    const auto *ids = static_cast<const int32_t *>(e->block());
    // A record without a block leaves the list empty, since it was cleared first.
    for (uint32_t i = 0; ids && i < e->block_count(); ++i)
        m_excludeList->addId(ids[i]);
}

void KCutaway::pushParameters()
{
    KShaderNode::pushParameters();
    vyrShader_edit_parm *e = editHolder() ? editHolder()->find("exclude") : nullptr;
    if (!m_excludeList || !e)
        return;
    const QList<int> ids = m_excludeList->ids();
    if (!resizeArray(*e, uint32_t(ids.size()), sizeof(int32_t)))
        return;
    // Fetched only after the resize, so that the pointer belongs to a block of the new size.
    auto *out = static_cast<int32_t *>(e->block());
    for (int i = 0; i < ids.size(); ++i)
        out[i] = ids[i];
}

} // namespace vyrMaterialGraph
