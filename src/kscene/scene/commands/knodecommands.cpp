/*
 * Applies undoable changes to the deleted, hidden and locked states and the names of nodes. The
 * delete, hide and lock constructors walk the given nodes with visitors that gather ids; redo and
 * undo resolve these ids again, pass over nodes that are gone, set the state node by node and then
 * emit the scene manager's signals. Hide and lock gather nodes that differ from the target state,
 * so undo can flip the same list. Delete instead notes during each redo what it marked, because
 * groups emptied by the deletion are discovered on the way. Two free functions answer whether
 * nodes are locked or shown alone.
 */
#include "kscene/scene/commands/knodecommands.h"

#include <algorithm>
#include <iterator>

#include "kscene/scene/nodes/kanimationnode.h"
#include "kscene/scene/document/kcameramanager.h"
#include "kscene/scene/nodes/kcameranode.h"
#include "kscene/scene/nodes/kgroupnode.h"
#include "kscene/scene/nodes/kmodelsetnode.h"
#include "kscene/scene/commands/kscenecommandids.h"
#include "kscene/scene/document/kselection.h"
#include "kscene/scene/document/vyrscenemanager.h"
#include "rtapi/api/vyrrt_api.h"

namespace {

// Needs a non-null node; callers check first.
int32_t idOf(const KNode *node) { return node->objectId().value; }

KNode *resolve(const vyrScene_manager *manager, int32_t id)
{
    return manager ? manager->nodeForId(vyr::ObjectId(id)) : nullptr;
}

// Calls f for every id that still has a node.
template <class F>
void forEachNode(const vyrScene_manager *manager, const std::vector<int32_t> &ids, F f)
{
    for (int32_t id : ids)
        if (KNode *node = resolve(manager, id))
            f(node);
}

// Keeps the order of first appearance. The search is linear, so a long list costs quadratic time
// in total.
void appendOnce(std::vector<int32_t> &ids, int32_t id)
{
    if (std::find(ids.begin(), ids.end(), id) == ids.end())
        ids.push_back(id);
}

// The render facade's scene lock for the lifetime of the guard.
class SceneLock {
public:
    // Needs a non-null manager. The facade pointer is kept, so the destructor unlocks the same
    // object that was locked; without a facade the guard does nothing.
    explicit SceneLock(vyrScene_manager *manager) : m_api(manager->renderApi())
    {
        if (m_api)
            m_api->lock();
    }
    ~SceneLock()
    {
        if (m_api)
            m_api->unlock();
    }
    // A copy would unlock a second time.
    SceneLock(const SceneLock &) = delete;
    SceneLock &operator=(const SceneLock &) = delete;

private:
    vyrRT_api *m_api;
};

// ---- delete

class DeleteStateVisitor : public KNodeVisitor {
public:
    DeleteStateVisitor(std::vector<int32_t> *ids, bool includeEvents) : m_ids(ids), m_includeEvents(includeEvents) {}

    bool visitCamera(KNode *node) override { return collect(node); }
    bool visitPart(KNode *node) override { return collect(node); }
    bool visitGroup(KNode *node) override { return collect(node); }
    bool visitAnimation(KNode *node) override
    {
        collect(node);
        KAnimationNode *animation = node->asAnimation();
        // Linked animations join when events are included and the animation is live with a link id
        // other than -1.
        if (node->isDeleted() || !m_includeEvents || !animation || animation->linkId() == -1 || !node->sceneManager())
            return true;
        // Linked animations are added without a look at their deleted state; redo skips those
        // already deleted.
        for (KAnimationNode *linked : node->sceneManager()->animation_get_linked(animation->linkId(), false))
            appendOnce(*m_ids, idOf(linked));
        return true;
    }

private:
    // Deleted nodes are entered too: something live may lie below them.
    bool collect(KNode *node)
    {
        if (!node->isDeleted())
            appendOnce(*m_ids, idOf(node));
        return true;
    }

    std::vector<int32_t> *m_ids;
    bool m_includeEvents;
};

// A group (not the root, not a model set) whose children are all deleted.
bool emptiedGroup(const KNode *node)
{
    if (!node->isGroup() || !node->parent() || node->isModelSet())
        return false;
    const auto &children = node->children();
    // One live child is enough to keep the group.
    return std::all_of(children.begin(), children.end(), [](const KNode *child) { return child->isDeleted(); });
}

// ---- hide

class HideStateVisitor : public KNodeVisitor {
public:
    HideStateVisitor(std::vector<int32_t> *ids, bool includeAnimations, bool hide)
        : m_ids(ids), m_includeAnimations(includeAnimations), m_hide(hide)
    {
    }

