// The real-time view's notification area and a click mode's panel: each
// stays inside the view, and neither covers the other on a narrow one.
#include <gtest/gtest.h>

#include <QtCore/QCoreApplication>
#include <QtWidgets/QAction>
#include <QtWidgets/QGraphicsProxyWidget>
#include <QtCore/QPointer>
#include <QtWidgets/QGraphicsScene>

#include "support/qtapp.h"
#include "kscene/manipulators/picking/kimageclickcontroller.h"
#include "viewer/windows/viewertoolhost.h"

namespace {

QGraphicsProxyWidget *barProxy(QGraphicsScene &scene)
{
    for (QGraphicsItem *item : scene.items())
        if (auto *proxy = qgraphicsitem_cast<QGraphicsProxyWidget *>(item))
            if (proxy->objectName() == QLatin1String("notificationArea"))
                return proxy;
    return nullptr;
}

} // namespace

TEST(ViewerToolHost, AnOfferThatAppearsSitsInsideTheViewsTopRightCorner)
{
    testsupport::widgetApp();
    QGraphicsScene scene(0, 0, 480, 240);
    viewer::ViewerToolHost host(nullptr, &scene);
    QAction first(QStringLiteral("Short"), nullptr), second(QStringLiteral("Generate full resolution HDRI"), nullptr);
    first.setVisible(false);
    second.setVisible(false);
    host.addNotificationAction(&first);
    host.addNotificationAction(&second);
    QGraphicsProxyWidget *proxy = barProxy(scene);
    ASSERT_NE(proxy, nullptr);
    // The bar grows as each offer shows: first one, then both.
    for (QAction *shown : {&first, &second}) {
        shown->setVisible(true);
        QCoreApplication::processEvents();
        const QRectF at = proxy->sceneBoundingRect();
        EXPECT_TRUE(proxy->isVisible());
        EXPECT_NEAR(at.right(), scene.sceneRect().right() - 10, 1.0) << shown->text().toStdString();
        EXPECT_GE(at.left(), 0.0);
        EXPECT_NEAR(at.top(), 10.0, 0.5);
        EXPECT_NEAR(at.width(), host.notificationBar()->sizeHint().width(), 1.0);
    }
    // A wider view keeps it at the corner; one too narrow for it keeps its
    // first offer in.
    scene.setSceneRect(0, 0, 640, 240);
    QCoreApplication::processEvents();
    EXPECT_NEAR(proxy->sceneBoundingRect().right(), 630.0, 1.0);
    scene.setSceneRect(0, 0, 100, 240);
    QCoreApplication::processEvents();
    EXPECT_NEAR(proxy->sceneBoundingRect().left(), 0.0, 0.5);
}

// A click mode's panel floats at the top middle; on a view too narrow for
// both it goes below the offers instead of covering them.
TEST(ViewerToolHost, AClickModesPanelLeavesTheOffersUncovered)
{
    testsupport::widgetApp();
    const struct {
        qreal width;
        bool below;
    } cases[] = {{1200, false}, {520, true}};
    for (const auto &c : cases) {
        const qreal width = c.width;
        QGraphicsScene scene(0, 0, width, 400);
        viewer::ViewerToolHost host(nullptr, &scene);
        QAction offer(QStringLiteral("Generate full resolution HDRI"), nullptr);
        host.addNotificationAction(&offer);
        QPointer<KImageClickController> panel =
            host.createImageClickController(QStringLiteral("Click and drag to position pin"), true);
        ASSERT_TRUE(panel);
        QCoreApplication::processEvents();
        const QRectF bar = barProxy(scene)->sceneBoundingRect();
        const QRectF mode = panel->graphicsProxyWidget()->sceneBoundingRect();
        EXPECT_FALSE(mode.intersects(bar)) << width;
        EXPECT_TRUE(scene.sceneRect().contains(bar)) << width;
        EXPECT_NEAR(mode.center().x(), width / 2, 1.0) << width;
        EXPECT_EQ(mode.top() > bar.bottom(), c.below) << width << " " << mode.width() << " " << bar.width();
    }
}
