/*
 * Holds the default behaviour of a scene tree node and the tree operations shared by the node
 * types. Questions about a node's type answer no or null here, while counting, animation and
 * search calls recurse through m_children, and calls about position climb m_parent. Both links
 * have to agree, so children are attached through appendChild or insertChildAfter, which set them
 * together. Names, flags and transforms held in the node are copies of engine data reached through
 * m_groupItem; refreshTransforms reads the matrices again and then notifies the scene manager.
 */
#include "kscene/scene/nodes/knode.h"

#include <algorithm>
#include <bitset>
#include <iostream>

#include <QtCore/QDebug>

#include "kscene/scene/ishadercontext.h"
#include "kscene/scene/nodes/kanimationnode.h"
#include "kscene/scene/nodes/kgroupnode.h"
#include "kscene/scene/nodes/kmodelsetnode.h"
#include "kscene/scene/nodes/kpartnode.h"
#include "kscene/scene/document/vyrscenemanager.h"
#include "rtapi/values/vyrprint.h"
#include "vyrrender/scene/vyrobjectinfo.h"
#include "vyrrender/scene/vyrscenedb.h"
#include "vyrrender/scene/vyrscenedoc.h"

// Cameras and animations are entered even when deleted; the other three kinds stop the walk at a
// deleted node, so nothing below it is visited unless a visitor overrides this.
bool KNodeVisitor::visitCamera(KNode *) { return true; }
bool KNodeVisitor::visitAnimation(KNode *) { return true; }
bool KNodeVisitor::visitPart(KNode *node) { return !node->isDeleted(); }
bool KNodeVisitor::visitGroup(KNode *node) { return !node->isDeleted(); }
bool KNodeVisitor::visitModelSet(KNode *node) { return !node->isDeleted(); }

KNode::KNode(vyrScene_manager *sceneManager, vyrGroup_item *groupItem, KNode *parent)
    : m_sceneManager(sceneManager), m_groupItem(groupItem), m_parent(parent)
{
    // The manager receives the pointer while only the KNode part exists, so a virtual call made on
    // it at this moment would not reach the derived class. Without a manager or an item the node
    // is simply not registered.
    if (m_sceneManager && m_groupItem)
        m_sceneManager->registerNode(vyr::ObjectId(int32_t(m_groupItem->id)), this);
}

KNode::~KNode()
{
    // A node owns its children, so deleting one deletes the whole subtree. A child that must
    // survive has to be taken out with removeChild first.
    for (KNode *child : m_children)
        delete child;
}

QString KNode::name() const { return m_name; }

vyr::ObjectId KNode::objectId() const
{
    return m_groupItem ? vyr::ObjectId(int32_t(m_groupItem->id)) : vyr::ObjectId();
}

bool KNode::isDeleted() const { return m_deleted; }
// From here on the plain node gives neutral answers: false for type questions, null for the casts.
// Callers can therefore ask a node of unknown type and test the result, without a dynamic_cast.
void KNode::setMarked(bool) {}
bool KNode::isMarked() const { return false; }
bool KNode::isGroup() const { return false; }
KGroupNode *KNode::asGroup() { return nullptr; }
bool KNode::isModelSet() const { return false; }
KModelSetNode *KNode::asModelSet() { return nullptr; }
KPartNode *KNode::asPart() { return nullptr; }
bool KNode::isPart() const { return false; }
void *KNode::engineData() const { return engineObject(); }
bool KNode::acceptsMaterial() const { return false; }
bool KNode::isTriangleMesh() const { return false; }
bool KNode::hasObjectFlag1000000() const { return false; }
bool KNode::isNurbs() const { return false; }
bool KNode::hasObjectFlag20() const { return false; }

// The counters are only added to, so the caller sets them to zero before the first call. The
// return value is the sum of what the children return.
int64_t KNode::countGeometry(int &objects, int &nurbs, int &flag20Objects, int64_t &triangles)
{
    // A deleted node cuts off its whole subtree, including children that are not marked deleted
    // themselves.
    if (isDeleted())
        return 0;
    int64_t sum = 0;
    for (KNode *child : m_children)
        sum += child->countGeometry(objects, nurbs, flag20Objects, triangles);
    return sum;
}

