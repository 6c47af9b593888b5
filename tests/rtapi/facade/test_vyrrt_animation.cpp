// Group-item lists and the evaluation of animations into transforms, on
// scenes the library parses from text.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "rtapi/scene/vyrrt_animation_eval.h"
#include "rtapi/scene/vyrrt_animation_types.h"
#include "rtapi/scene/vyrrt_group_items.h"
#include "support/testsupport.h"
#include "vyrrender/render/vyrrenderers.h"
#include "vyrrender/scene/vyrscenedb.h"
#include "vyrrender/scenefile/vyrsceneparser.h"

namespace {

struct SceneDelete {
    void operator()(vyrScene *scene) const { vyr_scene_delete(scene); }
};
using ScenePtr = std::unique_ptr<vyrScene, SceneDelete>;

// Group 20 (animated, at x = 5) slides its instance 22 up by 2 over two
// seconds; group 40 is plain and holds instance 41 with its own slide along z
// and the deleted instance 43. The geometry 30 is a hidden triangle.
const char *const kAnimatedScene = R"(
object "src" hidden { id 30 mesh { positions 3 (0 0 0 1 0 0 0 1 0) triangles 1 (0 1 2) } }
group "g" {
  id 20
  flags 16
  transform matrix(1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 5, 0, 0, 1)
  item "move" "slide" { id 21 start 0.0 duration 2.0 offset vec(0, 2, 0) }
  object "inst" visible { id 22 geometry 30 }
}
group "plain" {
  id 40
  transform matrix(1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, -1, 1)
  object "own" visible { id 41 geometry 30 item "move" "push" { id 42 start 0.0 duration 1.0 offset vec(0, 0, 3) } }
  object "gone" visible { id 43 flags 0x8000 geometry 30 }
}
camera "cam" {

  item "place" "jump" { id 51 start 0.0 pose matrix(1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 7, 8, 9, 1) }
  item "move" "broken" { id 52 start 0.0 }
  item "spin" "unknown" { id 53 }
}
)";

// Parses text into a new scene owned by the caller. A parse error is recorded with its message but
// does not end the test, so the scene comes back either way.
ScenePtr parse(const char *text)
{
    ScenePtr scene(vyr_scene_new());
    std::string error;
    EXPECT_TRUE(vyr_scene_parse_text(scene.get(), text, error)) << error;
    return scene;
}

// Looks an item up by the id written in the scene text. An unknown id only records a failure and
// returns null, which object() and group() would then dereference, so pass them ids the scene
// really holds.
vyrGroup_item *item(vyrScene *scene, uint32_t id)
{
    vyrGroup_item *found = vyr_group_item_from_id(scene, id);
    EXPECT_NE(found, nullptr) << id;
    return found;
}

// The cast is unchecked: the id must belong to an object here and to a group in the next helper,
// since ref carries no type of its own.
vyrObject *object(vyrScene *scene, uint32_t id) { return static_cast<vyrObject *>(item(scene, id)->ref); }
vyrGroup *group(vyrScene *scene, uint32_t id) { return static_cast<vyrGroup *>(item(scene, id)->ref); }

vyrVector worldOrigin(vyrObject *o) { return o->transform->object_to_world.get_transformed_origin(); }

void expectNear(const vyrVector &a, const vyrVector &b)
{
    EXPECT_NEAR(a.x, b.x, 1e-9);
    EXPECT_NEAR(a.y, b.y, 1e-9);
    EXPECT_NEAR(a.z, b.z, 1e-9);
}

// Runs one motion pass over the whole scene from its root at the given time in seconds. The
// identity matrices mean nothing above the root contributes, so the resulting origins are plain
// world positions.
void applyMotion(vyrScene *scene, float time)
{
    vyr_animation_state state;
    state.time = time;
    vyrMatrix identity;
    EXPECT_TRUE(vyr_group_motion_apply(scene, scene->root, identity, identity, identity, state));
}

// Walks the forward links only. A wrong tail therefore stays unseen until something is pushed
// back, which is why the list test appends again after unlinking the last item.
std::vector<uint32_t> ids(const vyrGroup &g)
{
    std::vector<uint32_t> out;
    for (const vyrGroup_item *i = g.first_item; i; i = i->next)
        out.push_back(i->id);
    return out;
}

} // namespace

