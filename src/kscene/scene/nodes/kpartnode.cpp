/*
 * Implements the node for a visible part, which stands either on one engine object or on an engine
 * group whose instances become sub-parts. Sub-parts are held in m_subParts, apart from m_children,
 * so tree walks do not meet them and the part forwards work to them itself. Edits go to the engine
 * through its render API or straight into flag words, and the node's cached state follows. The
 * constructor fills that cache from the engine, and for a group it borrows engine id and material
 * from the sub-parts.
 */
#include "kscene/scene/nodes/kpartnode.h"

#include <algorithm>

#include <QtCore/QDebug>

#include "kscene/scene/nodes/kgroupnode.h"
#include "kscene/scene/nodes/kscenetreebuilder.h"
#include "kscene/scene/document/vyrscenemanager.h"
#include "rtapi/api/vyrrt_api.h"
#include "rtapi/settings/vyrrt_settings.h"
#include "vyrrender/scene/vyrhierarchyedit.h"
#include "vyrrender/scene/vyrobjectinfo.h"
#include "vyrrender/scene/vyrscenedb.h"
#include "vyrrender/scene/vyrscenedoc.h"

namespace {

constexpr int kShaderCallInfoQuery = 4100;

namespace words = vyrRT_settings_words;

// The kind decides what ref points to, so this test has to come before the cast. Group items, and
// null, give null.
vyrObject *itemObject(const vyrGroup_item *item)
{
    if (item && (item->kind == VYR_ITEM_INSTANCE || item->kind == VYR_ITEM_OBJECT))
        return static_cast<vyrObject *>(item->ref);
    return nullptr;
}

// The object flag, or the master's when the object places another.
bool objectFlag(vyrObject *object, uint32_t bit)
{
    if (!object)
        return false;
    if (object->flags & bit)
        return true;
    if (object->flags & KOF_INSTANCE) {
        vyrObject *master = vyr_object_resolve(object, 1);
        return master && (master->flags & bit);
    }
    return false;
}

// An object that only places another is replaced by its master, so that type flags and primitive
// counts are read where the geometry is. Other objects, and null, pass through unchanged.
vyrObject *resolvedForGeometry(vyrObject *object)
{
    if (object && (object->flags & KOF_INSTANCE))
        return vyr_object_resolve(object, 1);
    return object;
}

} // namespace

// Widens this range to cover the other one: radii 0.5 to 0.5 merged with 2 to 2 give 0.5 to 2. An
// invalid range adds nothing, and an invalid target takes over the other as a whole, so its unset
// limits never enter min or max.
void KRoundedEdgeRange::merge(const KRoundedEdgeRange &other)
{
    if (!other.valid)
        return;
    if (!valid) {
        *this = other;
        return;
    }
    minRadius = std::min(minRadius, other.minRadius);
    maxRadius = std::max(maxRadius, other.maxRadius);
    minAngle = std::min(minAngle, other.minAngle);
    maxAngle = std::max(maxAngle, other.maxAngle);
}

