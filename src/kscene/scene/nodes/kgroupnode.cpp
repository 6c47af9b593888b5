/*
 * Maps engine groups to scene nodes and carries out the edits made on them: hiding, locking,
 * deleting, copying and comparing. Flag changes go to the engine group's flag word; hidden and
 * deleted are also cached in the node, so both must change together, while lock and mark are read
 * from the word each time. Hiding can spread to the parents and unhiding clears them, whereas
 * locking and deleting only go down. Copies are made in the engine first, and nodes are then built
 * over them. The functions at the end walk subtrees with a visitor to find multi-materials.
 */
#include "kscene/scene/nodes/kgroupnode.h"

#include <algorithm>
#include <set>

#include <QtCore/QSet>

#include "kscene/scene/document/kcameramanager.h"
#include "kscene/scene/nodes/kcameranode.h"
#include "kscene/scene/nodes/kmodelsetnode.h"
#include "kscene/scene/nodes/kpartnode.h"
#include "kscene/scene/nodes/kscenetreebuilder.h"
#include "kscene/scene/document/vyrscenemanager.h"
#include "rtapi/api/vyrrt_api.h"
#include "vyrrender/scene/vyrhierarchyedit.h"
#include "vyrrender/scene/vyrimportmerge.h"
#include "vyrrender/scene/vyrscenedb.h"
#include "vyrrender/scene/vyrscenedoc.h"

namespace {

const char kGroupMarker[] = ":--vyr--";
const char kNoCollapseMarker[] = "--nocollapse--";
const char kSkippedCameraName[] = "last_active";

// Cameras that come with a copy get names of their own before their nodes
// exist, as camera clones do: camera events find their camera by name.
void nameCopiedCameras(KCameraManager *cameras, vyrGroup *group, QSet<QString> &taken)
{
    // The taken set is shared by the whole recursion, so two cameras in different subgroups of one
    // copy cannot end up with the same name.
    for (vyrGroup_item *item = group ? group->first_item : nullptr; item; item = item->next) {
        if (item->kind == VYR_ITEM_GROUP) {
            nameCopiedCameras(cameras, static_cast<vyrGroup *>(item->ref), taken);
            continue;
        }
        auto *camera = item->kind == VYR_ITEM_CAMERA ? static_cast<vyrCamera *>(item->ref) : nullptr;
        // Cameras with the skip bit or the reserved name keep their name and take no place in the
        // taken set.
        if (!camera || (camera->flags & KCF_SKIPPED) || qstrcmp(camera->name, kSkippedCameraName) == 0)
            continue;
        const QString unique = cameras->uniqueCameraName(QString::fromUtf8(camera->name ? camera->name : ""));
        QString name = unique;
        // The manager may give the same answer twice, since names handed out in this copy have no
        // nodes yet. If it returns "Cam" for three cameras, they become "Cam", "Cam (2)" and "Cam
        // (3)".
        for (int n = 2; taken.contains(name); ++n)
            name = QStringLiteral("%1 (%2)").arg(unique, QString::number(n));
        taken.insert(name);
        vyr_camera_set_name(camera, name.toUtf8().constData());
    }
}

} // namespace

KGroupNode::KGroupNode(vyrScene_manager *sceneManager, vyrGroup_item *item, KNode *parent)
    : KNode(sceneManager, item, parent)
{
    m_kind = KN_GROUP;
    vyrGroup *group = engineGroup();
    if (!group)
        return;
    m_name = QString::fromUtf8(group->name ? group->name : "");
    m_noCollapse = group->flags & KGF_NO_COLLAPSE;
    // The tree builder sets the no-collapse bit on every group it shows, so
    // the marker is cut off in any case: a second build must show the same
    // names as the first.
    const int at = m_name.indexOf(QLatin1String(kGroupMarker));
    // For "Wheel:--vyr----nocollapse--" the marker is found at 5, the second marker after it sets
    // m_noCollapse, and the name is cut to "Wheel". The second search starts at the first marker,
    // so the same text earlier in the name does not count.
    if (at >= 0) {
        if (m_name.indexOf(QLatin1String(kNoCollapseMarker), at) >= 0)
            m_noCollapse = true;
        m_name.truncate(at);
    }
    m_deleted = group->flags & KGF_DELETED;
    m_hidden = group->flags & KGF_HIDDEN;
    m_worldTransform = vyr_group_to_world(group);
    m_inputTransform = group->input_transform;
    m_localTransform = group->local_transform;
}

