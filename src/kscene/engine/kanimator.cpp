/*
 * Evaluates a scene's animations at a given time and tells registered callbacks when that is done.
 * init() builds the evaluator, hands it to the scene and attaches a callback that queues the
 * engine's feedback pump. setup() walks the hierarchy and rewrites animation targets whose item
 * ids were remapped. shutdown() detaches the callback but leaves the evaluator to the scene.
 */
#include "kscene/engine/kanimator.h"

#include <algorithm>
#include <new>

#include "kscene/engine/krtengine.h"
#include "rtapi/scene/vyrrt_animation_eval.h"
#include "rtapi/scene/vyrrt_animation_types.h"
#include "rtapi/api/vyrrt_api.h"
#include "vyrrender/scene/vyrscenedb.h"

namespace {

constexpr uint32_t kNone = 0xFFFFFFFFu;
constexpr int32_t kMask = 0x200;

bool pumpFeedback(void *engine)
{
    static_cast<KRTEngine *>(engine)->processFeedbackEvents();
    return false;
}

// Visits animations lying in groups as well as those attached to objects and instances, which hang
// on a list of their own. The depth limit also ends the recursion if a group should contain
// itself.
template <typename Visit> void forEachAnimation(vyrGroup_item *items, const Visit &visit, int depth = 0)
{
    // Hierarchies deeper than this are broken ones.
    if (depth > 256)
        return;
    for (vyrGroup_item *item = items; item; item = item->next) {
        if (!item->ref)
            continue;
        switch (item->kind) {
        case VYR_ITEM_ANIMATION: visit(static_cast<vyrAnimation *>(item->ref)); break;
        case VYR_ITEM_GROUP: forEachAnimation(static_cast<vyrGroup *>(item->ref)->first_item, visit, depth + 1); break;
        case VYR_ITEM_OBJECT:
        case VYR_ITEM_INSTANCE:
            forEachAnimation(static_cast<vyrObject *>(item->ref)->first_animation, visit, depth + 1);
            break;
        default: break;
        }
    }
}

} // namespace

void KAnimationCallback::animationsEvaluated()
{
    if (m_engine && m_engine->api())
        m_engine->api()->call_back(pumpFeedback, m_engine, nullptr);
}

bool vyrAnimator::evaluate(vyrScene *scene, float time, uint32_t flags)
{
    if (vyrScene_options *options = vyr_scene_options(scene))
        options->current_time = time;
    vyr_animation_state state;
    state.time = time;
    state.mask = (flags & kNoMask) ? 0 : kMask;
    const vyrMatrix identity;
    if ((flags & kMotion) && scene)
        vyr_group_motion_apply(scene, scene->root, identity, identity, identity, state);
    if ((flags & kCamera) && scene) {
        // The same state went through the motion pass, so the camera pass is given a fresh
        // identity to start from.
        state.transform = identity;
        vyr_camera_animate(scene, scene->root, state);
    }
    // Callbacks run after both passes, and also when the flags asked for neither. They must not
    // add or remove callbacks from here, since that would invalidate this loop's iterators.
    for (IAnimationCallback *callback : m_callbacks)
        callback->animationsEvaluated();
    return true;
}

void vyrAnimator::removeCallback(IAnimationCallback *callback)
{
    m_callbacks.erase(std::remove(m_callbacks.begin(), m_callbacks.end(), callback), m_callbacks.end());
}

KAnimator::~KAnimator() { shutdown(); }

// Succeeds even when no evaluator could be made or registered; m_evaluator and m_callback then
// stay null and shutdown() has nothing to detach.
bool KAnimator::init()
{
    void *memory = vyr_malloc(sizeof(vyrAnimator));
    auto *evaluator = memory ? new (memory) vyrAnimator : nullptr;
    if (evaluator && !vyr_register_animation_evaluator(scene(), evaluator)) {
        // Without a scene nobody keeps it.
        vyr_animation_evaluator_release(evaluator);
        evaluator = nullptr;
    }
    m_evaluator = evaluator;
    if (m_evaluator) {
        m_callback = new KAnimationCallback(engine());
        m_evaluator->addCallback(m_callback);
    }
    return true;
}

bool KAnimator::setup()
{
    vyrScene *current = scene();
    if (!current)
        return true;
    forEachAnimation(current->root->first_item, [this](vyrAnimation *animation) {
        const uint32_t id = vyr_animation_target_id(animation);
        if (id == kNone)
            return;
        const uint32_t translated = remappedItemId(id);
        if (translated != id)
            vyr_animation_target_id_set(animation, translated);
    });
    return true;
}

// The callback is detached before it is deleted, or the evaluator would call a dead object at its
// next run. This writes to the evaluator, so the scene must still hold it at this point. A second
// call, as from the destructor, finds null pointers and does nothing.
void KAnimator::shutdown()
{
    if (m_evaluator && m_callback)
        m_evaluator->removeCallback(m_callback);
    delete m_callback;
    m_callback = nullptr;
    m_evaluator = nullptr;
}