bool KNode::hasPrimitives() const { return false; }

// Returns the engine material's own string, not a copy, or null when the id is invalid, there is
// no manager or the engine does not find the material.
const char *KNode::materialName() const
{
    const vyr::MaterialId id = materialId();
    if (!id.isValid() || !m_sceneManager)
        return nullptr;
    vyrMaterial *material = vyr_material_get(m_sceneManager->engineScene(), uint32_t(id.value));
    return material ? material->name : nullptr;
}

bool KNode::isAnimation() const { return false; }
KAnimationNode *KNode::asAnimation() { return nullptr; }
bool KNode::isCameraAnimation() const { return false; }

void KNode::collectAnimations(std::vector<KAnimationNode *> &animations)
{
    for (KNode *child : m_children)
        child->collectAnimations(animations);
}

void KNode::suspendAnimations()
{
    for (KNode *child : m_children)
        child->suspendAnimations();
}

void KNode::resumeAnimations()
{
    for (KNode *child : m_children)
        child->resumeAnimations();
}

// Without a box both calls leave min and max untouched and return false, so the result has to be
// tested before the values are used.
bool KNode::extendBounds(double *, double *, SkipPredicate) { return false; }
bool KNode::bounds(double *, double *) { return false; }
bool KNode::isCamera() const { return false; }
KCameraNode *KNode::asCamera() { return nullptr; }
KNode *KNode::clone(KNode *, bool) { return nullptr; }
std::vector<vyrGroup_item *> KNode::chunks(int) { return {}; }
int KNode::renderLayer() { return -2; }
int KNode::engineObjectId() const { return -1; }
vyr::MaterialId KNode::materialId() const { return vyr::MaterialId(); }

// Walks the group's linked item list in order. The kind is tested before the cast, and ref before
// type_id is read, so other items and empty chunks are passed over.
std::vector<vyrGroup_item *> KNode::groupChunks(const vyrGroup *group, int type)
{
    std::vector<vyrGroup_item *> found;
    for (vyrGroup_item *item = group ? group->first_item : nullptr; item; item = item->next)
        if (item->kind == VYR_ITEM_BINARY_CHUNK && item->ref &&
            (type == -1 || static_cast<vyrBinary_chunk *>(item->ref)->type_id == type))
            found.push_back(item);
    return found;
}

// The values are written even when `got` is false; only the return value tells whether they mean
// anything.
bool KNode::storeBox(bool got, const vyrVector &low, const vyrVector &high, double min[3], double max[3])
{
    min[0] = low.x, min[1] = low.y, min[2] = low.z;
    max[0] = high.x, max[1] = high.y, max[2] = high.z;
    return got;
}

void *KNode::engineObject() const
{
    return m_groupItem ? m_groupItem->ref : nullptr;
}

// Does not detach the child from an earlier parent. Remove it there first, or two lists hold the
// same pointer and both destructors delete it.
void KNode::appendChild(KNode *child)
{
    m_children.push_back(child);
    child->m_parent = this;
}

// Null for the root, for a first child, and for a node that its parent does not list, such as a
// sub-part of a part group.
KNode *KNode::previousSibling() const
{
    if (!m_parent)
        return nullptr;
    const std::vector<KNode *> &siblings = m_parent->m_children;
    auto it = std::find(siblings.begin(), siblings.end(), this);
    return it == siblings.end() || it == siblings.begin() ? nullptr : *(it - 1);
}

// With children A, B and `after` = A the result is A, child, B. As with appendChild, the child
// must already be out of its old parent's list.
void KNode::insertChildAfter(KNode *child, KNode *after)
{
    auto it = m_children.begin();
    if (after) {
        it = std::find(m_children.begin(), m_children.end(), after);
        // The iterator is advanced only when `after` was found, since stepping past end() is
        // undefined.
        if (it != m_children.end())
            ++it;
    }
    m_children.insert(it, child);
    child->m_parent = this;
}

