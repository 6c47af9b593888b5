// The environment manager over a running engine host with the environment
// module on the cube fixture: the list and current environment following
// the module, create, import, duplicate, delete and switch (with and
// without undo), the update pump and the painted previews.
#include <gtest/gtest.h>

#include <QtCore/QFileInfo>
#include <QtCore/QTimer>
#include <QtTest/QSignalSpy>
#include <QtTest/QTest>
#include <QtWidgets/QTreeView>

#include <limits>
#include <memory>

#include "kscene/engine/krtengine.h"
#include "kscene/hdri/editor/models/environmentlistmodel.h"
#include "kscene/hdri/files/environmentmodule.h"
#include "kscene/hdri/editor/controllers/kenvironmentctrl.h"
#include "kscene/hdri/ui/kenvironmentpage.h"
#include "kscene/hdri/ui/kenvmanager.h"
#include "kscene/hdri/map.h"
#include "rtapi/api/vyrrt_api.h"
#include "support/qtapp.h"
#include "support/testsupport.h"
#include "vyrcore/krtengineeventhandler.h"
#include "vyrcore/kundostack.h"
#include "vyrwidgets/dialogs/kmessagebox.h"
#include "envmanagerfixture.h"

using namespace vyr;
using vyr::hdri::KEnvManager;

namespace {

using envtest::EnvManager;

// Drives the manager's calls directly and compares three views of the outcome: what the manager
// reports, which environment the module holds as current, and the signals caught by a QSignalSpy.
// After a switch, a delete or an undo the tests call pump() before they read the current id again,
// while new ids and row counts are read straight from the call. The update pump's test fires the
// timer by hand and asks for the engine's answers itself, so the order of pushes and previews is
// fixed. Spied signals that carry an environment have its id as first argument, which is what
// idOf() unpacks.
EnvironmentId idOf(const QList<QVariant> &arguments) { return arguments.at(0).value<EnvironmentId>(); }

} // namespace

TEST_F(EnvManager, FollowsTheModuleUntilShutdown)
{
    ASSERT_EQ(m_manager->model()->count(), 1);
    ASSERT_TRUE(m_manager->currentEnvironment());
    EXPECT_EQ(m_manager->currentEnvironment()->id(), m_module->currentEnvironmentId());
    ASSERT_NE(m_manager->currentController(), nullptr);
    EXPECT_EQ(m_manager->currentController()->id(), m_module->currentEnvironmentId());
    EXPECT_EQ(m_manager->controller(m_module->currentEnvironmentId()), m_manager->currentController());
    // An unknown id has to give null, not a controller made on demand.
    EXPECT_EQ(m_manager->controller(EnvironmentId(999999)), nullptr);
    EXPECT_TRUE(m_manager->currentEnvironment()->map()) << "the controller gave it a map";

    auto *page = qobject_cast<hdri::KEnvironmentPage *>(m_manager->page());
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(page->environmentCtrl(), m_manager->currentController());
    EXPECT_EQ(page->listView()->currentIndex(), m_manager->indexOf(m_module->currentEnvironmentId()));
    // A second call returns the page already made, so pointers held to it stay good.
    EXPECT_EQ(m_manager->page(), page);

    // The page is read again below, so shutdown() may detach its controller but must not delete
    // the page itself.
    m_manager->shutdown();
    EXPECT_EQ(m_manager->model()->count(), 0);
    EXPECT_FALSE(m_manager->currentEnvironment());
    EXPECT_EQ(m_manager->currentController(), nullptr);
    EXPECT_EQ(page->environmentCtrl(), nullptr);
    EXPECT_EQ(m_manager->controller(m_module->currentEnvironmentId()), nullptr) << "no API any more";
    // Creating after shutdown has to fail with an invalid id instead of reaching for the engine.
    EXPECT_FALSE(m_manager->createEnvironment().isValid());
}

