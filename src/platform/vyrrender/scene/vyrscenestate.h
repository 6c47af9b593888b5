// Inner state of a vyrScene, shared by the library's sources only.
#pragma once

#include <atomic>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

#include "vyrrender/scene/vyrscenedb.h"

struct vyrIllum_api;
struct vyrImage_sampler;
class vyrSky;

// One entry of the repository of named pointers.
struct vyrRepository {
    std::string name;
    std::atomic<void *> pointer{nullptr};
    std::atomic<int> opens{0};
};

// Ids of one kind of record, unique within the scene.
template <typename Record>
struct vyrIdTable {
    std::unordered_map<uint32_t, Record *> byId;
    uint32_t next = 0;

    uint32_t add(Record *record)
    {
        auto it = byId.find(record->id);
        if (it != byId.end() && it->second == record)
            return record->id;
        if (record->id == kNone || it != byId.end()) {
            while (next == kNone || byId.count(next))
                ++next;
            record->id = next++;
        }
        byId.emplace(record->id, record);
        return record->id;
    }

    Record *find(uint32_t id) const
    {
        auto it = byId.find(id);
        return it == byId.end() ? nullptr : it->second;
    }

    static constexpr uint32_t kNone = 0xFFFFFFFFu;
};

// The scene's illumination modules, image samplers and renderers
// (vyrrenderers.h), the plug-ins installed into it and its current camera.
struct vyrRenderer_registry {
    struct Renderer {
        vyrIllum_api *module = nullptr;
        vyrImage_sampler *sampler = nullptr;
    };

    std::mutex mutex;
    std::map<std::string, vyrIllum_api *> modules;
    std::map<std::string, vyrImage_sampler *> samplers;
    std::map<std::string, Renderer> renderers;
    vyrIllum_api *module = nullptr;
    vyrImage_sampler *sampler = nullptr;
    vyrCamera *camera = nullptr;
    // Adopted objects, deleted with the scene.
    std::vector<vyrIllum_api *> ownedModules;
    std::vector<vyrImage_sampler *> ownedSamplers;

    // Held across a plug-in's install entry, which registers through the
    // calls above and may load further plug-ins.
    std::recursive_mutex installMutex;
    std::vector<std::string> installed;
};

// Deletes the adopted modules and samplers and empties the registry; the
// scene calls it before its records go, as samplers still reach the scene
// while they end.
void vyr_scene_release_renderers(vyrScene *scene);

struct vyrScene::State {
    std::mutex registryMutex;
    vyrIdTable<vyrObject> objects;
    vyrIdTable<vyrMaterial> materials;
    std::vector<vyrImage *> images;

    std::mutex repositoryMutex;
    std::map<std::string, std::unique_ptr<vyrRepository>> repository;

    // Per-thread rays, by scene thread id and ray type.
    std::mutex threadMutex;
    std::map<int32_t, std::map<int, std::unique_ptr<vyrRay>>> threads;

    std::mutex textMutex;
    std::string modeText;
    std::string progressText;
    double progress = 0;
    bool hasError = false;
    std::string errorText;

    std::atomic<vyrRT_api *> rtApi{nullptr};

    vyrRenderer_registry renderers;

    // Image loaders by lower-case file extension (vyrimageloader.h); not
    // owned.
    std::mutex imageLoaderMutex;
    std::map<std::string, struct vyrImage_io *> imageLoaders;
    // vyr_environment_image_keep_sample's size; under
    // vyr_environment_image_mutex().
    int32_t environmentSampleWidth = 0;
    int32_t environmentSampleHeight = 0;

    // The sun and sky (vyrsky.h), made on first use.
    std::mutex skyMutex;
    std::shared_ptr<vyrSky> sky;
};
