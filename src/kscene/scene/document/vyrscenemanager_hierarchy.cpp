// Hierarchy edits of the scene manager: clones and copies of nodes, moves to
// another parent, the ground plane and the refresh of hierarchy locations.
#include "kscene/scene/document/vyrscenemanager.h"

#include <algorithm>

#include "kscene/scene/nodes/kgroupnode.h"
#include "kscene/scene/commands/kmaterialcommands.h"
#include "kscene/scene/document/kmodelsetmanager.h"
#include "kscene/scene/nodes/kpartnode.h"
#include "rtapi/api/vyrrt_api.h"
#include "rtapi/materials/vyrrt_materials.h"
#include "rtapi/api/vyrrt_render_options.h"
#include "rtapi/settings/vyrrt_settings.h"
#include "vyrrender/scene/vyrgeometryupdate.h"
#include "vyrrender/scene/vyrhierarchyedit.h"
#include "vyrrender/scene/vyrmaterialfind.h"
#include "vyrrender/core/vyrrender.h"
#include "vyrrender/scenefile/vyrsceneapi.h"
#include "vyrrender/scene/vyrscenedoc.h"
#include "vyrrender/shaders/vyrshadercalls.h"

namespace {

// Stands for "no item" in calls to the library, for example when a moved node has no predecessor.
constexpr uint32_t kNoItem = 0xFFFFFFFFu;
// The library's flags of the ground plane's block and material.
constexpr uint32_t kGroundBlockFlags = 0x2000;
constexpr uint32_t kGroundMaterialFlags = 0x2000;
const char kGroundName[] = "Ground plane";
const char kGroundMaterialName[] = "Ground Material";
const char kGroundShader[] = "vyr_ground";

uint32_t itemId(const KNode *node)
{
    return node && node->groupItem() ? node->groupItem()->id : kNoItem;
}

// A group folded into its only child in the tree moves with it.
bool mergedWithOnlyChild(const KNode *node)
{
    // Model sets are excluded, so a move does not lift a whole model set along with its only
    // child.
    return node->isGroup() && !node->isModelSet() && !node->shownInTree() && node->children().size() == 1;
}

// The node that moves for `node`: itself, or the collapsed groups above it;
// null when the parent chain breaks.
KNode *movingNodeFor(KNode *node)
{
    // An animation moves by itself and is not replaced by a collapsed group above it; it only
    // needs a parent to be taken from.
    if (node->isAnimation())
        return node->parent() ? node : nullptr;
    KNode *moving = node;
    for (;;) {
        KNode *parent = moving->parent();
        if (!parent)
            return nullptr;
        // For a part P in a collapsed group G inside a model set M, the first pass climbs from P
        // to G and the second stops at M, so G moves. Returning only once a parent has been seen
        // guarantees callers that the result has one.
        if (!mergedWithOnlyChild(parent))
            return moving;
        moving = parent;
    }
}

// The name of the ground material: its own, or the library's copy name
// when a material already has it.
QByteArray groundMaterialName(vyrScene *scene)
{
    const vyrMaterial *existing = vyr_material_find(scene, kGroundMaterialName, VYR_MATERIAL_FIND_SCENE);
    if (!existing)
        return QByteArray(kGroundMaterialName);
    char *copy = vyr_material_create_unique_name_for_copy(scene, existing);
    // QByteArray makes its own copy of the characters, so the library's string can be freed before
    // returning.
    const QByteArray name(copy ? copy : kGroundMaterialName);
    vyr_free(copy);
    return name;
}

// A square of half-size s in the xz plane: a hidden mesh the part instances.
void writeGroundPlane(vyrScene *scene, vyrScene_api &writer, float s)
{
    const QByteArray material = groundMaterialName(scene);
    const uint32_t shader = writer.shader_begin(kGroundShader);
    writer.shader_end();
    writer.material_begin(material.constData(), false);
    writer.material_shader(0, shader);
    writer.flags(kGroundMaterialFlags);
    writer.material_end();

    // Four corners at y = 0, with s as half the edge: s = 50 gives a square 100 wide. Both
    // triangles are wound so that their normals point to +y; changing the index order would flip a
    // face.
    const float vertices[] = {-s, 0.f, -s, -s, 0.f, s, s, 0.f, s, s, 0.f, -s};
    const uint32_t triangles[] = {0, 1, 2, 2, 3, 0};
    vyrTrimesh mesh;
    // The mesh only points at the local arrays, so they have to stay alive until it has been
    // handed to the writer.
    mesh.positions = vertices;
    mesh.vertex_count = 4;
    mesh.indices = triangles;
    mesh.triangle_count = 2;
    // The id is reserved before writing because the mesh is stored under it and the instance below
    // refers to it.
    const uint32_t geometry = vyr_group_item_get_id(scene);

    writer.group_begin(kGroundName, 1);
    writer.object_begin(kGroundName, false);
    writer.id(geometry);
    writer.flags(KOF_TRIANGLE_MESH);
    writer.mesh(mesh);
    writer.material_ref_name(material.constData(), nullptr);
    writer.object_end();
    writer.object_begin(kGroundName, true);
    writer.geometry(geometry);
    writer.material_ref_name(material.constData(), nullptr);
    writer.object_end();
    writer.group_end();
}

} // namespace