    bool visitAnimation(KNode *node) override
    {
        if (!node->isDeleted() && m_includeAnimations)
            collectIfDiffers(node);
        return true;
    }
    bool visitPart(KNode *node) override
    {
        if (!node->isDeleted() && !node->isLocked())
            collectIfDiffers(node);
        return true;
    }
    // A locked part below keeps the group as it is; its other children are
    // still visited.
    bool visitGroup(KNode *node) override
    {
        const KGroupNode *group = node->asGroup();
        // The parent check leaves out the scene root.
        if (!node->isDeleted() && node->parent() && !(group && group->containsLockedPart()))
            collectIfDiffers(node);
        return true;
    }
    // Inactive model sets are not entered.
    bool visitModelSet(KNode *node) override
    {
        const KModelSetNode *set = node->asModelSet();
        return set && set->isActive();
    }

private:
    void collectIfDiffers(KNode *node)
    {
        // Listing just the nodes that will change lets undo apply the opposite state to the list
        // without touching nodes that were already hidden or shown.
        if (node->isHidden() != m_hide)
            m_ids->push_back(idOf(node));
    }

    std::vector<int32_t> *m_ids;
    bool m_includeAnimations;
    bool m_hide;
};

// ---- lock

// One rule for every kind of node.
class UniformVisitor : public KNodeVisitor {
public:
    bool visitCamera(KNode *node) override { return visit(node); }
    bool visitAnimation(KNode *node) override { return visit(node); }
    bool visitPart(KNode *node) override { return visit(node); }
    bool visitGroup(KNode *node) override { return visit(node); }
    bool visitModelSet(KNode *node) override { return visit(node); }

protected:
    virtual bool visit(KNode *node) = 0;
};

// Deleted subtrees are left as they are.
class LockStateVisitor : public UniformVisitor {
public:
    LockStateVisitor(std::vector<int32_t> *ids, bool lock) : m_ids(ids), m_lock(lock) {}

protected:
    bool visit(KNode *node) override
    {
        // Returning false keeps the walk out of the subtree.
        if (node->isDeleted())
            return false;
        // Same principle as for hiding: undo flips precisely the nodes that changed.
        if (node->isLocked() != m_lock)
            m_ids->push_back(idOf(node));
        return true;
    }

private:
    std::vector<int32_t> *m_ids;
    bool m_lock;
};

class AnyLockedVisitor : public UniformVisitor {
public:
    bool found() const { return m_found; }

protected:
    bool visit(KNode *node) override
    {
        if (node->isDeleted())
            return false;
        if (node->isLocked()) {
            // The flag stays set even if the walk goes on to siblings, so each query needs a fresh
            // visitor.
            m_found = true;
            return false;
        }
        return true;
    }

private:
    bool m_found = false;
};

// Texts of the created-node record by kind.
constexpr const char *kCreatedNodeTexts[] = {"Add animation", "Paste animation", "Duplicate node"};

} // namespace

// ---- KNodeDeleteStateCommand

KNodeDeleteStateCommand::KNodeDeleteStateCommand(const std::vector<KNode *> &nodes, bool includeEvents)
    : KUndoCommand(sceneCommandId(KSceneCommand::DeleteState), sceneCommandText(KSceneCommand::DeleteState, "Delete")),
      m_sceneManager(sceneManagerOf(nodes))
{
    if (!m_sceneManager)
        return;
    DeleteStateVisitor visitor(&m_affectedIds, includeEvents);
    for (KNode *node : nodes) {
        if (!node)
            continue;
        // The given ids serve as a check that there was something to delete; the work itself runs
        // on the affected ids.
        m_givenIds.push_back(idOf(node));
        node->accept(visitor);
    }
}

KNodeDeleteStateCommand::KNodeDeleteStateCommand(KNode *node, bool includeEvents)
    : KNodeDeleteStateCommand(std::vector<KNode *>{node}, includeEvents)
{
}

bool KNodeDeleteStateCommand::redo()
{
    if (m_givenIds.empty() || !m_sceneManager)
        return false;
    KCameraManager *cameras = m_sceneManager->cameraManager();
    // Fetched before anything is marked, to compare against the nodes being deleted.
    const KCameraNode *active = cameras ? cameras->activeCamera() : nullptr;
    bool activeDeleted = false;
    // Starts over on each redo, so undo revives what the latest redo marked and nothing deleted
    // earlier by other means.
    m_markedIds.clear();
    {
        // The block ends the lock before the signals go out, so their receivers do not run under
        // it.
        SceneLock lock(m_sceneManager);
        auto mark = [this](KNode *node) {
            // Affected nodes may already be deleted, for example a group marked while climbing
            // from its last child. Such nodes must not be listed, or undo would revive them
            // wrongly.
            if (node->isDeleted())
                return;
            node->setDeleted(true, false);
            m_markedIds.push_back(idOf(node));
        };
        forEachNode(m_sceneManager, m_affectedIds, [&](KNode *node) {
            mark(node);
            // Climbs from the deleted node and marks each group left without a live child. With
            // parts A and B in group G, deleting A leaves G alone; deleting B then marks G, and
            // the check moves on to G's parent. The first group with a live child ends the climb.
            for (KNode *up = node->parent(); up && emptiedGroup(up); up = up->parent())
                mark(up);
            if (node == active)
                activeDeleted = true;
        });
    }
    emit m_sceneManager->deleteStateUpdated();
    emit m_sceneManager->refreshMaterials();
    cameras = m_sceneManager->cameraManager();
    // Moves the view off a deleted camera to the free one, after the lock is released and the
    // signals are sent.
    if (activeDeleted && cameras)
        cameras->setActiveCamera(cameras->freeCamera());
    return true;
}

