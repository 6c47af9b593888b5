/*
 * Mirrors multi-materials of the scene in cached objects and carries changes in both directions.
 * State comes from the material manager's graph if there is one, otherwise from the render engine,
 * and both fill the same snapshot. A switch goes from setActiveSubMaterial through a command on
 * the undo stack to applyActiveSubMaterial, which undo uses as well. Changes made elsewhere arrive
 * as graph signals and end in reload, which compares a new snapshot with the cache and emits the
 * differences. Objects are made on demand and deleted when the render API changes, so holders keep
 * an id or a QPointer.
 */
#include "kscene/configurator/multimaterial.h"

#include <algorithm>

#include "kscene/materialgraph/core/graph/kshadergraph.h"
#include "kscene/materialgraph/core/imaterialmanager.h"
#include "kscene/materialgraph/core/imaterialmodel.h"
#include "kscene/scene/document/vyrscenemanager.h"
#include "rtapi/api/vyrrt_api.h"
#include "rtapi/api/vyrrt_apilock.h"
#include "vyrcore/kundocommand.h"
#include "vyrcore/kundostack.h"
#include "vyrrender/scene/vyrscene.h"

namespace Configurator {

namespace {

// Material changes share one command id in the document's history.
constexpr KCommandId kMaterialChangeCommand = 39;

// Keeps the material id and finds the multi-material again at every step,
// so that a scene reset leaves a harmless command behind.
class SubMaterialSwitchCommand : public KUndoCommand {
public:
    SubMaterialSwitchCommand(MultiMaterials *owner, vyr::MaterialId id, vyr::MaterialId before, vyr::MaterialId after)
        : KUndoCommand(kMaterialChangeCommand, KUndoCommand::tr("Switch Material"))
        , m_owner(owner), m_id(id), m_before(before), m_after(after)
    {
    }
    bool redo() override { return apply(m_after); }
    bool undo() override { return apply(m_before); }
    bool hasRedo() const override { return true; }

private:
    // Returns false when the owner or the multi-material is gone. An invalid id, which m_before is
    // when nothing was active, cannot be selected and gives false too.
    bool apply(vyr::MaterialId sub)
    {
        MultiMaterial *graph = m_owner ? m_owner->graph(m_id) : nullptr;
        return graph && sub.isValid() && graph->applyActiveSubMaterial(sub);
    }

