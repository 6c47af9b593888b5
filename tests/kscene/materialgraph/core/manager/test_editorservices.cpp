// The material manager's editor services beyond the clipboard and the graph
// window: the texture file dialogs, image information through the image
// cache, the texture drop dialog, and the texture-mapping tool with its
// move controllers on the real-time view's manipulator.
#include <gtest/gtest.h>

#include <QtCore/QCoreApplication>
#include <QtCore/QDir>
#include <QtCore/QEvent>
#include <QtCore/QTemporaryDir>
#include <QtGui/QColor>
#include <QtGui/QCursor>
#include <QtGui/QImage>
#include <QtWidgets/QWidget>

#include "kscene/manipulators/handles/kmanipulator.h"
#include "kscene/manipulators/handles/kmanipulatorfactory.h"
#include "kscene/materialgraph/core/graph/kmapping.h"
#include "kscene/materialgraph/core/graph/kmaterialnode.h"
#include "kscene/materialgraph/core/graph/kshadergraph.h"
#include "kscene/materialgraph/core/graphenginefixture.h"
#include "kscene/materialgraph/core/manager/fakeeditorfactory.h"
#include "kscene/materialgraph/core/manager/kmovecontroller.h"
#include "vyrcore/kimagecache.h"
#include "vyrwidgets/dialogs/kfiledialog.h"

using namespace vyrMaterialGraph;
using materialgraphtest::FakeEditorFactory;

namespace {

// Keeps image files in a temporary folder of its own and replaces the file dialogs with a hook, so
// that no test waits for a user.
class EditorServices : public materialgraphtest::GraphEngineFixture {
protected:
    void TearDown() override
    {
        // The hook is set through a static function and its lambda holds `this`. It is cleared
        // here so that a later dialog cannot call into a fixture that no longer exists.
        KFileDialog::setAnswerHook({});
        GraphEngineFixture::TearDown();
    }
    QString writeImage(const QString &name, const QColor &colour)
    {
        // One flat colour in a lossless format lets the tests compare exact channel values after
        // loading. An existing file of the same name is overwritten, which the reload test relies
        // on.
        QImage image(64, 32, QImage::Format_RGB32);
        image.fill(colour);
        const QString path = m_dir.filePath(name);
        EXPECT_TRUE(image.save(path, "PNG"));
        return path;
    }
    // The dialog answers `answer` and remembers what it was asked.
    void answerDialogs(const QString &answer)
    {
        // The answer is captured by value because the hook outlives this call. Requests add up in
        // `asked`, so a test clears it before it counts them.
        KFileDialog::setAnswerHook([this, answer](const KFileDialog::Request &r) {
            asked.push_back(r);
            return answer;
        });
    }
    static QRgb centreOf(const KImageInfo &info)
    {
        // The middle pixel is taken from the thumbnail's own size, since that may be smaller than
        // the image. At the written size of 64 by 32 it would be (32, 16).
        const QImage t = info.thumbnail();
        return t.pixel(t.width() / 2, t.height() / 2);
    }