// Clones each node once and returns the copies sorted by object id, not in the order of the input.
// An id that resolves to no node is left out, and a failed clone gives an empty list.
std::vector<KNode *> vyrScene_manager::copyNodes(const std::vector<KNode *> &nodes, bool keepMaterials)
{
    std::vector<vyr::ObjectId> ids;
    if (!cloneNodes(nodes, keepMaterials, 1, &ids, nullptr))
        return {};
    std::sort(ids.begin(), ids.end(), KObjectIdLess());
    std::vector<KNode *> copies;
    for (vyr::ObjectId id : ids)
        if (KNode *node = nodeForId(id))
            copies.push_back(node);
    return copies;
}

bool vyrScene_manager::cloneNodes(const std::vector<KNode *> &nodes, bool keepMaterials, int copiesPerNode,
                                  std::vector<vyr::ObjectId> *newIds, KCloneProgressObserver *observer)
{
    if (nodes.empty())
        return false;
    vyrScene *scene = engineScene();
    std::vector<vyr::ObjectId> localIds;
    // Collecting into a local list when the caller wants no ids spares the loop a null check.
    std::vector<vyr::ObjectId> &ids = newIds ? *newIds : localIds;

    beginHierarchyUpdate();
    vyr_progress_set(scene, nullptr, 0.0);
    // Share of one copy in the total. For 2 nodes with 3 copies each it is 1/6, so the last copy
    // (i = 1, k = 2) starts at 5/6. A count of zero or less gives step 0 and no clones, and the
    // call returns false.
    const float step = copiesPerNode > 0 ? 1.f / (float(copiesPerNode) * float(nodes.size())) : 0.f;
    ids.clear();
    if (observer)
        observer->setState(KCloneProgressObserver::CloningStarts);
    beginClone();
    std::vector<KNode *> clones;
    for (size_t i = 0; i < nodes.size(); ++i) {
        KNode *node = nodes[i];
        // A clone is placed under its original's parent, so the root and detached nodes cannot be
        // cloned. They still count towards the progress.
        if (!node || node == m_root || !node->parent())
            continue;
        for (int k = 0; k < copiesPerNode; ++k) {
            const float progress = float(i * size_t(copiesPerNode) + size_t(k)) * step;
            if (observer) {
                observer->setProgress(progress);
                // Leaves only the inner loop; the following nodes ask the observer again before
                // cloning anything. Clones made up to then are kept and finished as usual.
                if (observer->isCancelled())
                    break;
            }
            vyr_progress_set(scene, nullptr, progress);
            if (KNode *clone = node->clone(node->parent(), true)) {
                clones.push_back(clone);
                ids.push_back(clone->objectId());
            }
        }
    }
    if (observer)
        observer->setState(KCloneProgressObserver::CloningFinished);
    // Done once for all clones, and before the hierarchy update ends and listeners hear of the
    // rebuild.
    vyr_group_update_new_geometry(scene, nullptr);
    endHierarchyUpdate();
    emit sceneRebuilt();
    updateStatistics();

    if (clones.empty()) {
        // Each path after beginClone has to reach endClone, including this early return.
        endClone();
        return false;
    }
    if (!keepMaterials) {
        // Applied directly: the clone itself is no undoable step.
        KNodeUnlinkMaterialCommand unlink(clones, false);
        unlink.redo();
    }
    if (observer)
        observer->setState(KCloneProgressObserver::MaterialsHandled);
    endClone();
    return true;
}

