// Multi-materials: one root per sub-material, turning a material into a
// multi-material and back, loading one from the engine, entering, ordering,
// naming and activating sub-materials, and following the switches the
// engine reports.
#include <algorithm>
#include <memory>

#include <QtCore/QDebug>

#include "kscene/materialgraph/core/graph/kgraphloader.h"
#include "kscene/materialgraph/core/graph/kgraphsnapshot.h"
#include "kscene/materialgraph/core/graph/kmaterialnode.h"
#include "kscene/materialgraph/core/graph/kshaderedge.h"
#include "kscene/materialgraph/core/graph/kshadergraph.h"
#include "kscene/materialgraph/core/graph/kshadernode.h"
#include "kscene/materialgraph/core/graph/labelstack.h"
#include "kscene/materialgraph/core/imaterialmanager.h"
#include "kscene/materialgraph/core/iprojectmaterialmodel.h"
#include "kscene/materialgraph/core/manager/kmaterialmanager.h"
#include "kscene/materialgraph/core/types/kshadertype.h"
#include "rtapi/api/vyrrt_api.h"
#include "rtapi/api/vyrrt_apilock.h"
#include "rtapi/api/vyrrt_submaterial_event.h"
#include "rtapi/materials/vyrrt_edit_records.h"
#include "rtapi/materials/vyrrt_materials.h"
#include "vyrcore/krtengineeventhandler.h"
#include "vyrrender/core/vyrrender.h"
#include "vyrrender/scene/vyrmaterialfind.h"
#include "vyrrender/scene/vyrscene.h"
#include "vyrrender/scene/vyrscenebuild.h"

