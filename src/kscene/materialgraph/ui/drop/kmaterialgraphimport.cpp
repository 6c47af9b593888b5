/*
 * Brings another material's shader tree into a graph. run clones the source, takes the clone's
 * edit tree, gives each shader a counterpart made by the target graph, points the edits at these
 * and lets KGraphLoader build nodes from the result. The source material itself is only cloned,
 * and the clone is deleted on each way out once it exists. The order matters: the edits must have
 * left the clone's shaders before the clone goes.
 */
#include "kscene/materialgraph/ui/drop/kmaterialgraphimport.h"

#include <algorithm>
#include <map>
#include <set>
#include <vector>

#include <QtCore/QDebug>

#include "kscene/materialgraph/core/editing/kscopeguard.h"
#include "kscene/materialgraph/core/editing/noderemovalset.h"
#include "kscene/materialgraph/core/graph/kgraphloader.h"
#include "kscene/materialgraph/core/graph/kmaterialnode.h"
#include "kscene/materialgraph/core/graph/kshaderedge.h"
#include "kscene/materialgraph/core/graph/kshadergraph.h"
#include "kscene/materialgraph/core/graph/shadereditholder.h"
#include "kscene/materialgraph/core/imaterialmanager.h"
#include "rtapi/api/vyrrt_api.h"
#include "rtapi/api/vyrrt_apilock.h"
#include "rtapi/materials/vyrrt_edit_records.h"
#include "vyrrender/scene/vyrscene.h"
#include "vyrrender/shaders/vyrtype.h"

