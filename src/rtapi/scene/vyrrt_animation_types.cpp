/*
 * Gives each animation its behaviour by looking up its installer name in a small table of check
 * and evaluate functions. Settings are read from the animation's parameter list on each call and
 * nothing is cached, so an edited entry counts from the next evaluation on. An evaluation turns
 * the time into a progress between 0 and 1 and scales the kind's own setting by it, or, for a
 * fixed pose, switches it on.
 */
#include "vyrrt_animation_types.h"

#include <cmath>
#include <cstring>

#include "vyrrt_animation_eval.h"

namespace {

constexpr uint32_t kNone = 0xFFFFFFFFu;

// An entry of another type or without storage counts as missing, so callers may cast the slot to
// the type they asked for.
const vyrParam_list::Entry *entry(const vyrAnimation *animation, const char *key, int32_t type)
{
    if (!animation)
        return nullptr;
    const vyrParam_list::Entry *e = animation->parameters.find(key);
    return e && e->type == type && e->slot ? e : nullptr;
}

// A float entry, or an integer one where the file wrote a whole number.
bool number(const vyrAnimation *animation, const char *key, double &out)
{
    if (const auto *e = entry(animation, key, VYR_TYPE_FLOAT)) {
        out = *static_cast<const float *>(e->slot);
        return true;
    }
    if (const auto *e = entry(animation, key, VYR_TYPE_INT)) {
        out = *static_cast<const int32_t *>(e->slot);
        return true;
    }
    return false;
}

double numberOr(const vyrAnimation *animation, const char *key, double fallback)
{
    double value = fallback;
    return number(animation, key, value) ? value : fallback;
}

bool vector(const vyrAnimation *animation, const char *key, vyrVector &out)
{
    const auto *e = entry(animation, key, VYR_TYPE_VECTOR);
    if (!e)
        return false;
    const double *v = static_cast<const double *>(e->slot);
    out = {v[0], v[1], v[2]};
    // Rejects NaN and infinity so they cannot get into a matrix. OUT has already been written by
    // then and must not be used when this returns false.
    return std::isfinite(out.x) && std::isfinite(out.y) && std::isfinite(out.z);
}

// How far the animation has run at `time`: 0 before its start, 1 after its
// end.
double progress(const vyrAnimation *animation, float time)
{
    const double start = vyr_animation_start(animation);
    const double duration = vyr_animation_duration(animation);
    // Written as a negated comparison so that NaN ends up here too. Without a positive duration
    // the animation is a switch: 0 before the start, 1 from the start on.
    if (!(duration > 0))
        return time >= start ? 1.0 : 0.0;
    // With start 2 and duration 4, time 3 gives 0.25. The clamp below keeps an ended animation at
    // its final state instead of letting it run on.
    const double u = (time - start) / duration;
    return u < 0 ? 0.0 : (u > 1 ? 1.0 : u);
}

bool moveReady(const vyrAnimation *a)
{
    vyrVector v;
    return vector(a, "offset", v);
}

bool moveEval(const vyrAnimation *a, vyr_animation_state &state)
{
    vyrVector offset;
    if (!vector(a, "offset", offset))
        return false;
    // An offset of (8, 0, 0) at progress 0.25 moves by (2, 0, 0).
    state.transform = vyrMatrix().translate(offset * progress(a, state.time));
    return true;
}

bool turnReady(const vyrAnimation *a)
{
    vyrVector v;
    return vector(a, "rotation", v);
}

bool turnEval(const vyrAnimation *a, vyr_animation_state &state)
{
    vyrVector degrees;
    if (!vector(a, "rotation", degrees))
        return false;
    // The three angles are scaled separately: a turn of 90 degrees about one axis stands at 45
    // halfway through.
    const vyrVector d = degrees * progress(a, state.time);
    state.transform = vyrMatrix().rotate_deg(d.x, d.y, d.z);
    return true;
}

bool placeReady(const vyrAnimation *a) { return entry(a, "pose", VYR_TYPE_MATRIX) != nullptr; }

bool placeEval(const vyrAnimation *a, vyr_animation_state &state)
{
    const auto *e = entry(a, "pose", VYR_TYPE_MATRIX);
    // The pose is not blended in. It gives nothing up to and including the start of a timed
    // animation and applies in full right after; with duration 0 it applies at the start itself.
    if (!e || progress(a, state.time) <= 0)
        return false;
    state.transform = *static_cast<const vyrMatrix *>(e->slot);
    return true;
}

// Items that mark events or hand-over points: they move nothing.
bool always(const vyrAnimation *) { return true; }
bool nothing(const vyrAnimation *, vyr_animation_state &) { return false; }

// `ready` checks the settings without evaluating, and `evaluate` returns false when there is no
// transform to use. Both are called without a null test, so each row of the table must fill them
// in.
struct Kind {
    const char *installer;
    bool (*ready)(const vyrAnimation *);
    bool (*evaluate)(const vyrAnimation *, vyr_animation_state &);
    int absolute;
};

constexpr Kind kKinds[] = {
    {"move", moveReady, moveEval, 0},
    {"turn", turnReady, turnEval, 0},
    {"place", placeReady, placeEval, 1},
    {"camera_switch_event", always, nothing, 0},
    {"vr", always, nothing, 0},
    {"vr_camera", always, nothing, 0},
    {"vr_object", always, nothing, 0},
};

const Kind *kindOf(const vyrAnimation *animation)
{
    if (!animation || !animation->installer)
        return nullptr;
    for (const Kind &kind : kKinds)
        if (std::strcmp(kind.installer, animation->installer) == 0)
            return &kind;
    return nullptr;
}

} // namespace

float vyr_animation_start(const vyrAnimation *animation) { return float(numberOr(animation, "start", 0.0)); }

float vyr_animation_duration(const vyrAnimation *animation) { return float(numberOr(animation, "duration", 0.0)); }

uint8_t vyr_animation_flags(const vyrAnimation *animation)
{
    // Only the low eight bits survive: an entry of 260 reads as 4, the pivot bit alone.
    return uint8_t(int32_t(numberOr(animation, "animation_flags", 0.0)));
}

uint32_t vyr_animation_target_id(const vyrAnimation *animation)
{
    const auto *e = entry(animation, "target", VYR_TYPE_INT);
    // The id is stored in a signed entry and cast back unchanged, so a stored -1 reads the same as
    // a missing target.
    return e ? uint32_t(*static_cast<const int32_t *>(e->slot)) : kNone;
}

void vyr_animation_target_id_set(vyrAnimation *animation, uint32_t id)
{
    if (!animation)
        return;
    if (vyrParam_list::Entry *e = animation->parameters.set("target", VYR_TYPE_INT))
        *static_cast<int32_t *>(e->slot) = int32_t(id);
}

// Only checks and stores nothing, so it can be called before each evaluation. Start and duration
// must be finite and the duration not negative.
bool vyr_animation_initialise(vyrScene *, vyrAnimation *animation)
{
    const Kind *kind = kindOf(animation);
    if (!kind || !kind->ready(animation))
        return false;
    const double start = vyr_animation_start(animation);
    const double duration = vyr_animation_duration(animation);
    return std::isfinite(start) && std::isfinite(duration) && duration >= 0;
}

bool vyr_animation_evaluate(vyrScene *, vyrAnimation *animation, vyr_animation_state &state)
{
    const Kind *kind = kindOf(animation);
    return kind && kind->evaluate(animation, state);
}

int vyr_animation_absolute(const vyrAnimation *animation)
{
    const Kind *kind = kindOf(animation);
    return kind ? kind->absolute : 0;
}
