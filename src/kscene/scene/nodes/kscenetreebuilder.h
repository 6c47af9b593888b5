// Turns the engine's group hierarchy into the tree of scene nodes: which items
// become which node class, which are skipped, which single-child groups
// collapse out of the scene tree, and where cameras and camera-switch events
// go. Lives for one build.
#pragma once

#include "kscene/scene/nodes/knode.h"

struct vyrGroup;
class vyrRT_api;
class KCameraManager;

class SceneTreeBuilder {
public:
    // The camera manager may be null.
    SceneTreeBuilder(vyrScene_manager *sceneManager, KCameraManager *cameraManager);

    // The whole tree, built under the scene lock; null without a hierarchy.
    KGroupNode *build(vyrRT_api *api);
    void buildChildren(KNode *node, vyrGroup *group);
    void buildItems(KNode *node, vyrGroup_item *first);
    void buildItem(KNode *node, vyrGroup_item *item);
    // Null when the camera is skipped.
    KCameraNode *addCameraNode(KGroupNode *group, vyrGroup_item *item);

private:
    void collapse(KGroupNode *group);

    vyrScene_manager *m_sceneManager;
    KCameraManager *m_cameraManager;
};