KPartNode::KPartNode(vyrScene_manager *sceneManager, vyrGroup_item *item, KNode *parent)
    : KNode(sceneManager, item, parent)
{
    m_kind = KN_INSTANCE;
    m_shownInTree = true;
    // The single object case: everything is read from the object and the constructor ends here,
    // with no sub-parts.
    if (item && item->kind == VYR_ITEM_INSTANCE && item->ref) {
        auto *object = static_cast<vyrObject *>(item->ref);
        m_name = QString::fromUtf8(object->name ? object->name : "");
        if (object->transform) {
            m_worldTransform = vyr_object_to_world(object);
            m_localTransform = object->transform->local_transform;
        }
        m_deleted = object->flags & KOF_DELETED;
        // A deleted part also counts as hidden, so code that asks only isHidden() treats it as not
        // visible.
        m_hidden = object->flags & (KOF_DELETED | KOF_HIDDEN);
        m_engineId = int32_t(object->id);
        m_material = materialOfObject(object);
        return;
    }
    // What remains must be a group item. Otherwise the node stays without name and material, and
    // only the message reports it.
    vyrGroup *group = vyr_item_group(item);
    if (!group) {
        vyr_critical("Unexpected gi_type (%d) for KPartNode\n", item ? int(item->kind) : -1);
        return;
    }
    m_name = QString::fromUtf8(group->name ? group->name : "");
    m_deleted = group->flags & KGF_DELETED;
    m_hidden = group->flags & (KGF_HIDDEN | KGF_DELETED);
    m_worldTransform = vyr_group_to_world(group);
    m_inputTransform = group->input_transform;
    m_localTransform = group->local_transform;
    const bool keepVisibility = group->flags & KGF_KEEP_SUB_PART_VISIBILITY;
    for (vyrGroup_item *sub = group->first_item; sub; sub = sub->next) {
        if (sub->kind != VYR_ITEM_INSTANCE)
            continue;
        auto *part = new KPartNode(sceneManager, sub, this);
        // In a visible group that does not keep sub-part visibility, hidden sub-parts are shown at
        // once. Force gets past a lock on the sub-part. If the engine agrees, unhide also climbs
        // the parents and clears the hidden state of group nodes above.
        if (!keepVisibility && !m_hidden && part->isHidden())
            part->unhide(false, true);
        m_subParts.push_back(part);
        // The group takes the engine id of its first sub-part and the first valid material, so
        // later calls that pass m_engineId for a group address that sub-part's object.
        if (m_engineId == -1)
            m_engineId = part->m_engineId;
        if (!m_material.isValid())
            m_material = part->m_material;
        // The sub-part's own constructor has just registered the sub-part under this id. This call
        // has to come after it, as it names the part group for the same id.
        if (sceneManager)
            sceneManager->registerNode(vyr::ObjectId(int32_t(sub->id)), this);
    }
}

KPartNode::~KPartNode()
{
    // Sub-parts are not in m_children, so the base destructor would not delete them.
    for (KPartNode *sub : m_subParts)
        delete sub;
}

vyrObject *KPartNode::instanceObject() const
{
    return itemObject(m_groupItem);
}

// Falls back to the first sub-part that has an object, deleted or not; representativeObject, in
// contrast, passes over deleted ones in a group.
vyrObject *KPartNode::geometryObject() const
{
    if (vyrObject *object = instanceObject())
        return object;
    for (KPartNode *sub : m_subParts)
        if (vyrObject *object = sub->instanceObject())
            return object;
    return nullptr;
}

// Points into the engine's own data, so writing through it changes the object or group directly.
// Null when the item is neither.
uint32_t *KPartNode::flagWord() const
{
    if (vyrObject *object = instanceObject())
        return &object->flags;
    if (vyrGroup *group = vyr_item_group(m_groupItem))
        return &group->flags;
    return nullptr;
}

// Objects and groups use different bits for the same meaning. A mask for flagWord() has to be
// chosen here, or it would hit an unrelated flag of the other type.
uint32_t KPartNode::bitFor(uint32_t objectBit, uint32_t groupBit) const
{
    return instanceObject() ? objectBit : groupBit;
}

bool KPartNode::testFlag(uint32_t bit) const
{
    const uint32_t *word = flagWord();
    return word && (*word & bit);
}

// Only m_children are walked; a visitor that needs the sub-parts has to go through the part
// itself.
void KPartNode::accept(KNodeVisitor &visitor)
{
    if (visitor.visitPart(this))
        for (KNode *child : m_children)
            child->accept(visitor);
}

// A part is a shaded part only if its material's shader answers the query with a nonzero value.
// Without API, object, material or shader it is a plain part.
int KPartNode::type()
{
    vyrObject *object = geometryObject();
    vyrRT_api *api = m_sceneManager ? m_sceneManager->renderApi() : nullptr;
    vyrMaterial *material = object ? object->material : nullptr;
    if (api && material && material->shader &&
        vyr_call_info_shader(api->ray_get(), material->shader, kShaderCallInfoQuery, nullptr) != 0)
        return KNT_SHADED_PART;
    return KNT_PART;
}

