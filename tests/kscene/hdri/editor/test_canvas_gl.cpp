// The editor canvas on a real GL surface: the painted map is drawn 2:1 with
// bars beside it, azimuth -180 at its left edge and its first row on top,
// and the 8-bit fallback upload of an odd-sized image keeps its rows
// straight.
#include "libs/opengl_utility/core/glinclude.h"

#include <QtTest/QTest>

#include "editorfixture.h"
#include "kscene/hdri/editor/canvas/environmentscene.h"
#include "libs/opengl_utility/core/opengl_utility.h"
#include "libs/opengl_utility/kopenglwidget.h"
#include "vyrcore/ksettings.h"

using namespace editortest;

namespace {

class CanvasGL : public Document {
protected:
    void SetUp() override
    {
        Document::SetUp();
        KSettings(QStringLiteral("misc")).setValue(QStringLiteral("enableGPU"), true);
    }
    void TearDown() override
    {
        if (view)
            view->setScene(nullptr);
        scene.reset();
        view.reset();
        context.reset();
        KSettings(QStringLiteral("misc")).remove(QStringLiteral("enableGPU"));
        Document::TearDown();
    }
    // Shows the canvas at 1000 x 300 and reads back what it drew.
    QImage show()
    {
        context.reset(OpenGL_Utility::create());
        scene = std::make_unique<EnvironmentScene>(context.get());
        view = std::make_unique<EnvironmentView>();
        glWidget = new KOpenGLWidget(context.get());
        view->setViewport(glWidget);
        view->setScene(scene.get());
        view->setFixedSize(1000, 300);
        scene->setEnvironmentCtrl(ctrl.get());
        view->show();
        if (!QTest::qWaitForWindowExposed(view.get(), 5000))
            return QImage();
        QTest::qWait(200);
        view->viewport()->repaint();
        QTest::qWait(50);
        if (glWidget->initializeStatus() != 0)
            return QImage();
        glWidget->makeCurrent();
        const int ratio = glWidget->devicePixelRatio();
        const int w = glWidget->width() * ratio, h = glWidget->height() * ratio;
        QImage out(w, h, QImage::Format_RGBA8888);
        glBindFramebuffer(GL_FRAMEBUFFER, glWidget->defaultFramebufferObject());
        glPixelStorei(GL_PACK_ALIGNMENT, 4);
        glReadPixels(0, 0, w, h, GL_RGBA, GL_UNSIGNED_BYTE, out.bits());
        glWidget->doneCurrent();
        return out.mirrored();
    }
    // The first column from the left whose red is above half.
    static int firstBright(const QImage &image, int y)
    {
        for (int x = 0; x < image.width(); ++x)
            if (qRed(image.pixel(x, y)) > 200)
                return x;
        return -1;
    }

    std::unique_ptr<OpenGL_Utility> context;
    std::unique_ptr<EnvironmentScene> scene;
    std::unique_ptr<EnvironmentView> view;
    KOpenGLWidget *glWidget = nullptr;
};

bool near(QRgb pixel, int r, int g, int b, int tolerance = 12)
{
    return std::abs(qRed(pixel) - r) <= tolerance && std::abs(qGreen(pixel) - g) <= tolerance &&
           std::abs(qBlue(pixel) - b) <= tolerance;
}

} // namespace

TEST_F(CanvasGL, APaintedMapShowsTwoToOneBetweenBarsWithTheSeamAtTheLeft)
{
    // West half red, east half blue, the upper quarter with green added.
    const EnvironmentImagePtr painted = EnvironmentImage::create(200, 100);
    for (int y = 0; y < 100; ++y)
        for (int x = 0; x < 200; ++x)
            painted->at(x, y) = vyrColor(x < 100 ? 1.f : 0.f, y < 25 ? 1.f : 0.f, x < 100 ? 0.f : 1.f);
    ctrl->setPaintedImage(painted);
    const QImage shown = show();
    ASSERT_FALSE(shown.isNull()) << "no GL display";
    EXPECT_TRUE(scene->usesGpuImage());
    const int mid = shown.height() / 2;
    // Bars of the scene's dark grey on either side of a 600-pixel image.
    EXPECT_TRUE(near(shown.pixel(100, mid), 128, 128, 128)) << std::hex << shown.pixel(100, mid);
    EXPECT_TRUE(near(shown.pixel(900, mid), 128, 128, 128)) << std::hex << shown.pixel(900, mid);
    EXPECT_TRUE(near(shown.pixel(196, mid), 128, 128, 128));
    EXPECT_TRUE(near(shown.pixel(204, mid), 255, 0, 0)) << std::hex << shown.pixel(204, mid);
    EXPECT_TRUE(near(shown.pixel(796, mid), 0, 0, 255)) << std::hex << shown.pixel(796, mid);
    EXPECT_TRUE(near(shown.pixel(804, mid), 128, 128, 128));
    // The first row is on top.
    EXPECT_TRUE(near(shown.pixel(300, 10), 255, 255, 0)) << std::hex << shown.pixel(300, 10);
    // Azimuth -180 lies on the image's left edge, 0 on the colour change.
    EXPECT_NEAR(view->mapFromScene(QPointF(-180, 0)).x(), 200, 1);
    EXPECT_NEAR(view->mapFromScene(QPointF(0, 0)).x(), 500, 1);
    EXPECT_EQ(firstBright(shown, mid), 200);
}

TEST_F(CanvasGL, TheFallbackUploadOfAnOddSizedImageIsNotSheared)
{
    KSettings(QStringLiteral("misc")).setValue(QStringLiteral("enableGPU"), false);
    // Black west of the middle column, white from it on: a sheared upload
    // would move the edge from row to row.
    const EnvironmentImagePtr painted = EnvironmentImage::create(1022, 511);
    for (int y = 0; y < 511; ++y)
        for (int x = 0; x < 1022; ++x)
            painted->at(x, y) = x < 511 ? vyrColor(0.f, 0.f, 0.f) : vyrColor(1.f, 1.f, 1.f);
    ctrl->setPaintedImage(painted);
    ASSERT_EQ(ctrl->image().size(), QSize(1022, 511));
    const QImage shown = show();
    ASSERT_FALSE(shown.isNull()) << "no GL display";
    EXPECT_TRUE(scene->usesFallbackImage());
    EXPECT_FALSE(scene->usesGpuImage());
    const int top = firstBright(shown, 2), middle = firstBright(shown, 150), bottom = firstBright(shown, 297);
    EXPECT_NEAR(top, 500, 2);
    EXPECT_NEAR(middle, top, 1);
    EXPECT_NEAR(bottom, top, 1);
    EXPECT_TRUE(near(shown.pixel(100, 150), 128, 128, 128));
    EXPECT_TRUE(near(shown.pixel(300, 150), 0, 0, 0));
    EXPECT_TRUE(near(shown.pixel(700, 150), 255, 255, 255));
}
