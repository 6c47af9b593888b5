// Inner state of a vyrScene, shared by the library's sources only.
#pragma once

#include <atomic>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

#include "vyrrender/vyrscenedb.h"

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
};