// Each interval runs from its start to start plus duration. The order checked is running before
// ended before upcoming; within one state the later start wins among running, the earlier start
// among upcoming and the later end among ended ones.
TEST(AnimationPreference, RunningEndedAndUpcomingIntervals)
{
    struct Case {
        const char *what;
        float startA, durationA, startB, durationB, time;
        bool preferA;
    };
    // For example, in the first row A covers 2 to 6 and B covers 0 to 1, so at time 3 only A runs.
    // With equal running starts A is kept, although the durations differ.
    const Case cases[] = {
        {"A running, B ended", 2, 4, 0, 1, 3, true},
        {"A ended, B running", 0, 1, 2, 4, 3, false},
        {"both running, A started later", 1, 5, 0, 5, 2, true},
        {"both running, A started earlier", 0, 5, 1, 5, 2, false},
        {"both running, same start", 1, 5, 1, 2, 2, true},
        {"both upcoming, A first", 5, 1, 6, 1, 2, true},
        {"both upcoming, B first", 6, 1, 5, 1, 2, false},
        {"both ended, A ended last", 0, 3, 0, 2, 4, true},
        {"both ended, B ended last", 0, 2, 0, 3, 4, false},
        {"A ended, B upcoming", 0, 1, 5, 1, 2, true},
        {"A upcoming, B ended", 5, 1, 0, 1, 2, false},
    };
    for (const Case &c : cases)
        EXPECT_EQ(vyr_animation_interval_prefer(c.startA, c.durationA, c.startB, c.durationB, c.time), c.preferA)
            << c.what;
}

TEST(AnimationPreference, ActiveAnimationAmongOneKindOnItsTarget)
{
    ScenePtr scene = parse(R"(
object "src" hidden { id 30 mesh { positions 3 (0 0 0 1 0 0 0 1 0) triangles 1 (0 1 2) } }
object "inst" visible {
  id 1
  geometry 30
  item "move" "early" { id 2 start 0.0 duration 1.0 offset vec(1, 0, 0) }
  item "move" "late" { id 3 start 2.0 duration 1.0 offset vec(1, 0, 0) }
  item "turn" "other kind" { id 4 start 0.0 duration 9.0 rotation vec(0, 90, 0) }
  item "move" "switched off" { id 5 start 0.0 duration 9.0 offset vec(1, 0, 0) animation_flags 1 }
})");
    vyrGroup_item *target = item(scene.get(), 1);
    auto anim = [&](uint32_t id) {
        auto *a = static_cast<vyrAnimation *>(item(scene.get(), id)->ref);
        // The target is set by hand because an animation without one does not count as active, as
        // the last expectation shows. Sharing one target is also what makes the moves compete.
        a->target = target;
        return a;
    };
    vyrAnimation *early = anim(2), *late = anim(3), *other = anim(4), *off = anim(5);
    // At 0.5 the early move (0 to 1) runs while the late one (2 to 3) has yet to start.
    EXPECT_TRUE(vyr_animation_is_active(early, 0.5f));   // running beats upcoming
    EXPECT_FALSE(vyr_animation_is_active(late, 0.5f));
    EXPECT_TRUE(vyr_animation_is_active(late, 2.5f));    // running beats ended
    // By 5.0 both moves are over; the late one ended at 3 against 1, so its result is the one that
    // stays.
    EXPECT_TRUE(vyr_animation_is_active(late, 5.0f));    // ended last
    EXPECT_TRUE(vyr_animation_is_active(other, 0.5f));   // alone of its kind
    EXPECT_FALSE(vyr_animation_is_active(off, 0.5f));    // disabled ones never count

    // With its rival gone the late move is active at 0.5 even though it starts only at 2: a single
    // candidate wins without running.
    item(scene.get(), 2)->own_flags = 0;                  // a disabled item drops out
    EXPECT_TRUE(vyr_animation_is_active(late, 0.5f));
    early->target = nullptr;
    EXPECT_FALSE(vyr_animation_is_active(early, 0.5f));
}

