/*
 * Finds, activates, cycles and creates the model sets of the scene. The lookups start from
 * usableModelSets, which asks the scene manager for its sets on each call, so no list is cached
 * here. Switching, changing the always-active flag and copying into an active set end in
 * activateModelSets, which compares the wanted state with the present one and touches only the
 * sets that differ, inside one hierarchy update. addModelSet makes an engine group that starts
 * inactive and hidden, wraps it in a node, lets copyNodesToModelSet fill it, adjusts the copies as
 * its flags ask and only then activates the set if requested.
 */
#include "kscene/scene/document/kmodelsetmanager.h"

#include <algorithm>
#include <cmath>
#include <map>

#include "kscene/scene/iscenecontroller.h"
#include "kscene/scene/nodes/kgroupnode.h"
#include "kscene/scene/commands/kmaterialcommands.h"
#include "kscene/scene/nodes/kmodelsetnode.h"
#include "kscene/scene/document/vyrscenemanager.h"
#include "rtapi/api/vyrrt_api.h"
#include "rtapi/api/vyrrt_render_options.h"
#include "rtapi/settings/vyrrt_settings.h"
#include "vyrrender/scene/vyrgeometryupdate.h"
#include "vyrrender/core/vyrrender.h"
#include "vyrrender/render/vyrrenderers.h"
#include "vyrrender/scene/vyrscenedoc.h"

namespace {

// How far from zero the animation time must be before addModelSet moves it: 0.005 is left alone,
// while 2.5 is set to 0 for the copying and restored afterwards.
constexpr float kTimeTolerance = 0.01f;

// The soft-delete state only: an inactive set still counts as usable.
bool softDeleted(KModelSetNode *set) { return set->KNode::isDeleted(); }

bool contains(const std::vector<KModelSetNode *> &list, const KModelSetNode *set)
{
    return std::find(list.begin(), list.end(), set) != list.end();
}

// Null when the set has no engine group, which makes setActiveSceneSetName clear the setting. The
// text belongs to the group, so it must be used while the group lives.
const char *engineGroupName(KModelSetNode *set)
{
    vyrGroup *group = set->engineGroup();
    return group ? group->name : nullptr;
}

// The engine picks up changed group flags and new groups on the next frame.
void requestGeometryUpdate(vyrScene *scene)
{
    if (scene)
        vyr_render_update(scene);
}

// Acts on the animations, parts and groups the test picks; a node it acted
// on is not entered.
class NodeAction : public KNodeVisitor {
public:
    using Test = bool (*)(KNode *);
    using Act = void (*)(KNode *);

    NodeAction(Test picks, Act act) : m_picks(picks), m_act(act) {}
    // The action is tried first: if it was applied, the visit answers false and the subtree is
    // skipped; otherwise the default visit decides whether to descend.
    bool visitAnimation(KNode *node) override { return !apply(node) && KNodeVisitor::visitAnimation(node); }
    bool visitPart(KNode *node) override { return !apply(node) && KNodeVisitor::visitPart(node); }
    bool visitGroup(KNode *node) override { return !apply(node) && KNodeVisitor::visitGroup(node); }

private:
    bool apply(KNode *node)
    {
        if (!m_picks(node))
            return false;
        m_act(node);
        return true;
    }

    Test m_picks;
    Act m_act;
};

bool liveHidden(KNode *node) { return !node->isDeleted() && node->isHidden(); }

// Below the set, not the set itself: a new set is still inactive, which
// the default visits treat as deleted.
void actBelow(KModelSetNode *set, NodeAction::Test picks, NodeAction::Act act)
{
    if (!set)
        return;
    NodeAction action(picks, act);
    // The loop runs over its own copy of the child list, so an action that changes the set's
    // children cannot invalidate the iteration.
    const std::vector<KNode *> children = set->children();
    for (KNode *child : children)
        child->accept(action);
}

} // namespace

std::vector<KModelSetNode *> KModelSetManager::usableModelSets(bool includeAlwaysActive) const
{
    std::vector<KModelSetNode *> out;
    for (KModelSetNode *set : m_sceneManager->modelSets()) {
        if (softDeleted(set) || (set->isAlwaysActive() && !includeAlwaysActive))
            continue;
        out.push_back(set);
    }
    return out;
}

std::vector<KModelSetNode *> KModelSetManager::activeModelSets() const
{
    std::vector<KModelSetNode *> out;
    for (KModelSetNode *set : usableModelSets(true))
        if (set->isActive())
            out.push_back(set);
    return out;
}