    QTemporaryDir m_dir;
    std::vector<KFileDialog::Request> asked;
};

TEST_F(EditorServices, TextureDialogsOpenInTheTextureFolderAndMoveItToTheChosenFile)
{
    ASSERT_TRUE(m_dir.isValid());
    const QString file = writeImage(QStringLiteral("wood.png"), Qt::red);
    // The start folder is the system's temporary folder, and the test's own folder lies below it.
    // The two differ, so a changed library path can be seen.
    const QString start = QDir::tempPath();
    manager->setLibraryPath(start);
    struct Case {
        const char *what;
        QString answer;
        QString expected;
        QString folderAfter;
    };
    // An empty answer stands for a cancelled dialog, and a path that does not exist is treated the
    // same: nothing is returned and the folder stays. With wood.png the path comes back and the
    // folder becomes the one holding it.
    const Case cases[] = {
        {"cancelled", QString(), QString(), start},
        {"missing file", m_dir.filePath(QStringLiteral("gone.png")), QString(), start},
        {"existing file", file, file, QDir(m_dir.path()).absolutePath()},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // Set again for each row, because a row with an existing file moves the folder and the
        // next one would otherwise start from there.
        manager->setLibraryPath(start);
        asked.clear();
        answerDialogs(c.answer);
        EXPECT_EQ(manager->openTextureDialog(nullptr), c.expected);
        EXPECT_EQ(manager->libraryPath(), c.folderAfter);
        // Fatal, since asked[0] is read right after it.
        ASSERT_EQ(asked.size(), 1u);
        EXPECT_EQ(asked[0].title, QStringLiteral("Open Texture"));
        EXPECT_EQ(asked[0].folder, start);
        EXPECT_EQ(asked[0].filter, KMaterialManager::imageFileFilter());
    }
    asked.clear();
    answerDialogs(file);
    // The hook answers with a PNG here and it is accepted, so the volume filter narrows what the
    // dialog offers and is no test of the answer.
    EXPECT_EQ(manager->openVolumeDialog(nullptr), file);
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_EQ(asked[0].filter, KMaterialManager::volumeFileFilter());
    EXPECT_TRUE(KMaterialManager::imageFileFilter().contains(QStringLiteral("*.png")));
    EXPECT_TRUE(KMaterialManager::volumeFileFilter().contains(QStringLiteral("*.vdb")));
}

TEST_F(EditorServices, ImageInformationComesFromTheCacheAndReloadReadsTheFileAgain)
{
    ASSERT_TRUE(m_dir.isValid());
    const QString file = writeImage(QStringLiteral("paint.png"), Qt::red);
    // The file exists, but without an image cache there is nowhere to get the information from, so
    // the result is invalid.
    EXPECT_FALSE(manager->loadImageInfo(file, false).isValid());

    KImageCache cache;
    manager->setImageCache(&cache);
    EXPECT_EQ(manager->imageCache(), &cache);
    const KImageInfo first = manager->loadImageInfo(file, false);
    ASSERT_TRUE(first.isValid());
    ASSERT_TRUE(first.hasThumbnail());
    EXPECT_EQ(first.fileName(), file);
    EXPECT_LE(first.thumbnail().width(), KImageInfo::kThumbnailSide);
    EXPECT_EQ(qRed(centreOf(first)), 255);

    // The same path now holds a blue image. A plain request must still give the red thumbnail from
    // the cache, and the request with `true` must read the file and give blue.
    writeImage(QStringLiteral("paint.png"), Qt::blue);
    EXPECT_EQ(centreOf(manager->loadImageInfo(file, false)), centreOf(first));
    EXPECT_EQ(qBlue(centreOf(manager->loadImageInfo(file, true))), 255);
    EXPECT_FALSE(manager->loadImageInfo(m_dir.filePath(QStringLiteral("none.png")), false).isValid());
}

TEST_F(EditorServices, ACacheSetTwiceBringsEachThumbnailBackOnce)
{
    ASSERT_TRUE(m_dir.isValid());
    const QString file = writeImage(QStringLiteral("bark.png"), Qt::green);
    KImageCache cache;
    manager->setImageCache(&cache);
    // Setting the same cache again must not connect the manager a second time. Otherwise one new
    // thumbnail would be reported twice and the count below would be 2.
    manager->setImageCache(&cache);
    KShaderGraph *g = graph(0);
    KShaderNode *shown = g->surfaceNode();
    ASSERT_NE(shown, nullptr);
    shown->loadTexture(file, false);
    ASSERT_EQ(shown->iconTextureFile(), file);

    int refreshed = 0;
    // Connected after the first load, so that load's own signals are not counted. The id test
    // leaves out signals of other nodes, such as the one created below; the comparison adds 0 or
    // 1.
    QObject::connect(g, &IMaterialModel::nodeChanged, [&](NodeId id) { refreshed += id == shown->id(); });
    // Another node reading the file again makes a new thumbnail.
    KShaderNode *other = g->findNode(g->createNodeOfType(QStringLiteral("vyr_noise")));
    ASSERT_NE(other, nullptr);
    // `true` forces a fresh read, and the new thumbnail must also reach the surface node, which
    // shows the same file.
    other->loadTexture(file, true);
    EXPECT_EQ(refreshed, 1);
    EXPECT_EQ(other->iconTextureFile(), file);
}

TEST_F(EditorServices, ATextureDropAnswersTheChosenRootParameterOrNothing)
{
    // No editor factory is set yet, so no dialog can be made and the answer is 0, which stands for
    // no parameter.
    EXPECT_EQ(manager->dropTexture(vyr::MaterialId(0), -1, QStringLiteral("a.png"), 5, nullptr), 0);
    FakeEditorFactory factory;
    manager->setEditorFactory(&factory);
    EXPECT_EQ(manager->dropTexture(vyr::MaterialId(0), 11, QStringLiteral("a.png"), 5, nullptr), 3);
    EXPECT_EQ(factory.dropRoot, graph(0)->rootNode());
    EXPECT_EQ(factory.dropFile, QStringLiteral("a.png"));
    EXPECT_EQ(factory.dropValue, QVariant(5));
    // The second argument of dropTexture() ends up as the graph's mapping part.
    EXPECT_EQ(graph(0)->mappingPart(), 11);
    // The dialog went with the answer.
    EXPECT_TRUE(factory.dropDialog.isNull());

    factory.acceptDrop = false;
    EXPECT_EQ(manager->dropTexture(vyr::MaterialId(0), -1, QStringLiteral("a.png"), 5, nullptr), 0);
    factory.acceptDrop = true;
    // The recorded root is cleared and the dialog set to accept again. For material 99 the 0 can
    // then not come from a refusal, and a root that is still null shows that the factory was not
    // asked.
    factory.dropRoot = nullptr;
    EXPECT_EQ(manager->dropTexture(vyr::MaterialId(99), -1, QStringLiteral("a.png"), 5, nullptr), 0);
    EXPECT_EQ(factory.dropRoot, nullptr);
}

// ------------------------------------------------------------ mapping tool

using View = materialgraphtest::ManipulatorView;
using Host = materialgraphtest::NotificationHost;

// Reports its end through one number: accepting adds 1 and cancelling subtracts 100, so an accept
// followed by a cancel reads -99. The number belongs to the Mapping, which has to outlive the
// controller.
class Move : public KMoveController {
public:
    Move(std::shared_ptr<KManipulator> manipulator, int *accepted)
        : KMoveController(std::move(manipulator), nullptr), m_accepted(accepted)
    {
    }
    void syncManipulator() override {}
    void accept() override { *m_accepted += 1; }
    void cancel() override { *m_accepted -= 100; }
    void manipulatorMoved() override {}

private:
    int *m_accepted;
};

class Mapping : public KMapping {
public:
    Mapping() : KMapping(nullptr) {}
    bool positionAt(int, int) override { return false; }
    bool reset() override { return false; }
    KMoveController *createMoveController(std::shared_ptr<KManipulator> m) override
    {
        // The raw pointer must be read before the next line moves `m` away and leaves it empty. It
        // serves for comparison and keeps nothing alive.
        manipulator = m.get();
        return new Move(std::move(m), &accepted);
    }
    KManipulator *manipulator = nullptr;
    int accepted = 0;
};

// deleteLater() posts an event that waits for an event loop. These tests run none, so the pending
// deletions are carried out by hand; a null receiver means those of all objects.
void runDeferredDeletes() { QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete); }