// The steps build on each other: every call starts from the lists the one before left behind, so
// changing one step changes the expected ids of those after it.
TEST(GroupItemLists, LinksAndParentsStayConsistent)
{
    ScenePtr scene = parse(kAnimatedScene);
    vyrGroup &plain = *group(scene.get(), 40);
    vyrGroup &g = *group(scene.get(), 20);
    vyrGroup_item *own = item(scene.get(), 41), *gone = item(scene.get(), 43);
    ASSERT_EQ(ids(plain), (std::vector<uint32_t>{41, 43}));

    vyr_group_item_append(plain, own); // already there: stays first
    EXPECT_EQ(ids(plain), (std::vector<uint32_t>{41, 43}));

    vyr_group_item_unlink(gone); // the tail: its predecessor becomes the tail
    EXPECT_EQ(ids(plain), (std::vector<uint32_t>{41}));
    EXPECT_EQ(gone->parent, nullptr);
    EXPECT_EQ(gone->next, nullptr);
    EXPECT_EQ(static_cast<vyrObject *>(gone->ref)->parent, nullptr);
    // This works only if unlinking moved the tail back to 41; a stale tail would leave 43 out of
    // the forward chain.
    vyr_group_list_push_back(plain, gone);
    EXPECT_EQ(ids(plain), (std::vector<uint32_t>{41, 43}));

    // An item its list does not hold still loses its links.
    vyrGroup_item stray;
    vyrObject strayObject;
    stray.ref = &strayObject;
    // The item and its object both name plain as parent although plain's list was never given the
    // item, so a search through that list finds nothing.
    stray.parent = strayObject.parent = &plain;
    vyr_group_item_unlink(&stray);
    EXPECT_EQ(stray.parent, nullptr);
    EXPECT_EQ(strayObject.parent, nullptr);
    EXPECT_EQ(ids(plain), (std::vector<uint32_t>{41, 43}));

    vyr_group_item_prepend(g, gone); // moves from plain to the front of g
    EXPECT_EQ(ids(plain), (std::vector<uint32_t>{41}));
    EXPECT_EQ(ids(g), (std::vector<uint32_t>{43, 21, 22}));
    EXPECT_EQ(gone->parent, &g);
    EXPECT_EQ(static_cast<vyrObject *>(gone->ref)->parent, &g);

    // The first argument is the anchor and the second is the item that moves: 43 goes from the
    // front to just behind 22.
    vyr_group_item_move_after(item(scene.get(), 22), gone);
    EXPECT_EQ(ids(g), (std::vector<uint32_t>{21, 22, 43}));
    vyr_group_item_move_after(gone, gone); // never a loop
    EXPECT_EQ(ids(g), (std::vector<uint32_t>{21, 22, 43}));

    vyrGroup_item *replaced = item(scene.get(), 21);
    // The new item takes the exact place of the old one and leaves its former list, which empties
    // plain. The replaced item ends up with no parent.
    vyr_group_item_replace(replaced, own);
    EXPECT_EQ(ids(g), (std::vector<uint32_t>{41, 22, 43}));
    EXPECT_TRUE(vyr_group_list_empty(plain));
    EXPECT_EQ(static_cast<vyrObject *>(own->ref)->parent, &g);
    EXPECT_EQ(replaced->parent, nullptr);
    vyr_group_list_push_back(plain, replaced); // the scene owns it again

    // A sub-group's parent follows its item.
    vyrGroup_item *plainItem = item(scene.get(), 40);
    vyr_group_item_append(g, plainItem);
    EXPECT_EQ(plain.parent, &g);
    EXPECT_EQ(plainItem->parent, &g);
}