void vyrScene_manager::moveNodes(const std::vector<KNode *> &nodes, KNode *newParent, KNode *after)
{
    // Nodes cannot be placed behind an animation in this list, so its parent node serves as the
    // predecessor instead.
    if (after && after->isAnimation())
        after = after->parent();
    // A predecessor decides the parent; newParent counts only when there is none.
    KNode *target = after ? after->parent() : newParent;
    if (!target || !m_api)
        return;

    std::vector<KNode *> oldParents;
    bool showTarget = false;
    // Each node is inserted directly behind the same predecessor, so walking backwards keeps the
    // given order: moving A and B behind X gives X, B and then X, A, B.
    for (auto it = nodes.rbegin(); it != nodes.rend(); ++it) {
        KNode *moving = *it ? movingNodeFor(*it) : nullptr;
        if (!moving) {
            vyr_critical("Something went wrong while moving nodes in the hierarchy\n");
            continue;
        }
        // A node is not moved into itself, below itself or behind itself.
        if (moving == target || moving == after || target->isDescendantOf(moving))
            continue;
        // Taken before removal, both to detach the node and to check afterwards whether its old
        // parent has only hidden children left. movingNodeFor has ensured that it is not null.
        KNode *oldParent = moving->parent();
        oldParent->removeChild(moving);
        oldParents.push_back(oldParent);
        target->insertChildAfter(moving, after);
        // Repeats the move in the library by item id, so that its hierarchy matches the node tree.
        m_api->move_group_item(itemId(moving), itemId(target), after ? itemId(after) : kNoItem);
        if (!moving->isHidden())
            showTarget = true;
    }
    m_api->sync();
    // Without a running render thread sync returns at once; the moves are
    // applied here then, before the matrices are read back.
    m_api->events_flush(true);
    for (KNode *node : nodes)
        if (node)
            node->refreshTransforms();
    if (showTarget)
        target->unhide(false, true);
    // Several nodes may come from the same parent; sorting brings the duplicates together so that
    // unique can drop them and each parent is examined once.
    std::sort(oldParents.begin(), oldParents.end());
    oldParents.erase(std::unique(oldParents.begin(), oldParents.end()), oldParents.end());
    for (KNode *parent : oldParents)
        if (!parent->isPart() && parent->allChildrenHidden())
            parent->hide(false, true);
    emit movedNodes(nodes);
}

void vyrScene_manager::addGroundPlane(float size)
{
    const std::vector<KModelSetNode *> sets = m_modelSetManager->activeModelSets();
    vyrScene *scene = engineScene();
    if (sets.empty() || !scene)
        return;
    vyrRT_settings record{};
    const float meterScale =
        m_api->settings_get(KSS_METER_SCALE, &record) ? vyrRT_settings_words::get<float>(record, 0) : 0.f;
    // Converts the size to scene units: with a meter scale of 100, size 5 gives a half-size of
    // 500. If the setting cannot be read or is not positive, the size is used unscaled.
    const float s = meterScale > 0.f ? meterScale * size : size;
    // Written as a negated comparison so that NaN is rejected together with zero and negative
    // sizes.
    if (!(s > 0.f))
        return;

    beginHierarchyUpdate();
    {
        // The inner scope destroys the block before the geometry update and the end of the
        // hierarchy update below.
        vyrScene_block block(scene, kGroundBlockFlags);
        for (KModelSetNode *set : sets) {
            // A model set whose group cannot be selected is passed over, and the others still get
            // their plane.
            if (!block.group_select(set->engineGroup()))
                continue;
            writeGroundPlane(scene, *block.writer(), s);
            if (!block.group_deselect())
                vyr_critical("The ground plane could not be added to %s\n", set->name().toUtf8().constData());
        }
    }
    vyr_call_exit_shaders_position_dependent(scene);
    vyr_group_update_new_geometry(scene, nullptr);
    endHierarchyUpdate();
    m_api->refresh_render(0);
    pushAllTransforms();
    rebuild();
}

void vyrScene_manager::updateHierarchyLocations()
{
    vyrScene *scene = engineScene();
    if (!m_api || !scene)
        return;
    // The current time is read before it is changed, so that it can be put back at the end.
    vyrRT_render_options options;
    m_api->render_options_get(options);
    const float time = options.animation_set_time;
    m_api->set_time(0.f);
    // Lets the change to time 0 take effect before the locations are computed; otherwise they
    // could still reflect the animated pose.
    m_api->events_flush(true);
    vyr_scene_hierarchy_update_locations(scene);
    m_api->set_time(time);
}