vyrGroup *KGroupNode::engineGroup() const
{
    return vyr_item_group(m_groupItem);
}

vyrGroup *KGroupNode::engineGroupOf(KNode *node)
{
    KGroupNode *group = node ? node->asGroup() : nullptr;
    return group ? group->engineGroup() : nullptr;
}

uint32_t KGroupNode::groupFlags() const
{
    // With no engine group the word reads as 0, so every flag test on it is false.
    const vyrGroup *group = engineGroup();
    return group ? group->flags : 0;
}

void KGroupNode::setGroupFlags(uint32_t bits)
{
    if (vyrGroup *group = engineGroup())
        group->flags |= bits;
}

void KGroupNode::clearGroupFlags(uint32_t bits)
{
    if (vyrGroup *group = engineGroup())
        group->flags &= ~bits;
}

void KGroupNode::setNoCollapse(bool on)
{
    if (vyrGroup *group = engineGroup())
        group->flags = withBits(group->flags, KGF_NO_COLLAPSE, on);
}

void KGroupNode::accept(KNodeVisitor &visitor)
{
    if (visitor.visitGroup(this))
        for (KNode *child : m_children)
            child->accept(visitor);
}

int KGroupNode::type()
{
    // A group is top level when its parent is the root, which has no parent itself, or a model
    // set.
    if (m_parent && (!m_parent->parent() || m_parent->isModelSet()))
        return KNT_TOP_LEVEL_GROUP;
    return KNT_GROUP;
}

void KGroupNode::setName(const QString &name)
{
    if (name == m_name)
        return;
    vyr_group_set_name(engineGroup(), name.toUtf8().constData());
    m_name = name;
}

bool KGroupNode::hide(bool recursive, bool force)
{
    // A locked group can only be changed with force, but a deleted one not even then. The result
    // is the current state, which may already be hidden.
    if ((isLocked() && !force) || isDeleted())
        return m_hidden;
    if (recursive && !m_children.empty()) {
        bool all = true;
        // The call stands before the && so that it runs for each child even after one has refused.
        // The group itself is hidden only if all children report hidden; one locked child left
        // visible keeps it visible.
        for (KNode *child : m_children)
            all = child->hide(recursive, force) && all;
        if (all) {
            setGroupFlags(KGF_HIDDEN);
            m_hidden = true;
        }
    } else {
        setGroupFlags(KGF_HIDDEN);
        m_hidden = true;
    }
    // When the last visible child goes, the parent is hidden too, and its own hide call carries
    // this further up. With B and C in group A under a model set, hiding B leaves A alone, and
    // hiding C hides A and stops there. The root and model sets are left out; a set's hidden state
    // follows its active state instead.
    if (m_parent && m_parent->parent() && !m_parent->isModelSet()) {
        const auto &siblings = m_parent->children();
        if (std::all_of(siblings.begin(), siblings.end(), [](KNode *n) { return n->isHidden(); }))
            m_parent->hide(false, force);
    }
    return m_hidden;
}

bool KGroupNode::unhide(bool recursive, bool force)
{
    if ((isLocked() && !force) || isDeleted())
        return false;
    clearGroupFlags(KGF_HIDDEN);
    m_hidden = false;
    if (recursive)
        for (KNode *child : m_children)
            child->unhide(recursive, force);
    // A hidden ancestor would keep this group out of sight, so each one is cleared, whether it is
    // locked or not. The walk does not stop at a visible ancestor, since a hidden one may lie
    // above it. Siblings keep their state.
    for (KNode *up = m_parent; up; up = up->parent()) {
        KGroupNode *group = up->asGroup();
        if (group && group->isHidden()) {
            group->clearGroupFlags(KGF_HIDDEN);
            group->setHiddenState(false);
        }
    }
    return true;
}