namespace vyrMaterialGraph {

namespace {

constexpr uint32_t kCloneFlags = 32;
constexpr uint32_t kNoClone = 0xFFFFFFFFu;

// Compares against the whole mask, so a type that has only some of its bits is not taken for a
// list.
bool isShaderList(int32_t type) { return (type & VYR_TYPE_SHADER_LIST) == VYR_TYPE_SHADER_LIST; }

// Every edit of the tree once, the top first; shared or cyclic references
// end at an edit met before.
std::vector<vyrShader_edit *> editTree(vyrShader_edit *top)
{
    std::vector<vyrShader_edit *> order;
    std::set<vyrShader_edit *> seen;
    std::vector<vyrShader_edit *> stack{top};
    while (!stack.empty()) {
        vyrShader_edit *e = stack.back();
        stack.pop_back();
        if (!e || !seen.insert(e).second)
            continue;
        order.push_back(e);
        // The stack returns the last entry first, so pushing in reverse makes the first parameter
        // come out first, with its single nested edit ahead of its list.
        for (auto it = e->parms.rbegin(); it != e->parms.rend(); ++it) {
            for (auto n = it->nested_edits.rbegin(); n != it->nested_edits.rend(); ++n)
                stack.push_back(*n);
            stack.push_back(it->nested_edit);
        }
    }
    return order;
}

// Points the references of the moved edits at the shaders they now have.
void relink(const std::vector<vyrShader_edit *> &edits)
{
    for (vyrShader_edit *e : edits) {
        for (vyrShader_edit_parm &p : e->parms) {
            if (isShaderList(p.type)) {
                auto **elements = static_cast<vyrShader **>(p.block());
                // The block and the list of nested edits may differ in length; the shorter one
                // bounds the loop. Elements without a nested edit keep their shader.
                const size_t n = std::min<size_t>(p.block_count(), p.nested_edits.size());
                for (size_t i = 0; elements && i < n; ++i)
                    if (p.nested_edits[i])
                        elements[i] = p.nested_edits[i]->shader;
            } else if ((p.type & VYR_TYPE_LINK) && p.nested_edit) {
                editvalue::setShader(p, p.nested_edit->shader);
            }
        }
    }
}

} // namespace

KMaterialGraphImport::KMaterialGraphImport(int32_t sourceMaterial, KShaderGraph *target)
    : m_source(sourceMaterial), m_graph(target)
{
}

// Returns the id of the top node, or an invalid id when a step fails. The target must belong to a
// scene and have a valid material id.
NodeId KMaterialGraphImport::run()
{
    m_labelsStripped = false;
    vyrRT_api *api = m_graph ? m_graph->renderApi() : nullptr;
    vyrScene *scene = m_graph ? m_graph->scene() : nullptr;
    vyrMaterial *target =
        scene && m_graph->materialId().isValid() ? vyr_material_get(scene, uint32_t(m_graph->materialId().value))
                                                 : nullptr;
    if (!api || !target || m_source < 0)
        return NodeId();
    const uint32_t cloneId = api->material_clone(uint32_t(m_source), kCloneFlags);
    if (cloneId == kNoClone)
        return NodeId();
    // The clone's shaders move into the target; the clone itself always goes.
    KScopeGuard dropClone([api, cloneId] { api->material_delete(cloneId); });
    // Conversion is on unless the clone is found and flagged as meter scaled; the loader receives
    // the value further down.
    bool convertUnits = true;
    {
        vyrRT_api_lock_unless_held lock(api);
        const vyrMaterial *clone = vyr_material_get(scene, cloneId);
        convertUnits = !(clone && (clone->flags & VYR_MATERIAL_METER_SCALED));
    }
    vyrShader_edit *edit = api->material_edit_get(cloneId, nullptr);
    if (!edit)
        return NodeId();

    bool moved = false;
    {
        vyrRT_api_lock_unless_held lock(api);
        const std::vector<vyrShader_edit *> edits = editTree(edit);
        // Several edits may share one shader. Grouping them by shader gives each shader a single
        // copy, so the sharing survives the move.
        std::map<vyrShader *, std::vector<vyrShader_edit *>> byShader;
        for (vyrShader_edit *e : edits)
            if (e->shader)
                byShader[e->shader].push_back(e);
        // Every shader gets its copy before any edit moves: an edit left on
        // a shader of the clone would point into freed memory.
        std::map<vyrShader *, vyrShader *> fresh;
        for (const auto &entry : byShader) {
            const vyrShader_definition *definition = entry.first->definition;
            vyrShader *copy =
                definition && definition->name ? m_graph->createEngineShader(QString::fromUtf8(definition->name))
                                               : nullptr;
            if (!copy)
                break;
            fresh[entry.first] = copy;
        }
        // If the third of five shaders cannot be made, fresh holds two entries against five, and
        // no edit is touched.
        moved = fresh.size() == byShader.size();
        if (moved) {
            for (vyrShader_edit *e : edits) {
                // Every edit changes its material, even one without a shader.
                e->material = target;
                if (e->shader)
                    e->shader = fresh[e->shader];
            }
            // Must follow the loop above, because relink reads the new shader from each nested
            // edit.
            relink(edits);
        }
    }
    if (!moved) {
        // The tree is freed while the clone still exists, since the guard deletes the clone only
        // on return.
        api->material_edit_free(edit);
        return NodeId();
    }

    KGraphLoader loader(m_graph, edit);
    loader.setMode(KGraphLoader::PlainLoad);
    loader.setFlag(convertUnits);
    KShaderNode *node = loader.load();
    if (!node) {
        // By now the edits refer to the target's shaders, so the tree is handed to the graph
        // instead of being freed.
        m_graph->keepOrphanTree(edit);
        return NodeId();
    }
    if (m_stripLabels) {
        if (KMaterialNode *root = node->asMaterialNode()) {
            // The surface node is fetched before its edge is deleted, since that edge is what ties
            // it to the root. The root then goes with whatever the removal set adds, and the
            // surface becomes the result.
            KShaderNode *surface = root->surfaceNode();
            if (KShaderEdge *surfaceEdge = root->inputEdge(KMaterialNode::surfaceId(), -1))
                m_graph->deleteEdge(surfaceEdge->id());
            NodeRemovalSet removal(m_graph);
            removal.add(root->id());
            removal.expand();
            removal.removeAll();
            node = surface;
            m_labelsStripped = true;
        }
    }
    // Null here when the removed root had no surface node.
    if (!node)
        return NodeId();
    // A node that already has a name keeps it; otherwise it takes the name of the source material,
    // not of the temporary clone.
    if (node->name().isEmpty()) {
        if (IMaterialManager *manager = m_graph->materialManager())
            node->setName(manager->materialName(vyr::MaterialId(m_source)));
    }
    return node->id();
}

} // namespace vyrMaterialGraph
