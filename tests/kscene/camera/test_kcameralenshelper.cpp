// The panorama lens settings: presets, aspects and the camera type switch.
#include <gtest/gtest.h>

#include <QtTest/QSignalSpy>

#include "cameratest.h"
#include "kscene/camera/kcameralenshelper.h"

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
    EXPECT_FLOAT_EQ(before.valueB, 1.0471976f);
}

class LensOnTheCube : public cameratest::CameraDoc {};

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
