/*
 * Turns the animations attached to groups, instances and the active camera into matrices.
 * vyr_group_motion_apply walks down from a group with an animated transform, a pivot and an
 * unanimated reference, and writes the results into the instances. vyr_group_item_world_transform
 * works out one item's placement through its chain of parents and hands it back instead of storing
 * it on the item. Both combine a list of animations in vyr_animation_chain_eval, while
 * vyr_camera_animate has its own loop. In the products the left factor applies first, so a child's
 * transform stands left of its parent's. The mark on an animation is shared state that keeps it
 * from being evaluated inside itself.
 */
#include "vyrrt_animation_eval.h"

#include <algorithm>
#include <cstring>

#include "vyrrender/scene/vyrobjectinfo.h"
#include "vyrrender/render/vyrrenderers.h"
#include "vyrrt_animation_types.h"

namespace {

// Bounds start inverted, low at +1e20 and high at -1e20, so the first point grown into them
// replaces both.
constexpr float kFar = 1e20f;

bool enabled(const vyrGroup_item *item) { return item->own_flags & VYR_ITEM_OWN_VISIBLE; }

vyrAnimation *animationOf(const vyrGroup_item *item)
{
    // A null ref comes back as null as well, so one test by the caller covers both a different
    // kind of item and an item with nothing attached.
    return item->kind == VYR_ITEM_ANIMATION || item->kind == 7 ? static_cast<vyrAnimation *>(item->ref) : nullptr;
}

// Either bit of the mask is enough: flag values 1, 2 and 3 all count as disabled, 4 does not.
bool disabled(const vyrAnimation *animation) { return vyr_animation_flags(animation) & VYR_ANIMATION_DISABLED; }
bool pivot(const vyrAnimation *animation) { return vyr_animation_flags(animation) & VYR_ANIMATION_PIVOT; }

bool sameKind(const vyrAnimation *a, const vyrAnimation *b)
{
    // The fallback keeps a null pointer away from strcmp; two animations without an installer
    // count as the same kind.
    return std::strcmp(a->installer ? a->installer : "", b->installer ? b->installer : "") == 0;
}

bool animated(const vyrGroup *group) { return group->flags & VYR_GROUP_ANIMATED; }

// The item list a target item's animations hang on.
vyrGroup_item *itemsOf(const vyrGroup_item *target)
{
    if (!target->ref)
        return nullptr;
    switch (target->kind) {
    case VYR_ITEM_INSTANCE: return static_cast<vyrObject *>(target->ref)->first_animation;
    case VYR_ITEM_GROUP: return static_cast<vyrGroup *>(target->ref)->first_item;
    case VYR_ITEM_CAMERA: return static_cast<vyrCamera *>(target->ref)->first_item;
    default: return nullptr;
    }
}

// Animated offsets are given in world units: the scale of the transform
// they are applied in would otherwise stretch them. A matrix without scale
// leaves them as they are.
double offsetScale(const vyrMatrix &m)
{
    // A matrix that scales by 2 gives 0.5, so an offset of 10 goes in as 5 and comes out of the
    // matrix as 10 again. The test also avoids dividing by zero for a collapsed matrix.
    const double largest = m.largest_scale_factor();
    return largest > 0 ? 1.0 / largest : 1.0;
}

// One step of a walk: false ends the walk (the animation is already being
// evaluated further up); `evaluated` says whether state.transform holds a
// result.
bool step(vyrScene *scene, vyrAnimation *animation, vyr_animation_state &state, const vyrMatrix &t,
          bool &evaluated)
{
    vyr_animation_initialise(scene, animation);
    // Mark 1 means in progress and 2 means finished. Only 1 blocks, so a finished animation can be
    // evaluated again on the next walk.
    if (animation->mark == 1)
        return false;
    animation->mark = 1;
    // The evaluation starts from T. If it gives no result, T is still in state.transform, so the
    // caller must look at `evaluated` before using it.
    state.transform = t;
    evaluated = vyr_animation_evaluate(scene, animation, state);
    animation->mark = 2;
    return true;
}

void placeInstance(vyrScene *scene, vyrGroup_item *item, const vyrMatrix &x, const vyrMatrix &v,
                   const vyrMatrix &e, const vyrMatrix &y, vyr_animation_state &state)
{
    auto *instance = static_cast<vyrObject *>(item->ref);
    // P carries the motion of the parent groups through X, while Q is built the same way from the
    // unanimated Y. The instance's own animations are then added to P only, which keeps Q usable
    // as the rest placement below.
    vyrMatrix p = vyr_object_in_group(instance) * x;
    const vyrMatrix q = vyr_object_in_group(instance) * y;
    const float factor = state.factor;
    vyrMatrix f;
    vyr_animation_chain_eval(p, f, scene, state, q, instance->first_animation, nullptr);
    // The pivots follow the animated placement from the outside in: V from the groups further up,
    // E from the enclosing group, F from the instance itself.
    const vyrMatrix world = p * v * e * f;
    instance->set_transform(world);
    instance->transform_update();
    // Q is where the instance sits without animation. Where nothing moves,
    // it stays drawn by its own placement, so later edits of that show.
    const bool moved = world != q;
    // Motion inherited from a parent group sets the flag too, because X contains it and Q does
    // not. The flag is cleared again as soon as the animated placement equals the rest placement.
    item->flags = moved ? (item->flags | VYR_ITEM_FLAG_MOTION) : (item->flags & ~VYR_ITEM_FLAG_MOTION);
    state.factor = factor;
}

void grow(vyrVector &low, vyrVector &high, const vyrVector &a, const vyrVector &b)
{
    low = {std::min(low.x, a.x), std::min(low.y, a.y), std::min(low.z, a.z)};
    high = {std::max(high.x, b.x), std::max(high.y, b.y), std::max(high.z, b.z)};
}

// World bounds of a group's objects, placed by the groups' own transforms.
void groupBounds(const vyrGroup *group, const vyrMatrix &toWorld, vyrVector &low, vyrVector &high)
{
    for (const vyrGroup_item *item = group->first_item; item; item = item->next) {
        if (!item->ref)
            continue;
        if (item->kind == VYR_ITEM_GROUP) {
            const auto *sub = static_cast<const vyrGroup *>(item->ref);
            // The subgroup's transform goes on the left, so its contents are first placed in the
            // parent and then carried on by the parent's transform.
            groupBounds(sub, vyr_group_in_parent(sub) * toWorld, low, high);
            continue;
        }
        if (item->kind != VYR_ITEM_OBJECT && item->kind != VYR_ITEM_INSTANCE)
            continue;
        auto *object = static_cast<vyrObject *>(item->ref);
        vyrVector a, b;
        if ((object->flags & VYR_OBJECT_DELETED) || !object->bounding_box(a, b))
            continue;
        // All eight corners are transformed, since a rotated box can reach its extremes at any of
        // them. Each bit of the counter picks the high side of one axis: corner 5 (binary 101) is
        // b.x, a.y, b.z.
        for (int corner = 0; corner < 8; ++corner) {
            const vyrVector c{corner & 1 ? b.x : a.x, corner & 2 ? b.y : a.y, corner & 4 ? b.z : a.z};
            const vyrVector w = toWorld.transform_pos(c);
            grow(low, high, w, w);
        }
    }
}

} // namespace