bool KNodeDeleteStateCommand::undo()
{
    if (m_givenIds.empty() || !m_sceneManager)
        return false;
    {
        SceneLock lock(m_sceneManager);
        // Includes the emptied groups, which would otherwise stay deleted above their restored
        // children.
        forEachNode(m_sceneManager, m_markedIds, [](KNode *node) { node->setDeleted(false, false); });
    }
    emit m_sceneManager->deleteStateUpdated();
    emit m_sceneManager->refreshMaterials();
    return true;
}

// ---- KNodeVisibilityCommand

KNodeVisibilityCommand::KNodeVisibilityCommand(int kind, KNode *node, KUndoCommand *parent)
    : KUndoCommand(sceneCommandId(KSceneCommand::CreatedNode), parent), m_kind(kind),
      m_nodeId(node ? idOf(node) : -1), m_sceneManager(node ? node->sceneManager() : nullptr)
{
    // Kinds 0 to 2 index the text table, so 1 reads "Paste animation"; other kinds set no text
    // here.
    if (kind >= 0 && kind < int(std::size(kCreatedNodeTexts)))
        setText(sceneCommandText(KSceneCommand::CreatedNode, kCreatedNodeTexts[kind]));
}

bool KNodeVisibilityCommand::redo()
{
    KNode *node = resolve(m_sceneManager, m_nodeId);
    if (!node)
        return false;
    // The caller has just created the node: the push itself changes nothing.
    if (m_firstRedoPending) {
        // Cleared just once, so every later redo really restores the node that undo deleted.
        m_firstRedoPending = false;
        return true;
    }
    node->setDeleted(false, recursive());
    emit m_sceneManager->deleteStateUpdated();
    return true;
}

bool KNodeVisibilityCommand::undo()
{
    KNode *node = resolve(m_sceneManager, m_nodeId);
    if (!node)
        return false;
    node->setDeleted(true, recursive());
    emit m_sceneManager->deleteStateUpdated();
    return true;
}

// ---- KNodeHiddenStateCommand

KNodeHiddenStateCommand::KNodeHiddenStateCommand(const std::vector<KNode *> &nodes, bool hide, bool includeAnimations)
    : KUndoCommand(sceneCommandId(KSceneCommand::HiddenState),
                   sceneCommandText(KSceneCommand::HiddenState, hide ? "Hide" : "Unhide")),
      m_sceneManager(sceneManagerOf(nodes)), m_hide(hide)
{
    // A node given along with its ancestor may be listed twice, which merely sets the same state
    // again.
    HideStateVisitor visitor(&m_affectedIds, includeAnimations, hide);
    for (KNode *node : nodes)
        if (node)
            node->accept(visitor);
}

KNodeHiddenStateCommand::KNodeHiddenStateCommand(KNode *node, bool hide)
    : KNodeHiddenStateCommand(std::vector<KNode *>{node}, hide, true)
{
}

// Needs a scene manager, which both callers check. The render refresh and the signal follow once
// after all nodes are set, not per node.
void KNodeHiddenStateCommand::apply(bool hide)
{
    forEachNode(m_sceneManager, m_affectedIds, [hide](KNode *node) {
        if (hide)
            node->hide(false, false);
        else
            node->unhide(false, false);
    });
    m_sceneManager->refreshRender(1);
    emit m_sceneManager->visibilityUpdated();
}

bool KNodeHiddenStateCommand::redo()
{
    if (m_affectedIds.empty() || !m_sceneManager)
        return false;
    apply(m_hide);
    // Redo clears the selection whether it hides or unhides; undo leaves it as it is.
    if (KSelection *selection = m_sceneManager->selection())
        selection->clear(true);
    return true;
}

bool KNodeHiddenStateCommand::undo()
{
    if (!m_sceneManager)
        return false;
    apply(!m_hide);
    return true;
}