void KPartNode::setName(const QString &name)
{
    if (name == m_name)
        return;
    const QByteArray text = name.toUtf8();
    // The engine copy is renamed along with m_name; the early return above avoids touching the
    // engine when nothing changes.
    if (vyrObject *object = instanceObject())
        vyr_object_set_name(object, text.constData());
    else if (vyrGroup *group = vyr_item_group(m_groupItem))
        vyr_group_set_name(group, text.constData());
    m_name = name;
}

// A part group answers with the id of its first sub-part, not that of its own group item;
// partGroupItemId gives the latter.
vyr::ObjectId KPartNode::objectId() const
{
    if (isPartGroup() && !m_subParts.empty())
        return m_subParts.front()->objectId();
    return KNode::objectId();
}

// Returns whether the part is hidden afterwards. A locked part is left as it is unless force is
// set.
bool KPartNode::hide(bool recursive, bool force)
{
    if (isLocked() && !force)
        return m_hidden;
    vyrGroup *group = vyr_item_group(m_groupItem);
    if (group)
        group->flags |= KGF_HIDDEN;
    bool refused = false;
    if (recursive)
        for (KNode *child : m_children)
            refused = !child->hide(recursive, force) || refused;
    vyrRT_api *api = m_sceneManager ? m_sceneManager->renderApi() : nullptr;
    // The cached state changes only if no child refused and the engine accepted the call.
    if (!refused && api && api->object_hide(uint32_t(m_engineId)))
        m_hidden = true;
    // Forced, so that a sub-part's own lock does not keep it visible.
    for (KPartNode *sub : m_subParts)
        sub->hide(false, true);
    // Sub-parts are not among their part group's children: they never
    // carry the hiding upward.
    if (m_parent && !m_parent->isHidden()) {
        // When the last visible child goes, the parent is hidden as well, without recursion since
        // its children are hidden already.
        const auto &siblings = m_parent->children();
        const bool listed = std::find(siblings.begin(), siblings.end(), this) != siblings.end();
        if (listed && std::all_of(siblings.begin(), siblings.end(), [](KNode *n) { return n->isHidden(); }))
            m_parent->hide(false, force);
    }
    return m_hidden;
}

// False is returned only for a locked part without force. True does not prove that the engine
// agreed; isHidden() tells that.
bool KPartNode::unhide(bool recursive, bool force)
{
    if (isLocked() && !force)
        return false;
    vyrRT_api *api = m_sceneManager ? m_sceneManager->renderApi() : nullptr;
    if (api && api->object_unhide(uint32_t(m_engineId)))
        m_hidden = false;
    if (vyrGroup *group = vyr_item_group(m_groupItem))
        group->flags &= ~KGF_HIDDEN;
    // Children are unhidden without force, so locked ones below stay as they are.
    if (recursive)
        for (KNode *child : m_children)
            child->unhide(true, false);
    for (KPartNode *sub : m_subParts)
        sub->unhide(false, true);
    if (!m_hidden) {
        // Once the part is visible, the hidden groups above it are cleared too, both the engine
        // flag and the node's copy, so that the two stay equal.
        for (KNode *up = m_parent; up; up = up->parent()) {
            KGroupNode *g = up->asGroup();
            if (g && g->isHidden()) {
                g->clearGroupFlags(KGF_HIDDEN);
                g->setHiddenState(false);
            }
        }
    }
    // The loop above has unhidden the sub-parts without regard to this group's setting, so the
    // engine is given its current time once more.
    if (keepsSubPartVisibility() && api && m_sceneManager->engineScene())
        api->set_time(vyr_scene_options(m_sceneManager->engineScene())->current_time);
    return true;
}

