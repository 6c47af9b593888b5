// The interface of an engine module: a component the engine host drives
// through every engine phase and that keeps its part of the document in the
// scene as binary chunks whose type id is the module's id. A module overrides
// only the phases it needs; the rest are neutral.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "kscene/engine/chunks/kbinarychunkref.h"

class KRTEngine;
class KFileSet;
class KImportSession;
class vyrRT_api;
class vyrRT_feedback_event;
struct vyrScene;
struct vyrGroup;

namespace metadata {
class KMetaDataWriter;
}

class KRTModule : public std::enable_shared_from_this<KRTModule> {
public:
    KRTModule() = default;
    virtual ~KRTModule();
    KRTModule(const KRTModule &) = delete;
    KRTModule &operator=(const KRTModule &) = delete;

    // Also the type id of the module's chunks.
    virtual int32_t id() const = 0;
    virtual const char *name() const = 0;

    virtual bool init();
    // Once per non-empty root chunk of the module's type, after a load.
    virtual bool parseChunk(KBinaryChunkRef chunk);
    virtual bool setup();
    // Before every save and before a chunk file is opened; may run on the
    // render thread.
    virtual bool save();
    virtual void shutdown();
    virtual void collectFiles(KFileSet &files);
    virtual void fileRenamed(const std::string &oldName, const std::string &newName);
    virtual bool preImport(KImportSession &session);
    // Runs with the scene lock released.
    virtual bool postImport(KImportSession &session);
    // Runs under the host's pump mutex. True consumes the event for the
    // later modules; a module may change the event's fields.
    virtual bool handleEvent(vyrRT_feedback_event *event);
    virtual void writeMetadata(metadata::KMetaDataWriter &writer);
    // Takes ownership; the pump hands the event back at its next turn. Any
    // thread. Without a started engine the event is deleted.
    virtual void postEvent(vyrRT_feedback_event *event);

    // Null while unregistered or after the host went.
    KRTEngine *engine() const { return m_engine; }
    vyrRT_api *api() const;
    vyrScene *scene() const;

    // The module's chunk of that item id, or an empty handle.
    KBinaryChunkRef findChunk(uint32_t itemId) const;
    // A new empty chunk of the module's type; an empty handle without group
    // or scene.
    KBinaryChunkRef addChunk(vyrGroup *group) const;
    KBinaryChunkRef addRootChunk() const;

    // Ids written in a file may change when it is loaded or imported.
    uint32_t remappedItemId(uint32_t itemId) const;
    uint32_t remappedMaterialId(uint32_t materialId) const;

private:
    friend class KRTEngine;
    KRTEngine *m_engine = nullptr;
};