// Only unlinks: the child is not deleted and keeps its old m_parent. The caller owns it afterwards
// and either inserts it elsewhere or deletes it.
bool KNode::removeChild(KNode *child)
{
    auto it = std::find(m_children.begin(), m_children.end(), child);
    if (it == m_children.end())
        return false;
    m_children.erase(it);
    return true;
}

// The climb starts at the parent, so a node is not its own descendant, and a null ancestor gives
// false.
bool KNode::isDescendantOf(const KNode *ancestor) const
{
    for (const KNode *node = m_parent; node; node = node->m_parent)
        if (node == ancestor)
            return true;
    return false;
}

// Searches depth first, the node itself before its children. With duplicate names the first in
// that order wins, and deleted nodes are found too.
KNode *KNode::findByName(const QString &name)
{
    if (m_name == name)
        return this;
    for (KNode *child : m_children)
        if (KNode *found = child->findByName(name))
            return found;
    return nullptr;
}

// Counts the siblings ahead of this node that the tree displays. With A shown, B deleted, C not
// shown in the tree and then this node, the row is 1. Zero is also the answer for a root or an
// unlisted node.
int KNode::treeRow() const
{
    if (!m_parent)
        return 0;
    int row = 0;
    for (const KNode *sibling : m_parent->m_children) {
        if (sibling == this)
            return row;
        if (sibling->m_shownInTree && !sibling->isDeleted())
            ++row;
    }
    return 0;
}

// Skips ancestors that are not shown in the tree, so the result can lie several levels above
// parent().
KNode *KNode::treeParent() const
{
    for (KNode *node = m_parent; node; node = node->m_parent)
        if (node->m_shownInTree)
            return node;
    return nullptr;
}

// Climbs to the node directly below the root or below a model set. For root > set > G > part, a
// call on the part stops at G. If the node reached is no group, as with a part directly under the
// root, the result is null; the root itself also gives null.
KGroupNode *KNode::topLevelGroup()
{
    for (KNode *node = this; node; node = node->m_parent) {
        KNode *up = node->m_parent;
        if (up && (!up->m_parent || up->isModelSet()))
            return node->asGroup();
    }
    return nullptr;
}

// Starts at the node itself, so a model set returns itself; with nested sets the innermost one is
// returned.
KModelSetNode *KNode::containingModelSet()
{
    for (KNode *node = this; node; node = node->m_parent)
        if (node->isModelSet())
            return node->asModelSet();
    return nullptr;
}

// True when no child below is still visible and unlocked; a node without children gives true as
// well.
bool KNode::allChildrenHidden() const
{
    for (const KNode *child : m_children) {
        if (child->isDeleted())
            continue;
        // A group passes here whatever its own state, because the next test judges it by its
        // children. An empty group therefore passes, while a group holding one visible, unlocked
        // part makes the result false.
        const bool passes = child->isHidden() || child->isLocked() || child->kind() == KN_GROUP;
        if (!passes || !(child->m_children.empty() || child->allChildrenHidden()))
            return false;
    }
    return true;
}

// Depth first, own id before the children's; -1 means that no node in the subtree has one.
int KNode::firstEngineObjectId() const
{
    const int own = engineObjectId();
    if (own != -1)
        return own;
    for (const KNode *child : m_children) {
        const int id = child->firstEngineObjectId();
        if (id != -1)
            return id;
    }
    return -1;
}

namespace {

void assignUniqueMaterialsBelow(KNode *node, IShaderContext &context)
{
    // The walk ends at a part, because setMaterial itself hands the material on to the part's
    // sub-parts.
    if (KPartNode *part = node->asPart()) {
        part->setMaterial(context.uniqueMaterial(part->materialId(), 32));
        return;
    }
    for (KNode *child : node->children())
        assignUniqueMaterialsBelow(child, context);
}

} // namespace

void KNode::assignUniqueMaterials()
{
    IShaderContext *context = m_sceneManager ? m_sceneManager->shaderContext() : nullptr;
    if (!context) {
        vyr_critical("No IShaderContext interface installed!\n");
        return;
    }
    assignUniqueMaterialsBelow(this, *context);
}

