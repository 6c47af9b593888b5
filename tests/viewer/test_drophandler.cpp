// Package drops and state icons.
#include <gtest/gtest.h>

#include <QtCore/QDir>
#include <QtCore/QMimeData>
#include <QtCore/QUrl>
#include <QtGui/QDropEvent>
#include <QtGui/QImage>
#include <QtTest/QSignalSpy>
#include <QtWidgets/QGraphicsSceneDragDropEvent>

#include "support/qtapp.h"
#include "support/testsupport.h"
#include "viewer/windows/drophandler.h"
#include "viewer/app/stateicons.h"

namespace {

using viewer::DropHandler;

// Checks which drags a drop handler accepts and opens, and which picture an icon shows for each
// mode. The drop test first asks canDrop about bare mime data, then sends plain and graphics-scene
// events through a handler bound to openBundle, so that opened records what a drop really led to.
// The icon test writes small pictures of one colour each and reads a pixel back to tell which was
// chosen. Both work on real files in a temporary directory and call widgetApp before anything
// else.
class Receiver : public QObject {
public:
    void openBundle(const QString &path) { opened << path; }
    QStringList opened;
};

TEST(DropHandler, AcceptsDragsThatCarryAPackage)
{
    testsupport::widgetApp();
    testsupport::TempDir dir;
    const QString root = QString::fromStdString(dir.path());
    for (const char *name : {"a.zvp", "B.ZVP", "pic.png"})
        testsupport::writeFile(dir.file(name), "x");
    // The folder carries the package suffix and exists, so the name and an existence check alone
    // would let it through.
    QDir().mkpath(root + "/folder.zvp");
    auto urls = [&](std::initializer_list<const char *> names) {
        QList<QUrl> list;
        for (const char *n : names)
            list << QUrl::fromLocalFile(root + "/" + n);
        return list;
    };
    struct {
        const char *name;
        QList<QUrl> urls;
        bool accepted;
    } const cases[] = {
        {"package", urls({"a.zvp"}), true},
        {"upper case", urls({"B.ZVP"}), true},
        {"picture then package", urls({"pic.png", "a.zvp"}), true},
        {"folder named like a package", urls({"folder.zvp"}), false},
        {"missing", urls({"gone.zvp"}), false},
        {"remote", {QUrl(QStringLiteral("https://example.org/a.zvp"))}, false},
    };
    for (const auto &c : cases) {
        QMimeData data;
        data.setUrls(c.urls);
        EXPECT_EQ(DropHandler::canDrop(&data), c.accepted) << c.name;
    }
    QMimeData text;
    // The text names a package that exists, yet it is refused: a path counts only when it comes as
    // a URL.
    text.setText(root + "/a.zvp");
    EXPECT_FALSE(DropHandler::canDrop(&text));
    EXPECT_FALSE(DropHandler::canDrop(nullptr));

    // The drop opens the first URL that passes the rule; one without any opens nothing.
    Receiver receiver;
    auto handler = viewer::createDropHandler(&receiver, &Receiver::openBundle);
    QMimeData two;
    two.setUrls(urls({"pic.png", "a.zvp"}));
    QDragEnterEvent enter(QPoint(1, 1), Qt::CopyAction, &two, Qt::LeftButton, Qt::NoModifier);
    handler->dragEnter(&enter);
    EXPECT_TRUE(enter.isAccepted());
    QDropEvent drop(QPointF(1, 1), Qt::CopyAction, &two, Qt::LeftButton, Qt::NoModifier);
    handler->drop(&drop);
    EXPECT_TRUE(drop.isAccepted());
    // The picture comes first in the list, so the result shows that it is skipped rather than
    // ending the search.
    EXPECT_EQ(receiver.opened, QStringList{root + "/a.zvp"});
    QDropEvent stray(QPointF(1, 1), Qt::CopyAction, &text, Qt::LeftButton, Qt::NoModifier);
    handler->drop(&stray);
    EXPECT_FALSE(stray.isAccepted());
    EXPECT_EQ(receiver.opened.size(), 1);

    QMimeData none;
    none.setUrls(urls({"pic.png"}));
    QGraphicsSceneDragDropEvent sceneEnter(QEvent::GraphicsSceneDragEnter);
    sceneEnter.setMimeData(&none);
    // Accepted is set beforehand so that false afterwards proves dragEnter clears the flag and
    // does not merely leave it alone.
    sceneEnter.setAccepted(true);
    handler->dragEnter(&sceneEnter);
    EXPECT_FALSE(sceneEnter.isAccepted());
    QGraphicsSceneDragDropEvent sceneDrop(QEvent::GraphicsSceneDrop);
    sceneDrop.setMimeData(&two);
    // The enter event just before was refused for other data; the drop is judged by its own URLs
    // and raises the count from 1 to 2.
    handler->drop(&sceneDrop);
    EXPECT_EQ(receiver.opened.size(), 2);
}

TEST(StateIcons, PicturesByNamingConvention)
{
    testsupport::widgetApp();
    testsupport::TempDir dir;
    auto picture = [&](const char *name, Qt::GlobalColor color) {
        QImage image(4, 4, QImage::Format_RGB32);
        image.fill(color);
        image.save(QString::fromStdString(dir.file(name)));
    };
    picture("plain.png", Qt::red);
    picture("plain_hover.png", Qt::green);
    picture("both.png", Qt::red);
    picture("both_inactive.png", Qt::blue);
    const QString base = QString::fromStdString(dir.path()) + "/";
    auto colorOf = [](const QIcon &icon, QIcon::Mode mode, QIcon::State state) {
        // The size asked for equals that of the pictures and each has a single colour, so one
        // pixel identifies the file.
        return icon.pixmap(QSize(4, 4), mode, state).toImage().pixelColor(1, 1);
    };

    const QIcon plain = viewer::makeStateIcon(base + "plain");
    EXPECT_EQ(colorOf(plain, QIcon::Normal, QIcon::Off), QColor(Qt::red));
    EXPECT_EQ(colorOf(plain, QIcon::Active, QIcon::Off), QColor(Qt::green));
    // When a picture with the _inactive ending exists it takes the Normal/Off place, so blue
    // appears and not the red of both.png.
    EXPECT_EQ(colorOf(viewer::makeStateIcon(base + "both"), QIcon::Normal, QIcon::Off), QColor(Qt::blue));
    EXPECT_TRUE(viewer::makeStateIcon(base + "nothing").isNull());

    // Named arrays keep the bytes alive for the call below, which gets bare pointers into them.
    const QByteArray red = (base + "plain.png").toUtf8(), green = (base + "plain_hover.png").toUtf8();
    const QIcon button = viewer::makeButtonIcon(red.constData(), green.constData(), nullptr, nullptr);
    EXPECT_EQ(colorOf(button, QIcon::Active, QIcon::Off), QColor(Qt::green));
    EXPECT_FALSE(button.isNull());
}

} // namespace