std::vector<KModelSetNode *> KModelSetManager::alwaysActiveModelSets() const
{
    std::vector<KModelSetNode *> out;
    for (KModelSetNode *set : usableModelSets(true))
        if (set->isAlwaysActive())
            out.push_back(set);
    return out;
}

// The match is exact, and with duplicate names the first set in list order wins. hasModelSetNamed
// ignores case, so for a set called "Set 1" it accepts "set 1" while this lookup returns null.
KModelSetNode *KModelSetManager::modelSetByName(const QString &name) const
{
    for (KModelSetNode *set : usableModelSets(true))
        if (set->name() == name)
            return set;
    return nullptr;
}

QStringList KModelSetManager::modelSetNames() const
{
    QStringList names;
    for (KModelSetNode *set : usableModelSets(true))
        names << set->name();
    return names;
}

bool KModelSetManager::hasModelSetNamed(const QString &name) const
{
    return modelSetNames().contains(name, Qt::CaseInsensitive);
}

QString KModelSetManager::uniqueModelSetName(const QString &base) const
{
    const QStringList names = modelSetNames();
    for (int n = 1;; ++n) {
        const QString candidate = QStringLiteral("%1 %2").arg(base, QString::number(n));
        if (!names.contains(candidate, Qt::CaseSensitive))
            return candidate;
    }
}

// The request is only ever looked up while looping over the usable sets, so a soft-deleted set in
// it is ignored. An empty request leaves just the always-active sets on.
void KModelSetManager::activateModelSets(std::vector<KModelSetNode *> requested)
{
    const std::vector<KModelSetNode *> usable = usableModelSets(true);
    if (usable.empty())
        return;
    requested.erase(std::remove(requested.begin(), requested.end(), nullptr), requested.end());
    auto wanted = [&](KModelSetNode *set) { return set->isAlwaysActive() || contains(requested, set); };
    // A wanted set needs work only while it is inactive. An unwanted one needs it when it is
    // active, but also when its node is already inactive and the engine group lacks KGF_INACTIVE,
    // so that node and group end up agreeing.
    auto needsChange = [&](KModelSetNode *set) {
        return wanted(set) ? !set->isActive() : set->isActive() || !(set->groupFlags() & KGF_INACTIVE);
    };
    // A hierarchy update waits for the running render pass: none when the
    // sets already are as asked (every load asks for the sets it has).
    if (std::none_of(usable.begin(), usable.end(), needsChange))
        return;

    m_sceneManager->beginHierarchyUpdate();
    // Only sets switched on by this call count, and the last in list order wins. With A active,
    // requesting A and B records B; requesting just A afterwards switches B off, activates nothing
    // and so passes null to the setting.
    KModelSetNode *lastActivated = nullptr;
    for (KModelSetNode *set : usable) {
        if (!needsChange(set))
            continue;
        const bool on = wanted(set);
        set->setActive(on);
        if (on)
            lastActivated = set;
    }
    // Activation changes what the whole hierarchy shows.
    vyr_group_update_new_geometry(m_sceneManager->engineScene(), nullptr);
    m_sceneManager->endHierarchyUpdate();
    m_sceneManager->refreshRender(1);
    m_sceneManager->updateStatistics();
    setActiveSceneSetName(lastActivated ? engineGroupName(lastActivated) : nullptr);
    // Sent last, once the flags and the setting have been changed, and not at all when the early
    // return above found nothing to do.
    emit m_sceneManager->modelSetsActivated();
}

void KModelSetManager::setActiveSceneSetName(const char *name)
{
    vyrRT_api *api = m_sceneManager->renderApi();
    if (!api)
        return;
    vyrRT_settings record{};
    // The facade copies the text before the call returns.
    vyrRT_settings_words::put<const char *>(record, 0, name);
    api->settings_set(KSS_ACTIVE_SCENE_SET, &record);
}