// One scene is animated at several times in turn, so each pass must work from the rest transforms
// and not add to the result of the last pass.
TEST(GroupMotion, AnimationsMoveInstancesThroughTheirGroups)
{
    ScenePtr scene = parse(kAnimatedScene);
    vyrObject *inst = object(scene.get(), 22), *own = object(scene.get(), 41), *gone = object(scene.get(), 43);
    // The item may have no transform, in which case a default matrix takes its place. The same
    // expression after the pass must give the same value, as deleted items are left alone.
    const vyrMatrix goneBefore = gone->transform ? gone->transform->object_to_world : vyrMatrix();

    applyMotion(scene.get(), 1.0f);
    // One second into a two-second slide of 2 gives y = 1; x = 5 comes from the group's own
    // transform.
    expectNear(worldOrigin(inst), {5, 1, 0}); // half of the group's slide
    // The push lasts one second and is complete at this time: -1 + 3 = 2.
    expectNear(worldOrigin(own), {0, 0, 2});  // all of its own push, in the plain group at z = -1
    EXPECT_TRUE(item(scene.get(), 22)->flags & VYR_ITEM_FLAG_MOTION);
    EXPECT_TRUE(item(scene.get(), 41)->flags & VYR_ITEM_FLAG_MOTION);
    EXPECT_EQ(gone->transform ? gone->transform->object_to_world : vyrMatrix(), goneBefore);

    // Time 3 lies past the end of the slide, which holds its full offset of 2 and does not run on
    // to 3.
    applyMotion(scene.get(), 3.0f);
    expectNear(worldOrigin(inst), {5, 2, 0});

    // Without its animation flag the group passes its transform on unchanged.
    group(scene.get(), 20)->flags = 0;
    applyMotion(scene.get(), 1.0f);
    expectNear(worldOrigin(inst), {5, 0, 0});
    // The item's motion flag was set by the earlier passes, so a pass has to clear it as well as
    // set it.
    EXPECT_FALSE(item(scene.get(), 22)->flags & VYR_ITEM_FLAG_MOTION);
}

// The group scales by 2 and slides by 4. The instance must end at y = 4 and not at 8, which is
// what scaling the offset along with the group would give.
TEST(GroupMotion, ScaledGroupsMoveOffsetsInWorldUnits)
{
    ScenePtr scene = parse(R"(
object "src" hidden { id 30 mesh { positions 3 (0 0 0 1 0 0 0 1 0) triangles 1 (0 1 2) } }
group "big" {
  id 20
  flags 16
  transform matrix(2, 0, 0, 0, 0, 2, 0, 0, 0, 0, 2, 0, 0, 0, 0, 1)
  item "move" "slide" { id 21 start 0.0 duration 1.0 offset vec(0, 4, 0) }
  object "inst" visible { id 22 geometry 30 }
})");
    // Both ordering settings must agree here, and the second round reuses the scene already moved
    // by the first.
    for (uint8_t ordering : {uint8_t(0), uint8_t(1)}) {
        vyr_scene_options(scene.get())->animation_ordering = ordering;
        applyMotion(scene.get(), 1.0f);
        expectNear(worldOrigin(object(scene.get(), 22)), {0, 4, 0});
    }
}

TEST(CameraMotion, FailingInitialisationIsSkippedAndLogged)
{
    ScenePtr scene = parse(kAnimatedScene);
    testsupport::MessageCapture capture;
    vyr_animation_state state;
    vyrCamera *camera = vyr_camera_animate(scene.get(), scene->root, state);
    ASSERT_NE(camera, nullptr);
    expectNear(camera->transform.get_transformed_origin(), {7, 8, 9});
    // Of the camera's three items, 52 has neither duration nor offset and 53 is of the kind
    // "spin". Each logs one warning, while the pose of item 51 still places the camera at (7, 8,
    // 9).
    EXPECT_EQ(capture.count(VYR_MSG_WARNING, "Animation init failed!"), 2);
}

TEST(CameraMotion, NoActiveCameraIsAnError)
{
    // The scene holds a group but no camera, so the call has nothing to animate: it returns null
    // and logs one error.
    ScenePtr scene = parse("group \"g\" { id 1 }\n");
    testsupport::MessageCapture capture;
    vyr_animation_state state;
    EXPECT_EQ(vyr_camera_animate(scene.get(), scene->root, state), nullptr);
    EXPECT_EQ(capture.count(VYR_MSG_ERROR, "No active camera in scene?"), 1);
}

// Asks for the position directly at a given time, with no motion pass before it. The result must
// match what GroupMotion finds for the same instance: x = 5 from the group and half of the slide
// in y.
TEST(ItemWorldTransform, FollowsTheAnimatedGroupChain)
{
    ScenePtr scene = parse(kAnimatedScene);
    vyrMatrix out;
    vyrVector position;
    vyr_group_item_world_transform(out, scene.get(), item(scene.get(), 22), nullptr, position, 1.0f, 0);
    expectNear(position, {5, 1, 0});
    // Stopping at the group's slide leaves it out.
    vyr_group_item_world_transform(out, scene.get(), item(scene.get(), 22), item(scene.get(), 21), position, 1.0f, 0);
    expectNear(position, {5, 0, 0});
}
