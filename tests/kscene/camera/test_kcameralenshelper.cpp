// The panorama lens settings: presets, aspects and the camera type switch,
// and a stereo perspective camera rendering through the panorama lens.
#include <gtest/gtest.h>

#include <QtTest/QSignalSpy>

#include "cameratest.h"
#include "kscene/camera/kcameralenshelper.h"
#include "rtapi/settings/vyrrt_settings.h"
#include "vyrrender/render/vyrrenderers.h"
#include "vyrrender/scene/vyrscene.h"
#include "vyrrender/shaders/vyrshader.h"
#include "vyrrender/shaders/vyrshaderdef.h"

// The expected shapes follow from the layout of the pictures. Type 0 is 2:1 for one eye, so two
// side by side give 4:1 and two stacked give 2:2, or 1:1. Type 1 goes from 6:1 to 12:1 and 3:1 in
// the same way.
TEST(CameraLensHelper, PresetsAndAspects)
{
    struct Case {
        int type;
        uint32_t stereo;
        int sideBySide;
        QSize aspect;
    };
    const Case cases[] = {
        {-1, 0, 0, QSize(1, 1)}, {0, 0, 1, QSize(2, 1)},  {0, 1, 1, QSize(4, 1)},  {0, 1, 0, QSize(1, 1)},
        {1, 0, 1, QSize(6, 1)},  {1, 1, 1, QSize(12, 1)}, {1, 1, 0, QSize(3, 1)},  {2, 1, 1, QSize(1, 1)},
    };
    KCameraLensHelper helper;
    for (const Case &c : cases) {
        KPanoramaSettings s;
        s.type = c.type;
        s.stereo = c.stereo;
        s.sideBySide = c.sideBySide;
        helper.setSettings(s);
        EXPECT_EQ(helper.panoramaAspect(), c.aspect) << c.type << " " << c.stereo << " " << c.sideBySide;
    }
    // The spy is created after the loop, so it counts just the three setPreset calls. The unknown
    // preset 7 leaves the settings as they were but still sends the signal.
    QSignalSpy spy(&helper, &KCameraLensHelper::panoramaUpdated);
    helper.setPreset(-1);
    EXPECT_EQ(helper.isSideBySide(), -1);
    EXPECT_EQ(helper.panoramaAspect(), QSize(1, 1));
    helper.setPreset(2);
    EXPECT_TRUE(helper.isStereo());
    EXPECT_EQ(helper.isSideBySide(), 1);
    const KPanoramaSettings before = helper.settings();
    helper.setPreset(7);
    EXPECT_EQ(helper.settings(), before);
    EXPECT_EQ(spy.count(), 3);
    EXPECT_FLOAT_EQ(before.valueA, 65.f);
    // This is a third of pi, or 60 degrees in radians.
    EXPECT_FLOAT_EQ(before.valueB, 1.0471976f);
}

class LensOnTheCube : public cameratest::CameraDoc {};

// The helper and the camera record each hold part of the type, so both are checked after a switch.
// A leftover panorama type would keep the wrong lens settings in the helper.
TEST_F(LensOnTheCube, LeavingAPanoramaTypeDropsThePanoramaSettings)
{
    m_context->setCameraType(KCT_PANORAMA, nullptr);
    EXPECT_EQ(m_context->lensHelper()->panoramaType(), 0);
    EXPECT_EQ(m_context->cameraType(), int(KCT_PANORAMA));
    m_context->setCameraType(KCT_PERSPECTIVE, nullptr);
    EXPECT_EQ(m_context->lensHelper()->panoramaType(), -1);
    EXPECT_EQ(m_context->cameraData()->flags & KCT_TYPE_MASK, KCT_PERSPECTIVE);
    // Loading a camera without a panorama lens resets the helper too.
    m_context->lensHelper()->setPreset(1);
    m_context->loadCamera(camera1()->objectId().value);
    EXPECT_EQ(m_context->lensHelper()->panoramaType(), -1);
    m_context->setCameraType(KCT_ORTHOGRAPHIC, nullptr);
    EXPECT_TRUE(m_context->cameraData()->orthographic);
}

TEST_F(LensOnTheCube, AStereoPerspectiveCameraKeepsItsLensAndHasNoDepthOfField)
{
    // A fatal check inside a helper function ends only that function. This wrapper ends the test
    // as well if rendering did not start.
    ASSERT_NO_FATAL_FAILURE(startRendering());
    m_context->setCameraType(KCT_STEREO_PERSPECTIVE, nullptr);
    EXPECT_EQ(m_context->lensHelper()->panoramaType(), 2);
    vyrRT_camera record = engineCamera();
    const vyrShader *lens = vyr_camera_get(m_api->scene_get())->lens_shader;
    ASSERT_NE(lens, nullptr);
    EXPECT_STREQ(lens->definition->name, "lens_panorama_map");
    EXPECT_FALSE(record.flags & KCT_PANORAMA);
    EXPECT_FALSE(record.depth_of_field) << "the panorama settings are not read as depth of field";
    // Loading the camera again keeps it so; moving it keeps the lens.
    m_context->setCameraData(record, false);
    EXPECT_FALSE(m_context->cameraData()->depth_of_field);
    m_context->setFocalLength(50.f);
    record = engineCamera();
    // The pointer is compared, so the lens has to be the same shader object and not a new one of
    // the same kind.
    EXPECT_EQ(vyr_camera_get(m_api->scene_get())->lens_shader, lens);
    EXPECT_FALSE(record.depth_of_field);

    // Side by side: both halves look ahead, from eyes 65 mm apart.
    vyrRT_settings size{};
    ASSERT_TRUE(m_api->settings_get(1, &size));
    const int w = vyrRT_settings_words::get<int32_t>(size, 0), h = vyrRT_settings_words::get<int32_t>(size, 1);
    vyrVector leftEye, rightEye, leftDir, rightDir;
    // The columns w / 4 and 3 * w / 4 are the middles of the two halves. Their rays should be
    // parallel, giving a dot product of 1, and start 0.065 scene units apart, at right angles to
    // the view.
    ASSERT_TRUE(m_api->primary_ray_get(w / 4, h / 2, &leftEye, &leftDir));
    ASSERT_TRUE(m_api->primary_ray_get(3 * w / 4, h / 2, &rightEye, &rightDir));
    EXPECT_NEAR(leftDir.dot(rightDir), 1.0, 1e-4);
    EXPECT_NEAR((rightEye - leftEye).length(), 0.065, 1e-4);
    EXPECT_NEAR((rightEye - leftEye).dot(leftDir), 0.0, 1e-4) << "the eyes sit side by side";
}
