// The working object of one KImportUpdateStep::apply: what the add and the
// update mode take into the live hierarchy and the ids they gave it.
#pragma once

#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "vyrrender/math/vyrmath.h"

class KRTEngine;
struct KImportOptions;
struct vyrGroup;
struct vyrGroup_item;
struct vyrObject;
struct vyrScene;

using KImportIdMap = std::map<uint32_t, uint32_t>;

class KImportUpdater {
public:
    KImportUpdater(KRTEngine &engine, const KImportOptions &options);

    void addMode(vyrGroup *liveRoot, vyrGroup *importedRoot);
    void updateMode(vyrGroup *liveRoot, vyrGroup *importedRoot);

    std::set<vyrGroup_item *> newItems;
    std::set<vyrGroup_item *> updatedItems;
    std::set<vyrGroup_item *> importedChunks;
    KImportIdMap itemIdMap;

    // The name rules of the update: a live name matches an imported one
    // when equal, or when it is a numbered copy of it ("Bolt #3" of "Bolt").
    static bool nameMatches(const char *candidate, const char *reference);
    static bool materialTextMatches(std::string liveText, std::string importedText, const char *liveName);

    // ---- shared by both modes
    void collectSourceObjects(vyrGroup *liveRoot, vyrGroup *group);
    void moveCameras(vyrGroup *liveRoot, vyrGroup *group, const vyrMatrix &placement);
    vyrGroup_item *cloneItem(vyrGroup *target, vyrGroup_item *item, KImportIdMap &map);
    void remapAnimations(vyrGroup_item *item, const KImportIdMap &map);
    void unsetInstanceSources(vyrGroup *group);
    void removeUnusedObjects(vyrGroup *group);

private:
    // ---- add mode
    void moveChunks(vyrGroup *liveRoot, vyrGroup *importedRoot);
    void addGroups(vyrGroup *live, vyrGroup *imported, KImportIdMap &map);
    void cloneInto(vyrGroup *target, vyrGroup_item *item, KImportIdMap &map, bool listGroupItems);

    // ---- update mode
    void updateCameras(vyrGroup *live, vyrGroup *importedRoot);
    void updateCamera(vyrGroup_item *liveCamera, vyrGroup *imported);
    void updateGroups(vyrGroup *liveRoot, vyrGroup *importedRoot);
    void updateModelSet(vyrGroup *liveRoot, vyrGroup_item *imported);
    void updateTopLevel(vyrGroup_item *liveSet, vyrGroup *imported);
    void updateGroup(vyrGroup *live, vyrGroup *imported, bool top, KImportIdMap &map);
    void updateSubGroup(vyrGroup_item *item, vyrGroup *imported, bool top, KImportIdMap &map);
    void takeNewItems(vyrGroup *live, vyrGroup *imported, bool top, KImportIdMap &map);
    void replacePayload(vyrGroup_item *live, vyrGroup_item *imported, vyrGroup_item *owner);
    void replaceAttached(vyrGroup_item *&liveFirst, vyrGroup_item *importedFirst, vyrGroup_item *owner);
    void replaceInstanceSource(vyrGroup_item *live, vyrGroup_item *imported);

    vyrScene *m_scene;
    std::set<uint32_t> m_updateIds;
    vyrMatrix m_upAxis;
    bool m_matchByName;
};
