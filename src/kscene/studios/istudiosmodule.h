// The studios module's own operations, through which the studio manager of
// the user interface reaches the studios; it keeps none of its own.
#pragma once

#include <vector>

#include "kscene/engine/krtmodule.h"
#include "kscene/studios/studio.h"
#include "kscene/studios/studiohierarchy.h"

namespace studios {

class IStudiosModule : public KRTModule {
public:
    virtual bool isSetUp() const = 0;
    // A studio whose id is taken already is dropped.
    virtual void addStudio(const StudioPtr &studio) = 0;
    // Not deleted, in store order (ascending id).
    virtual std::vector<vyr::StudioId> studioIds() const = 0;
    virtual std::vector<StudioPtr> studios() const = 0;
    // Deleted ones too; null when unknown.
    virtual StudioPtr studio(vyr::StudioId id) const = 0;
    // A new empty studio in a chunk of its own, listed under the root.
    virtual StudioPtr createStudio() = 0;
    virtual void deleteStudio(vyr::StudioId id) = 0;
    virtual void restoreStudio(vyr::StudioId id) = 0;
    // -1 or an unknown id leaves no studio active.
    virtual void setActiveStudio(vyr::StudioId id) = 0;
    virtual vyr::StudioId activeStudio() const = 0;
    virtual std::vector<StudioPtr> studiosUsingCamera(int32_t cameraId) const = 0;
    virtual std::vector<StudioPtr> studiosUsingEnvironment(int32_t environmentId) const = 0;
    virtual std::vector<StudioPtr> studiosUsingModelSet(uint32_t modelSetId) const = 0;
    virtual std::vector<StudioPtr> studiosUsingImageStyle(int32_t styleId) const = 0;
    virtual bool migratedOnLoad() const = 0;
    virtual void clearMigratedFlag() = 0;
    // Null without a hierarchy.
    virtual StudioHierarchyItem *hierarchyRoot() const = 0;
};

} // namespace studios