bool KGroupNode::setDeleted(bool deleted, bool recursive)
{
    if (deleted != m_deleted) {
        m_deleted = deleted;
        if (vyrGroup *group = engineGroup())
            group->flags = withBits(group->flags, KGF_DELETED, deleted);
    }
    if (recursive)
        for (KNode *child : m_children)
            child->setDeleted(deleted, recursive);
    return m_deleted;
}

void KGroupNode::setLocked(bool locked, bool recursive)
{
    if (vyrGroup *group = engineGroup())
        group->flags = withBits(group->flags, KGF_LOCKED, locked);
    if (recursive)
        for (KNode *child : m_children)
            child->setLocked(locked, true);
}

bool KGroupNode::isLocked() const { return groupFlags() & KGF_LOCKED; }

void KGroupNode::setMarked(bool marked)
{
    if (vyrGroup *group = engineGroup())
        group->flags = withBits(group->flags, KGF_MARK, marked);
}

bool KGroupNode::isMarked() const { return groupFlags() & KGF_MARK; }

bool KGroupNode::hasPrimitives() const
{
    return std::any_of(m_children.begin(), m_children.end(), [](KNode *n) { return n->hasPrimitives(); });
}

bool KGroupNode::extendBounds(double min[3], double max[3], SkipPredicate skip)
{
    // The predicate is asked about the group before its children, so skipping a group leaves out
    // everything below it.
    if (skip && skip(this))
        return false;
    bool any = false;
    for (KNode *child : m_children)
        if (!child->isDeleted())
            any = child->extendBounds(min, max, skip) || any;
    return any;
}

bool KGroupNode::bounds(double min[3], double max[3])
{
    vyrVector low, high;
    const bool got = vyr_group_world_bounds(engineGroup(), low, high);
    return storeBox(got, low, high, min, max);
}

KNode *KGroupNode::clone(KNode *newParent, bool flag)
{
    vyrGroup *target = engineGroupOf(newParent);
    vyrScene *scene = m_sceneManager ? m_sceneManager->engineScene() : nullptr;
    if (!target || !scene || !engineGroup())
        return nullptr;
    vyrGroup_item *copy = vyr_group_clone(scene, m_groupItem, flag);
    if (!copy)
        return nullptr;
    vyr_group_add_item(scene, target, copy);
    KCameraManager *cameras = m_sceneManager->cameraManager();
    if (cameras) {
        QSet<QString> taken;
        // This has to happen before buildChildren: a camera node reads the engine name once, in
        // its constructor, and would keep the original's name.
        nameCopiedCameras(cameras, static_cast<vyrGroup *>(copy->ref), taken);
    }
    KGroupNode *node = adoptCopy(copy, newParent);
    m_sceneManager->beginClone();
    // adoptCopy makes only the node of the copied group itself; the nodes below it are built here
    // from the engine items that came along.
    SceneTreeBuilder(m_sceneManager, cameras).buildChildren(node, node->engineGroup());
    m_sceneManager->endClone();
    if (newParent->isModelSet())
        node->setShownInTree(true);
    return node;
}

std::vector<vyrGroup_item *> KGroupNode::chunks(int type) { return groupChunks(engineGroup(), type); }

int KGroupNode::renderLayer()
{
    std::set<int> layers;
    for (KNode *child : m_children)
        if (child->isPart())
            layers.insert(child->renderLayer());
    // Only direct parts count, not those in subgroups. Parts on layers 3 and 3 give 3; parts on 3
    // and 5, or no parts at all, give -2.
    return layers.size() == 1 ? *layers.begin() : -2;
}