// Starts from the first active set that is not always active and steps to its neighbour, wrapping
// at both ends. Always-active sets are never a stop, because they stay on whatever is chosen.
QString KModelSetManager::switchModelSet(bool forward)
{
    const std::vector<KModelSetNode *> usable = usableModelSets(true);
    if (usable.empty())
        return QString();
    const int n = int(usable.size());
    int ordinary = 0;
    int index = -1;
    for (int i = 0; i < n; ++i) {
        if (usable[size_t(i)]->isAlwaysActive())
            continue;
        ++ordinary;
        if (index == -1 && usable[size_t(i)]->isActive())
            index = i;
    }
    if (ordinary == 0)
        return QString();
    // With A, X, B, C where X is always active and A is the current set, forward passes index 1
    // and lands on B at 2, and backward wraps from 0 to C at 3. If no ordinary set is active,
    // index is -1, so forward begins at 0 and backward at 3. A single ordinary set that is already
    // active is simply requested again.
    if (index == -1 || ordinary > 1) {
        // Ends because at least one ordinary set exists; the ordinary == 0 return above must stay
        // ahead of it.
        do
            index = forward ? (index + 1) % n : (index <= 0 ? n - 1 : index - 1);
        while (usable[size_t(index)]->isAlwaysActive());
    }
    KModelSetNode *next = usable[size_t(index)];
    activateModelSets({next});
    return next->name();
}

void KModelSetManager::setAlwaysActive(const std::vector<KModelSetNode *> &sets, bool on)
{
    for (KModelSetNode *set : sets)
        if (set)
            set->setAlwaysActive(on);
    // Read after the flags have changed: a set that gained the flag is switched on even if it is
    // not in this list, and one that lost it stays on if it is still active.
    activateModelSets(activeModelSets());
}

// Clones the nodes into the target and rebuilds the groups above them there, so each copy sits at
// the same group depth as its source. Groups already present in the target are reused through
// findCounterpart and are not among the returned ids.
std::vector<vyr::ObjectId> KModelSetManager::copyNodesToModelSet(const std::vector<KNode *> &nodes,
                                                                 KModelSetNode *target, bool keepAnimationLinks)
{
    std::vector<vyr::ObjectId> ids;
    KNode *root = m_sceneManager->root();
    if (!target || !root)
        return ids;
    if (keepAnimationLinks)
        linkUnlinkedAnimations(nodes);

    // A part is copied with its animations.
    std::vector<KNode *> work;
    for (KNode *node : topmostNodes(nodes)) {
        if (node->isAnimation() && node->parent() && node->parent()->isPart())
            node = node->parent();
        // Two chosen animations of one part both turn into that part; without this check it would
        // be cloned twice.
        if (std::find(work.begin(), work.end(), node) == work.end())
            work.push_back(node);
    }
    // Replacing animations by their parts can bring in a part that lies above another entry, so
    // the list is filtered once more.
    work = topmostNodes(work);

    std::map<KGroupNode *, KGroupNode *> copiedGroups;
    for (KNode *node : work) {
        KNode *destination = target;
        KNode *parent = node->parent();
        if (parent && parent != root && !parent->isModelSet()) {
            std::vector<KGroupNode *> chain;
            // Collected from the inside out, stopping below the root or the model set. For
            // root/G1/G2/N this gives G2, G1; the loop below walks it backwards, so G1 exists in
            // the target before G2 is made inside it.
            for (KNode *a = parent; a && a != root && !a->isModelSet(); a = a->parent())
                if (KGroupNode *group = a->asGroup())
                    chain.push_back(group);
            for (auto it = chain.rbegin(); it != chain.rend(); ++it) {
                KGroupNode *ancestor = *it;
                KGroupNode *counterpart = nullptr;
                auto copied = copiedGroups.find(ancestor);
                // Groups made during this call are found here first, so a second node from the
                // same group joins the first one instead of getting a group of its own.
                if (copied != copiedGroups.end())
                    counterpart = copied->second;
                else
                    counterpart = target->findCounterpart(ancestor);
                if (!counterpart) {
                    counterpart = ancestor->cloneEmpty(destination);
                    // The node is still cloned, into the deepest group reached so far.
                    if (!counterpart)
                        break;
                    ids.push_back(counterpart->objectId());
                    copiedGroups[ancestor] = counterpart;
                }
                destination = counterpart;
            }
        }
        if (KNode *copy = node->clone(destination, false))
            ids.push_back(copy->objectId());
    }
    if (!keepAnimationLinks)
        unlinkedAnimations(target);
    if (target->isActive()) {
        // activateModelSets skips sets that are already active, so the target is switched off
        // first to make it go through activation again with its new content. Because
        // activeModelSets then leaves it out, it is added back by hand.
        target->setActive(false);
        std::vector<KModelSetNode *> active = activeModelSets();
        active.push_back(target);
        activateModelSets(active);
    }
    return ids;
}