bool KPartNode::setDeleted(bool deleted, bool recursive)
{
    // Acting only on a change keeps the statistics right: a second setDeleted(true) must not
    // subtract the same object again.
    if (deleted != m_deleted) {
        m_deleted = deleted;
        if (vyrGroup *group = vyr_item_group(m_groupItem)) {
            group->flags = withBits(group->flags, KGF_DELETED, deleted);
            // The sub-parts each do their own engine call and statistics; the group itself only
            // sets its flag.
            for (KPartNode *sub : m_subParts)
                sub->setDeleted(deleted, false);
        } else if (instanceObject()) {
            updateStatistics(deleted ? -1 : 1);
            if (vyrRT_api *api = m_sceneManager ? m_sceneManager->renderApi() : nullptr) {
                if (deleted)
                    api->object_delete(uint32_t(m_engineId));
                else
                    api->object_undelete(uint32_t(m_engineId));
            }
        }
    }
    // Runs even if this node's own state did not change, since children may differ from it.
    if (recursive)
        for (KNode *child : m_children)
            child->setDeleted(deleted, recursive);
    return true;
}

// The sign is 1 to add and -1 to take away, so a mesh of 500 primitives with -1 changes the
// triangle total by -500. A part group adds itself to the object total and leaves the geometry to
// its sub-parts.
void KPartNode::updateStatistics(int sign)
{
    if (!m_sceneManager)
        return;
    if (isPartGroup()) {
        m_sceneManager->addObjects(sign);
        for (KPartNode *sub : m_subParts)
            sub->updateStatistics(sign);
        return;
    }
    vyrObject *object = resolvedForGeometry(instanceObject());
    if (!object)
        return;
    if (object->flags & KOF_NURBS) {
        m_sceneManager->addNurbsObjects(sign);
    } else if (object->flags & KOF_TRIANGLE_MESH) {
        const int64_t count = vyr_object_primitive_count(object);
        m_sceneManager->addTriangles(sign * count);
        // Such a mesh is counted in both totals, as the triangles were added above.
        if (object->flags & KOF_FLAG_1000000)
            m_sceneManager->addFlag1000000Primitives(sign * count);
    }
}

// On a group only the group's own word changes; the sub-parts keep their lock bits.
void KPartNode::setLocked(bool locked, bool recursive)
{
    if (uint32_t *word = flagWord())
        *word = withBits(*word, bitFor(KOF_LOCKED, KGF_LOCKED), locked);
    if (recursive)
        for (KNode *child : m_children)
            child->setLocked(locked, true);
}

bool KPartNode::isLocked() const { return testFlag(bitFor(KOF_LOCKED, KGF_LOCKED)); }

void KPartNode::setMarked(bool marked)
{
    if (uint32_t *word = flagWord())
        *word = withBits(*word, bitFor(KOF_MARK, KGF_MARK), marked);
}

bool KPartNode::isMarked() const { return testFlag(bitFor(KOF_MARK, KGF_MARK)); }

void *KPartNode::engineData() const { return engineObject(); }

namespace {

template <class Test>
bool anySubPart(const std::vector<KPartNode *> &subs, Test test)
{
    return std::any_of(subs.begin(), subs.end(), test);
}

} // namespace

// A part group has the property as soon as one sub-part has it, so a mixed group can be mesh and
// NURBS at once.
bool KPartNode::hasGeometryFlag(uint32_t bit) const
{
    if (isPartGroup())
        return anySubPart(m_subParts, [bit](KPartNode *p) { return p->hasGeometryFlag(bit); });
    return objectFlag(instanceObject(), bit);
}

bool KPartNode::isTriangleMesh() const { return hasGeometryFlag(KOF_TRIANGLE_MESH); }
bool KPartNode::hasObjectFlag1000000() const { return hasGeometryFlag(KOF_FLAG_1000000); }
bool KPartNode::isNurbs() const { return hasGeometryFlag(KOF_NURBS); }
bool KPartNode::hasObjectFlag20() const { return hasGeometryFlag(KOF_FLAG_20); }

// Adds to the caller's counters and returns the primitives. A mesh of 500 raises objects by 1 and
// triangles by 500 and returns 500; with KOF_FLAG_1000000 set, triangles stays unchanged while 500
// is still returned. A part that is none of the known types counts as nothing.
int64_t KPartNode::countGeometry(int &objects, int &nurbs, int &flag20Objects, int64_t &triangles)
{
    if (isPartGroup()) {
        int64_t sum = 0;
        for (KPartNode *sub : m_subParts)
            sum += sub->countGeometry(objects, nurbs, flag20Objects, triangles);
        return sum;
    }
    if (isDeleted())
        return 0;
    const int64_t count = vyr_object_primitive_count(instanceObject());
    if (isTriangleMesh()) {
        ++objects;
        if (!hasObjectFlag1000000())
            triangles += count;
        return count;
    }
    if (isNurbs())
        ++nurbs;
    else if (hasObjectFlag20())
        ++flag20Objects;
    else
        return 0;
    ++objects;
    return count;
}

