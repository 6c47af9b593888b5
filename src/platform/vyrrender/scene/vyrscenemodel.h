// The scene records a scene owns beyond its registry of objects, materials
// and images: shaders, shader definitions made for unknown types, cameras,
// installer items, placements, items attached to objects and cameras, the
// ids of group items, and the scene-level settings. Library sources only.
#pragma once

#include <atomic>
#include <memory>
#include <unordered_map>
#include <vector>

#include "vyrrender/scene/vyrscenebuild.h"
#include "vyrrender/scene/vyrscenedb.h"
#include "vyrrender/scene/vyrscenesettings.h"
#include "vyrrender/shaders/vyrshadercalls.h"
#include "vyrrender/shaders/vyrshaderdef.h"

struct vyrScene::Model {
    Model() = default;
    ~Model();
    Model(const Model &) = delete;
    Model &operator=(const Model &) = delete;

    vyrScene_settings settings;
    std::vector<vyrShader *> shaders;
    std::vector<std::unique_ptr<vyrShader_definition_store>> definitions;
    std::vector<vyrCamera *> cameras;
    std::vector<vyrAnimation *> animations;
    std::vector<vyrPlacement *> placements;
    // Items outside every group (attached to an object or a camera).
    std::vector<vyrGroup_item *> attached;
    // Group items by id; not owning.
    std::unordered_map<uint32_t, vyrGroup_item *> items;
    uint32_t nextItemId = 0;
    // Registered with vyr_register_animation_evaluator; owned.
    std::atomic<vyrAnimation_evaluator *> animationEvaluator{nullptr};
    // Bookkeeping of the current or last import (vyrimportmerge.cpp).
    std::shared_ptr<struct vyrImport_state> import;
    // The building interface (vyr_get_scene_api), made on first use.
    std::unique_ptr<vyrScene_build> build;
};

// Takes ownership of a definition made for a shader type outside the
// catalogue and answers it.
const vyrShader_definition *vyr_scene_add_definition(vyrScene *scene,
                                                     std::unique_ptr<vyrShader_definition_store> store);

// Moves everything `from` holds into `scene`: the root's items are appended
// to the root, ids taken in `scene` are replaced by fresh ones (sub-material
// lists follow), images of the same name are counted together, the settings
// are merged. `from` is left empty.
void vyr_scene_take(vyrScene *scene, vyrScene *from);