KModelSetNode *KModelSetManager::addModelSet(const QString &name, bool keepMaterials, bool copyAnimations,
                                             bool keepAnimationLinks, bool keepHiddenObjects, bool lockHiddenObjects,
                                             const std::vector<KNode *> &nodes, bool activate, bool unhideAll,
                                             bool unlockAll)
{
    vyrRT_api *api = m_sceneManager->renderApi();
    vyrScene *scene = m_sceneManager->engineScene();
    KNode *root = m_sceneManager->root();
    KGroupNode *rootGroup = root ? root->asGroup() : nullptr;
    vyrGroup *top = rootGroup ? rootGroup->engineGroup() : nullptr;
    // Without a root group there is no node to hold the set: leave the
    // engine as it is rather than add a group nothing shows.
    if (!api || !scene || !top)
        return nullptr;

    vyrRT_render_options options;
    api->render_options_get(options);
    const float time = options.animation_set_time;
    // The nodes are cloned at time 0; the user's time comes back only after the hierarchy update
    // has ended.
    const bool timeChanged = std::fabs(time) > kTimeTolerance;
    if (timeChanged)
        api->set_time(0.f);

    m_sceneManager->beginHierarchyUpdate();
    vyr_progress_set(scene, "", 0.0);
    const QByteArray utf8 = name.toUtf8();
    KModelSetNode *set = nullptr;
    vyrGroup_item *item = vyr_group_add(scene, top, utf8.constData());
    if (item) {
        auto *group = static_cast<vyrGroup *>(item->ref);
        // Set before the node is built, so the set starts out inactive and the copying below does
        // not take the reactivation path for active targets.
        group->flags |= KGF_MODEL_SET | KGF_INACTIVE | KGF_HIDDEN;
        vyr_group_model_set_name_set(group, utf8.constData());
        set = new KModelSetNode(m_sceneManager, item, rootGroup);
        set->setGroupTexts(utf8.constData(), vyr_group_text(group, 1));
        copyNodesToModelSet(nodes, set, copyAnimations ? keepAnimationLinks : false);
        rootGroup->insertChildAfter(set, nullptr);
    }
    // The new set's group is new geometry; without one the flags still changed.
    if (!item || !vyr_group_update_new_geometry(scene, item))
        requestGeometryUpdate(scene);
    vyr_scene_hierarchy_update_locations(scene);
    m_sceneManager->endHierarchyUpdate();
    if (timeChanged) {
        api->set_time(time);
        api->sync();
    }
    emit m_sceneManager->sceneRebuilt();

    if (set) {
        if (!keepMaterials) {
            // Part of creating the set, not an undoable step of its own.
            KMakeMaterialsUniqueCommand unique({set});
            unique.redo();
        }
        if (!copyAnimations)
            deleteAllAnimations(set);
        else if (!keepAnimationLinks)
            unlinkedAnimations(set);
        // The first matching flag wins: unhideAll overrides both others, and lockHiddenObjects
        // matters only when hidden objects are kept and not unhidden.
        if (unhideAll)
            unhideAllChildren(set);
        else if (!keepHiddenObjects)
            deleteAllHiddenObjects(set);
        else if (lockHiddenObjects)
            actBelow(set, liveHidden, [](KNode *node) { node->setLocked(true, true); });
        // Runs after the locking of hidden nodes, so with both flags given the new locks are
        // removed again.
        if (unlockAll)
            stripAllLocks(set);
    }
    if (activate) {
        api->sync();
        // The new set is the only one requested, so other sets go inactive unless they are always
        // active.
        activateModelSets(set ? std::vector<KModelSetNode *>{set} : std::vector<KModelSetNode *>{});
    }
    if (set)
        if (KModelSetObserver *observer = m_sceneManager->modelSetObserver())
            observer->modelSetsCreated({set});
    return set;
}

void KModelSetManager::deleteAllAnimations(KModelSetNode *set)
{
    actBelow(set, [](KNode *node) { return node->isAnimation(); }, [](KNode *node) { node->setDeleted(true, true); });
}

void KModelSetManager::deleteAllHiddenObjects(KModelSetNode *set)
{
    actBelow(set, liveHidden, [](KNode *node) { node->setDeleted(true, true); });
}

void KModelSetManager::unhideAllChildren(KModelSetNode *set)
{
    actBelow(set, liveHidden, [](KNode *node) { node->unhide(true, false); });
}

void KModelSetManager::stripAllLocks(KModelSetNode *set)
{
    actBelow(set, [](KNode *node) { return node->isLocked(); }, [](KNode *node) { node->setLocked(false, true); });
}