    QPointer<MultiMaterials> m_owner;
    vyr::MaterialId m_id, m_before, m_after;
};

// A snapshot common to both sources. While found is false the material is not a multi-material and
// the other fields keep their defaults.
struct EngineState {
    bool found = false;
    QString name;
    std::vector<vyr::MaterialId> subIds;
    QHash<int32_t, QString> subNames;
    vyr::MaterialId active;
};

// The material manager's graph of the material, when there is a manager and
// it can load one.
vyrMaterialGraph::IMaterialModel *graphOf(vyrScene_manager *sceneManager, vyr::MaterialId id)
{
    vyrMaterialGraph::IMaterialManager *materials = sceneManager ? sceneManager->materialManager() : nullptr;
    return materials && id.isValid() ? materials->graph(id, vyr::ObjectId()) : nullptr;
}

EngineState readEngine(vyrRT_api *api, vyr::MaterialId id)
{
    EngineState state;
    if (!api || !id.isValid())
        return state;
    // Taken before the scene is fetched and held until return, because the material, its list and
    // the names are all read from the live scene.
    vyrRT_api_lock_unless_held lock(api);
    vyrScene *scene = api->scene_get();
    vyrMaterial *material = scene ? vyr_material_get(scene, uint32_t(id.value)) : nullptr;
    if (!material || !(material->flags & VYR_MATERIAL_SUB) || !material->related)
        return state;
    state.found = true;
    state.name = QString::fromUtf8(material->name ? material->name : "");
    // The first sub-material whose shader matches becomes the active one. A missing shader does
    // not match, so active can stay invalid.
    for (const uint32_t subId : *material->related) {
        vyrMaterial *sub = vyr_material_get(scene, subId);
        if (!sub)
            continue;
        const vyr::MaterialId subMaterial{int32_t(subId)};
        state.subIds.push_back(subMaterial);
        state.subNames.insert(subMaterial.value, QString::fromUtf8(sub->name ? sub->name : ""));
        // The multi-material carries the shader of its active sub-material.
        if (!state.active.isValid() && sub->shader && sub->shader == material->shader)
            state.active = subMaterial;
    }
    return state;
}

// The graph's view where the manager serves the material, which follows
// every switch, reorder and sub-material change; the engine's otherwise.
EngineState readState(vyrScene_manager *sceneManager, vyrRT_api *api, vyr::MaterialId id)
{
    vyrMaterialGraph::IMaterialModel *graph = graphOf(sceneManager, id);
    if (!graph)
        return readEngine(api, id);
    EngineState state;
    // Once a graph exists its answer is final; the engine is not asked as well.
    if (!graph->isMultiMaterial())
        return state;
    vyrMaterialGraph::IMaterialManager *materials = sceneManager->materialManager();
    state.found = true;
    state.name = materials->materialName(id);
    state.subIds = graph->subMaterialIds();
    for (const vyr::MaterialId sub : state.subIds)
        state.subNames.insert(sub.value, materials->materialName(sub));
    state.active = graph->activeSubMaterialId();
    return state;
}

EngineState stateOf(const MultiMaterials *owner, vyr::MaterialId id)
{
    return readState(owner->sceneManager(), owner->api(), id);
}

} // namespace

// Fills the cache without signalling, since nobody can be connected yet. As a child of the owner,
// the object cannot outlive it.
MultiMaterial::MultiMaterial(MultiMaterials *owner, vyr::MaterialId id) : QObject(owner), m_owner(owner), m_id(id)
{
    const EngineState state = stateOf(owner, id);
    m_name = state.name;
    m_subIds = state.subIds;
    m_subNames = state.subNames;
    m_active = state.active;
    if (vyrMaterialGraph::IMaterialModel *graph = owner->materialGraph(id)) {
        using Model = vyrMaterialGraph::IMaterialModel;
        // All four signals lead to the same full comparison, so their arguments are not needed.
        connect(graph, &Model::materialAdded, this, &MultiMaterial::reload);
        connect(graph, &Model::materialDeleted, this, &MultiMaterial::reload);
        connect(graph, &Model::materialActivated, this, &MultiMaterial::reload);
        connect(graph, &Model::materialOrderingChanged, this, &MultiMaterial::reload);
    }
}

// With a graph, the rename must succeed there before the cached name changes. Without one, the
// engine is renamed directly and the owner sends the signal in the manager's place.
bool MultiMaterial::setMaterialName(const QString &name)
{
    const QString simplified = name.simplified();
    if (simplified.isEmpty())
        return false;
    if (vyrMaterialGraph::IMaterialModel *graph = m_owner->materialGraph(m_id)) {
        // The manager announces the rename itself.
        auto *shaderGraph = qobject_cast<vyrMaterialGraph::KShaderGraph *>(graph);
        if (!shaderGraph || !shaderGraph->setMaterialName(simplified))
            return false;
        m_name = simplified;
        return true;
    }
    m_name = simplified;
    if (vyrRT_api *api = m_owner->api())
        api->material_rename(uint32_t(m_id.value), m_name.toUtf8().constData());
    emit m_owner->materialRenamed(m_id, m_name);
    return true;
}

QString MultiMaterial::subMaterialName(vyr::MaterialId sub) const { return m_subNames.value(sub.value); }

bool MultiMaterial::setActiveSubMaterial(vyr::MaterialId sub)
{
    if (std::find(m_subIds.begin(), m_subIds.end(), sub) == m_subIds.end())
        return false;
    // Already active counts as success, but leaves no empty step on the undo stack.
    if (sub == m_active)
        return true;
    // The current id goes along as the state to return to. The cache is not touched here; the
    // switch happens when the command runs.
    if (KUndoStack *stack = m_owner->undoStack())
        return stack->push(new SubMaterialSwitchCommand(m_owner, m_id, m_active, sub));
    return applyActiveSubMaterial(sub);
}

// The common end of direct switches, redo and undo. Calling it directly bypasses the undo stack.
bool MultiMaterial::applyActiveSubMaterial(vyr::MaterialId sub)
{
    if (vyrMaterialGraph::IMaterialModel *graph = m_owner->materialGraph(m_id)) {
        if (std::find(m_subIds.begin(), m_subIds.end(), sub) == m_subIds.end() || !graph->activateSubMaterial(sub))
            return false;
        // The graph's own signal may already have run reload, which then updated m_active and
        // announced the switch; this test avoids a second announcement.
        if (m_active != sub) {
            m_active = sub;
            emit materialActivated(sub);
        }
        return true;
    }
    vyrRT_api *api = m_owner->api();
    if (!api)
        return false;
    // The engine selects by position in its own list, which reordering
    // here does not change.
    const EngineState state = readEngine(api, m_id);
    const auto found = std::find(state.subIds.begin(), state.subIds.end(), sub);
    if (found == state.subIds.end())
        return false;
    if (!api->material_select(uint32_t(m_id.value), uint32_t(found - state.subIds.begin())))
        return false;
    // Stored before the signal, so that slots such as a way's isActive check read the new value.
    m_active = sub;
    emit materialActivated(sub);
    return true;
}

void MultiMaterial::setSubMaterialOrder(const std::vector<vyr::MaterialId> &order)
{
    // Comparing sorted copies accepts just a rearrangement. With 4, 7, 9 in the cache, the order
    // 9, 4, 7 passes, while 4, 7 or 4, 4, 9 is ignored.
    std::vector<vyr::MaterialId> a = order, b = m_subIds;
    std::sort(a.begin(), a.end());
    std::sort(b.begin(), b.end());
    if (a != b || order == m_subIds)
        return;
    // The graph keeps the order, as one undo step; its signal brings it here.
    if (auto *graph = qobject_cast<vyrMaterialGraph::KShaderGraph *>(m_owner->materialGraph(m_id))) {
        graph->setSubMaterialOrder(order);
        return;
    }
    // Without such a graph the order lives in this object alone; the engine's list stays as it
    // was.
    m_subIds = order;
    emit materialOrderingChanged();
}

// Brings the cache in line step by step: order, names, removals, additions, then the active id. If
// the material is no longer a multi-material the snapshot is empty, so each sub-material is
// reported deleted and the active id becomes invalid.
void MultiMaterial::reload()
{
    const EngineState state = stateOf(m_owner, m_id);
    const std::vector<vyr::MaterialId> before = m_subIds;
    // Takes over a pure reordering, and only from a graph, because the engine's list would
    // overwrite an order set here. Going from 4, 7, 9 to 9, 4, 7 is a reordering; going to 4, 9,
    // 11 is not, and is handled below as 7 deleted and 11 added.
    if (m_owner->materialGraph(m_id) && state.subIds != m_subIds && state.subIds.size() == m_subIds.size()) {
        std::vector<vyr::MaterialId> a = state.subIds, b = m_subIds;
        std::sort(a.begin(), a.end());
        std::sort(b.begin(), b.end());
        if (a == b) {
            m_subIds = state.subIds;
            emit materialOrderingChanged();
        }
    }
    m_name = state.name;
    // Refreshed ahead of the additions, so a slot told of a new id can already look up its name.
    m_subNames = state.subNames;
    // Loops over the earlier copy because m_subIds shrinks on the way. Each id leaves the list
    // before its signal; MaterialSet depends on that when it picks a substitute.
    for (const vyr::MaterialId id : before)
        if (std::find(state.subIds.begin(), state.subIds.end(), id) == state.subIds.end()) {
            m_subIds.erase(std::find(m_subIds.begin(), m_subIds.end(), id));
            emit materialDeleted(id);
        }
    for (const vyr::MaterialId id : state.subIds)
        if (std::find(m_subIds.begin(), m_subIds.end(), id) == m_subIds.end()) {
            m_subIds.push_back(id);
            emit materialAdded(id);
        }
    // Comes last, so listeners already know a newly added sub-material when it is reported active.
    if (state.active != m_active) {
        m_active = state.active;
        emit materialActivated(m_active);
    }
}

MultiMaterials::MultiMaterials(vyrScene_manager *sceneManager, QObject *parent)
    : QObject(parent), m_sceneManager(sceneManager)
{
}

// Deletes the multi-materials while this object is still whole; left to the QObject base, they
// would go after m_graphs had been destroyed.
MultiMaterials::~MultiMaterials() { clear(); }

vyrRT_api *MultiMaterials::api() const { return m_sceneManager ? m_sceneManager->renderApi() : nullptr; }

vyrMaterialGraph::IMaterialModel *MultiMaterials::materialGraph(vyr::MaterialId id) const
{
    return graphOf(m_sceneManager, id);
}



// Checks the material anew on each call, so a call can also delete an object handed out earlier:
// when the render API has changed, or when the material stopped being a multi-material.
MultiMaterial *MultiMaterials::graph(vyr::MaterialId id)
{
    // A new engine is a new scene: the old multi-materials are gone.
    if (api() != m_api) {
        clear();
        m_api = api();
    }
    if (!id.isValid() || !m_api)
        return nullptr;
    const bool found = stateOf(this, id).found;
    // An entry whose object was deleted elsewhere reads null here, and a new object then replaces
    // it.
    if (MultiMaterial *known = m_graphs.value(id.value)) {
        if (found)
            return known;
        // No longer a multi-material (turned back, or the undo of turning it
        // into one): its sub-materials are no one's to choose.
        m_graphs.remove(id.value);
        delete known;
        return nullptr;
    }
    if (!found)
        return nullptr;
    auto *graph = new MultiMaterial(this, id);
    m_graphs.insert(id.value, graph);
    return graph;
}

void MultiMaterials::clear()
{
    // The map is emptied before the deletions, so a graph() call made during them cannot return an
    // object about to be deleted.
    const auto graphs = m_graphs;
    m_graphs.clear();
    for (const QPointer<MultiMaterial> &graph : graphs)
        delete graph.data();
}

} // namespace Configurator