bool vyr_animation_interval_prefer(float start_a, float duration_a, float start_b, float duration_b, float time)
{
    const float end_a = start_a + duration_a;
    const float end_b = start_b + duration_b;
    // Both ends are inclusive, so an animation with duration 0 is running at exactly its start
    // time.
    const bool running_a = start_a <= time && time <= end_a;
    const bool running_b = start_b <= time && time <= end_b;
    const bool ended_b = time > end_b;
    // On equal starts the candidate wins, so of two identical running animations the one later in
    // the list is chosen.
    if (running_a)
        return !running_b || start_a >= start_b;
    if (running_b)
        return false;
    if (time > end_a)
        return !ended_b || end_a >= end_b;
    // Here the candidate has not started yet. It loses to a choice that has ended, and equal
    // starts keep the current choice.
    return !ended_b && start_a < start_b;
}

bool vyr_animation_is_active(const vyrAnimation *animation, float time)
{
    if (!animation || !animation->target)
        return false;
    const vyrAnimation *choice = nullptr;
    // The choice is made afresh on each call from the target's own list; nested groups are not
    // searched. A disabled animation is never a candidate, so asking about one gives false.
    for (const vyrGroup_item *item = itemsOf(animation->target); item; item = item->next) {
        const vyrAnimation *candidate = animationOf(item);
        if (!candidate || !enabled(item) || disabled(candidate) || !sameKind(candidate, animation))
            continue;
        if (!choice || vyr_animation_interval_prefer(vyr_animation_start(candidate), vyr_animation_duration(candidate),
                                                     vyr_animation_start(choice), vyr_animation_duration(choice), time))
            choice = candidate;
    }
    return choice == animation;
}