TEST_F(EnvManager, CreatesImportsAndDuplicates)
{
    QSignalSpy added(m_manager.get(), &hdri::IEnvManager::added);
    const EnvironmentId first = m_module->currentEnvironmentId();
    // The gain of 2 is a marker: finding it again in the created and the duplicated environment
    // shows that the settings were copied.
    current()->setMapGain(2);

    const EnvironmentId created = m_manager->createEnvironment();
    ASSERT_TRUE(created.isValid());
    EXPECT_EQ(nameOf(created), "New Environment");
    EXPECT_FLOAT_EQ(env(created)->mapGain(), 2) << "settings of the current one";
    ASSERT_TRUE(env(created)->map());
    EXPECT_EQ(m_manager->model()->count(), 2);
    ASSERT_EQ(added.count(), 1);
    EXPECT_EQ(idOf(added.at(0)), created);
    // Gives a switch that might be waiting the chance to happen; without it the next check could
    // pass too early.
    pump();
    EXPECT_EQ(m_module->currentEnvironmentId(), first) << "not made current";

    // Images: an environment named after the file, its map name the path.
    EXPECT_FALSE(m_manager->importEnvironment(QString()).isValid());
    EXPECT_FALSE(m_manager->importEnvironment(QString::fromStdString(m_dir.file("none.hdr"))).isValid());
    // The content is no image at all, yet the import succeeds: at this point only the name and the
    // existence of the file count. The upper-case suffix checks that case is ignored.
    testsupport::writeFile(m_dir.file("Hall.HDR"), "not read here");
    const QString hall = QString::fromStdString(m_dir.file("Hall.HDR"));
    const EnvironmentId imported = m_manager->importEnvironment(hall);
    ASSERT_TRUE(imported.isValid());
    EXPECT_EQ(nameOf(imported), "Hall");
    EXPECT_EQ(env(imported)->mapName(), QFileInfo(hall).absoluteFilePath().toStdString());

    // Environment files go through the module, whatever the suffix's case.
    std::vector<KMessageBox::Request> boxes;
    // Records each message box and answers it at once, so that a failing import cannot stop the
    // test in a dialog.
    KMessageBox::setAnswerHook([&](const KMessageBox::Request &r) {
        boxes.push_back(r);
        return QMessageBox::Ok;
    });
    const QString good = QString::fromStdString(m_dir.file("Good.ZLF"));
    ASSERT_TRUE(m_module->saveEnvironment(first, good.toStdString(), "0", 1));
    const EnvironmentId fromFile = m_manager->importEnvironment(good);
    ASSERT_TRUE(fromFile.isValid());
    // Loading a file saved from the first environment makes a new one with its own id; it does not
    // overwrite the source.
    EXPECT_NE(fromFile, first);
    const QString bad = QString::fromStdString(m_dir.file("bad.zlf"));
    testsupport::writeFile(bad.toStdString(), "\x01\x02 not a chunk file");
    {
        testsupport::MessageCapture messages;
        EXPECT_FALSE(m_manager->importEnvironment(bad).isValid());
    }
    // The hook was set after the refused image imports, so this counts the two environment files
    // only: the good one asks nothing, the bad one shows one box.
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].title, "Environment");
    EXPECT_EQ(boxes[0].text, QStringLiteral("Failed to import '%1' as an environment").arg(bad));
    const int rows = m_manager->model()->count();
    // The initial environment, the created one, Hall and the one from Good.ZLF; neither failed
    // import left a row behind.
    EXPECT_EQ(rows, 4);

    // Copies: the name without its number, then the new row count.
    env(first)->setName("Sunset 3");
    // With 4 rows before the call, "Sunset 3" loses its 3 and takes the count including the copy:
    // "Sunset 5".
    const EnvironmentId copy = m_manager->duplicateEnvironment(first);
    ASSERT_TRUE(copy.isValid());
    EXPECT_EQ(nameOf(copy), "Sunset " + std::to_string(rows + 1));
    EXPECT_FLOAT_EQ(env(copy)->mapGain(), 2);
    ASSERT_TRUE(env(copy)->map());
    // The copy needs a map of its own with equal content; a shared one would let edits to the copy
    // change the source.
    EXPECT_NE(env(copy)->map(), env(first)->map());
    EXPECT_TRUE(env(copy)->map()->equals(*env(first)->map()));
    // An empty name leaves nothing to number, so "Environment" steps in. The copy above made 5
    // rows, hence "Environment 6".
    env(created)->setName("");
    EXPECT_EQ(nameOf(m_manager->duplicateEnvironment(created)), "Environment " + std::to_string(rows + 2));
    EXPECT_FALSE(m_manager->duplicateEnvironment(EnvironmentId(999999)).isValid());
}

