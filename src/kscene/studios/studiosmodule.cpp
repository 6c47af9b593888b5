/*
 * Loads studios from their chunks, keeps them in a map keyed by chunk item id, switches the engine
 * to one of them on request and writes them back. parseChunk fills the map and the hierarchy list;
 * setup then merges the hierarchies into one tree, runs the migration and picks the active studio.
 * An import goes through parseChunk again and ends with the same merge. Deleting sets a flag and
 * hides the tree item, and the next save empties the chunk. A switch enters through handleEvent,
 * which runs the apply methods for the parts named by the studio's flags and then records the
 * studio as active.
 */
#include "kscene/studios/studiosmodule.h"

#include <algorithm>
#include <cstring>
#include <sstream>

#include "kscene/bop/boptreebuild.h"
#include "kscene/engine/import/kimportsession.h"
#include "kscene/engine/kmetadatawriter.h"
#include "kscene/engine/krtengine.h"
#include "kscene/hdri/environment.h"
#include "kscene/hdri/environmentapi.h"
#include "kscene/hdri/files/environmentmodule.h"
#include "kscene/imagestyle/imagestyleapi.h"
#include "kscene/imagestyle/imagestyledata.h"
#include "kscene/studios/studiomigration.h"
#include "rtapi/api/vyrrt_api.h"
#include "rtapi/materials/vyrrt_edit_records.h"
#include "rtapi/scene/vyrrt_camera.h"
#include "vyrrender/core/vyrrender.h"
#include "vyrrender/render/vyrrenderers.h"
#include "vyrrender/scene/vyranimationedit.h"
#include "vyrrender/scene/vyrscene.h"
#include "vyrrender/scene/vyrscenedb.h"
#include "vyrrender/scene/vyrscenedoc.h"
#include "vyrrender/shaders/vyrtype.h"