// Brings the cached matrices back in line with the engine. Items of other kinds, and groups
// without a ref, keep the matrices they have.
void KNode::refreshTransforms()
{
    if (m_groupItem && m_groupItem->kind == VYR_ITEM_INSTANCE) {
        auto *object = static_cast<vyrObject *>(m_groupItem->ref);
        m_inputTransform = vyrMatrix();
        if (object && object->transform) {
            m_worldTransform = vyr_object_to_world(object);
            m_localTransform = object->transform->local_transform;
        } else {
            // An object without a transform gets default matrices, so that no values from an
            // earlier state remain.
            m_worldTransform = vyrMatrix();
            m_localTransform = vyrMatrix();
        }
    } else if (m_groupItem && m_groupItem->kind == VYR_ITEM_GROUP) {
        auto *group = static_cast<vyrGroup *>(m_groupItem->ref);
        if (group) {
            m_localTransform = group->local_transform;
            m_worldTransform = vyr_group_to_world(group);
            m_inputTransform = group->input_transform;
        }
    }
    // Sent last, so that whoever is notified reads the new matrices, and sent even when nothing
    // was copied.
    if (m_sceneManager)
        m_sceneManager->notifyTransformationUpdated(this);
}

void KNode::pivotPoint(std::vector<double> &point, int) const
{
    // The caller gets three values in every case, zeros when there is no engine item. A camera
    // gives its own pivot; groups and objects give the middle of their world box, so (0,0,0) to
    // (4,2,6) yields (2,1,3).
    point.assign(3, 0.0);
    if (!m_groupItem || !m_groupItem->ref)
        return;
    vyrVector p;
    vyrVector low, high;
    switch (m_groupItem->kind) {
    case VYR_ITEM_CAMERA: p = static_cast<vyrCamera *>(m_groupItem->ref)->pivot; break;
    case VYR_ITEM_GROUP:
        if (vyr_group_world_bounds(static_cast<vyrGroup *>(m_groupItem->ref), low, high))
            p = (low + high) * 0.5;
        break;
    case VYR_ITEM_OBJECT:
    case VYR_ITEM_INSTANCE:
        if (vyr_object_world_bounds(static_cast<vyrObject *>(m_groupItem->ref), low, high))
            p = (low + high) * 0.5;
        break;
    default: break;
    }
    point = {p.x, p.y, p.z};
}

void KNode::dump(int indent, int depth)
{
    QString line = QString(indent, QLatin1Char(' ')) + m_name;
    // A valid id can still have a null name; QString::fromUtf8 turns that into an empty string.
    if (materialId().isValid())
        line += QStringLiteral(", ") + QString::fromUtf8(materialName());
    if (m_kind == KN_ANIMATION)
        line += QStringLiteral(", KN_ANIMATION");
    else if (m_kind == KN_GROUP) {
        line += QStringLiteral(", KN_GROUP");
        if (isModelSet())
            line += QStringLiteral(", SCENE_SET: ") + name();
    } else if (m_kind == KN_INSTANCE)
        line += QStringLiteral(", KN_INSTANCE");
    if (m_deleted)
        line += QStringLiteral(", DELETED");
    if (m_hidden)
        line += QStringLiteral(", HIDDEN");
    qDebug().noquote() << line;
    for (KNode *child : m_children)
        child->dump(indent + 4, depth + 1);
}

namespace {

void printCenters(const vyrGroup_item *item, const vyrVector &world)
{
    std::cout << "  Local center = ";
    vyr_print_vector(std::cout, item->get_local_center()) << "\n";
    std::cout << "  World center = ";
    vyr_print_vector(std::cout, world) << "\n";
}

void printMatrix(const char *title, const vyrMatrix &m)
{
    std::cout << title << "\n";
    vyr_print_matrix(std::cout, m);
}

} // namespace