void vyr_animation_chain_eval(vyrMatrix &m, vyrMatrix &p, vyrScene *scene, vyr_animation_state &state,
                              const vyrMatrix &reference, vyrGroup_item *items, const vyrGroup_item *stop)
{
    // Taken before M is changed at the end, so the offsets are corrected for the transform they
    // will be applied in.
    const double s = offsetScale(m);
    const vyrScene_options *options = vyr_scene_options(scene);
    // With ordering on, each animation starts from the result of those before it. Otherwise each
    // starts from the plain reference, and they are sorted into absolute (D), relative (C) and
    // pivot (A) products.
    const bool chained = options && options->animation_ordering;
    vyrMatrix a, b, c, d;
    for (vyrGroup_item *item = items; item; item = item->next) {
        vyrAnimation *animation = vyr_item_animation(item);
        if (!animation || !enabled(item) || disabled(animation))
            continue;
        if (item == stop)
            break;
        bool evaluated = false;
        // Meeting an animation that is already in progress ends the walk, but what was accumulated
        // up to here is still applied.
        if (!step(scene, animation, state, chained ? b * reference : reference, evaluated))
            break;
        if (!evaluated)
            continue;
        vyrMatrix t = state.transform;
        if (chained) {
            // The absolute test comes first, so a pivot flag on an absolute animation has no
            // effect. Absolute transforms also keep their translation unscaled, unlike the
            // relative ones.
            if (vyr_animation_absolute(animation))
                b = t * b;
            else if (pivot(animation))
                a = t * a;
            else
                b = t.scale_pos(s) * b;
        } else if (vyr_animation_absolute(animation)) {
            d = d * t;
        } else if (pivot(animation)) {
            a = a * t;
        } else {
            c = c * t;
        }
    }
    // Without ordering the absolute part applies before the relative part, wherever the items
    // stand in the list. The scale correction is made once, on the finished relative product.
    if (!chained)
        b = d * c.scale_pos(s);
    // The motion goes left of M and so acts in the item's own space. The pivot part is not
    // multiplied in but handed back, for the caller to apply after the whole placement.
    m = b * m;
    p = a;
}

bool vyr_group_motion_apply(vyrScene *scene, vyrGroup *group, const vyrMatrix &w, const vyrMatrix &v,
                            const vyrMatrix &r, vyr_animation_state &state)
{
    if (!group)
        return true;
    const vyrMatrix own = vyr_group_in_parent(group);
    vyrMatrix x = own * w;
    const vyrMatrix y = own * r;
    vyrMatrix e;
    // Without the flag the list is not searched for animations; X then stays at the rest placement
    // within the parent and E stays identity.
    if (animated(group))
        vyr_animation_chain_eval(x, e, scene, state, y, group->first_item, nullptr);
    for (vyrGroup_item *item = group->first_item; item; item = item->next) {
        if (!enabled(item) || !item->ref)
            continue;
        if (item->kind == VYR_ITEM_INSTANCE && !(static_cast<vyrObject *>(item->ref)->flags & VYR_OBJECT_DELETED)) {
            placeInstance(scene, item, x, v, e, y, state);
        } else if (item->kind == VYR_ITEM_GROUP) {
            auto *sub = static_cast<vyrGroup *>(item->ref);
            const vyrMatrix vSub = v * e;
            // Each subgroup works on its own copy, so what evaluation writes into the state there
            // does not reach the siblings that follow.
            vyr_animation_state copy = state;
            vyrMatrix l = sub->texture_to_world;
            vyrMatrix ownInverse = vyr_group_in_parent(sub);
            if (!ownInverse.invert())
                ownInverse = vyrMatrix();
            // After both inversions L is the subgroup's own transform times the inverse of its
            // texture_to_world. A matrix that cannot be inverted is replaced by identity, so the
            // product below stays usable.
            l = l * ownInverse;
            if (!l.invert())
                l = vyrMatrix();
            sub->full_transform = x * l * vSub;
            // The subgroup receives X, not its own placement, because the call multiplies in the
            // subgroup's transform itself.
            vyr_group_motion_apply(scene, sub, x, vSub, y, copy);
        }
    }
    return true;
}

vyrCamera *vyr_camera_animate(vyrScene *scene, vyrGroup *, vyr_animation_state &state)
{
    vyrCamera *camera = vyr_camera_get(scene);
    if (!camera) {
        vyr_error("No active camera in scene?\n");
        return nullptr;
    }
    if (!camera->first_item)
        return camera;
    vyrMatrix p, q, s;
    bool any = false;
    for (vyrGroup_item *item = camera->first_item; item; item = item->next) {
        vyrAnimation *animation = animationOf(item);
        if (!animation || !enabled(item) || disabled(animation))
            continue;
        if (!vyr_animation_initialise(scene, animation)) {
            vyr_warning("Animation init failed!\n");
            continue;
        }
        // Each animation starts from the absolute product so far; relative and pivot results are
        // not fed into the next evaluation.
        state.transform = s;
        if (!vyr_animation_evaluate(scene, animation, state))
            continue;
        any = true;
        if (vyr_animation_absolute(animation))
            s = s * state.transform;
        else if (pivot(animation))
            q = q * state.transform;
        else
            p = p * state.transform;
    }
    // A camera none of whose animations gave a transform keeps its place.
    if (any)
        camera->transform = p * s * q;
    vyr_render_update(scene);
    return camera;
}

