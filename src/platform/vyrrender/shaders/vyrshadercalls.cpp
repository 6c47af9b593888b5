/*
 * Resets prepared shader state, copies values between shaders and runs a scene's animations. The
 * exit calls and the animation call rebuild nothing themselves: they request an update of the
 * scene or of its materials. The animation evaluator is held by the scene model, swapped in by
 * registration and fetched again for each evaluation.
 */
#include "vyrrender/shaders/vyrshadercalls.h"

#include <cstring>

#include "vyrrender/core/vyrrender.h"
#include "vyrrender/render/vyrrenderers.h"
#include "vyrrender/scene/vyrscene.h"
#include "vyrrender/scene/vyrscenedb.h"
#include "vyrrender/scene/vyrscenemodel.h"
#include "vyrrender/shaders/vyrshader.h"
#include "vyrrender/shaders/vyrtype.h"

namespace {

// Types whose slot is plain bytes of a fixed size.
bool plainType(int32_t type)
{
    switch (type) {
    case VYR_TYPE_COLOR:
    case VYR_TYPE_COLOR_RGBA:
    case VYR_TYPE_FLOAT:
    case VYR_TYPE_VECTOR:
    case VYR_TYPE_INT:
    case VYR_TYPE_BOOL:
    case VYR_TYPE_MATRIX:
    case VYR_TYPE_FLOAT4:
    case VYR_TYPE_INT4:
        return true;
    default:
        return false;
    }
}

// Copies one value between slots. The caller has already matched type and size, so `size` fits
// both.
bool copyParameter(vyrShader *to, int32_t toIndex, int32_t type, int32_t size, const vyrShader *from,
                   int32_t fromIndex)
{
    void *target = vyr_shader_parameter_slot(to, toIndex);
    const void *source = vyr_shader_parameter_slot(from, fromIndex);
    if (!target || !source)
        return false;
    if (plainType(type)) {
        std::memcpy(target, source, size_t(size));
        return true;
    }
    if (type == VYR_TYPE_STRING) {
        char *text = nullptr;
        std::memcpy(&text, source, sizeof text);
        char *old = nullptr;
        std::memcpy(&old, target, sizeof old);
        // The target gets its own text, as each shader frees its values separately. The new
        // pointer is stored before the old text is freed, so the slot doesn't point at freed
        // memory in between; a null source clears the target.
        char *copy = text ? vyr_string_dup(text) : nullptr;
        std::memcpy(target, &copy, sizeof copy);
        vyr_free(old);
        return true;
    }
    // Other types may hold pointers. Copying those bytes would make two shaders refer to one
    // value, and vyr_shader_delete would release it for each.
    return false;
}

} // namespace

void vyr_call_exit_shader(vyrScene *scene, vyrShader *shader)
{
    // Our shaders prepare nothing beyond what the samplers build from the
    // scene, so letting go means the samplers rebuild.
    if (scene && shader)
        vyr_render_update(scene);
}

void vyr_call_exit_material_shader(vyrScene *scene, vyrShader *shader)
{
    if (scene && shader)
        vyr_render_update_materials(scene);
}

void vyr_call_exit_shaders_position_dependent(vyrScene *)
{
    // No shader of ours depends on object positions; moved geometry reaches
    // the samplers through the render update.
}

void vyr_image_free_mode(bool, bool)
{
    // Images stay with the scene for its whole life; shader exits never
    // free them, so there is nothing to keep or drop.
}

int vyr_shader_copy_settings(vyrShader *to, const vyrShader *from)
{
    if (!to || !from || to == from)
        return 0;
    int copied = 0;
    const char *name = nullptr;
    int32_t type = 0, size = 0;
    // The call returns false at the first index past the table, which ends the loop.
    for (int32_t index = 0; vyr_shader_parameter_data(from, index, &name, &type, nullptr, &size, nullptr); ++index) {
        const int32_t target = name ? vyr_shader_parameter_find(to, name) : -1;
        int32_t targetType = 0, targetSize = 0;
        if (target < 0 || !vyr_shader_parameter_data(to, target, nullptr, &targetType, nullptr, &targetSize, nullptr))
            continue;
        // Equal names are not enough: a float "gain" is not copied to an integer "gain", and the
        // count stays as it was.
        if (targetType == type && targetSize == size && copyParameter(to, target, type, size, from, index))
            ++copied;
    }
    return copied;
}

void vyr_animation_eval(vyrScene *scene, float time, int32_t mode)
{
    vyrScene_options *options = vyr_scene_options(scene);
    if (!options)
        return;
    // Stored before the evaluator runs, so an evaluator that reads the scene options sees the new
    // time.
    options->current_time = time;
    if (vyrAnimation_evaluator *evaluator = vyr_animation_evaluator_get(scene))
        evaluator->evaluate(scene, time, uint32_t(mode));
    // Without animations nothing moves: the built world stays (motion blur
    // evaluates every pass).
    if (!scene->model->animations.empty())
        vyr_render_update(scene);
}

bool vyr_register_animation_evaluator(vyrScene *scene, vyrAnimation_evaluator *evaluator)
{
    if (!scene)
        return false;
    // The exchange hands back the old evaluator for release. Registering the current one again
    // must not release it, since the scene still holds it. A null evaluator leaves the scene
    // without one.
    vyrAnimation_evaluator *previous = scene->model->animationEvaluator.exchange(evaluator);
    if (previous != evaluator)
        vyr_animation_evaluator_release(previous);
    return true;
}

vyrAnimation_evaluator *vyr_animation_evaluator_get(vyrScene *scene)
{
    return scene ? scene->model->animationEvaluator.load() : nullptr;
}

void vyr_animation_evaluator_release(vyrAnimation_evaluator *evaluator)
{
    if (!evaluator)
        return;
    // The virtual destructor ends the derived object, then the memory goes back to its allocator.
    // vyr_free receives this base pointer, so the base must lie at the start of the allocation.
    evaluator->~vyrAnimation_evaluator();
    vyr_free(evaluator);
}

// Takes the object's own transform out of its world matrix and returns what remains. With pure
// translations, a local move of 2 and a world move of 5 leave a move of 3.
vyrMatrix vyr_item_motion_frame(const vyrGroup_item *item, const vyrMatrix &group_to_world)
{
    if (!item || !(item->flags & VYR_ITEM_FLAG_MOTION) || !item->ref)
        return group_to_world;
    // The flag was tested first because the cast relies on a motion item's `ref` being a
    // vyrObject.
    const vyrObject *object = static_cast<const vyrObject *>(item->ref);
    if (!object->transform)
        return group_to_world;
    vyrMatrix local = object->transform->local_transform;
    // invert() works in place, so it is applied to a copy. A matrix that can't be inverted falls
    // back to the group's frame.
    if (!local.invert())
        return group_to_world;
    return local * object->transform->object_to_world;
}