bool KPartNode::hasPrimitives() const
{
    if (isPartGroup())
        return anySubPart(m_subParts, [](KPartNode *p) { return p->hasPrimitives(); });
    return vyr_object_primitive_count(representativeObject(m_groupItem)) > 0;
}

// Grows the caller's box, so min and max must hold a start value: min.x = 0 with an object
// reaching from -2 to 5 becomes -2. False means that nothing was added.
bool KPartNode::extendBounds(double min[3], double max[3], SkipPredicate skip)
{
    if (skip && skip(this))
        return false;
    if (vyrObject *object = instanceObject()) {
        // The library answers whether the object has a box itself.
        vyrVector low, high;
        if (!vyr_object_world_bounds(object, low, high))
            return false;
        const double l[3] = {low.x, low.y, low.z}, h[3] = {high.x, high.y, high.z};
        for (int i = 0; i < 3; ++i) {
            min[i] = std::min(min[i], l[i]);
            max[i] = std::max(max[i], h[i]);
        }
        return true;
    }
    if (!hasPrimitives())
        return false;
    bool any = false;
    for (KPartNode *sub : m_subParts) {
        vyrObject *geometry = resolvedForGeometry(sub->instanceObject());
        // Only undeleted triangle meshes count here. The call stands before `|| any` so that it
        // runs for each of them, not just until the first success.
        if (!sub->isDeleted() && geometry && (geometry->flags & KOF_TRIANGLE_MESH))
            any = sub->extendBounds(min, max, nullptr) || any;
    }
    return any;
}

// Unlike extendBounds this overwrites min and max, and does so even when it returns false.
bool KPartNode::bounds(double min[3], double max[3])
{
    vyrVector low, high;
    bool got = false;
    if (vyrObject *object = instanceObject())
        got = vyr_object_world_bounds(object, low, high);
    else
        got = vyr_group_world_bounds(vyr_item_group(m_groupItem), low, high);
    return storeBox(got, low, high, min, max);
}

KNode *KPartNode::clone(KNode *newParent, bool flag)
{
    // The new parent must lead to an engine group, because the copied item is added to that group
    // as well as to the node tree.
    vyrGroup *target = KGroupNode::engineGroupOf(newParent);
    vyrScene *scene = m_sceneManager ? m_sceneManager->engineScene() : nullptr;
    vyrGroup *group = vyr_item_group(m_groupItem);
    vyrObject *object = instanceObject();
    if (!target || !scene || (!group && !object))
        return nullptr;
    // Copied with what is below the group or attached to the instance.
    vyrGroup_item *copy = vyr_group_clone(scene, m_groupItem, flag);
    if (!copy)
        return nullptr;
    if (object) {
        copy->own_flags |= VYR_ITEM_OWN_VISIBLE;
        // The copied object is pointed at its new group before the item joins it and before the
        // node constructor asks for its world matrix.
        static_cast<vyrObject *>(copy->ref)->parent = target;
    }
    vyr_group_add_item(scene, target, copy);
    // Creating the node and its animations lies between beginClone and endClone; an early return
    // added in between would leave the pair open.
    m_sceneManager->beginClone();
    auto *node = new KPartNode(m_sceneManager, copy, newParent);
    // The animations the copy brought along, as the tree builder shows them.
    SceneTreeBuilder builder(m_sceneManager, m_sceneManager->cameraManager());
    // An instance keeps its animations in a list on the object, a group among its ordinary items,
    // hence the two ways to find them.
    if (object) {
        builder.buildItems(node, static_cast<vyrObject *>(copy->ref)->first_animation);
    } else {
        for (vyrGroup_item *sub = vyr_item_group(copy)->first_item; sub; sub = sub->next)
            if (sub->kind == VYR_ITEM_ANIMATION)
                builder.buildItem(node, sub);
    }
    m_sceneManager->endClone();
    // The constructor only stores the parent, so this step makes the copy appear in, and be owned
    // by, the new parent.
    newParent->appendChild(node);
    return node;
}