// Recurses to the root first and builds the transforms on the way back down. WA includes
// animation, WB is the pivot part and WC is the same chain without animation, which serves as the
// reference.
void vyr_group_chain_transforms(vyrScene *scene, vyrGroup *group, const vyrGroup_item *stop, vyrMatrix &wa,
                                vyrMatrix &wb, vyrMatrix &wc, vyr_animation_state &state)
{
    if (group && group->parent) {
        vyr_animation_state copy = state;
        vyr_group_chain_transforms(scene, group->parent, stop, wa, wb, wc, copy);
    } else {
        wa = wb = wc = vyrMatrix();
    }
    if (!group)
        return;
    const vyrMatrix own = vyr_group_in_parent(group);
    wa = own * wa;
    if (animated(group))
        vyr_animation_chain_eval(wa, wb, scene, state, own * wc, group->first_item, stop);
    else
        wb = vyrMatrix();
    // Must come after the evaluation above, which still needs the parent's WC; updating it earlier
    // would apply this group's transform twice.
    wc = own * wc;
}

// Uses a fresh state with only the time set. OUT is written for enabled instances and for groups;
// for other items it keeps the caller's value, and the position is then computed from that, so it
// should hold a valid matrix on entry.
void vyr_group_item_world_transform(vyrMatrix &out, vyrScene *scene, vyrGroup_item *item,
                                    const vyrGroup_item *stop, vyrVector &position, float time,
                                    int position_mode)
{
    if (!item)
        return;
    vyr_animation_state state;
    state.time = time;
    vyrMatrix wa, wb, wc;
    if (item->parent)
        vyr_group_chain_transforms(scene, item->parent, stop, wa, wb, wc, state);
    if (item->kind == VYR_ITEM_INSTANCE && enabled(item) && item->ref) {
        auto *instance = static_cast<vyrObject *>(item->ref);
        const vyrMatrix local = vyr_object_in_group(instance);
        vyrMatrix o = local * wa;
        vyrMatrix f;
        vyr_animation_chain_eval(o, f, scene, state, local * wc, instance->first_animation, stop);
        out = o * wb * f;
    } else if (item->kind == VYR_ITEM_GROUP && item->ref) {
        auto *sub = static_cast<vyrGroup *>(item->ref);
        const vyrMatrix own = vyr_group_in_parent(sub);
        vyrMatrix s = own * wa;
        vyrMatrix f;
        if (animated(sub))
            vyr_animation_chain_eval(s, f, scene, state, own * wc, sub->first_item, stop);
        out = s * wb * f;
    }
    if (position_mode == 0)
        position = out.transform_pos(vyrVector());
    else if (position_mode == 1)
        position = out.transform_pos(item->get_local_center());
}

void vyr_group_bounds_center(vyrVector &out, const vyrGroup_item *item)
{
    vyrVector low{kFar, kFar, kFar};
    vyrVector high{-kFar, -kFar, -kFar};
    const vyrGroup *group = item && item->kind == VYR_ITEM_GROUP ? static_cast<const vyrGroup *>(item->ref) : nullptr;
    for (const vyrGroup_item *i = group ? group->first_item : nullptr; i; i = i->next) {
        if (!i->ref)
            continue;
        if (i->kind == VYR_ITEM_GROUP) {
            const auto *sub = static_cast<const vyrGroup *>(i->ref);
            // A direct child group with either of these bits set is left out together with its
            // contents.
            if (!(sub->flags & (VYR_GROUP_MODEL_SET | 0x800)))
                groupBounds(sub, vyr_group_in_parent(sub), low, high);
        } else if (i->kind == VYR_ITEM_OBJECT || i->kind == VYR_ITEM_INSTANCE) {
            auto *object = static_cast<vyrObject *>(i->ref);
            vyrVector a, b;
            if (!(object->flags & VYR_OBJECT_DELETED) && object->bounding_box(a, b))
                grow(low, high, a, b);
        }
    }
    // If nothing was grown into the bounds, +1e20 and -1e20 cancel and the centre is the origin.
    // That also covers a null item and an item that is not a group.
    out = {(low.x + high.x) / 2, (low.y + high.y) / 2, (low.z + high.z) / 2};
}