TEST_F(EditorServices, TheMappingToolNeedsARealtimeViewThatMakesManipulators)
{
    FakeEditorFactory factory;
    manager->setEditorFactory(&factory);
    Mapping mapping;
    EXPECT_EQ(manager->textureMappingCtrl(&mapping), nullptr);
    QWidget plain;
    Host plainHost(&plain);
    manager->setNotificationBar(&plainHost);
    // There is a notification bar now, but its view is a plain widget that makes no manipulators.
    // The tool is still refused, and no panel is made on the way.
    EXPECT_EQ(manager->textureMappingCtrl(&mapping), nullptr);
    EXPECT_EQ(factory.panels, 0);
    EXPECT_EQ(manager->textureMappingManipulator(), nullptr);
    // Finishing with no controller running must be harmless.
    manager->finishMoveController();
}

TEST_F(EditorServices, AStartedToolFinishesTheRunningOneAsAcceptedFirst)
{
    FakeEditorFactory factory;
    manager->setEditorFactory(&factory);
    View view;
    Host host(&view);
    manager->setNotificationBar(&host);
    Mapping first, second;

    QPointer<KMoveController> a = manager->textureMappingCtrl(&first);
    ASSERT_FALSE(a.isNull());
    KManipulator *manipulator = manager->textureMappingManipulator();
    ASSERT_NE(manipulator, nullptr);
    EXPECT_EQ(first.manipulator, manipulator);
    // The factory holds the manipulator weakly, so lock() tells whether it is still alive and is
    // the same object that the mapping received.
    EXPECT_EQ(factory.manipulator.lock().get(), manipulator);
    EXPECT_EQ(manipulator->controller() != nullptr, true);
    EXPECT_TRUE(manipulator->isActive());

    QPointer<KMoveController> b = manager->textureMappingCtrl(&second);
    ASSERT_FALSE(b.isNull());
    EXPECT_EQ(first.accepted, 1);
    // The first controller is finished but not yet deleted, so `a` may still be used. It turns
    // null once the deferred deletions have run.
    EXPECT_TRUE(a->isFinished());
    EXPECT_EQ(manager->moveController(), b.data());
    // One manipulator and one panel serve every mapping.
    EXPECT_EQ(second.manipulator, manipulator);
    EXPECT_EQ(factory.panels, 1);
    // Finishing the first controller must not leave the shared manipulator switched off for the
    // second.
    EXPECT_TRUE(manipulator->isActive());
    runDeferredDeletes();
    EXPECT_TRUE(a.isNull());

    manager->finishMoveController();
    EXPECT_EQ(second.accepted, 1);
    EXPECT_EQ(manager->moveController(), nullptr);
    EXPECT_FALSE(manipulator->isActive());
    runDeferredDeletes();
    EXPECT_TRUE(b.isNull());

    // A controller that ends by itself is put away the same way.
    QPointer<KMoveController> c = manager->textureMappingCtrl(&first);
    ASSERT_FALSE(c.isNull());
    c->finish(false);
    // The 1 is left from the first run, which was accepted. finish(false) cancels and takes off
    // 100, which gives -99.
    EXPECT_EQ(first.accepted, 1 - 100);
    EXPECT_EQ(manager->moveController(), nullptr);
    EXPECT_FALSE(manipulator->isActive());

    // The manager takes a running controller with it.
    QPointer<KMoveController> d = manager->textureMappingCtrl(&second);
    ASSERT_FALSE(d.isNull());
    manager.reset();
    EXPECT_TRUE(d.isNull());
    // One accept came from finishMoveController() and one from the manager's end, so a controller
    // still running then is accepted and not cancelled. It is deleted at once, with no deferred
    // deletion to run.
    EXPECT_EQ(second.accepted, 2);
}

} // namespace