vyr::MaterialId KGroupNode::materialId() const
{
    vyr::MaterialId common;
    bool any = false;
    for (KNode *child : m_children) {
        if ((!child->isGroup() && !child->isPart()) || child->isDeleted())
            continue;
        const vyr::MaterialId id = child->materialId();
        // One child without a valid material, or with a different one, makes the answer invalid
        // for the whole group. Subgroups answer for their own parts by the same rule. Deleted
        // children and those that are neither group nor part have no say.
        if (!id.isValid() || (any && id != common))
            return vyr::MaterialId();
        common = id;
        any = true;
    }
    return common;
}

bool KGroupNode::containsLockedPart() const
{
    for (KNode *child : m_children) {
        if (child->isPart() && child->isLocked())
            return true;
        if (KGroupNode *group = child->asGroup(); group && group->containsLockedPart())
            return true;
    }
    return false;
}

bool KGroupNode::sameNameAndTransforms(const KNode *other) const
{
    return other && name() == other->name() && m_worldTransform == other->worldTransform() &&
           m_inputTransform == other->inputTransform() && m_localTransform == other->localTransform();
}

KGroupNode *KGroupNode::findCounterpart(KNode *other)
{
    // A match needs the same name and transforms here and also along the parents, so that equal
    // groups in different places are told apart.
    if (other && sameNameAndTransforms(other) && !isDeleted()) {
        KNode *a = m_parent && m_parent->isGroup() ? m_parent : nullptr;
        KNode *b = other->parent() && other->parent()->isGroup() ? other->parent() : nullptr;
        bool match = true;
        while (a) {
            if (!b || a->isModelSet() != b->isModelSet()) {
                match = false;
                break;
            }
            // Reaching a model set on both sides ends the comparison without looking at the sets'
            // names, so a group in one variant can be matched with its twin in another.
            if (a->isModelSet())
                break;
            if (!a->asGroup()->sameNameAndTransforms(b)) {
                match = false;
                break;
            }
            a = a->parent() && a->parent()->isGroup() ? a->parent() : nullptr;
            b = b->parent() && b->parent()->isGroup() ? b->parent() : nullptr;
        }
        if (match)
            return this;
    }
    // The group itself is tried first and then its subgroups in child order, so the first match in
    // depth-first order wins.
    for (KNode *child : m_children)
        if (KGroupNode *group = child->asGroup())
            if (KGroupNode *found = group->findCounterpart(other))
                return found;
    return nullptr;
}

KGroupNode *KGroupNode::cloneEmpty(KNode *newParent)
{
    vyrGroup *target = engineGroupOf(newParent);
    vyrScene *scene = m_sceneManager ? m_sceneManager->engineScene() : nullptr;
    if (!target || !scene || !engineGroup())
        return nullptr;
    // The library's plain item clone leaves a group's items behind.
    vyrGroup_item *copy = vyr_group_item_clone(scene, m_groupItem);
    if (!copy)
        return nullptr;
    vyr_group_add_item(scene, target, copy);
    KGroupNode *node = adoptCopy(copy, newParent);
    // The copy takes over the source's flag word, so the hidden bit is cleared in the engine and
    // in the node; an empty copy of a hidden group starts out visible.
    node->clearGroupFlags(KGF_HIDDEN);
    node->m_hidden = false;
    node->m_shownInTree = m_shownInTree;
    return node;
}

KGroupNode *KGroupNode::adoptCopy(vyrGroup_item *copy, KNode *newParent)
{
    auto *node = new KGroupNode(m_sceneManager, copy, newParent);
    // Copies carry the no-collapse bit the tree builder gave the source,
    // which would bring back the group marker in their names.
    node->m_name = m_name;
    node->m_noCollapse = m_noCollapse;
    newParent->appendChild(node);
    return node;
}