bool isShownAlone(const std::vector<KNode *> &nodes)
{
    vyrScene_manager *manager = sceneManagerOf(nodes);
    if (!manager || !manager->root())
        return false;
    std::vector<int32_t> hideable;
    // Gathers what could still be hidden: visible, unlocked parts and groups in active model sets.
    // Animations are left out, and so are locked parts and the groups containing them.
    HideStateVisitor visitor(&hideable, false, true);
    manager->root()->accept(visitor);
    // With nothing left to hide, no node counts as shown alone.
    if (hideable.empty())
        return false;
    // Strikes out the given nodes and their ancestors; whatever remains is visible besides them.
    // With visible parts P1 and P2 in group G and P1 given, P1 and G go and P2 remains, so the
    // answer is false. Once P2 is hidden it is true. Visible parts below a given group are not
    // struck out unless they are given too.
    for (const KNode *node : nodes) {
        for (const KNode *up = node; up; up = up->parent()) {
            auto it = std::find(hideable.begin(), hideable.end(), idOf(up));
            if (it != hideable.end())
                hideable.erase(it);
        }
    }
    return hideable.empty();
}

// ---- KNodeLockStateCommand

bool anyNodeLocked(const std::vector<KNode *> &nodes)
{
    for (KNode *node : nodes) {
        if (!node)
            continue;
        // Asked directly first, because the visitor passes over deleted nodes and would miss a
        // lock on a given one.
        if (node->isLocked())
            return true;
        AnyLockedVisitor visitor;
        node->accept(visitor);
        if (visitor.found())
            return true;
    }
    return false;
}

KNodeLockStateCommand::KNodeLockStateCommand(const std::vector<KNode *> &nodes, bool lock)
    : KUndoCommand(sceneCommandId(KSceneCommand::LockState),
                   sceneCommandText(KSceneCommand::LockState, lock ? "Lock" : "Unlock")),
      m_lock(lock), m_sceneManager(sceneManagerOf(nodes))
{
    LockStateVisitor visitor(&m_affectedIds, lock);
    for (KNode *node : nodes) {
        if (!node)
            continue;
        // Unlocking skips nodes with no lock on or below them, so their ancestors stay locked.
        // Otherwise the unbroken run of locked ancestors is added: for P in locked G in locked H
        // under an unlocked root, G and H are listed, then P. Siblings of P keep their own locks.
        // Two nodes under G list G twice, which does no harm as the same value is set again.
        if (!lock) {
            if (!anyNodeLocked({node}))
                continue;
            // A node under locked ancestors only comes free with them.
            for (KNode *up = node->parent(); up && up->isLocked(); up = up->parent())
                m_affectedIds.push_back(idOf(up));
        }
        node->accept(visitor);
    }
}

KNodeLockStateCommand::KNodeLockStateCommand(KNode *node, bool lock)
    : KNodeLockStateCommand(std::vector<KNode *>{node}, lock)
{
}

// Each listed node had the opposite lock state at construction, so redo and undo can share this
// function with the flag reversed.
void KNodeLockStateCommand::apply(bool lock)
{
    forEachNode(m_sceneManager, m_affectedIds, [lock](KNode *node) { node->setLocked(lock, false); });
    emit m_sceneManager->visibilityUpdated();
}

bool KNodeLockStateCommand::redo()
{
    if (m_affectedIds.empty() || !m_sceneManager)
        return false;
    apply(m_lock);
    return true;
}

bool KNodeLockStateCommand::undo()
{
    if (!m_sceneManager)
        return false;
    apply(!m_lock);
    return true;
}

// ---- KNodeRenameCommand

KNodeRenameCommand::KNodeRenameCommand(const QString &newName, KNode *node)
    : KUndoCommand(sceneCommandId(KSceneCommand::Rename),
                   sceneCommandText(KSceneCommand::Rename,
                                    node && node->isModelSet() ? "Rename Model Set" : "Rename Node")),
      m_oldName(node ? node->name() : QString()), m_newName(newName), m_nodeId(node ? idOf(node) : -1),
      m_sceneManager(node ? node->sceneManager() : nullptr)
{
}

bool KNodeRenameCommand::redo()
{
    KNode *node = resolve(m_sceneManager, m_nodeId);
    // A rename to the current name reports false and sends no signal.
    if (!node || node->name() == m_newName)
        return false;
    node->setName(m_newName);
    emit m_sceneManager->nodeRenamed(node);
    return true;
}

bool KNodeRenameCommand::undo()
{
    KNode *node = resolve(m_sceneManager, m_nodeId);
    if (!node)
        return false;
    // Restores the name read at construction, without comparing it with the current one.
    node->setName(m_oldName);
    emit m_sceneManager->nodeRenamed(node);
    return true;
}