TEST_F(EnvManager, DeletingTheCurrentSwitchesFirstAsOneUndoStep)
{
    KUndoStack stack;
    m_manager->setUndoStack(&stack);
    const EnvironmentId first = m_module->currentEnvironmentId();
    const EnvironmentId second = m_manager->createEnvironment();
    // Creating is an undo step of its own, so the delete below has to bring the count to exactly
    // 2.
    ASSERT_EQ(stack.count(), 1);

    EXPECT_FALSE(m_manager->deleteEnvironment(EnvironmentId(999999)));
    // A locked environment refuses deletion, and as with the unknown id the refusal must leave
    // nothing on the undo stack.
    env(second)->setLocked(true);
    EXPECT_FALSE(m_manager->deleteEnvironment(second));
    env(second)->setLocked(false);
    EXPECT_EQ(stack.count(), 1);

    QSignalSpy removed(m_manager.get(), &hdri::IEnvManager::removed);
    QSignalSpy switched(m_manager.get(), &hdri::IEnvManager::environmentChanged);
    // The first environment is current here, so the manager has to move to the second as part of
    // the same step.
    ASSERT_TRUE(m_manager->deleteEnvironment(first));
    EXPECT_EQ(stack.count(), 2);
    EXPECT_EQ(stack.undoText(), "Delete Environment");
    // The deleted environment only carries a mark and can still be looked up, which lets undo
    // bring the same id back.
    EXPECT_TRUE(env(first)->isDeleted());
    ASSERT_EQ(removed.count(), 1);
    EXPECT_EQ(idOf(removed.at(0)), first);
    EXPECT_FALSE(m_manager->indexOf(first).isValid());
    pump();
    EXPECT_EQ(m_module->currentEnvironmentId(), second);
    EXPECT_EQ(m_manager->currentEnvironment()->id(), second);
    ASSERT_EQ(switched.count(), 1);
    EXPECT_FALSE(m_manager->deleteEnvironment(second)) << "the last one stays";

    // One undo takes back both the delete and the switch. The second environment has row 0 by now,
    // so the first returns at row 1.
    ASSERT_TRUE(stack.undo());
    pump();
    EXPECT_FALSE(env(first)->isDeleted());
    EXPECT_EQ(m_manager->indexOf(first).row(), 1) << "back as the last row";
    EXPECT_EQ(m_module->currentEnvironmentId(), first);
    EXPECT_EQ(m_manager->currentController()->id(), first);
}

TEST_F(EnvManager, SwitchRequestsAreFilteredThenFollowed)
{
    const EnvironmentId first = m_module->currentEnvironmentId();
    const EnvironmentId other = m_manager->createEnvironment();
    QSignalSpy switched(m_manager.get(), &hdri::IEnvManager::environmentChanged);
    // Three requests that must come to nothing: an invalid id, the environment that is current
    // already, and a valid one while switching is blocked.
    m_manager->setCurrentEnvironment(EnvironmentId());
    m_manager->setCurrentEnvironment(first);
    m_manager->setSwitchingBlocked(true);
    m_manager->setCurrentEnvironment(other);
    // Lifting the block must not replay the refused request; the pump() that follows would bring
    // such a late switch to light.
    m_manager->setSwitchingBlocked(false);
    pump();
    EXPECT_EQ(m_module->currentEnvironmentId(), first);
    EXPECT_EQ(switched.count(), 0);

    m_manager->setCurrentEnvironment(other);
    pump();
    EXPECT_EQ(m_module->currentEnvironmentId(), other);
    EXPECT_EQ(m_manager->currentEnvironment()->id(), other);
    EXPECT_EQ(m_manager->currentController()->id(), other);
    ASSERT_EQ(switched.count(), 1);
    EXPECT_EQ(idOf(switched.at(0)), other);
}