KGroupNode *KGroupNode::addGroup(const QString &name)
{
    if (!m_sceneManager)
        return nullptr;
    // A group added to the root goes into the first active model set, if there is one. The test
    // against this keeps a set that has no parent from calling itself forever.
    if (!m_parent) {
        for (KModelSetNode *set : m_sceneManager->modelSets())
            if (set != this && set->isActive())
                return set->addGroup(name);
    }
    vyrRT_api *api = m_sceneManager->renderApi();
    if (api)
        api->pause_render(true, true);
    vyrGroup_item *item = vyr_group_add(m_sceneManager->engineScene(), engineGroup(), name.toUtf8().constData());
    // Rendering resumes before the result is checked, so a failed add does not leave it paused.
    if (api)
        api->pause_render(false, false);
    if (!item)
        return nullptr;
    auto *node = new KGroupNode(m_sceneManager, item, this);
    // The constructor cuts the name at the group marker; this puts back the name exactly as the
    // caller gave it.
    node->m_name = name;
    node->setGroupFlags(KGF_ADDED | KGF_NO_COLLAPSE);
    node->m_noCollapse = true;
    insertChildAfter(node, nullptr);
    return node;
}

void KGroupNode::roundedEdgeRange(KRoundedEdgeRange &out) const
{
    for (KNode *child : m_children) {
        KRoundedEdgeRange range;
        if (KPartNode *part = child->asPart())
            part->roundedEdges(range);
        else if (KGroupNode *group = child->asGroup())
            group->roundedEdgeRange(range);
        out.merge(range);
    }
}

namespace {

class MultiMaterialVisitor : public KNodeVisitor {
public:
    MultiMaterialVisitor(vyrScene *scene, bool includeHidden, bool firstOnly)
        : m_scene(scene), m_includeHidden(includeHidden), m_firstOnly(firstOnly)
    {
    }

    bool visitGroup(KNode *node) override { return !done() && !node->isDeleted(); }
    bool visitModelSet(KNode *node) override { return !done() && !node->isDeleted(); }
    bool visitPart(KNode *node) override
    {
        // Hidden is tested on parts only, so a hidden group is still entered and its visible parts
        // count.
        if (done() || node->isDeleted() || (node->isHidden() && !m_includeHidden))
            return false;
        const vyr::MaterialId id = node->materialId();
        const vyrMaterial *material = id.isValid() ? vyr_material_get(m_scene, uint32_t(id.value)) : nullptr;
        if (material && (material->flags & VYR_MATERIAL_SUB))
            found.insert(id.value);
        return false;
    }

    std::set<int32_t> found;

private:
    // In first-only mode a single hit is enough, and the visit methods then refuse every further
    // node.
    bool done() const { return m_firstOnly && !found.empty(); }

    vyrScene *m_scene;
    bool m_includeHidden;
    bool m_firstOnly;
};

std::set<int32_t> visitMultiMaterials(const std::vector<KNode *> &nodes, bool includeHidden, bool firstOnly)
{
    if (nodes.empty() || !nodes.front()->sceneManager())
        return {};
    // The scene of the first node is used to look up the materials of all nodes, so the nodes must
    // belong to one scene.
    MultiMaterialVisitor visitor(nodes.front()->sceneManager()->engineScene(), includeHidden, firstOnly);
    for (KNode *node : nodes)
        node->accept(visitor);
    return visitor.found;
}

} // namespace

std::vector<vyr::MaterialId> collectMultiMaterials(const std::vector<KNode *> &nodes, bool includeHidden)
{
    std::vector<vyr::MaterialId> ids;
    // The ids come out of a set, so each appears once, in ascending order, however many parts use
    // it.
    for (int32_t id : visitMultiMaterials(nodes, includeHidden, false))
        ids.emplace_back(id);
    return ids;
}

bool containsMultiMaterial(const std::vector<KNode *> &nodes, bool includeHidden)
{
    return !visitMultiMaterials(nodes, includeHidden, true).empty();
}

int countGroups(const std::vector<KNode *> &nodes)
{
    // Only the listed nodes are counted, not the groups below them. Model sets count as well,
    // since they are groups.
    return int(std::count_if(nodes.begin(), nodes.end(), [](KNode *n) { return n->isGroup(); }));
}