// Handles group and instance items that have a ref, each branch returning on its own; anything
// else ends at the message on the last line.
void KNode::printEngineItem() const
{
    if (m_groupItem && m_groupItem->kind == VYR_ITEM_GROUP && m_groupItem->ref) {
        auto *group = static_cast<vyrGroup *>(m_groupItem->ref);
        std::cout << " -- Group '" << (group->name ? group->name : "") << "' with id " << m_groupItem->id << "\n";
        // Printed as 32 binary digits, highest bit first, so that single flags can be read off.
        std::cout << "  Flags = " << std::bitset<32>(group->flags) << "\n";
        vyrVector low, high;
        const bool box = vyr_group_world_bounds(group, low, high);
        const vyrMatrix toWorld = vyr_group_to_world(group);
        printCenters(m_groupItem, box ? (low + high) * 0.5 : vyrVector());
        vyrVector localLow = low, localHigh = high;
        std::cout << "  Local bounding box (";
        vyr_print_vector(std::cout, localLow) << ") , (";
        vyr_print_vector(std::cout, localHigh) << ")\n";
        std::cout << "  World bounding box (";
        vyr_print_vector(std::cout, low) << ") , (";
        vyr_print_vector(std::cout, high) << ")\n";
        printMatrix("  transform = ", vyr_group_in_parent(group));
        printMatrix("  input_transform = ", group->input_transform);
        printMatrix("  local_transform = ", group->local_transform);
        printMatrix("  T(G->W) = ", toWorld);
        printMatrix("  T(G->W) (Texture) = ", group->texture_to_world);
        return;
    }
    if (m_groupItem && m_groupItem->kind == VYR_ITEM_INSTANCE && m_groupItem->ref) {
        auto *object = static_cast<vyrObject *>(m_groupItem->ref);
        std::cout << " -- Instance '" << (object->name ? object->name : "") << "' with id " << m_groupItem->id
                  << "\n";
        std::cout << "  Flags = " << std::bitset<32>(object->flags) << "\n";
        vyrVector low, high;
        const bool box = vyr_object_world_bounds(object, low, high);
        printCenters(m_groupItem, box ? (low + high) * 0.5 : vyrVector());
        // The matrices live in the separate transform record, which an object need not have.
        if (object->transform) {
            printMatrix("  T(W->O) = ", object->transform->world_to_object);
            printMatrix("  T(O->W) = ", object->transform->object_to_world);
            printMatrix("  T(O) = ", object->transform->local_transform);
        }
        return;
    }
    std::cout << "Not a group or instance object\n";
}

void KNode::setGroupTexts(const char *first, const char *second)
{
    // Both kinds are tested because they can differ: a part node may stand on an engine group item
    // while its own kind is KN_INSTANCE, and such a node is refused.
    if (m_kind != KN_GROUP || !m_groupItem || m_groupItem->kind != VYR_ITEM_GROUP)
        return;
    auto *group = static_cast<vyrGroup *>(m_groupItem->ref);
    vyr_group_text_set(group, 0, first);
    vyr_group_text_set(group, 1, second);
}

// Reads slot 2, whereas setGroupTexts writes slots 0 and 1, so this does not return what was set
// there.
const char *KNode::groupText() const
{
    if (m_kind != KN_GROUP || !m_groupItem || m_groupItem->kind != VYR_ITEM_GROUP)
        return nullptr;
    return vyr_group_text(static_cast<vyrGroup *>(m_groupItem->ref), 2);
}

// For each node the ancestors are looked up in the list until one is found. With G the parent of
// P, and Q elsewhere, {P, G, Q} gives {G, Q}. The lookup is linear, so long lists in deep trees
// cost time, and a node listed twice stays listed twice.
std::vector<KNode *> topmostNodes(const std::vector<KNode *> &nodes)
{
    std::vector<KNode *> result;
    for (KNode *node : nodes) {
        bool covered = false;
        for (KNode *up = node->parent(); up && !covered; up = up->parent())
            covered = std::find(nodes.begin(), nodes.end(), up) != nodes.end();
        if (!covered)
            result.push_back(node);
    }
    return result;
}
