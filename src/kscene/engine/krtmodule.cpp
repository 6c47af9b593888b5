/*
 * Supplies neutral defaults for the engine phases, so that a module's silence counts as success,
 * and the helpers through which a module reaches its chunks. Facade and scene are fetched through
 * the engine pointer on each call and not kept, so both are null while the module has no engine.
 * The module's id ties the chunk helpers together: new chunks are made with it and found ones are
 * checked against it.
 */
#include "kscene/engine/krtmodule.h"

#include "kscene/engine/krtengine.h"
#include "kscene/engine/chunks/vyrbinarychunk.h"
#include "rtapi/api/vyrrt_api.h"
#include "rtapi/api/vyrrt_apilock.h"
#include "vyrrender/scene/vyrimportmerge.h"
#include "vyrrender/scene/vyrscenedb.h"

KRTModule::~KRTModule() = default;

bool KRTModule::init() { return true; }
bool KRTModule::parseChunk(KBinaryChunkRef) { return true; }
bool KRTModule::setup() { return true; }
bool KRTModule::save() { return true; }
void KRTModule::shutdown() {}
void KRTModule::collectFiles(KFileSet &) {}
void KRTModule::fileRenamed(const std::string &, const std::string &) {}
bool KRTModule::preImport(KImportSession &) { return true; }
bool KRTModule::postImport(KImportSession &) { return true; }
bool KRTModule::handleEvent(vyrRT_feedback_event *) { return false; }
void KRTModule::writeMetadata(metadata::KMetaDataWriter &) {}

void KRTModule::postEvent(vyrRT_feedback_event *event)
{
    if (vyrRT_api *facade = api())
        facade->feedback_event_push(event);
    else
        delete event;
}

vyrRT_api *KRTModule::api() const
{
    return m_engine ? m_engine->api() : nullptr;
}

vyrScene *KRTModule::scene() const
{
    return m_engine ? m_engine->scene() : nullptr;
}

KBinaryChunkRef KRTModule::findChunk(uint32_t itemId) const
{
    KBinaryChunkRef chunk(vyr_group_item_from_id(scene(), itemId));
    // Item ids are shared by all kinds of group items, so an id alone may lead to another module's
    // chunk; the type check turns that into an empty handle.
    if (!chunk.isValid() || chunk.typeId() != id())
        return KBinaryChunkRef();
    return chunk;
}

KBinaryChunkRef KRTModule::addChunk(vyrGroup *group) const
{
    vyrScene *target = scene();
    if (!group || !target)
        return KBinaryChunkRef();
    vyrBinary_chunk *chunk = vyr_binary_chunk_new(id());
    if (!chunk)
        return KBinaryChunkRef();
    // The render thread walks the group's items while it copies the scene.
    vyrRT_api_lock_unless_held lock(api());
    return KBinaryChunkRef(group->add_binary_chunk(target, chunk, 0xFFFFFFFFu));
}

KBinaryChunkRef KRTModule::addRootChunk() const
{
    vyrScene *target = scene();
    // Without a scene the null group makes addChunk return the empty handle.
    return addChunk(target ? target->root : nullptr);
}

// The library keeps a file's ids unless they are taken; only the changed
// ones are recorded, so an unrecorded id is still the scene's.
static uint32_t keptUnlessRemapped(uint32_t id, uint32_t remapped)
{
    return remapped == 0xFFFFFFFFu ? id : remapped;
}

uint32_t KRTModule::remappedItemId(uint32_t itemId) const
{
    vyrScene *target = scene();
    // If item 12 of a file became 40, this gives 40; with no change recorded the lookup yields
    // 0xFFFFFFFF and 12 comes back, as it does without a scene.
    return target ? keptUnlessRemapped(itemId, vyr_group_item_id_remapped(target, itemId)) : itemId;
}

uint32_t KRTModule::remappedMaterialId(uint32_t materialId) const
{
    vyrScene *target = scene();
    return target ? keptUnlessRemapped(materialId, vyr_material_id_remapped(target, materialId)) : materialId;
}
