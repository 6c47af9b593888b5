// Icons the program names by resource path: each exists in the compiled
// resources and draws something (an SVG without its icon engine, or a path
// missing from the resource file, gives a null or blank pixmap).
#include <gtest/gtest.h>

#include <QtCore/QFile>
#include <QtGui/QIcon>
#include <QtGui/QImage>
#include <QtWidgets/QAction>
#include <QtWidgets/QWidget>

#include <memory>

#include "kscene/camera/kcameracontext.h"
#include "support/qtapp.h"
#include "support/testsupport.h"
#include "viewer/windows/kpresentationmodewidget.h"
#include "vyrcore/kglobaliconcache.h"
#include "vyrcore/ksettings.h"

static void initUiResources() { Q_INIT_RESOURCE(solvane_ui); }

namespace {

// Part of the pixels drawn, part left clear: a real glyph, not a blank or
// filled square.
::testing::AssertionResult drawsGlyph(const QIcon &icon, int size)
{
    if (icon.isNull())
        return ::testing::AssertionFailure() << "null icon";
    const QImage image = icon.pixmap(size, size).toImage().convertToFormat(QImage::Format_ARGB32);
    if (image.isNull())
        return ::testing::AssertionFailure() << "null pixmap";
    int drawn = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            drawn += qAlpha(image.pixel(x, y)) > 128;
    const int all = image.width() * image.height();
    if (drawn == 0 || drawn > all * 3 / 4)
        return ::testing::AssertionFailure() << drawn << " of " << all << " pixels drawn";
    return ::testing::AssertionSuccess();
}

class Icons : public ::testing::Test {
protected:
    void SetUp() override
    {
        testsupport::widgetApp();
        initUiResources();
        KGlobalIconCache::clear();
    }
};

TEST_F(Icons, EveryNamedResourceDrawsAGlyph)
{
    const char *const paths[] = {
        ":ui/x.png", ":ui/check.png", ":ui/toolbar/tumble_icon", ":ui/toolbar/pan_icon",
        ":ui/toolbar/dolly_icon", ":ui/toolbar/reset_camera_icon", ":ui/project/refresh_icon",
        ":/ui/toolbar/screenshot", ":ui/realtime/autohide_icon", ":ui/realtime/exit_icon",
        ":ui/toolbar/configurator_icon", ":ui/project/open_icon", ":ui/settings_dropdown_icon",
        ":ui/realtime/model_sets_icon", ":ui/realtime/library_material_icon", ":ui/toolbar/studios_icon",
    };
    for (const char *path : paths) {
        SCOPED_TRACE(path);
        EXPECT_TRUE(QFile::exists(QString::fromLatin1(path)));
        for (int size : {16, 48})
            EXPECT_TRUE(drawsGlyph(KGlobalIconCache::getSvg(QString::fromLatin1(path)), size)) << size;
    }
    // The raster icons come with a variant for doubled pixel density.
    for (const char *path : {":ui/x@2x.png", ":ui/check@2x.png"})
        EXPECT_EQ(QImage(QString::fromLatin1(path)).size(), QSize(32, 32)) << path;
}

TEST_F(Icons, PresentationActionsCarryTheirIcons)
{
    testsupport::TempDir dir;
    KSettings::setFilePath(QString::fromStdString(dir.file("settings.xml")));
    {
        QWidget window;
        KCameraContext camera;
        KPresentationModeWidget overlay(&window, &camera, 20);
        for (QAction *a : {overlay.tumbleAction(), overlay.panAction(), overlay.dollyAction(),
                           overlay.resetCameraAction(), overlay.resetConfigurationAction(),
                           overlay.screenshotAction(), overlay.autoHideAction(), overlay.exitAction(),
                           overlay.configuratorAction()}) {
            SCOPED_TRACE(a->toolTip().toStdString());
            EXPECT_TRUE(drawsGlyph(a->icon(), 32));
        }
    }
    KSettings::setFilePath(QString());
}

} // namespace
