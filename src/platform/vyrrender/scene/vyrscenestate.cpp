// Per-scene services: thread rays, repository, mode text, progress, pending
// error and the API object.
#include "vyrrender/scene/vyrscenestate.h"

#include <iterator>
#include <mutex>
#include <unordered_map>

namespace {

// Building a std::string from a null pointer is undefined, so null becomes an empty text first.
std::string orEmpty(const char *text)
{
    return text ? text : "";
}

} // namespace

void vyr_scene_thread_init(vyrScene *scene, int32_t thread_id)
{
    if (!scene)
        return;
    std::lock_guard<std::mutex> lock(scene->state->threadMutex);
    // The index alone makes the entry; a thread that already has one keeps its rays.
    scene->state->threads[thread_id];
}

void vyr_scene_thread_exit(vyrScene *scene, int32_t thread_id)
{
    if (!scene)
        return;
    std::lock_guard<std::mutex> lock(scene->state->threadMutex);
    // Destroys the thread's rays, so pointers it got from vyr_get_primary_ray must not be used
    // afterwards.
    scene->state->threads.erase(thread_id);
}

// Each pair of thread and ray type has one ray, made on first request and returned again later.
// The lock covers the lookup only, not the use of the ray.
vyrRay *vyr_get_primary_ray(vyrScene *scene, int32_t thread_id, int ray_type)
{
    if (!scene)
        return nullptr;
    std::lock_guard<std::mutex> lock(scene->state->threadMutex);
    std::unique_ptr<vyrRay> &ray = scene->state->threads[thread_id][ray_type];
    if (!ray) {
        ray = std::make_unique<vyrRay>();
        ray->scene = scene;
    }
    return ray.get();
}

// Opening the same name again gives the same entry and raises its count by one; each open is meant
// to be paired with vyr_repository_close.
vyrRepository *vyr_repository_open(vyrScene *scene, const char *name)
{
    if (!scene || !name)
        return nullptr;
    std::lock_guard<std::mutex> lock(scene->state->repositoryMutex);
    std::unique_ptr<vyrRepository> &entry = scene->state->repository[name];
    if (!entry) {
        entry = std::make_unique<vyrRepository>();
        entry->name = name;
    }
    entry->opens.fetch_add(1);
    return entry.get();
}

void *vyr_repository_get_pointer(vyrRepository *entry)
{
    return entry ? entry->pointer.load() : nullptr;
}

void vyr_repository_set_pointer(vyrRepository *entry, void *pointer)
{
    if (entry)
        entry->pointer.store(pointer);
}

// Lowers the count but never below zero. The entry and its pointer stay in the repository at zero,
// so a later open by that name finds them again.
void vyr_repository_close(vyrRepository *entry)
{
    if (!entry)
        return;
    int opens = entry->opens.load();
    // A failed exchange reloads opens with the current count, so the loop body is empty and the
    // test for zero always sees a fresh value.
    while (opens > 0 && !entry->opens.compare_exchange_weak(opens, opens - 1)) {
    }
}

void vyr_mode_set(vyrScene *scene, const char *text)
{
    if (!scene)
        return;
    std::lock_guard<std::mutex> lock(scene->state->textMutex);
    scene->state->modeText = orEmpty(text);
}

std::string vyr_mode_get(vyrScene *scene)
{
    if (!scene)
        return {};
    std::lock_guard<std::mutex> lock(scene->state->textMutex);
    // Copied while the lock is held, so the caller's text is not affected by a later vyr_mode_set.
    return scene->state->modeText;
}

void vyr_progress_set(vyrScene *scene, const char *text, double value)
{
    if (!scene)
        return;
    std::lock_guard<std::mutex> lock(scene->state->textMutex);
    scene->state->progressText = orEmpty(text);
    scene->state->progress = value;
}

void vyr_progress_add(vyrScene *scene, double amount)
{
    if (!scene)
        return;
    std::lock_guard<std::mutex> lock(scene->state->textMutex);
    scene->state->progress += amount;
}

double vyr_progress_get(vyrScene *scene, std::string *text)
{
    if (!scene) {
        if (text)
            text->clear();
        return 0;
    }
    // One lock covers both reads, so text and value come from the same state and not from either
    // side of a vyr_progress_set.
    std::lock_guard<std::mutex> lock(scene->state->textMutex);
    if (text)
        *text = scene->state->progressText;
    return scene->state->progress;
}

namespace {

// Scene to progress object. One lock for all, held across the calls, so
// that an object unregistered or forgotten is never called afterwards.
std::mutex &progressMutex()
{
    // Built on the first call, which the language makes safe between threads, so it is ready even
    // for calls made during static initialisation.
    static std::mutex mutex;
    return mutex;
}

std::unordered_map<vyrScene *, vyrProgress_class *> &progressObjects()
{
    static std::unordered_map<vyrScene *, vyrProgress_class *> objects;
    return objects;
}

} // namespace

// Keeps only the pointer and takes no ownership. A second registration replaces the first, and
// null removes it; an object must be unregistered or forgotten before it is destroyed.
void vyr_progress_class_register(vyrScene *scene, vyrProgress_class *progress)
{
    if (!scene)
        return;
    std::lock_guard<std::mutex> lock(progressMutex());
    if (progress)
        progressObjects()[scene] = progress;
    else
        progressObjects().erase(scene);
}

void vyr_progress_class_forget(vyrProgress_class *progress)
{
    if (!progress)
        return;
    std::lock_guard<std::mutex> lock(progressMutex());
    // One object may serve several scenes, so the whole table is walked. erase answers the next
    // position, which keeps the loop valid after a removal.
    for (auto it = progressObjects().begin(); it != progressObjects().end();)
        it = it->second == progress ? progressObjects().erase(it) : std::next(it);
}

// begin() runs with the lock held, so it must not call back into the register, forget, begin or
// end functions on the same thread; the mutex is not recursive. The scene serves only as a key,
// and a scene without an object is passed over.
void vyr_progress_begin(vyrScene *scene)
{
    std::lock_guard<std::mutex> lock(progressMutex());
    const auto it = progressObjects().find(scene);
    if (it != progressObjects().end())
        it->second->begin();
}

void vyr_progress_end(vyrScene *scene)
{
    std::lock_guard<std::mutex> lock(progressMutex());
    const auto it = progressObjects().find(scene);
    if (it != progressObjects().end())
        it->second->end();
}

// The pointer leads into errorText and the lock is gone on return, so it lasts only until the next
// vyr_error_set or vyr_error_clear.
const char *vyr_error_get(vyrScene *scene)
{
    if (!scene)
        return nullptr;
    std::lock_guard<std::mutex> lock(scene->state->textMutex);
    return scene->state->hasError ? scene->state->errorText.c_str() : nullptr;
}

void vyr_error_set(vyrScene *scene, const char *text)
{
    if (!scene)
        return;
    std::lock_guard<std::mutex> lock(scene->state->textMutex);
    // The flag is separate from the text, so an empty message still counts as an error and only
    // null clears it.
    scene->state->hasError = text != nullptr;
    scene->state->errorText = orEmpty(text);
}

void vyr_error_clear(vyrScene *scene)
{
    vyr_error_set(scene, nullptr);
}

// The pointer is swapped atomically, so no mutex is needed; the object it replaces is not released
// here.
void vyr_set_rt_api(vyrScene *scene, vyrRT_api *api)
{
    if (scene)
        scene->state->rtApi.store(api);
}

vyrRT_api *vyr_get_rt_api(vyrScene *scene)
{
    return scene ? scene->state->rtApi.load() : nullptr;
}