std::vector<vyrGroup_item *> KPartNode::chunks(int type) { return groupChunks(vyr_item_group(m_groupItem), type); }

// For a group this is the layer of the first sub-part, whose engine id it borrowed; -2 stands for
// a deleted part or one without a manager.
int KPartNode::renderLayer()
{
    if (m_deleted || !m_sceneManager)
        return -2;
    return vyr_object_render_layer_get(m_sceneManager->engineScene(), uint32_t(m_engineId));
}

// For a single object m_material changes only after the engine accepted the material, so the copy
// does not run ahead. For a group the sub-parts' results are not looked at, and true says just
// that the id was valid.
bool KPartNode::setMaterial(vyr::MaterialId id)
{
    if (!id.isValid()) {
        qWarning() << "Trying to set invalid material for object" << m_name;
        return false;
    }
    if (instanceObject()) {
        vyrRT_api *api = m_sceneManager ? m_sceneManager->renderApi() : nullptr;
        if (!api || !api->material_assign(uint32_t(id.value), uint32_t(m_engineId))) {
            qWarning() << "Could not set material id: " << id.value << " for object: " << m_name;
            return false;
        }
    } else {
        for (KPartNode *sub : m_subParts)
            sub->setMaterial(id);
    }
    m_material = id;
    return true;
}

// A "material name" attribute stored on the object takes precedence over the name of the material
// now assigned; without either the result is empty.
QByteArray KPartNode::recordedMaterialName() const
{
    if (vyrObject *object = representativeObject(m_groupItem))
        for (const vyrAttribute &a : object->attributes)
            if (a.name == "material name")
                return QByteArray(a.value.c_str());
    const char *name = materialName();
    return QByteArray(name ? name : "");
}

void KPartNode::setRenderLayer(int layer)
{
    if (instanceObject()) {
        if (m_sceneManager)
            vyr_object_render_layer_set(m_sceneManager->engineScene(), uint32_t(m_engineId), layer);
        return;
    }
    for (KPartNode *sub : m_subParts)
        sub->setRenderLayer(layer);
}

// A single object resets `out` first, but a group merges into what `out` already holds, so callers
// pass a fresh range.
void KPartNode::roundedEdges(KRoundedEdgeRange &out) const
{
    if (isPartGroup()) {
        for (KPartNode *sub : m_subParts) {
            // Each sub-part fills its own range, since writing to `out` directly would erase what
            // earlier ones gave.
            KRoundedEdgeRange range;
            sub->roundedEdges(range);
            out.merge(range);
        }
        return;
    }
    out = KRoundedEdgeRange();
    vyrRT_api *api = m_sceneManager ? m_sceneManager->renderApi() : nullptr;
    if (!api)
        return;
    vyrRT_settings record{};
    // Word 0 selects the object and must be set before the query; the engine fills the rest. Words
    // 1, 2 and 3 are radius, angle and the on switch, as in setRoundedEdges.
    words::put<int32_t>(record, 0, objectId().value);
    if (!api->settings_get(KSS_ROUNDED_EDGES, &record) || !words::getBool(record, 3))
        return;
    out.valid = true;
    // One object gives a range of a single value. Limits apply on reading: a stored radius of -1
    // and an angle of 10 come back as 0 and 30.
    out.minRadius = out.maxRadius = std::max(0.f, words::get<float>(record, 1));
    out.minAngle = out.maxAngle = std::max(30.f, words::get<float>(record, 2));
}

