/*
 * Edits nodes through the scene manager and checks that the node tree and the engine end up
 * agreeing, comparing local and world matrices on one side with group matrices and world boxes on
 * the other. Changes reach the engine as posted events, so a test settles after an edit before it
 * reads engine state or counts signals. Node matrices can be read at once. The later tests cover
 * scaling the whole scene, rebasing a camera with its animations, and which thread the update
 * signal arrives on, also when the tree or the manager goes first.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <tuple>

#include <QtCore/QCoreApplication>
#include <QtCore/QThread>

#include "kscene/scene/nodes/kcameranode.h"
#include "kscene/scene/nodes/kgroupnode.h"
#include "kscene/scene/nodes/kpartnode.h"
#include "vyrrender/scene/vyrobjectinfo.h"
#include "vyrrender/render/vyrrenderers.h"
#include "vyrrender/scene/vyrscenedb.h"
#include "vyrrender/shaders/vyrshader.h"
#include "vyrrender/shaders/vyrshaderdef.h"
#include "vyrrender/shaders/vyrtype.h"
#include "scenedoctest.h"

using scenedoctest::SceneDoc;

namespace {

// Fixture ids: the body group of set A with its panel, a plain group holding
// one bolt, and the hidden lamp holder whose lamp sits at x = 3. Every part
// is the same 2 x 2 quad in the xy plane.
using namespace scenedoctest::ids;

class Transforms : public SceneDoc {
protected:
    void SetUp() override
    {
        SceneDoc::SetUp();
        m_manager->rebuild();
        ASSERT_NE(m_manager->root(), nullptr);
    }

    // The engine has taken every posted change, and queued signals arrived.
    void settle()
    {
        // The engine goes first, because the call-backs it runs may queue signals to this thread;
        // delivering Qt events before the flush would miss them.
        m_api->events_flush(true);
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents();
    }

    vyrObject *object(int id) const { return vyr_object_from_id(m_api->scene_get(), uint32_t(id)); }

    // The item's reference is untyped, so its kind is checked before the cast. Null comes back for
    // an unknown id or an item that is no group.
    vyrGroup *engineGroup(int id) const
    {
        vyrGroup_item *item = vyr_group_item_from_id(m_api->scene_get(), uint32_t(id));
        return item && item->kind == VYR_ITEM_GROUP ? static_cast<vyrGroup *>(item->ref) : nullptr;
    }

    // The engine's world box of the object.
    void engineBounds(int id, vyrVector &low, vyrVector &high) const
    {
        // A failed ASSERT leaves only this helper, not the calling test, which then goes on with
        // the vectors as they were.
        ASSERT_TRUE(vyr_object_world_bounds(object(id), low, high)) << id;
    }

    double width(int id) const
    {
        vyrVector low, high;
        engineBounds(id, low, high);
        return high.x - low.x;
    }

    // Sets a uniform scale and an optional move with unit axis scales and no rotation, then
    // settles, so callers can read the engine straight away.
    void scaleNode(KNode *n, double s, const double t[3] = nullptr)
    {
        const double ones[3] = {1, 1, 1}, zero[3] = {0, 0, 0};
        m_manager->setNodeScaleRotateTranslate(n, ones, zero, t ? t : zero, s);
        settle();
    }
};

// The tolerance is absolute, and each differing element is reported rather than just the first.
void expectMatrixNear(const vyrMatrix &a, const vyrMatrix &b, double eps = 1e-9)
{
    for (int i = 0; i < 16; ++i)
        EXPECT_NEAR(a.m[i], b.m[i], eps) << "element " << i;
}

vyrMatrix translation(double x, double y, double z) { return vyrMatrix().translate(x, y, z); }

} // namespace

TEST_F(Transforms, GroupEditReachesTheEngineAndTheNodesBelow)
{
    std::vector<KNode *> updated;
    // Connected before the edit, so that the first signal recorded is the one for the edited node
    // itself.
    QObject::connect(m_manager.get(), &vyrScene_manager::transformationUpdated,
                     [&updated](KNode *n) { updated.push_back(n); });
    KNode *holder = node(kHolder);
    const double up[3] = {0, 5, 0};
    scaleNode(holder, 1.0, up);

    // The engine group carries the node's local matrix; the bolt's world
    // matrix below it was recomputed, and the engine draws it there.
    expectMatrixNear(engineGroup(kHolder)->local_transform, holder->localTransform());
    expectMatrixNear(node(kBolt)->worldTransform(), translation(0, 5, 0));
    vyrVector low, high;
    engineBounds(kBolt, low, high);
    // The quad spans -1 to 1 in y, and the lift by 5 puts it at 4 to 6.
    EXPECT_DOUBLE_EQ(low.y, 4.0);
    EXPECT_DOUBLE_EQ(high.y, 6.0);
    vyrMatrix world;
    EXPECT_TRUE(m_manager->objectTransform(kBolt, world));
    expectMatrixNear(world, translation(0, 5, 0));
    ASSERT_FALSE(updated.empty());
    EXPECT_EQ(updated.front(), holder);

    // A second edit composes with the first in the node and in the engine.
    scaleNode(holder, 2.0, up);
    expectMatrixNear(engineGroup(kHolder)->local_transform, holder->localTransform());
    engineBounds(kBolt, low, high);
    // Doubling makes the quad -2 to 2, and the move to 5 gives 3 to 7. The centre stays at 5:
    // passing the same move again does not add a second 5.
    EXPECT_DOUBLE_EQ(low.y, 3.0);
    EXPECT_DOUBLE_EQ(high.y, 7.0);
    EXPECT_DOUBLE_EQ(high.x - low.x, 4.0);
}

TEST_F(Transforms, PartGroupEditPlacesItsSubParts)
{
    // The sub-parts follow the part group's new world matrix, edit after edit.
    KPartNode *wheels = node(kWheels)->asPart();
    ASSERT_TRUE(wheels && wheels->isPartGroup());
    const double up[3] = {0, 2, 0};
    scaleNode(wheels, 1.0, up);
    // Applied on top of the first edit, unlike a set of scale, rotation and translation values;
    // the check on y below would fail if it replaced the lift.
    m_manager->applyNodeTransform(wheels, translation(5, 0, 0), false);
    settle();
    for (KPartNode *sub : wheels->subParts())
        expectMatrixNear(sub->worldTransform(), vyr_object_to_world(object(sub->engineObjectId())));
    // Both edits count: the first lifted the wheels by 2.
    EXPECT_DOUBLE_EQ(node(kWheelR)->worldTransform().m[13], 2.0);
}

TEST_F(Transforms, ObjectPreviewMovesOnlyTheEngine)
{
    KNode *bolt = node(kBolt);
    const vyrMatrix before = bolt->worldTransform();
    // The last argument makes this a preview: the engine's box moves from -1 to 1 in x to 1 to 3,
    // while the node keeps its matrix.
    ASSERT_TRUE(m_manager->setObjectTransform(kBolt, translation(2, 0, 0), false, true));
    settle();
    expectMatrixNear(bolt->worldTransform(), before);
    vyrVector low, high;
    engineBounds(kBolt, low, high);
    EXPECT_DOUBLE_EQ(low.x, 1.0);

    // The same matrix without preview updates the node too. It lands at 2 and not 4, so the given
    // matrix is the target and not a step from the previewed place.
    ASSERT_TRUE(m_manager->setObjectTransform(kBolt, translation(2, 0, 0), false, false));
    settle();
    expectMatrixNear(bolt->worldTransform(), translation(2, 0, 0));
    EXPECT_FALSE(m_manager->setObjectTransform(123456, translation(1, 0, 0), false, false));
    // Starts away from identity to show that a failed lookup still writes the output, resetting it
    // to identity.
    vyrMatrix world = translation(9, 9, 9);
    EXPECT_FALSE(m_manager->objectTransform(123456, world));
    EXPECT_TRUE(world.is_identity());
}

TEST_F(Transforms, DecomposeRebuildsWhatWasComposed)
{
    KNode *holder = node(kHolder);
    // With the uniform factor 2 the axes have lengths 2, 4 and 6, which must come back as 2 and 1,
    // 2, 3. The tiny y move is there to be snapped to zero.
    const double scale[3] = {1, 2, 3}, rotation[3] = {10, -20, 30}, move[3] = {1.5, 0.000001, -4};
    m_manager->setNodeScaleRotateTranslate(holder, scale, rotation, move, 2.0);
    double s[3], r[3], t[3], u = 0;
    ASSERT_TRUE(m_manager->decomposeTransform(holder, s, r, t, u));
    EXPECT_NEAR(u, 2.0, 1e-9);
    for (int i = 0; i < 3; ++i) {
        EXPECT_NEAR(s[i], scale[i], 1e-9) << i;
        EXPECT_NEAR(r[i], rotation[i], 1e-9) << i;
    }
    EXPECT_DOUBLE_EQ(t[0], 1.5);
    // Exact on purpose: one millionth has to come back as 0, not as a value near it.
    EXPECT_EQ(t[1], 0.0);
    EXPECT_DOUBLE_EQ(t[2], -4.0);

    // A flattened node has no scale to divide by: nothing is written.
    vyrMatrix flat;
    // A zero y scale leaves that axis without length, so no rotation can be recovered from it.
    flat.scale(1, 0, 1);
    m_manager->setNodeMatrices(holder, flat, flat);
    // The sevens show that a failed call leaves its outputs alone, which is also why one array can
    // stand for all three of them.
    double keep[3] = {7, 7, 7};
    u = 7;
    EXPECT_FALSE(m_manager->decomposeTransform(holder, keep, keep, keep, u));
    EXPECT_EQ(keep[0], 7.0);
    EXPECT_EQ(u, 7.0);
}

TEST_F(Transforms, ResetAndPushAllRestoreTheMatrices)
{
    KNode *holder = node(kHolder);
    const double up[3] = {0, 3, 0};
    scaleNode(holder, 2.0, up);
    m_manager->resetNodeTransforms(holder);
    settle();
    EXPECT_TRUE(holder->localTransform().is_identity());
    expectMatrixNear(node(kBolt)->worldTransform(), vyrMatrix());
    EXPECT_TRUE(engineGroup(kHolder)->local_transform.is_identity());

    // Stale world matrices below the root are recomputed from the locals.
    node(kLamp)->setWorldTransform(translation(50, 50, 50));
    m_manager->pushAllTransforms();
    expectMatrixNear(node(kLamp)->worldTransform(), translation(3, 0, 0));
}

TEST_F(Transforms, CenterAndSnapToGround)
{
    std::vector<KNode *> nodes{node(kLampHolder)};
    // The first flag drops the box onto y = 0, the second centres it. Here the lamp's y range -1
    // to 1 becomes 0 to 2 while x stays at 2 to 4.
    ASSERT_TRUE(m_manager->centerAndSnapToGround(nodes, true, false));
    settle();
    vyrVector low, high;
    engineBounds(kLamp, low, high);
    EXPECT_NEAR(low.y, 0.0, 1e-12);
    EXPECT_NEAR(low.x, 2.0, 1e-12);
    EXPECT_NEAR(high.x, 4.0, 1e-12);

    // Centring moves x from 2 to 4 to -1 to 1 and must keep the height gained by the first call.
    ASSERT_TRUE(m_manager->centerAndSnapToGround(nodes, false, true));
    settle();
    engineBounds(kLamp, low, high);
    EXPECT_NEAR(low.x, -1.0, 1e-12);
    EXPECT_NEAR(low.y, 0.0, 1e-12);

    // Nothing with a box: nothing to place by.
    EXPECT_FALSE(m_manager->centerAndSnapToGround({}, true, true));
}

TEST_F(Transforms, FitToSizeKeepsOneSignificantDigit)
{
    struct Case {
        double boltScale;  // gives the largest side 2 x scale
        float factor;
        double expectedWidth;
    };
    // The largest side times the factor is cut, not rounded, to one significant digit, and the
    // node is scaled by that. For the first row 3.7 x 0.5 = 1.85 becomes 1, so the width stays
    // 3.7; for the last, 5 x 1 = 5 and the width grows to 25.
    const Case cases[] = {
        {1.85, 0.5f, 3.7},    // 1.85 -> 1
        {0.185, 0.5f, 0.037}, // 0.185 -> 0.1
        {2.5, 1.0f, 25.0},    // 5 -> 5
    };
    KNode *holder = node(kHolder);
    for (const Case &c : cases) {
        // Each case starts from identity, or the scale left by the previous one would enter the
        // measured size.
        m_manager->resetNodeTransforms(holder);
        scaleNode(holder, c.boltScale);
        ASSERT_TRUE(m_manager->fitToSize(holder, c.factor)) << c.boltScale;
        settle();
        EXPECT_NEAR(width(kBolt), c.expectedWidth, 1e-6) << c.boltScale;
    }

    // Sizes with no scale to fit change nothing.
    const vyrMatrix before = holder->localTransform();
    for (float factor : {0.f, -1.f, std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity()}) {
        EXPECT_FALSE(m_manager->fitToSize(holder, factor)) << factor;
        expectMatrixNear(holder->localTransform(), before);
    }
}

TEST_F(Transforms, ScaleSceneScalesModelSetChildrenAndCameras)
{
    vyrCamera *camera1 = vyr_camera_get(m_api->scene_get(), "Camera 1");
    vyrCamera *lastActive = vyr_camera_get(m_api->scene_get(), "last_active");
    ASSERT_TRUE(camera1 && lastActive);
    camera1->pivot = vyrVector(1, 2, 3);
    const float window[4] = {-2.f, 2.f, -1.f, 1.f};
    std::copy(window, window + 4, camera1->window);
    // A depth-of-field lens focused at 5 (the camera's own lens comes back after).
    vyrShader *dof = vyr_shader_create(vyr_shader_definition_find("rtrt_dof_effect"));
    ASSERT_NE(dof, nullptr);
    // Points into the shader's own storage: it shows what the scaling writes and must not be read
    // once the shader is deleted.
    auto *focus = static_cast<float *>(vyr_shader_parameter_slot_typed(dof, "focal_dist", VYR_TYPE_FLOAT));
    ASSERT_NE(focus, nullptr);
    *focus = 5.f;
    // Kept so the camera gets its lens back before the borrowed shader is deleted; otherwise the
    // camera would point to freed memory.
    vyrShader *ownLens = camera1->lens_shader;
    camera1->lens_shader = dof;
    const double panelWidth = width(kPanel);

    m_manager->scaleScene(2.f);
    settle();
    camera1->lens_shader = ownLens;
    EXPECT_FLOAT_EQ(*focus, 10.f);
    vyr_shader_delete(dof);
    for (int i = 0; i < 4; ++i)
        EXPECT_FLOAT_EQ(camera1->window[i], 2 * window[i]) << i;
    EXPECT_DOUBLE_EQ(width(kPanel), 2 * panelWidth);
    double s[3], r[3], t[3], u = 0;
    // The factor lands on the body, a child of the model set, and the panel below doubles in width
    // through it.
    ASSERT_TRUE(m_manager->decomposeTransform(node(kBody), s, r, t, u));
    EXPECT_NEAR(u, 2.0, 1e-9);
    EXPECT_NEAR(camera1->pivot.y, 4.0, 1e-12);
    EXPECT_NEAR(camera1->transform.at(0, 0), 2.0, 1e-12);
    // The camera named last_active is left out of the scaling, unlike Camera 1.
    EXPECT_TRUE(lastActive->transform.is_identity());
    // Outside the model sets nothing moves.
    EXPECT_TRUE(node(kLampHolder)->localTransform().is_identity());
}

TEST_F(Transforms, CameraRebaseMovesTheAnimationsWithTheCamera)
{
    // Two matrices each for a recorded take and a camera path.
    KCameraNode *cameraNode = m_manager->cameraNode(vyr::ObjectId(44));
    ASSERT_NE(cameraNode, nullptr);
    vyrCamera *camera = cameraNode->engineCamera();
    const vyrMatrix original[2] = {translation(1, 2, 3), vyrMatrix().rotate_deg(0, 90, 0).translate(4, 0, 0)};
    auto withMatrices = [&](int kind, const char *key) {
        KAnimationNode *n = cameraNode->addAnimation(kind, "Take");
        EXPECT_NE(n, nullptr);
        // The slot receives just a pointer and a count, so the matrices need a block that outlives
        // this lambda; it comes from the engine's allocator.
        auto *block = static_cast<vyrMatrix *>(vyr_malloc(sizeof original));
        std::copy(original, original + 2, block);
        vyrParam_list::Entry *e = n->engineAnimation()->parameters.set(key, VYR_TYPE_MATRIX | VYR_TYPE_ARRAY);
        const vyrArray_value array{block, 2};
        std::memcpy(e->slot, &array, sizeof array);
        return n;
    };
    KAnimationNode *take = withMatrices(KAK_FBX_ANIMATION, "matrices");
    KAnimationNode *path = withMatrices(KAK_CAMERA_PATH, "camera_transform");
    // Looks the array up anew at each call, since the rebase may have put another block in the
    // slot.
    auto matrices = [](KAnimationNode *n, const char *key) {
        vyrArray_value array;
        std::memcpy(&array, n->engineAnimation()->parameters.find(key)->slot, sizeof array);
        return static_cast<const vyrMatrix *>(array.data);
    };
    camera->extra_transform = translation(0, 1, 0);

    vyrMatrix m;
    m.scale(2, 2, 2);
    m_manager->rebaseCameraAnimations(camera, m);
    settle();
    vyrMatrix inverse = m;
    inverse.invert();
    for (int i = 0; i < 2; ++i) {
        // A take is changed on both sides: undo m, play the recorded matrix, apply m. A move of
        // (1, 2, 3) becomes (2, 4, 6) without the matrix itself picking up the scale.
        expectMatrixNear(matrices(take, "matrices")[i], inverse * original[i] * m);
        // For a camera path only the positions are checked: the second one goes from (4, 0, 0) to
        // (8, 0, 0).
        const vyrVector t = original[i].get_transformed_origin() * 2.0;
        const vyrVector moved = matrices(path, "camera_transform")[i].get_transformed_origin();
        EXPECT_NEAR(moved.x, t.x, 1e-9);
        EXPECT_NEAR(moved.y, t.y, 1e-9);
        EXPECT_NEAR(moved.z, t.z, 1e-9);
    }
    // The extra transform is folded in ahead of m, so its lift of 1 becomes 2. It then has to be
    // identity, or it would count twice.
    expectMatrixNear(camera->transform, translation(0, 1, 0) * m);
    EXPECT_TRUE(camera->extra_transform.is_identity());
}

TEST_F(Transforms, TransformationUpdatedReachesTheGuiThreadOnlyForLiveNodes)
{
    std::vector<KNode *> updated;
    std::vector<QThread *> threads;
    QObject::connect(m_manager.get(), &vyrScene_manager::transformationUpdated, [&](KNode *n) {
        updated.push_back(n);
        threads.push_back(QThread::currentThread());
    });
    KNode *bolt = node(kBolt);
    m_manager->notifyTransformationUpdated(bolt);
    m_manager->notifyTransformationUpdated(m_manager->root());
    settle();
    ASSERT_EQ(updated.size(), 2u);
    EXPECT_EQ(updated[0], bolt);
    EXPECT_EQ(updated[1], m_manager->root());
    // The signal belongs on the application's thread, whichever thread runs the call-back.
    EXPECT_EQ(threads[0], QCoreApplication::instance()->thread());

    // The tree goes before the render thread runs the call-back: dropped.
    updated.clear();
    // Clearing comes between the notification and the flush, so the call-back is still pending
    // when its node disappears. It must be dropped without touching the node.
    m_manager->notifyTransformationUpdated(node(kBolt));
    m_manager->clear();
    settle();
    EXPECT_TRUE(updated.empty());

    // So is a call-back that outlives its manager.
    m_manager->rebuild();
    m_manager->notifyTransformationUpdated(node(kBolt));
    m_manager.reset();
    settle();
    EXPECT_TRUE(updated.empty());
}

TEST_F(Transforms, TransformationUpdatedFromTheRenderThread)
{
    vyrRT_settings hold{};
    vyrRT_settings_words::put<int32_t>(hold, 0, 1);
    ASSERT_TRUE(m_api->settings_set(76, &hold));
    // Rendering must be running before the notification, so that the call-back is handled by the
    // render thread and the signal has to cross to this one.
    ASSERT_EQ(m_api->render_begin(), 1);
    m_manager->rebuild();
    std::vector<QThread *> threads;
    QObject::connect(m_manager.get(), &vyrScene_manager::transformationUpdated,
                     [&](KNode *) { threads.push_back(QThread::currentThread()); });
    m_manager->notifyTransformationUpdated(node(kBolt));
    const double limit = vyr_get_time() + 20.0;
    // The queued signal arrives only while this thread processes events, hence the polling. The
    // limit of 20 turns a lost signal into a failed count instead of a hang.
    while (threads.empty() && vyr_get_time() < limit) {
        QCoreApplication::processEvents();
        vyr_sleep(1);
    }
    // Stopped before the assertions, as a failing ASSERT would leave the test with rendering still
    // going.
    m_api->render_stop();
    ASSERT_EQ(threads.size(), 1u);
    EXPECT_EQ(threads[0], QCoreApplication::instance()->thread());
}
