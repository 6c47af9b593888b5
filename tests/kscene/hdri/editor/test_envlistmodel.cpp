// The environment list: its roles and flags, renames and locks as steps,
// dropped environment files, and switching back on undo.
#include <QtCore/QMimeData>
#include <QtCore/QUrl>

#include "editorfixture.h"
#include "kscene/hdri/editor/models/environmentlistmodel.h"
#include "kscene/hdri/files/hdrwriters.h"

using namespace editortest;

namespace {

// Runs the environment list model against the engine fixture and compares three views of the same
// state: the model's rows, the current environment's id and the undo stack. Edits go in through
// setData, a drop or the manager, and direct calls on the module stand for changes made behind the
// list's back. Tests that switch or import call answer() before reading currentId(), so keep that
// order when adding a case. hdrFile() supplies real Radiance files for the drop test.
class EnvList : public Engine {
protected:
    EnvironmentListModel *model() { return manager->model(); }
    std::string hdrFile(const std::string &name)
    {
        const std::string path = dir.file(name);
        EnvironmentImagePtr image = EnvironmentImage::create(8, 4);
        for (int x = 0; x < 8; ++x)
            image->at(x, 1) = vyrColor(float(x), 1, 1);
        // EXPECT rather than ASSERT, because a fatal assertion can only be used in a function that
        // returns void. After a failed write the path is still returned.
        EXPECT_TRUE(writeRadiance(path, *image));
        return path;
    }
};

} // namespace

TEST_F(EnvList, RowsCarryNameIdAndLock)
{
    ASSERT_GE(model()->count(), 1);
    const QModelIndex row = model()->indexOf(currentId());
    ASSERT_TRUE(row.isValid());
    EXPECT_EQ(model()->data(row, EnvironmentListModel::IdRole).value<EnvironmentId>(), currentId());
    EXPECT_EQ(model()->data(row, EnvironmentListModel::LockRole).toBool(), false);
    EXPECT_FALSE(model()->data(row, Qt::DecorationRole).value<QIcon>().isNull());
    EXPECT_EQ(model()->data(row, Qt::EditRole), model()->data(row, Qt::DisplayRole));
    // Valid rows end at count() - 1, so this asks one past the last and must get an invalid
    // variant.
    EXPECT_FALSE(model()->data(model()->index(model()->count()), Qt::DisplayRole).isValid());
    // The whole flag value is compared, not one bit: the space outside the rows takes drops and
    // offers nothing else.
    EXPECT_EQ(int(model()->flags(QModelIndex())), int(Qt::ItemIsDropEnabled));
    EXPECT_TRUE(model()->flags(row) & Qt::ItemIsEditable);

    // An unnamed environment shows a name all the same.
    module->environment(currentId())->setName("");
    EXPECT_EQ(model()->data(row).toString(), QStringLiteral("Environment"));
}

TEST_F(EnvList, RenamesAndLocksAreSteps)
{
    const QModelIndex row = model()->indexOf(currentId());
    EXPECT_TRUE(model()->setData(row, "Hall", Qt::EditRole));
    EXPECT_EQ(stack.undoText(), QStringLiteral("Environment Name"));
    const int steps = stack.count();
    // Setting the present name is refused with false, so closing an editor without a change leaves
    // no empty step.
    EXPECT_FALSE(model()->setData(row, "Hall", Qt::EditRole));
    EXPECT_EQ(stack.count(), steps) << "its own name";
    EXPECT_TRUE(model()->setData(row, true, EnvironmentListModel::LockRole));
    EXPECT_FALSE(model()->flags(row) & Qt::ItemIsEditable);
    EXPECT_FALSE(model()->setData(row, true, EnvironmentListModel::LockRole)) << "locked already";
    // The missing editable flag holds back views only. setData has to refuse the rename itself for
    // callers that do not look at flags.
    EXPECT_FALSE(model()->setData(row, "Locked out", Qt::EditRole)) << "a locked environment keeps its name";
    EXPECT_EQ(model()->data(row).toString(), QStringLiteral("Hall"));
    // The lock role must stay writable on a locked row, or the lock could not be taken off again.
    EXPECT_TRUE(model()->setData(row, false, EnvironmentListModel::LockRole));
    EXPECT_EQ(stack.undoText(), QStringLiteral("Environment Locked"));
    EXPECT_TRUE(model()->flags(row) & Qt::ItemIsEditable);
    EXPECT_FALSE(model()->setData(row, 1, Qt::ToolTipRole));
    EXPECT_FALSE(model()->setData(QModelIndex(), "X", Qt::EditRole));
}