void KPartNode::setRoundedEdges(float radius, float angle)
{
    if (isPartGroup()) {
        for (KPartNode *sub : m_subParts)
            sub->setRoundedEdges(radius, angle);
        return;
    }
    // Objects that are not triangle meshes are skipped silently, so a mixed group takes the
    // setting only on its meshes.
    vyrRT_api *api = m_sceneManager ? m_sceneManager->renderApi() : nullptr;
    if (!api || !isTriangleMesh())
        return;
    vyrRT_settings record{};
    words::put<int32_t>(record, 0, objectId().value);
    words::put<float>(record, 1, radius);
    words::put<float>(record, 2, angle);
    words::put<uint32_t>(record, 3, 1u);
    api->settings_set(KSS_ROUNDED_EDGES, &record);
}

// Appends to both lists together, so meshes[i] belongs to matrices[i]. A part that yields no mesh
// adds to neither.
void KPartNode::collectMeshes(std::vector<vyrTrimesh> &meshes, std::vector<vyrMatrix> &matrices) const
{
    if (isPartGroup()) {
        for (KPartNode *sub : m_subParts)
            if (!sub->isDeleted())
                sub->collectMeshes(meshes, matrices);
        return;
    }
    vyrObject *object = instanceObject();
    vyrObject *source = vyr_object_resolve(object, 2);
    auto *mesh = source ? static_cast<vyrMesh_interface *>(source->query_interface(2)) : nullptr;
    vyrTrimesh trimesh;
    if (!mesh || !mesh->get_mesh(&trimesh))
        return;
    meshes.push_back(trimesh);
    // The mesh comes from the resolved object, but the matrix from the placed one, which knows its
    // position in the group.
    matrices.push_back(vyr_object_in_group(object));
}

bool KPartNode::isPartGroup() const
{
    const vyrGroup *group = vyr_item_group(m_groupItem);
    return group && (group->flags & KGF_PART_GROUP);
}

bool KPartNode::keepsSubPartVisibility() const
{
    const vyrGroup *group = vyr_item_group(m_groupItem);
    return group && (group->flags & KGF_KEEP_SUB_PART_VISIBILITY);
}

bool KPartNode::isFlag400000() const
{
    const vyrGroup *group = vyr_item_group(m_groupItem);
    return group && (group->flags & KGF_FLAG_400000);
}

void KPartNode::setFlag400000(bool on)
{
    if (vyrGroup *group = vyr_item_group(m_groupItem))
        group->flags = withBits(group->flags, KGF_FLAG_400000, on);
}

// Answers for any group item, whether or not it carries KGF_PART_GROUP; -1 for a single object.
int KPartNode::partGroupItemId() const
{
    return vyr_item_group(m_groupItem) ? int(m_groupItem->id) : -1;
}

bool KPartNode::hasUnlockedMesh() const
{
    // Besides locked parts, groups that keep their sub-part visibility are ruled out, whatever
    // they contain.
    if (isLocked() || keepsSubPartVisibility())
        return false;
    if (instanceObject())
        return isTriangleMesh();
    return anySubPart(m_subParts, [](KPartNode *p) { return p->isTriangleMesh(); });
}

// An item's own object is returned even if deleted; within a group the first undeleted instance is
// taken, and null if there is none.
vyrObject *KPartNode::representativeObject(vyrGroup_item *item)
{
    if (vyrObject *object = itemObject(item))
        return object;
    const vyrGroup *group = vyr_item_group(item);
    for (vyrGroup_item *sub = group ? group->first_item : nullptr; sub; sub = sub->next) {
        vyrObject *object = sub->kind == VYR_ITEM_INSTANCE ? itemObject(sub) : nullptr;
        if (object && !(object->flags & KOF_DELETED))
            return object;
    }
    return nullptr;
}

// Expects exactly one material. None, several or a null entry are reported and give an invalid id,
// which lets a part group go on to its next sub-part for a material.
vyr::MaterialId KPartNode::materialOfObject(vyrObject *object)
{
    const std::vector<vyrMaterial *> materials = vyr_object_material_list(object);
    if (materials.size() != 1 || !materials.front()) {
        vyr_critical("Bad number of materials %d\n", int(materials.size()));
        return vyr::MaterialId();
    }
    return vyr::MaterialId(int32_t(materials.front()->id));
}