TEST_F(EnvManager, ThePumpWaitsForEachPreview)
{
    // The pump's timer is driven by hand: it never runs out by itself.
    m_manager->setUpdateDelay(std::numeric_limits<int>::max());
    // Found by its object name among the manager's children, so renaming or reparenting the timer
    // breaks this test.
    auto *timer = m_manager->findChild<QTimer *>(QStringLiteral("updateTimer"));
    ASSERT_TRUE(timer);
    // Plays one run-out of the timer and returns false if it was not running. Stopping comes
    // before the signal, because the handler may start the timer again and a later stop would undo
    // that.
    const auto expire = [&] {
        if (!timer->isActive())
            return false;
        timer->stop();
        return QMetaObject::invokeMethod(timer, "timeout");
    };
    QSignalSpy updates(m_manager.get(), &hdri::IEnvManager::environmentUpdated);
    QSignalSpy painted(m_manager.get(), &hdri::IEnvManager::paintingDone);
    const hdri::EnvironmentPtr e = current();
    // Keeps asking the engine for its answer until no preview is owed, for at most 5 seconds.
    const auto answered = [&] {
        return QTest::qWaitFor(
            [&] {
                answer();
                return !m_manager->updatePending();
            },
            5000);
    };
    // A drag goes out at once, but not again while its preview is owed
    // (the engine answers only when asked here).
    e->markInteractiveChange();
    e->setMapRotation(10);
    ASSERT_EQ(updates.count(), 1);
    // The signal's argument tells a push during a drag (true) from one after ordinary edits
    // (false, checked further down).
    EXPECT_TRUE(updates.at(0).at(0).toBool());
    EXPECT_TRUE(m_manager->updatePending());
    e->markInteractiveChange();
    e->setMapRotation(20);
    // Each round succeeds only if the one before started the timer again, so three rounds show
    // that the waiting edit is kept and not dropped.
    for (int i = 0; i < 3; ++i)
        ASSERT_TRUE(expire()) << "the waiting pump re-arms its timer";
    EXPECT_EQ(updates.count(), 1);

    // The engine's preview arrives: the re-armed timer sends the waiting edit.
    ASSERT_TRUE(answered());
    EXPECT_GE(painted.count(), 1);
    ASSERT_TRUE(expire());
    EXPECT_EQ(updates.count(), 2);
    ASSERT_TRUE(answered());

    // Two edits outside a drag make one push after the second.
    e->setMapGain(1.5f);
    // Outside a drag an edit only starts the timer; the second edit joins the same wait, so the
    // count stays at 2 until it runs out.
    EXPECT_TRUE(timer->isActive());
    e->setMapGain(1.7f);
    EXPECT_EQ(updates.count(), 2);
    ASSERT_TRUE(expire());
    EXPECT_EQ(updates.count(), 3);
    EXPECT_FALSE(expire()) << "nothing more is waiting";
    EXPECT_EQ(updates.count(), 3);
    EXPECT_FALSE(updates.at(2).at(0).toBool());

    // A push whose answer never comes is given up after the time-out.
    m_manager->setPreviewTimeout(30);
    // The push for gain 1.7 was left unanswered on purpose. Waiting 60 ms passes the 30 ms limit,
    // so the next edit goes out although that preview is still owed.
    QTest::qWait(60);
    e->setMapGain(1.9f);
    ASSERT_TRUE(expire());
    EXPECT_EQ(updates.count(), 4);
}

TEST_F(EnvManager, PreviewsReachTheirOwnControllers)
{
    QSignalSpy painted(m_manager.get(), &hdri::IEnvManager::paintingDone);
    // Created but not made current, so a preview that went to the current controller by mistake
    // would show.
    const EnvironmentId other = m_manager->createEnvironment();
    hdri::EnvironmentImagePtr image = hdri::EnvironmentImage::create(4, 2);
    postPreview(other, image);
    ASSERT_EQ(painted.count(), 1);
    EXPECT_EQ(idOf(painted.at(0)), other);
    ASSERT_NE(m_manager->controller(other), nullptr);
    // The controller holds the very image that was posted, not a copy of it.
    EXPECT_EQ(m_manager->controller(other)->paintedImage(), image);
    EXPECT_NE(m_manager->currentController()->id(), other);
    EXPECT_EQ(m_manager->controller(other)->image().size(), QSize(4, 2));
    EXPECT_TRUE(m_manager->controller(other)->requestPainting()) << "held already";

    // An empty preview still counts as an answer and is signalled, but the last good picture
    // stays.
    postPreview(other, nullptr);
    EXPECT_EQ(painted.count(), 2);
    EXPECT_EQ(m_manager->controller(other)->paintedImage(), image) << "an empty preview keeps the image";
    // For an id the manager does not know, the preview is dropped without a signal.
    postPreview(EnvironmentId(999999), image);
    EXPECT_EQ(painted.count(), 2) << "unknown environment";
}