TEST_F(EnvList, OtherIdIsAnyButTheGivenOne)
{
    const EnvironmentId first = currentId();
    EXPECT_FALSE(model()->otherId(first).isValid()) << "alone in the list";
    const EnvironmentId second = manager->createEnvironment();
    EXPECT_EQ(model()->otherId(first), second);
    EXPECT_EQ(model()->otherId(second), first);
    // Detaching the api empties the rows, and otherId() then finds nothing although both
    // environments were just listed.
    model()->setEnvironmentApi(nullptr);
    EXPECT_EQ(model()->count(), 0);
    EXPECT_FALSE(model()->otherId(first).isValid());
}

TEST_F(EnvList, UndoingASwitchGoesBackToWhereItWasMade)
{
    const EnvironmentId first = currentId();
    const EnvironmentId second = manager->createEnvironment();
    const EnvironmentId third = manager->createEnvironment();
    manager->setCurrentEnvironment(second);
    answer();
    ASSERT_EQ(currentId(), second);
    EXPECT_EQ(stack.undoText(), QStringLiteral("Switch Environment"));
    // Another switch without a step in between.
    module->setCurrentEnvironment(third);
    answer();
    ASSERT_EQ(currentId(), third);
    stack.undo();
    answer();
    // The step holds the environment that was left: first to second is recorded, second to third
    // is not, so undo lands on first and not on second.
    EXPECT_EQ(currentId(), first);
}

TEST_F(EnvList, DroppedFilesAreImportedAndTheLastGoodOneShown)
{
    const std::string a = hdrFile("a.hdr"), b = hdrFile("b.hdr");
    // Gone before it could be read.
    const std::string broken = dir.file("missing.hdr");
    QMimeData data;
    data.setUrls({QUrl::fromLocalFile(QString::fromStdString(a)), QUrl::fromLocalFile(QString::fromStdString(b)),
                  QUrl::fromLocalFile(QString::fromStdString(broken))});
    // Row -1 with an invalid parent is how Qt reports a drop on the empty part of a view.
    ASSERT_TRUE(model()->canDropMimeData(&data, Qt::CopyAction, -1, 0, QModelIndex()));
    const int rows = model()->count();
    ASSERT_TRUE(model()->dropMimeData(&data, Qt::CopyAction, -1, 0, QModelIndex()));
    answer();
    // Two of the three files load. The missing one leaves no row, and the drop as a whole still
    // counts as accepted.
    ASSERT_EQ(model()->count(), rows + 2);
    // With one row before the drop, the new rows are 1 and 2, so rows + 1 is b.hdr.
    const EnvironmentId second = model()->idAt(model()->index(rows + 1));
    EXPECT_EQ(currentId(), second);

    QMimeData bad;
    bad.setUrls({QUrl::fromLocalFile(QString::fromStdString(broken))});
    // With no readable file the drop returns false, and both the rows and the current environment
    // stay.
    EXPECT_FALSE(model()->dropMimeData(&bad, Qt::CopyAction, -1, 0, QModelIndex()));
    answer();
    EXPECT_EQ(model()->count(), rows + 2);
    EXPECT_EQ(currentId(), second);

    QMimeData text;
    text.setText("a.hdr");
    // Plain text is refused even when it reads like a file name; the model wants URLs.
    EXPECT_FALSE(model()->canDropMimeData(&text, Qt::CopyAction, -1, 0, QModelIndex()));
}