namespace vyrMaterialGraph {

namespace {

// The engine's slot of a material's geometry shader.
constexpr int32_t kGeometrySlot = 5;
// Shared by the calls that make a unique copy name and by material_clone, so both ways of copying
// use the same options.
constexpr int32_t kCopyOptions = 32;
constexpr uint32_t kFindInScene = 48;

// Gives null for a null scene or an invalid id, so callers need only one check on the result.
vyrMaterial *materialOf(vyrScene *scene, vyr::MaterialId id)
{
    return scene && id.isValid() ? vyr_material_get(scene, uint32_t(id.value)) : nullptr;
}

} // namespace

// Returns a copy taken under the API lock, so callers can walk it after the lock is gone. An empty
// result can mean an empty list or no list at all; callers that care test related themselves.
std::vector<uint32_t> KShaderGraph::engineSubMaterialList() const
{
    vyrRT_api_lock_unless_held lock(m_api);
    if (!m_engineMaterial || !m_engineMaterial->related)
        return {};
    return *m_engineMaterial->related;
}

// Follows the graph's own order, which can include sub-materials that the engine's list does not
// have yet. Empty for a single material.
std::vector<vyr::MaterialId> KShaderGraph::subMaterialIds() const
{
    std::vector<vyr::MaterialId> out;
    if (!m_multiMaterial)
        return out;
    out.reserve(size_t(m_subMaterialRoots.size()));
    for (const KMaterialNode *r : m_subMaterialRoots)
        out.push_back(r->subMaterialId());
    return out;
}

// An invalid id is turned away first, so it can never match a root whose own id is not set.
KMaterialNode *KShaderGraph::subMaterialRoot(vyr::MaterialId id) const
{
    if (!m_multiMaterial || !id.isValid())
        return nullptr;
    for (KMaterialNode *r : m_subMaterialRoots)
        if (r->subMaterialId() == id)
            return r;
    return nullptr;
}

NodeId KShaderGraph::rootNodeOfSubMaterial(vyr::MaterialId id) const
{
    const KMaterialNode *r = subMaterialRoot(id);
    return r ? r->id() : NodeId();
}

// ------------------------------------------------------------ loading

bool KShaderGraph::loadSingle()
{
    vyrShader_edit *edit = m_api->material_edit_get(m_engineMaterial->id, nullptr);
    if (!edit)
        return false;
    // The geometry shader has an edit of its own, asked for by shader; the null in the call above
    // asks for the material's edit without naming one.
    vyrShader_edit *geometry =
        m_engineMaterial->geometry_shader ? m_api->material_edit_get(m_engineMaterial->id, m_engineMaterial->geometry_shader)
                                          : nullptr;
    KGraphLoader loader(this, edit, geometry);
    loader.load();
    // Without a root there is no graph to show. Both edit trees go to keepOrphanTree before
    // clear() empties the graph.
    if (!loader.root()) {
        keepOrphanTree(edit);
        keepOrphanTree(geometry);
        clear();
        return false;
    }
    m_currentRoot = loader.root();
    // The loaded edits are linked as the engine has them; only a load that
    // found one shader in two places needs its links made again.
    m_rebuildPending = m_relinkAfterLoad;
    m_relinkAfterLoad = false;
    // The loader changed something while reading, so the engine's state and the graph differ until
    // this commit.
    if (loader.hasChanges())
        commitGraph(false);
    return true;
}

// Loads one root per entry of the engine's list, all into this graph, and picks the active one on
// the way. m_engineMaterial must be set before the call.
bool KShaderGraph::loadMultiMaterial()
{
    const std::vector<uint32_t> ids = engineSubMaterialList();
    if (!m_engineMaterial->related)
        return false;
    m_activeSubMaterialId = vyr::MaterialId();
    bool changed = false;
    vyrScene *s = scene();
    for (uint32_t subId : ids) {
        vyrMaterial *sub = materialOf(s, vyr::MaterialId(int32_t(subId)));
        vyrShader_edit *edit = sub ? m_api->material_edit_get(subId, nullptr) : nullptr;
        // A sub-material without an edit ends the whole load and clears the graph, while one whose
        // edit yields no root is only skipped further down.
        if (!edit) {
            clear();
            return false;
        }
        vyrShader_edit *geometry = sub->geometry_shader ? m_api->material_edit_get(subId, sub->geometry_shader) : nullptr;
        // The container lists itself as its own sub-material. addSubMaterialRoot refuses a root
        // with the container's id, so the lists can differ and a commit is needed.
        if (subId == m_engineMaterial->id)
            changed = true;
        KGraphLoader loader(this, edit, geometry);
        loader.load();
        KMaterialNode *root = loader.root();
        if (!root) {
            keepOrphanTree(edit);
            keepOrphanTree(geometry);
            continue;
        }
        addSubMaterialRoot(root);
        changed = changed || loader.hasChanges();
        bool sameShaders;
        {
            // The shader pointers belong to the engine, so they are compared under the lock; only
            // the result leaves this block.
            vyrRT_api_lock_unless_held lock(m_api);
            sameShaders = sub->shader == m_engineMaterial->shader && sub->geometry_shader == m_engineMaterial->geometry_shader;
        }
        // The first sub-material with the container's shaders becomes the active one. If the
        // second and third of three both match, the second wins. The list is checked because
        // addSubMaterialRoot may have refused this root.
        if (!m_activeSubMaterialId.isValid() && sameShaders && m_subMaterialRoots.contains(root)) {
            m_activeSubMaterialId = root->subMaterialId();
            m_currentRoot = root;
        }
    }
    if (m_subMaterialRoots.isEmpty()) {
        clear();
        return false;
    }
    // No sub-material shows the container's shaders: the first one becomes
    // both the active one and the current root, and the next commit selects
    // it, so that what the engine shows and what the graph edits agree.
    if (!m_activeSubMaterialId.isValid()) {
        m_currentRoot = m_subMaterialRoots.first();
        m_activeSubMaterialId = m_currentRoot->subMaterialId();
    }
    // A rebuild that was already pending stays pending, whatever this load found.
    m_rebuildPending = m_rebuildPending || m_relinkAfterLoad;
    m_relinkAfterLoad = false;
    if (changed)
        commitGraph(false);
    return true;
}

// ------------------------------------------------------------ roots

bool KShaderGraph::addSubMaterialRoot(KMaterialNode *root)
{
    // A sub-material needs a valid id that differs from the container's, so the id has to be set
    // on the root before this call.
    if (!root || !root->subMaterialId().isValid() || root->subMaterialId() == materialId())
        return false;
    // Adding a listed root again succeeds, without a second entry or a second materialAdded.
    if (m_subMaterialRoots.contains(root))
        return true;
    m_subMaterialRoots.append(root);
    emit materialAdded(root->subMaterialId());
    return true;
}

// Takes the root off the list but leaves its node and edges alone; deleteNode and setMultiMaterial
// do their part around this call.
bool KShaderGraph::removeSubMaterialRoot(KMaterialNode *root)
{
    if (!root || !root->subMaterialId().isValid() || !m_subMaterialRoots.contains(root))
        return false;
    m_subMaterialRoots.removeAll(root);
    // The root is already off the list here, so first() is one that remains. With none left,
    // makeActiveRoot gets null and clears the active id.
    if (root->subMaterialId() == m_activeSubMaterialId)
        makeActiveRoot(m_subMaterialRoots.isEmpty() ? nullptr : m_subMaterialRoots.first(), -1);
    markDirty();
    emit materialDeleted(root->subMaterialId());
    return true;
}

// Records the active sub-material, tells listeners and sends the engine a switch event. A negative
// index means that the position is looked up in the engine's list. A null root clears the active
// id but leaves m_currentRoot as it is.
void KShaderGraph::makeActiveRoot(KMaterialNode *root, int index)
{
    if (root) {
        m_activeSubMaterialId = root->subMaterialId();
        m_currentRoot = root;
        if (index < 0) {
            const std::vector<uint32_t> ids = engineSubMaterialList();
            const auto at = std::find(ids.begin(), ids.end(), uint32_t(m_activeSubMaterialId.value));
            // An id that is not in the list gives the list's length: 3 for a list of three.
            index = int(at - ids.begin());
        }
    } else {
        m_activeSubMaterialId = vyr::MaterialId();
        index = -1;
    }
    emit materialActivated(m_activeSubMaterialId);
    if (m_manager)
        emit m_manager->materialActivated(materialId(), m_activeSubMaterialId);
    if (m_api && m_engineMaterial) {
        // Noted before the event is pushed, so that customEvent can recognise the echo whenever it
        // arrives. Index -1 travels as an unsigned number and is -1 again after the cast back, so
        // it matches as well.
        m_ownSwitchEchoes.push_back(int32_t(index));
        m_api->feedback_event_push(new vyr::SubMaterialSwitchEvent(m_engineMaterial->id, uint32_t(index)));
    }
}

// Returns true if the wanted sub-material is active afterwards, including when it already was. An
// id without a root in this graph is refused, whether or not the engine lists it.
bool KShaderGraph::setActiveSubMaterial(vyr::MaterialId id)
{
    if (!m_multiMaterial)
        return false;
    if (id == m_activeSubMaterialId)
        return true;
    KMaterialNode *root = subMaterialRoot(id);
    const std::vector<uint32_t> ids = engineSubMaterialList();
    const auto at = id.isValid() ? std::find(ids.begin(), ids.end(), uint32_t(id.value)) : ids.end();
    if (at == ids.end()) {
        // Not committed yet: the engine learns of it at the next commit.
        if (!root)
            return false;
        makeActiveRoot(root, -1);
    } else {
        if (!root)
            return false;
        const int index = int(at - ids.begin());
        stopPreview();
        // The engine switches first. If it refuses, the graph keeps its active id and current
        // root.
        if (!m_api->material_select(m_engineMaterial->id, uint32_t(index)))
            return false;
        makeActiveRoot(root, index);
    }
    // The pending snapshot has to name the new root too, or it would still hold the one active
    // before the switch.
    if (m_pendingSnapshot)
        m_pendingSnapshot->setActiveRoot(rootNodeId(), m_activeSubMaterialId);
    return true;
}

// Acts only on a node whose type is a root and which is the root of a sub-material; other nodes
// give false.
bool KShaderGraph::activateSubMaterialOfNode(NodeId id)
{
    KShaderNode *n = findNode(id);
    KMaterialNode *root = n ? n->asMaterialNode() : nullptr;
    if (!root || !root->type() || !root->type()->isRoot() || !root->isSubMaterialRoot())
        return false;
    return activateSubMaterial(root->subMaterialId());
}

// Follows sub-material switches reported by the engine. Events that are not engine events go to
// the base class, and engine events of another type are dropped here.
void KShaderGraph::customEvent(QEvent *event)
{
    if (!KRTEngineEvent::is(event)) {
        IMaterialModel::customEvent(event);
        return;
    }
    const vyrRT_feedback_event *feedback = static_cast<KRTEngineEvent *>(event)->event();
    if (!feedback || feedback->type != vyr::SubMaterialSwitchEvent::kType)
        return;
    const int32_t index = int32_t(static_cast<const vyr::SubMaterialSwitchEvent *>(feedback)->index);
    // Our own switches come back in the order they were made: the echo of
    // one that a later switch of ours has overtaken is no switch either.
    if (!m_ownSwitchEchoes.empty() && m_ownSwitchEchoes.front() == index) {
        // Example: we switch to 1, then to 2, so the queue holds 1, 2. When the echo of 1 arrives,
        // 2 is already active; without the queue that echo would look like a switch back to 1.
        m_ownSwitchEchoes.pop_front();
        return;
    }
    if (!m_multiMaterial || !m_engineMaterial)
        return;
    const std::vector<uint32_t> ids = engineSubMaterialList();
    if (!m_engineMaterial->related)
        return;
    // Checked before the index is used, since the list may have changed after the event was sent.
    if (index < 0 || size_t(index) >= ids.size()) {
        qDebug() << "Multi-material switched to unknown sub material index";
        return;
    }
    const vyr::MaterialId id{int32_t(ids[size_t(index)])};
    // The echo of our own switch.
    if (id == m_activeSubMaterialId)
        return;
    // Set directly instead of through makeActiveRoot, which would answer the engine's switch with
    // another switch event.
    m_activeSubMaterialId = id;
    if (KMaterialNode *root = subMaterialRoot(id))
        m_currentRoot = root;
    if (m_pendingSnapshot)
        m_pendingSnapshot->setActiveRoot(rootNodeId(), m_activeSubMaterialId);
    emit materialActivated(id);
    if (m_manager)
        emit m_manager->materialActivated(materialId(), id);
}

// ------------------------------------------------------------ single <-> multi

void KShaderGraph::setMultiMaterial(bool on)
{
    // Nothing to do if the mode is already right; both directions need the engine material and the
    // API.
    if (on == m_multiMaterial || !m_engineMaterial || !m_api)
        return;
    if (!on) {
        // Remembered because removing the active root below makes another one current; it is put
        // back after the loop.
        KMaterialNode *kept = m_currentRoot;
        // A copy, since removeSubMaterialRoot shortens the member list during the loop.
        const QList<KMaterialNode *> roots = m_subMaterialRoots;
        std::vector<std::unique_ptr<KShaderNode::Checkpoint>> checkpoints;
        for (KMaterialNode *r : roots) {
            // Taken before the removal and restored once the kept root has been rebound, so the
            // other roots get back the state they had. The kept root has none, as its new id must
            // stay.
            if (r != kept)
                checkpoints.emplace_back(r->makeCheckpoint());
            removeSubMaterialRoot(r);
        }
        m_multiMaterial = false;
        m_currentRoot = kept;
        m_activeSubMaterialId = vyr::MaterialId();
        if (kept) {
            // The kept root now stands for the container itself: it takes the container's id, and
            // both of its edits are assigned to the container's material.
            kept->setSubMaterialId(materialId());
            vyrRT_api_lock_unless_held lock(m_api);
            assignMaterial(kept->shaderEdit(), m_engineMaterial);
            assignMaterial(kept->geometryShaderEdit(), m_engineMaterial);
        }
        for (const std::unique_ptr<KShaderNode::Checkpoint> &c : checkpoints)
            if (c)
                c->restore();
        markDirty();
        scheduleCommit();
        return;
    }

    // Locks only if this thread does not hold the scene already, and covers all the engine work
    // until the release below.
    vyrRT_api_lock lock(*m_api, !m_api->scene_locked_here());
    m_multiMaterial = true;
    if (m_engineMaterial->related)
        m_engineMaterial->related->clear();
    else
        m_engineMaterial->related = new std::vector<uint32_t>();
    KMaterialNode *root = m_currentRoot;
    if (!root)
        return;
    const QString name = root->name().isEmpty() ? materialName() : root->name();
    vyrScene *s = scene();
    // The engine allocates this string, so it is copied and then given back with vyr_free before
    // any later return.
    char *copyName = vyr_material_create_unique_name_for_copy(s, m_engineMaterial, kCopyOptions);
    if (!copyName)
        return;
    const QByteArray copy(copyName);
    vyr_free(copyName);
    vyrScene_build *build = vyr_get_scene_api(s);
    if (!build || !build->material_begin(copy.constData()))
        return;
    // The new sub-material starts with the shaders of the current root's edits, so it looks like
    // the single material did.
    if (vyrShader_edit *edit = root->materialShaderEdit())
        build->material_shader(0, edit->shader);
    if (vyrShader_edit *geometry = root->geometryShaderEdit())
        build->material_shader(kGeometrySlot, geometry->shader);
    build->material_flags(VYR_MATERIAL_METER_SCALED);
    build->material_end();
    // The build calls return no id, so the material is found again by its unique name.
    const vyrMaterial *made = vyr_material_find(s, copy.constData(), kFindInScene);
    if (!made)
        return;
    const vyr::MaterialId subId(int32_t(made->id));
    // Released before the graph emits signals and sends events, so listeners do not run under the
    // lock.
    lock.release();
    m_activeSubMaterialId = subId;
    root->assignName(QString::fromUtf8(copy));
    // The id must be set before addSubMaterialRoot, which refuses a root without a valid one.
    root->setSubMaterialId(subId);
    root->setName(name);
    addSubMaterialRoot(root);
    // Index 0, as this is the only sub-material.
    makeActiveRoot(root, 0);
    markDirty();
    scheduleCommit();
}

// Makes a new engine material for the given root and lists it as a sub-material. No shaders are
// set on the material here, only its flags. Fails outside a multi-material.
bool KShaderGraph::enterNewSubMaterial(KMaterialNode *root, bool activate)
{
    if (!root || !m_multiMaterial || !m_engineMaterial || !m_api)
        return false;
    vyr::MaterialId subId;
    QString name;
    {
        vyrRT_api_lock lock(*m_api, !m_api->scene_locked_here());
        vyrScene *s = scene();
        char *copyName = vyr_material_create_unique_name_for_copy(s, m_engineMaterial, kCopyOptions);
        if (!copyName)
            return false;
        name = QString::fromUtf8(copyName);
        const QByteArray copy(copyName);
        vyr_free(copyName);
        vyrScene_build *build = vyr_get_scene_api(s);
        if (!build || !build->material_begin(copy.constData()))
            return false;
        build->material_flags(VYR_MATERIAL_METER_SCALED);
        build->material_end();
        const vyrMaterial *made = vyr_material_find(s, copy.constData(), kFindInScene);
        if (!made)
            return false;
        subId = vyr::MaterialId(int32_t(made->id));
    }
    root->assignName(name);
    root->setSubMaterialId(subId);
    addSubMaterialRoot(root);
    // Without this the new root is listed but the active sub-material stays the same.
    if (activate)
        makeActiveRoot(root, -1);
    markDirty();
    return true;
}

// ------------------------------------------------------------ order, names

bool KShaderGraph::setSubMaterialOrder(const std::vector<vyr::MaterialId> &order)
{
    std::vector<vyr::MaterialId> wanted = order, have = subMaterialIds();
    // Both lists are sorted to compare them as sets. With sub-materials 4, 7 and 9, the order 9,
    // 4, 7 passes, while 9, 9, 4 or 9, 4 is refused. subMaterialIds is empty for a single
    // material, so no order with ids passes there.
    std::sort(wanted.begin(), wanted.end());
    std::sort(have.begin(), have.end());
    if (order.size() != size_t(m_subMaterialRoots.size()) || wanted != have
        || std::adjacent_find(wanted.begin(), wanted.end()) != wanted.end()) {
        qDebug() << "Invalid ordering specified";
        return false;
    }
    // Called before the list is touched, so the command is made while the old order still holds.
    createChangeCommand(false, NodeId());
    QList<KMaterialNode *> roots;
    for (vyr::MaterialId id : order)
        roots.append(subMaterialRoot(id));
    m_subMaterialRoots = roots;
    // The next change command starts from the new order.
    takeCheckpoint();
    emit materialOrderingChanged();
    vyrRT_api_lock_unless_held lock(m_api);
    if (m_engineMaterial && m_engineMaterial->related) {
        // The engine's list holds only what was committed.
        std::vector<uint32_t> rewritten;
        // Walks the new order and keeps the ids the engine already lists. With the order 9, 4, 7
        // and an engine list of 4, 9, the result is 9, 4; 7 comes in with its commit.
        for (KMaterialNode *r : qAsConst(m_subMaterialRoots)) {
            const uint32_t id = uint32_t(r->subMaterialId().value);
            if (std::find(m_engineMaterial->related->begin(), m_engineMaterial->related->end(), id)
                != m_engineMaterial->related->end())
                rewritten.push_back(id);
        }
        *m_engineMaterial->related = rewritten;
    } else {
        // There is no engine list to rewrite, so the order is left to a commit, scheduled once the
        // lock has been given up.
        lock.release();
        scheduleCommit();
    }
    return true;
}

QString KShaderGraph::subMaterialName(vyr::MaterialId id) const
{
    for (const KMaterialNode *r : m_subMaterialRoots)
        if (r->subMaterialId() == id)
            return r->name();
    qDebug() << "Unknown sub-material id " << id.value;
    return QString();
}

// Renames the container of a multi-material directly in the engine, and a single material through
// its root node.
bool KShaderGraph::setMaterialName(const QString &name)
{
    // Comes before the check for taken names, which could otherwise find this material's own name
    // and refuse it.
    if (name == materialName())
        return true;
    // simplified() strips white space, so a name made of blanks alone counts as empty.
    if (name.simplified().isEmpty())
        return false;
    // Names are compared with the project's only if the manager is a KMaterialManager that has a
    // provider; otherwise this check is skipped.
    const auto *manager = qobject_cast<KMaterialManager *>(m_manager);
    if (manager && manager->materialProvider() && manager->materialProvider()->containsMaterialName(name))
        return false;
    if (m_multiMaterial) {
        bool ok;
        {
            vyrRT_api_lock_unless_held lock(m_api);
            ok = renameEngineMaterial(m_api, materialId(), name);
        }
        if (m_manager)
            emit m_manager->materialRenamed(materialId(), name);
        return ok;
    }
    return m_currentRoot && m_currentRoot->setName(name);
}

// ------------------------------------------------------------ copies

NodeId KShaderGraph::addMaterialAsSubMaterial(vyr::MaterialId id, int32_t mask)
{
    vyrScene *s = scene();
    vyrMaterial *source = materialOf(s, id);
    if (!source)
        return NodeId();
    // The list is copied under the lock, because loading the copies below calls into the engine
    // and should not walk its live list.
    std::vector<uint32_t> subs;
    bool multi;
    {
        vyrRT_api_lock_unless_held lock(m_api);
        multi = source->flags & VYR_MATERIAL_SUB;
        if (multi && source->related)
            subs = *source->related;
        else if (multi)
            return NodeId();
    }
    if (!multi) {
        const KMaterialNode *root = loadMaterialCopy(id, mask);
        return root ? root->id() : NodeId();
    }
    NodeId first;
    // A multi-material is taken apart: each of its sub-materials is copied on its own. Those that
    // fail are skipped, and the id of the first root that loaded is returned.
    for (uint32_t sub : subs) {
        const KMaterialNode *root = loadMaterialCopy(vyr::MaterialId(int32_t(sub)), mask);
        if (root && !first.isValid())
            first = root->id();
    }
    return first;
}

// Clones the material in the engine and loads the clone's edits, so later edits in this graph do
// not touch the source. Returns null if any step fails.
KMaterialNode *KShaderGraph::loadMaterialCopy(vyr::MaterialId id, int32_t mask)
{
    if (!id.isValid() || !m_api)
        return nullptr;
    const uint32_t cloneId = m_api->material_clone(uint32_t(id.value), kCopyOptions);
    // This value is treated as no clone made, so it must be caught before it is used as an id.
    if (cloneId == 0xFFFFFFFFu)
        return nullptr;
    vyrMaterial *clone = materialOf(scene(), vyr::MaterialId(int32_t(cloneId)));
    if (!clone)
        return nullptr;
    vyrShader *geometryShader;
    {
        vyrRT_api_lock_unless_held lock(m_api);
        // A clone that is itself a multi-material is refused, as an entry in the list stands for
        // one root.
        if (clone->flags & VYR_MATERIAL_SUB)
            return nullptr;
        geometryShader = clone->geometry_shader;
    }
    vyrShader_edit *edit = m_api->material_edit_get(cloneId, nullptr);
    if (!edit)
        return nullptr;
    vyrShader_edit *geometry = geometryShader ? m_api->material_edit_get(cloneId, geometryShader) : nullptr;
    KGraphLoader loader(this, edit, geometry);
    loader.load();
    KMaterialNode *root = loader.root();
    if (!root) {
        keepOrphanTree(edit);
        keepOrphanTree(geometry);
        return nullptr;
    }
    // Sets the clone's id, not the source's, and does so before addSubMaterialRoot checks it.
    root->setSubMaterialId(vyr::MaterialId(int32_t(cloneId)));
    root->assignName(QString::fromUtf8(clone->name ? clone->name : ""));
    addSubMaterialRoot(root);
    // Carrying the current root's labels and surface inputs into the copy
    // needs the graph copier, which the graph does not have yet.
    (void)mask;
    markDirty();
    return root;
}

} // namespace vyrMaterialGraph