namespace studios {

namespace {

// Stands for a hierarchy that has no chunk yet and for an unset material in a multi-material
// choice. It has the same bits as a signed id of -1.
constexpr uint32_t kNoId = 0xFFFFFFFFu;

// Multiset equality: the same ids as often, in any order.
bool sameIds(std::vector<uint32_t> a, std::vector<uint32_t> b)
{
    if (a.size() != b.size())
        return false;
    // Both vectors are copies, so sorting leaves the caller's order alone. {4, 9, 4} equals {9, 4,
    // 4} but not {4, 9, 9}.
    std::sort(a.begin(), a.end());
    std::sort(b.begin(), b.end());
    return a == b;
}

// Results come in the map's order. A deleted studio is dropped before the predicate sees it, so
// the studiosUsing queries need no check of their own.
template <class Pred>
std::vector<StudioPtr> liveStudios(const std::map<vyr::StudioId, StudioPtr> &store, Pred pred)
{
    std::vector<StudioPtr> out;
    for (const auto &entry : store)
        if (!entry.second->isDeleted() && pred(*entry.second))
            out.push_back(entry.second);
    return out;
}

} // namespace

// Walks the root's item list without descending into groups and keeps the list's order. Without an
// api, scene or root group the result is empty.
std::vector<uint32_t> modelSetIds(vyrRT_api *api, bool onlyActive)
{
    std::vector<uint32_t> ids;
    vyrScene *scene = api ? api->scene_get() : nullptr;
    vyrGroup *root = scene ? vyr_scene_hierarchy_get(scene) : nullptr;
    if (!root)
        return ids;
    for (vyrGroup_item *item = root->first_item; item; item = item->next) {
        const vyrGroup *group = vyr_item_group(item);
        if (!group || !(group->flags & GroupModelSet) || (group->flags & GroupDeleted))
            continue;
        // Either bit is enough: an always active set passes even while its GroupActive bit is
        // clear.
        if (onlyActive && !(group->flags & (GroupActive | GroupAlwaysActive)))
            continue;
        ids.push_back(item->id);
    }
    return ids;
}

std::shared_ptr<StudiosModule> StudiosModule::create(std::shared_ptr<vyr::EnvironmentApi> environments,
                                                     std::shared_ptr<vyr::ImageStyleApi> styles)
{
    return std::make_shared<StudiosModule>(std::move(environments), std::move(styles));
}

StudiosModule::StudiosModule(std::shared_ptr<vyr::EnvironmentApi> environments,
                             std::shared_ptr<vyr::ImageStyleApi> styles)
    : m_environmentApi(std::move(environments)), m_imageStyleApi(std::move(styles))
{
}

StudiosModule::~StudiosModule()
{
    m_environmentApi.reset();
    m_imageStyleApi.reset();
    m_hierarchies.clear();
    m_studios.clear();
}

// ------------------------------------------------------------ the phases

bool StudiosModule::parseChunk(KBinaryChunkRef chunk)
{
    // The item id of the chunk becomes the studio's id. save() relies on this to find the chunk
    // again from the studio alone.
    const uint32_t item = chunk.itemId();
    std::istringstream in = chunk.openStream();
    const std::unique_ptr<bop::Object> root = bop::parse(in);
    if (root && root->typeName() == "studio") {
        auto studio = std::make_shared<Studio>(vyr::StudioId(item));
        // A studio that parses but cannot be read is not added; control falls through to the
        // unread handling at the end.
        if (studio->read(*root, api())) {
            remapStudioIds(studio);
            addStudio(studio);
            return true;
        }
    } else if (root && root->typeName() == "studio_hierarchy") {
        if (StudioHierarchyPtr hierarchy = StudioHierarchy::load(item, *root)) {
            // The tree names studios by id, so it needs the same item id remap as the references
            // inside the studios. Without it, ensureHierarchy would miss the renumbered studios in
            // the tree and add them a second time below the root.
            hierarchy->root()->remapStudioIds(
                [this](vyr::StudioId id) { return vyr::StudioId(remappedItemId(uint32_t(id))); });
            m_hierarchies.push_back(hierarchy);
            return true;
        }
    }
    // A newer program's studio, or a damaged one: its bytes stay as they
    // are, so saving this scene loses nothing.
    vyr_critical("Failed loading studio %u\n", item);
    // The same chunk can be parsed more than once, so its id is listed just once. It still counts
    // as handled: the result is true.
    if (std::find(m_unreadChunks.begin(), m_unreadChunks.end(), item) == m_unreadChunks.end())
        m_unreadChunks.push_back(item);
    return true;
}

// Rewrites the ids a freshly read studio holds to those in use in this scene. It has to run once
// per read, since a second pass would map ids that are already mapped.
void StudiosModule::remapStudioIds(const StudioPtr &studio)
{
    // The flags are taken before any setter runs. They decide which parts are remapped and are put
    // back at the end, so the setters cannot leave a lasting change in them.
    const uint32_t flags = studio->flags();
    auto remap = [this](int32_t id) { return int32_t(remappedItemId(uint32_t(id))); };
    if (flags & StudioHasCamera)
        studio->setCamera(remap(studio->camera()));
    if (flags & StudioHasModelSets) {
        std::vector<uint32_t> ids = studio->modelSets();
        for (uint32_t &id : ids)
            id = remappedItemId(id);
        studio->setModelSets(std::move(ids));
    }
    // Environments and image styles are named by their chunks' item ids, so
    // the group-item remap is theirs too.
    if (flags & StudioHasEnvironment)
        studio->setEnvironment(remap(studio->environment()));
    if (flags & StudioHasImageStyle)
        studio->setImageStyle(remap(studio->imageStyle()));
    // Choices of a version 0 studio keep their ids. The version is raised to 1 further down, so
    // this test has to come first.
    if ((flags & StudioHasMultiMaterials) && studio->version() > 0) {
        std::vector<MultiMaterialChoice> choices = studio->multiMaterials();
        // A choice holds a parent and a sub-material in one value: both are taken out, mapped as
        // material ids rather than item ids, and packed again.
        for (MultiMaterialChoice &c : choices)
            c = multiMaterialChoice(remappedMaterialId(parentMaterial(c)), remappedMaterialId(subMaterial(c)));
        studio->setMultiMaterials(std::move(choices));
    }
    studio->setFlags(flags);
    if (studio->version() == 0)
        studio->setVersion(1);
}

// Returns the chunk of the first hierarchy and makes one if it has none or its chunk can no longer
// be found. The result is invalid when there is no hierarchy or no chunk can be added. The call
// can replace the first hierarchy object, so fetch pointers into its tree afterwards.
KBinaryChunkRef StudiosModule::hierarchyChunk()
{
    if (m_hierarchies.empty())
        return KBinaryChunkRef();
    // A reference to the vector's slot, not a copy of the pointer: the assignment below has to
    // replace the hierarchy that the module holds.
    StudioHierarchyPtr &first = m_hierarchies.front();
    if (first->chunkId() != kNoId)
        if (KBinaryChunkRef chunk = findChunk(first->chunkId()); chunk.isValid())
            return chunk;
    KBinaryChunkRef chunk = addRootChunk();
    if (!chunk.isValid())
        return chunk;
    // The tree moves over to a hierarchy of the new chunk.
    auto moved = std::make_shared<StudioHierarchy>(chunk.itemId(), nullptr);
    // The merge must come before the assignment, which drops the module's hold on the old
    // hierarchy.
    moved->mergeFrom(*first);
    first = moved;
    return chunk;
}

// Leaves exactly one hierarchy whose tree has an item for each studio in the map, deleted ones
// included. It can be called repeatedly: once that holds, another call changes nothing.
void StudiosModule::ensureHierarchy()
{
    if (m_hierarchies.empty()) {
        // A scene without studios gets its chunk only with its first studio.
        const uint32_t chunkId = m_studios.empty() ? kNoId : addRootChunk().itemId();
        std::vector<StudioPtr> all;
        for (const auto &entry : m_studios)
            all.push_back(entry.second);
        m_hierarchies.push_back(StudioHierarchy::fromStudios(all, chunkId));
    }
    if (m_hierarchies.size() > 1) {
        // Several hierarchies come from several hierarchy chunks, for instance after an import.
        // With three of them, the second and third are merged into the first in that order, their
        // chunks are emptied so that they are not read as trees again, and the list shrinks to
        // one.
        StudioHierarchyPtr first = m_hierarchies.front();
        for (size_t i = 1; i < m_hierarchies.size(); ++i) {
            first->mergeFrom(*m_hierarchies[i]);
            KBinaryChunkRef chunk = findChunk(m_hierarchies[i]->chunkId());
            if (chunk.isValid())
                chunk.clear();
        }
        m_hierarchies.resize(1);
    }
    StudioHierarchyItem *root = m_hierarchies.front()->root();
    // A studio that no tree mentions would have no place in the hierarchy, so it is put directly
    // below the root.
    for (const auto &entry : m_studios)
        if (!root->findStudio(entry.first))
            StudioHierarchyItem::createStudioItem(entry.first, root);
}

bool StudiosModule::runMigration()
{
    StudioMigration migration(*this, api(), m_environmentApi);
    return migration.run();
}

// Switch events name their studios by id in animation parameters, which the studio remap does not
// reach. Without this step an animation could switch to an id from before the renumbering. Just
// the items directly below the root group are visited.
void StudiosModule::remapSwitchEventAnimations()
{
    vyrRT_api *a = api();
    vyrScene *s = scene();
    vyrGroup *root = s ? vyr_scene_hierarchy_get(s) : nullptr;
    if (!a || !root)
        return;
    for (vyrGroup_item *item = root->first_item; item; item = item->next) {
        vyrAnimation *animation = vyr_item_animation(item);
        if (!animation || std::strcmp(vyrInstaller_get_name(animation), "studio_switch_event") != 0)
            continue;
        vyrAnimation_edit *edit = a->animation_edit_get(animation);
        if (!edit)
            continue;
        for (vyrShader_edit_parm &p : edit->parms) {
            // The type is tested as well as the name, because the value is read below as a
            // four-byte integer.
            if (p.type != VYR_TYPE_INT || (std::strcmp(p.name, "from_studio") != 0 && std::strcmp(p.name, "to_studio") != 0))
                continue;
            // The parameter value is raw storage, so it is copied out and back instead of being
            // accessed through a cast pointer.
            int32_t value;
            std::memcpy(&value, p.value, sizeof value);
            value = int32_t(remappedItemId(uint32_t(value)));
            std::memcpy(p.value, &value, sizeof value);
        }
        // The edit is a working copy: the new ids take effect when it is set, and it has to be
        // freed afterwards in either case.
        a->animation_edit_set(edit);
        a->animation_edit_free(edit);
    }
}

// Runs after the chunks are parsed. The hierarchy is completed first, so the migration starts with
// a root in place.
bool StudiosModule::setup()
{
    ensureHierarchy();
    m_migratedOnLoad = runMigration();
    remapSwitchEventAnimations();
    m_setUp = true;
    // The loop does not stop at the first hit: if several studios carry the active flag, the last
    // one in the map's order wins.
    for (const auto &entry : m_studios)
        if (entry.second->flags() & StudioActive)
            m_activeStudio = entry.first;
    return true;
}

bool StudiosModule::save()
{
    // Deleted studios stay in the map, so a scene whose studios were all deleted does not return
    // here, and their chunks still get emptied.
    if (m_studios.empty())
        return true;
    for (const auto &entry : m_studios) {
        KBinaryChunkRef chunk = findChunk(uint32_t(entry.first));
        // One missing chunk is logged and skipped, so the other studios are still saved. The
        // method reports success even then.
        if (!chunk.isValid()) {
            vyr_critical("Failed saving studio %u\n", uint32_t(entry.first));
            continue;
        }
        if (entry.second->isDeleted()) {
            chunk.clear();
            continue;
        }
        std::ostringstream out;
        entry.second->write(out, api());
        chunk.write(out.str());
    }
    // Studios added since the last merge, through addStudio for example, get their tree items
    // before the tree is written.
    ensureHierarchy();
    for (const StudioHierarchyPtr &hierarchy : m_hierarchies) {
        // The first hierarchy may not have a chunk yet, so it goes through hierarchyChunk, which
        // can add one.
        KBinaryChunkRef chunk = hierarchy == m_hierarchies.front() ? hierarchyChunk() : findChunk(hierarchy->chunkId());
        if (!chunk.isValid()) {
            vyr_critical("Failed saving studio hierarchy %u\n", m_hierarchies.front()->chunkId());
            continue;
        }
        std::ostringstream out;
        // Read from the list again, because hierarchyChunk may just have replaced the first
        // hierarchy with one for a new chunk.
        m_hierarchies.front()->write(out);
        chunk.write(out.str());
    }
    return true;
}

// Drops what belongs to the scene. The environment and image style interfaces stay, as they were
// given to the constructor and not loaded.
void StudiosModule::shutdown()
{
    m_studios.clear();
    m_hierarchies.clear();
    m_unreadChunks.clear();
    // setup() assigns this just when a studio carries the active flag, so an id left over from the
    // last scene would survive into the next one.
    m_activeStudio = -1;
    m_setUp = false;
}

// Adds the studios of an imported scene to those already here. parseChunk applies the ordinary id
// remap, then model sets that the import merged into existing ones are redirected, and finally the
// imported hierarchies join the first tree.
bool StudiosModule::postImport(KImportSession &session)
{
    m_migratedOnLoad = runMigration();
    std::vector<vyrGroup_item *> chunks(session.importedChunks().begin(), session.importedChunks().end());
    // Sorting by item id fixes the order in which the imported hierarchies are appended, and with
    // it the order of their merge.
    std::sort(chunks.begin(), chunks.end(), [](vyrGroup_item *a, vyrGroup_item *b) { return a->id < b->id; });
    const std::map<uint32_t, uint32_t> &merged = session.itemIdMap();
    for (vyrGroup_item *item : chunks) {
        KBinaryChunkRef chunk(item);
        if (!chunk.isValid() || chunk.typeId() != kId)
            continue;
        parseChunk(chunk);
        // Null for a hierarchy chunk or an unread one: those have no studio under their item id.
        const StudioPtr s = studio(vyr::StudioId(item->id));
        if (!s || !s->hasModelSets())
            continue;
        std::vector<uint32_t> ids = s->modelSets();
        // The lookup uses ids that parseChunk has already remapped. With 31 merged into 12, a
        // studio listing {31, 40} ends up with {12, 40}; ids without an entry stay.
        for (uint32_t &id : ids)
            if (auto it = merged.find(id); it != merged.end())
                id = it->second;
        // Saved and put back around the setter, as in remapStudioIds, so redirecting ids does not
        // alter the flags.
        const uint32_t flags = s->flags();
        s->setModelSets(std::move(ids));
        s->setFlags(flags);
    }
    ensureHierarchy();
    return true;
}

// ------------------------------------------------------ own operations

void StudiosModule::addStudio(const StudioPtr &studio)
{
    // Null is ignored. An id that is already present keeps its studio: emplace does not overwrite,
    // so the first one added wins.
    if (studio)
        m_studios.emplace(studio->id(), studio);
}

std::vector<vyr::StudioId> StudiosModule::studioIds() const
{
    std::vector<vyr::StudioId> ids;
    for (const auto &entry : m_studios)
        if (!entry.second->isDeleted())
            ids.push_back(entry.first);
    return ids;
}

std::vector<StudioPtr> StudiosModule::studios() const
{
    return liveStudios(m_studios, [](const Studio &) { return true; });
}

StudioPtr StudiosModule::studio(vyr::StudioId id) const
{
    // Deleted studios are returned too, unlike in studios() and studioIds(). restoreStudio depends
    // on it, and other callers have to test isDeleted themselves.
    const auto it = m_studios.find(id);
    return it == m_studios.end() ? nullptr : it->second;
}

// The new studio takes its id from a freshly added chunk, so each studio has a place to be saved
// from the start. Returns null, with no studio added, when the chunk cannot be made.
StudioPtr StudiosModule::createStudio()
{
    // In a scene without studios this makes a hierarchy with no chunk, since the map is still
    // empty.
    if (m_hierarchies.empty())
        ensureHierarchy();
    KBinaryChunkRef chunk = addRootChunk();
    if (!chunk.isValid())
        return nullptr;
    auto studio = std::make_shared<Studio>(vyr::StudioId(chunk.itemId()));
    addStudio(studio);
    // Now that a studio exists, the hierarchy gets its chunk. This comes before the root is
    // fetched because it may swap in another hierarchy, which would leave an earlier root pointer
    // outdated.
    hierarchyChunk();
    StudioHierarchyItem *root = hierarchyRoot();
    for (const auto &entry : m_studios)
        if (root && !root->findStudio(entry.first))
            StudioHierarchyItem::createStudioItem(entry.first, root);
    return studio;
}

// The studio and its tree item both stay, so restoreStudio can bring it back at the same place in
// the tree.
void StudiosModule::deleteStudio(vyr::StudioId id)
{
    const StudioPtr s = studio(id);
    if (!s)
        return;
    s->setFlags(s->flags() | StudioDeleted);
    if (id == m_activeStudio)
        m_activeStudio = -1;
    if (StudioHierarchyItem *root = hierarchyRoot())
        if (StudioHierarchyItem *item = root->findStudio(id))
            item->setHidden(true);
}

void StudiosModule::restoreStudio(vyr::StudioId id)
{
    const StudioPtr s = studio(id);
    if (!s)
        return;
    s->setFlags(s->flags() & ~uint32_t(StudioDeleted));
    if (StudioHierarchyItem *root = hierarchyRoot())
        if (StudioHierarchyItem *item = root->findStudio(id))
            item->setHidden(false);
}

// Records which studio is active and moves the flag; it does not touch the engine. An id of -1 or
// one that is not in the map leaves no studio active.
void StudiosModule::setActiveStudio(vyr::StudioId id)
{
    // The old flag is cleared before the new one is set. In the reverse order, activating the
    // studio that is already active would end with its flag cleared.
    if (m_activeStudio != -1)
        if (const StudioPtr previous = studio(m_activeStudio))
            previous->setFlags(previous->flags() & ~uint32_t(StudioActive));
    const StudioPtr next = id != -1 ? studio(id) : nullptr;
    if (next) {
        next->setFlags(next->flags() | StudioActive);
        m_activeStudio = id;
    } else {
        m_activeStudio = -1;
    }
}

std::vector<StudioPtr> StudiosModule::studiosUsingCamera(int32_t cameraId) const
{
    return liveStudios(m_studios, [&](const Studio &s) { return s.hasCamera() && s.camera() == cameraId; });
}

std::vector<StudioPtr> StudiosModule::studiosUsingEnvironment(int32_t environmentId) const
{
    return liveStudios(m_studios,
                       [&](const Studio &s) { return s.hasEnvironment() && s.environment() == environmentId; });
}

std::vector<StudioPtr> StudiosModule::studiosUsingModelSet(uint32_t modelSetId) const
{
    return liveStudios(m_studios, [&](const Studio &s) {
        const std::vector<uint32_t> ids = s.modelSets();
        return s.hasModelSets() && std::find(ids.begin(), ids.end(), modelSetId) != ids.end();
    });
}

std::vector<StudioPtr> StudiosModule::studiosUsingImageStyle(int32_t styleId) const
{
    return liveStudios(m_studios, [&](const Studio &s) { return s.hasImageStyle() && s.imageStyle() == styleId; });
}

StudioHierarchyItem *StudiosModule::hierarchyRoot() const
{
    return m_hierarchies.empty() ? nullptr : m_hierarchies.front()->root();
}

// ------------------------------------------------------ engine-side switch

bool StudiosModule::handleEvent(vyrRT_feedback_event *event)
{
    if (!event || event->type != vyr::StudioSwitchEvent::kType)
        return false;
    auto *change = static_cast<vyr::StudioSwitchEvent *>(event);
    // An event that names no studio counts as not handled, while one for an unknown or deleted
    // studio is consumed below without effect.
    if (change->studioId == -1)
        return false;
    const StudioPtr s = studio(change->studioId);
    if (!s || s->isDeleted())
        return true;
    const uint32_t flags = s->flags();
    // Each part is applied with |=, which does not short-circuit: a part that has already changed
    // something does not keep the later ones from running.
    bool changed = false;
    if (flags & StudioHasEnvironment)
        changed |= applyEnvironment(s);
    if (flags & StudioHasCamera)
        changed |= applyCamera(s);
    if (flags & StudioHasModelSets)
        changed |= applyModelSets(s);
    if (flags & StudioHasMultiMaterials)
        changed |= applyMultiMaterials(s);
    if (flags & StudioHasImageStyle)
        changed |= applyImageStyle(s);
    // The studio becomes active even if no part changed, as the engine may already show everything
    // it asks for.
    setActiveStudio(change->studioId);
    if (changed)
        change->changed = 1;
    return true;
}

// A part whose id is -1 names nothing: it is left alone rather than handed
// on as a request the receivers can only refuse.
bool StudiosModule::applyEnvironment(const StudioPtr &s)
{
    if (!s->hasEnvironment() || s->environment() == -1 || !m_environmentApi)
        return false;
    // Posting is skipped when the environment is already current, so repeating a switch causes no
    // second event and does not count as a change.
    if (m_environmentApi->currentEnvironmentId() == vyr::EnvironmentId(s->environment()))
        return false;
    postEvent(new vyr::EnvironmentSwitchEvent(vyr::EnvironmentId(s->environment())));
    return true;
}

bool StudiosModule::applyImageStyle(const StudioPtr &s)
{
    if (!s->hasImageStyle() || s->imageStyle() == -1 || !m_imageStyleApi)
        return false;
    if (m_imageStyleApi->currentStyle() == s->imageStyle())
        return false;
    postEvent(new vyr::ImageStyleSwitchEvent(s->imageStyle()));
    return true;
}

bool StudiosModule::applyCamera(const StudioPtr &s)
{
    vyrRT_api *a = api();
    if (!a || !s->hasCamera() || s->camera() == -1)
        return false;
    vyrRT_camera active;
    // Without an active camera the current id is -1. The studio's camera cannot be -1 at this
    // point, so the switch is then always tried.
    const int32_t current = a->camera_get_active(&active) ? int32_t(active.id) : -1;
    if (current == s->camera())
        return false;
    return a->camera_use(uint32_t(s->camera()));
}

bool StudiosModule::applyModelSets(const StudioPtr &s)
{
    vyrRT_api *a = api();
    vyrScene *sc = scene();
    if (!a || !sc || !s->hasModelSets())
        return false;
    const std::vector<uint32_t> wanted = s->modelSets();
    // Always active sets show whatever a studio lists: they do not count.
    auto withoutAlwaysActive = [sc](std::vector<uint32_t> ids) {
        // Applied to both sides of the comparison. If 5 is always active, an engine showing {5, 8}
        // matches a studio listing just {8}, and nothing is rewritten.
        ids.erase(std::remove_if(ids.begin(), ids.end(),
                                 [sc](uint32_t id) {
                                     const vyrGroup *g = vyr_item_group(vyr_group_item_from_id(sc, id));
                                     return g && (g->flags & GroupAlwaysActive);
                                 }),
                  ids.end());
        return ids;
    };
    if (sameIds(withoutAlwaysActive(modelSetIds(a, true)), withoutAlwaysActive(wanted)))
        return false;
    // The render thread reads these flags while it builds a frame.
    a->lock();
    // Goes through all model sets and not just the wanted ones, because those the studio does not
    // list have to be switched off.
    for (uint32_t id : modelSetIds(a, false)) {
        vyrGroup *group = vyr_item_group(vyr_group_item_from_id(sc, id));
        if (!group)
            continue;
        uint32_t flags = group->flags;
        const bool active = flags & GroupActive;
        // An active set is left as it is. Otherwise the inactive and hidden bits go and the active
        // bit comes: 0xA4000 becomes 0x820000.
        if ((flags & GroupAlwaysActive) || std::find(wanted.begin(), wanted.end(), id) != wanted.end()) {
            if (!active)
                flags = (flags & ~uint32_t(GroupInactive | GroupHidden)) | GroupActive;
        } else if (active || !(flags & GroupInactive)) {
            // Reached for a set that is active or has neither state bit. It becomes inactive and
            // hidden: 0x820000 turns into 0xA4000. A set already marked inactive is not touched.
            flags = (flags & ~uint32_t(GroupActive)) | GroupInactive | GroupHidden;
        }
        group->flags = flags;
    }
    a->unlock();
    // Called after the lock is released, once all flags are final, so one update covers the whole
    // switch.
    vyr_render_update(sc);
    return true;
}

bool StudiosModule::applyMultiMaterials(const StudioPtr &s)
{
    vyrRT_api *a = api();
    vyrScene *sc = scene();
    if (!a || !sc || !s->hasMultiMaterials())
        return false;
    bool changed = false;
    for (MultiMaterialChoice choice : s->multiMaterials()) {
        // A half-filled choice names no pair of materials and is skipped; the remaining choices
        // still apply.
        if (parentMaterial(choice) == kNoId || subMaterial(choice) == kNoId)
            continue;
        vyrMaterial *parent = vyr_material_get(sc, parentMaterial(choice));
        vyrMaterial *sub = vyr_material_get(sc, subMaterial(choice));
        // A multi-material shows a sub-material by using its shader, so equal shaders mean that
        // the choice is already in effect.
        if (!parent || !sub || parent->shader == sub->shader || !parent->related)
            continue;
        const std::vector<uint32_t> &list = *parent->related;
        const auto at = std::find(list.begin(), list.end(), sub->id);
        // A sub-material the multi-material does not list cannot be shown.
        if (at == list.end())
            continue;
        // The engine selects by position and not by id: with the list {21, 35, 48}, sub-material
        // 35 is index 1.
        const uint32_t index = uint32_t(at - list.begin());
        // The event is posted after the engine has accepted the selection, so listeners do not
        // hear of a switch that was refused.
        if (!a->material_select(parent->id, index))
            continue;
        postEvent(new vyr::SubMaterialSwitchEvent(parent->id, index));
        changed = true;
    }
    return changed;
}

// ------------------------------------------------------------- metadata

std::vector<StudioMetadataEntry> StudiosModule::metadataSection() const
{
    // Entries are built in the order they are written. A part that is unset or cannot be found
    // reads "None", while one that exists without a name gives an empty string. With no active
    // studio the section is the single entry ActiveStudio.
    std::vector<StudioMetadataEntry> entries;
    const StudioPtr s = m_activeStudio != -1 ? studio(m_activeStudio) : nullptr;
    if (!s) {
        entries.push_back({"ActiveStudio", {"None"}, false});
        return entries;
    }
    entries.push_back({"ActiveStudio", {s->name()}, false});
    std::string camera = "None";
    if (vyrScene *sc = scene(); sc && s->hasCamera() && s->camera() != -1)
        for (const vyrCamera *c : vyr_camera_list(sc)) {
            // A camera named "active" is passed over even if its id matches, so that name is not
            // reported as the studio's camera.
            if (c->name && std::strcmp(c->name, "active") == 0)
                continue;
            if (int32_t(c->id) == s->camera()) {
                camera = c->name ? c->name : "";
                break;
            }
        }
    entries.push_back({"Camera", {camera}, false});
    std::string environment = "None";
    if (m_environmentApi && s->hasEnvironment() && s->environment() != -1)
        if (const auto env = m_environmentApi->environment(vyr::EnvironmentId(s->environment())))
            environment = env->name();
    entries.push_back({"Environment", {environment}, false});
    // A list without a "None" entry: it stays empty when the studio has no model sets, and ids
    // whose group cannot be found are left out.
    StudioMetadataEntry modelSets{"ModelSets", {}, true};
    if (vyrScene *sc = scene(); sc && s->hasModelSets())
        for (uint32_t id : s->modelSets())
            if (const vyrGroup *group = vyr_item_group(vyr_group_item_from_id(sc, id)))
                modelSets.values.push_back(group->name ? group->name : "");
    entries.push_back(modelSets);
    std::string style = "None";
    vyr::ImageStyleData record;
    if (m_imageStyleApi && s->hasImageStyle() && s->imageStyle() != -1 && m_imageStyleApi->style(s->imageStyle(), &record))
        style = record.name().value_or("");
    entries.push_back({"ImageStyle", {style}, false});
    return entries;
}

void StudiosModule::writeMetadata(metadata::KMetaDataWriter &writer)
{
    metadata::KMetaDataSection section(writer, "Studios");
    for (const StudioMetadataEntry &entry : metadataSection()) {
        // The flag picks the form and not the number of values, so a single model set is still
        // written as a list.
        if (entry.isList)
            writer.writeStringList(entry.key, entry.values);
        else
            writer.writeString(entry.key, entry.values.empty() ? std::string() : entry.values.front());
    }
}

} // namespace studios
