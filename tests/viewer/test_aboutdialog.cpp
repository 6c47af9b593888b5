// The about window: its picture per pixel ratio, version text, placement,
// and what a click does.
#include <gtest/gtest.h>

#include <QtGui/QDesktopServices>
#include <QtTest/QTest>
#include <QtWidgets/QLabel>
#include <QtWidgets/QPushButton>

#include "support/qtapp.h"
#include "viewer/dialogs/aboutdialog.h"
#include "viewer/app/viewermain.h"

namespace {

// setUrlHandler finds its receiver's method by name through Qt's meta-object, so open has to be a
// slot of a Q_OBJECT class. The moc output is included at the end of the file because the class is
// declared in a .cpp.
class UrlCatcher : public QObject {
    Q_OBJECT
public:
    QList<QUrl> urls;
public slots:
    void open(const QUrl &url) { urls.append(url); }
};

} // namespace

TEST(AboutDialog, PicturePerPixelRatio)
{
    testsupport::widgetApp();
    viewer::registerResourceTrees();
    EXPECT_EQ(viewer::AboutDialog::pictureFor(1.0), QStringLiteral(":/res/about_solvane-viewer.png"));
    // A ratio of 1.25 already takes the @2x picture, which is twice 350x220 in each direction.
    EXPECT_EQ(viewer::AboutDialog::pictureFor(1.25), QStringLiteral(":/res/about_solvane-viewer@2x.png"));
    EXPECT_EQ(QPixmap(viewer::AboutDialog::pictureFor(1.0)).size(), QSize(350, 220));
    EXPECT_EQ(QPixmap(viewer::AboutDialog::pictureFor(2.0)).size(), QSize(700, 440));
}

TEST(AboutDialog, ShowsVersionAndClosesOnClick)
{
    testsupport::widgetApp();
    viewer::registerResourceTrees();
    QWidget reference;
    reference.setGeometry(100, 100, 800, 600);
    viewer::AboutDialog dialog(&reference);
    EXPECT_EQ(dialog.parentWidget(), nullptr);
    EXPECT_EQ(dialog.versionLabel()->text(), QStringLiteral("Version 8.2.80"));
    EXPECT_EQ(dialog.size(), QSize(350, 220));
    EXPECT_EQ(dialog.pos(), reference.frameGeometry().center() - QPoint(175, 110));

    UrlCatcher catcher;
    // The handler is global to the process and points at the catcher on this stack, so the end of
    // the test unsets it. While it is set, a click on the button lands in urls instead of starting
    // a browser.
    QDesktopServices::setUrlHandler(QStringLiteral("https"), &catcher, "open");
    dialog.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
    dialog.repaint();
    EXPECT_EQ(dialog.loadedRatio(), dialog.devicePixelRatioF());
    EXPECT_FALSE(dialog.picture().isNull());

    auto *button = dialog.findChild<QPushButton *>();
    ASSERT_TRUE(button);
    QTest::mouseClick(button, Qt::LeftButton);
    EXPECT_EQ(catcher.urls, QList<QUrl>{QUrl(QString::fromLatin1(viewer::AboutDialog::kHomepage))});
    EXPECT_TRUE(dialog.isVisible());
    // A point off the button: the button's own click left the window open, a click on the picture
    // closes it.
    QTest::mouseClick(&dialog, Qt::LeftButton, {}, QPoint(10, 10));
    EXPECT_FALSE(dialog.isVisible());
    QDesktopServices::unsetUrlHandler(QStringLiteral("https"));
}

#include "test_aboutdialog.moc"
