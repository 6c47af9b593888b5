// The studio models over the studio manager of the viewer's document: the
// tree and its live-studio proxy under Qt's model tester, names, ids and
// thumbnails, renames, and moves by drag payload, whose malformed forms
// are refused without moving anything.
#include <gtest/gtest.h>

#include <limits>

#include <QtCore/QBuffer>
#include <QtCore/QDataStream>
#include <QtCore/QMimeData>
#include <QtTest/QAbstractItemModelTester>

#include "../viewerfixture.h"
#include "kscene/studios/istudiocontroller.h"
#include "kscene/studios/ui/kstudioshierarchymodel.h"
#include "vyrcore/kmimetypes.h"

using namespace studios;
using namespace studiofixture;

namespace {

// The model tester's complaints, collected instead of aborting.
QStringList *g_complaints = nullptr;
// Qt takes a plain function pointer as message handler, so nothing can be captured and the
// receiving list comes in through g_complaints. While this is installed, messages that do not
// match below are dropped rather than printed.
void collect(QtMsgType type, const QMessageLogContext &, const QString &text)
{
    // In Warning mode the tester reports a broken check as a logged text containing FAIL and
    // carries on, so matching that word separates its findings from other warnings.
    if (g_complaints && type != QtDebugMsg && text.contains(QLatin1String("FAIL")))
        g_complaints->append(text);
}

// Builds the stored form of a thumbnail: the character '0' (not a zero byte) followed by a
// complete PNG file. The retry test below relies on this layout when it swaps or cuts bytes.
std::string thumbnailBytes(const QColor &color, const QSize &size)
{
    QImage image(size, QImage::Format_RGB32);
    image.fill(color);
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return "0" + png.toStdString();
}

// The caller owns the returned object; the tests put it straight into a unique_ptr, since
// dropMimeData does not take ownership.
QMimeData *payload(const QByteArray &bytes)
{
    auto *data = new QMimeData;
    data->setData(QLatin1String(KMimeTypes::STUDIO), bytes);
    return data;
}

// Writes the ids as a drag carries them: four big-endian bytes each, QDataStream's default, with
// no count in front. ids({1}) is 00 00 00 01, so a well-formed payload has a length divisible by
// four.
QByteArray ids(std::initializer_list<qint32> values)
{
    QByteArray bytes;
    QDataStream stream(&bytes, QIODevice::WriteOnly);
    for (qint32 v : values)
        stream << v;
    return bytes;
}

// Starts each test with four studios at rows 0 to 3, where studios[i] is row i until something
// moves. `model` is the whole tree including folders, `filtered` the flat list of live studios;
// both are obtained from the manager and not deleted here.
class StudioModels : public testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(doc.load(sceneText()));
        for (const char *name : {"North", "East", "South", "West"}) {
            StudioPtr s = doc.module().createStudio();
            s->setName(name);
            studios.push_back(s);
        }
        // The models have rows only while the manager is initialised, as the test that calls
        // exit() shows, so this comes before any index is taken.
        doc.manager().initialize();
        model = doc.manager().hierarchyModel();
        filtered = doc.manager().filteredHierarchyModel();
        // A fatal failure in SetUp keeps the test body from running, so the tests can use both
        // pointers unchecked.
        ASSERT_NE(model, nullptr);
        ASSERT_NE(filtered, nullptr);
    }

    // Names of the root's rows, in order.
    std::vector<std::string> order() const
    {
        // Reads the top level only, through the display role. A folder row would add an empty
        // string, because it has no display data.
        std::vector<std::string> names;
        for (int row = 0; row < model->rowCount(); ++row)
            names.push_back(model->index(row, 0).data().toString().toStdString());
        return names;
    }

    // Members are destroyed in reverse order, so the studio pointers are released before the
    // document they came from.
    ViewerDocument doc;
    std::vector<StudioPtr> studios;
    KStudiosHierarchyModel *model = nullptr;
    KFilteredStudiosHierarchyModel *filtered = nullptr;
};

} // namespace

TEST_F(StudioModels, BothModelsPassTheModelTesterThroughResetsMovesAndDeletes)
{
    // A folder holding a studio, below the four.
    StudioHierarchyItem *folder = StudioHierarchyItem::createFolder("Folder", doc.manager().hierarchyRoot());
    StudioPtr inside = doc.module().createStudio();
    inside->setName("Inside");
    // The new studio already has an item in the tree, without another initialize(). It is taken
    // from its parent before it goes into the folder, so that it never hangs in two places.
    StudioHierarchyItem *item = model->findItem(inside->id());
    ASSERT_NE(item, nullptr);
    item->parent()->removeChild(item);
    folder->insertChild(item, 0);
    // The items were rearranged directly rather than through the models, so the models are set up
    // afresh before the testers look at them.
    doc.manager().initialize();

    QStringList complaints;
    g_complaints = &complaints;
    // Installed before the testers exist because each runs its checks once on construction. The
    // inner block destroys both testers before the old handler returns.
    const QtMessageHandler previous = qInstallMessageHandler(collect);
    {
        QAbstractItemModelTester sourceTester(model, QAbstractItemModelTester::FailureReportingMode::Warning);
        QAbstractItemModelTester filteredTester(filtered, QAbstractItemModelTester::FailureReportingMode::Warning);
        std::unique_ptr<QMimeData> drag(model->mimeData({model->index(0, 0)}));
        EXPECT_TRUE(model->dropMimeData(drag.get(), Qt::CopyAction, 3, 0, QModelIndex()));
        // Out of the top level into the folder, and back.
        drag.reset(model->mimeData({model->index(3, 0)}));
        // A folder has no studio id to look it up by, so its index is reached as the parent of the
        // studio it holds.
        const QModelIndex folderIndex = model->indexOfStudio(inside->id()).parent();
        EXPECT_TRUE(model->dropMimeData(drag.get(), Qt::CopyAction, 0, 0, folderIndex));
        // West joins Inside in the folder. After the first drop the top level read East, South,
        // North, West, so row 3 was West, and the proxy keeps the other three.
        EXPECT_EQ(model->rowCount(folderIndex), 2);
        EXPECT_EQ(filtered->rowCount(), 3) << "the folder's contents are not listed";
        drag.reset(model->mimeData({model->index(0, 0, folderIndex)}));
        EXPECT_TRUE(model->dropMimeData(drag.get(), Qt::CopyAction, 1, 0, QModelIndex()));
        StudioPtr created;
        doc.manager().createStudio(created, false, 0);
        ASSERT_TRUE(created);
        doc.manager().createController(studios[1]->id())->deleteStudio();
        doc.manager().activateStudio(studios[2]->id());
        doc.manager().createController(studios[2]->id())->setName("Renamed");
        // Undo and a further initialize() run while the testers still watch, so changes coming
        // back are checked as well as those made directly.
        doc.undo().undo();
        doc.undo().undo();
        doc.manager().initialize();
    }
    qInstallMessageHandler(previous);
    g_complaints = nullptr;
    EXPECT_TRUE(complaints.isEmpty()) << complaints.join(QLatin1Char('\n')).toStdString();
}

TEST_F(StudioModels, RowsCarryNamesIdsAndTheStoredThumbnail)
{
    // Created under the root after the four studios, the folder becomes row 4.
    StudioHierarchyItem *folder = StudioHierarchyItem::createFolder("Folder", doc.manager().hierarchyRoot());
    StudioPtr inside = doc.module().createStudio();
    inside->setName("Inside");
    StudioHierarchyItem *item = model->findItem(inside->id());
    item->parent()->removeChild(item);
    folder->insertChild(item, 0);
    studios[0]->setThumbnail(thumbnailBytes(Qt::red, QSize(32, 18)), true);
    doc.manager().initialize();

    const QModelIndex north = model->index(0, 0);
    EXPECT_EQ(north.data(Qt::DisplayRole).toString(), QStringLiteral("North"));
    EXPECT_EQ(north.data(Qt::EditRole).toString(), QStringLiteral("North"));
    EXPECT_EQ(north.data(StudioIdRole).toInt(), studios[0]->id());
    // The pixmap has the size of the stored picture: this role does not scale it.
    EXPECT_EQ(north.data(ThumbnailRole).value<QPixmap>().size(), QSize(32, 18));
    EXPECT_FALSE(north.data(Qt::DecorationRole).value<QIcon>().isNull());
    EXPECT_FALSE(model->index(1, 0).data(ThumbnailRole).isValid()) << "a studio without a thumbnail";

    // The folder row says nothing in any role; the proxy shows neither it
    // nor what it holds.
    const QModelIndex folderRow = model->index(4, 0);
    // The loop needs one element type for the braced list, hence the casts to int.
    for (int role : {int(Qt::DisplayRole), int(Qt::DecorationRole), int(ThumbnailRole), int(StudioIdRole)})
        EXPECT_FALSE(folderRow.data(role).isValid()) << role;
    EXPECT_EQ(model->rowCount(folderRow), 1);
    EXPECT_EQ(model->index(0, 0, folderRow).data().toString(), QStringLiteral("Inside"));
    EXPECT_EQ(filtered->rowCount(), 4);
    EXPECT_FALSE(filtered->indexOfStudio(inside->id()).isValid());

    // A deleted studio keeps its row in the tree and leaves the proxy.
    doc.manager().createController(studios[1]->id())->deleteStudio();
    EXPECT_EQ(model->index(1, 0).data().toString(), QStringLiteral("East"));
    EXPECT_EQ(filtered->rowCount(), 3);
    EXPECT_FALSE(filtered->indexOfStudio(studios[1]->id()).isValid());
    doc.undo().undo();
    // The undone deletion brings the row back without initialize(), so the proxy follows the
    // change by itself.
    EXPECT_EQ(filtered->rowCount(), 4);
}

// A thumbnail that cannot be decoded is not cached: once the bytes are
// good, the next request shows it, without any signal in between.
TEST_F(StudioModels, AnUndecodableThumbnailIsRetriedOnEveryRequest)
{
    const std::string good = thumbnailBytes(Qt::blue, QSize(16, 9));
    // The first case keeps a complete PNG and changes only the leading character, so nothing but
    // the format character can cause its refusal. The others keep '0' and spoil what follows it.
    const struct {
        const char *what;
        std::string bytes;
    } bad[] = {{"another format byte", "1" + good.substr(1)},
               {"no PNG after the format byte", "0not a picture"},
               {"a truncated PNG", good.substr(0, good.size() / 2)},
               {"the format byte alone", "0"}};
    for (const auto &c : bad) {
        studios[2]->setThumbnail(c.bytes, true);
        // From the second round on, South has already shown a good picture. Initialising again
        // keeps that one from answering for the bad bytes.
        doc.manager().initialize();
        // Taken after initialize(), since a model reset invalidates older indexes, and then used
        // for both requests, so only the bytes differ between them.
        const QModelIndex south = model->indexOfStudio(studios[2]->id());
        EXPECT_FALSE(south.data(ThumbnailRole).isValid()) << c.what;
        studios[2]->setThumbnail(good, true);
        EXPECT_EQ(south.data(ThumbnailRole).value<QPixmap>().size(), QSize(16, 9)) << c.what;
    }
}

TEST_F(StudioModels, RenamesGoThroughTheEditRoleOnly)
{
    const QModelIndex west = filtered->index(3, 0);
    EXPECT_FALSE(filtered->setData(west, QStringLiteral("Other"), Qt::DisplayRole));
    EXPECT_FALSE(model->setData(QModelIndex(), QStringLiteral("Other"), Qt::EditRole));
    EXPECT_EQ(studios[3]->name(), "West");
    // The double space and the accented letter would reveal any simplifying or lossy conversion on
    // the way from the proxy to the studio.
    EXPECT_TRUE(filtered->setData(west, QStringLiteral("Wést  2"), Qt::EditRole));
    EXPECT_EQ(studios[3]->name(), "Wést  2") << "stored as given, in UTF-8";
    EXPECT_EQ(west.data().toString(), QStringLiteral("Wést  2"));
}

// Dropping the first studio before the fourth, or onto it, leaves it third,
// directly before the studio that was fourth; the same through the proxy
// the Studios dock lists.
TEST_F(StudioModels, AStudioDroppedBeforeRowThreeEndsAtRowTwo)
{
    const struct {
        const char *what;
        bool throughProxy;
        bool ontoTheStudio;
    } cases[] = {{"before row 3", false, false},
                 {"onto the studio at row 3", false, true},
                 {"before row 3 of the proxy", true, false},
                 {"onto the proxy's row 3", true, true}};
    for (const auto &c : cases) {
        doc.manager().initialize();
        // Back to the first order.
        for (int i = 0; i < 4; ++i) {
            StudioHierarchyItem *item = model->findItem(studios[i]->id());
            // Read before the removal, which detaches the item from this parent.
            StudioHierarchyItem *root = item->parent();
            root->removeChild(item);
            // After pass i, rows 0 to i are in the first order, and later passes take their items
            // from further down. From East, South, North, West the first pass alone restores it.
            root->insertChild(item, i);
        }
        doc.manager().initialize();
        ASSERT_EQ(order(), (std::vector<std::string>{"North", "East", "South", "West"}));
        // The two arms are pointers to different classes, so one is cast to the common base to
        // give the expression a type.
        QAbstractItemModel *target = c.throughProxy ? static_cast<QAbstractItemModel *>(filtered) : model;
        std::unique_ptr<QMimeData> drag(target->mimeData({target->index(0, 0)}));
        EXPECT_EQ(drag->data(QLatin1String(KMimeTypes::STUDIO)), ids({studios[0]->id()})) << c.what;
        // Qt describes a drop onto an item as row and column -1 with that item as parent. A drop
        // between rows gives the row to insert before, and an invalid parent means the top level.
        const bool dropped = c.ontoTheStudio
                                 ? target->dropMimeData(drag.get(), Qt::CopyAction, -1, -1, target->index(3, 0))
                                 : target->dropMimeData(drag.get(), Qt::CopyAction, 3, 0, QModelIndex());
        EXPECT_TRUE(dropped) << c.what;
        // Row 3 is counted while North is still in place. Taking North out of row 0 shifts West
        // from 3 to 2, so North goes in at row 2.
        EXPECT_EQ(order(), (std::vector<std::string>{"East", "South", "North", "West"})) << c.what;
    }
}

TEST_F(StudioModels, SeveralStudiosMovedUpArriveInReverseOrder)
{
    // Each id goes in at row 0 in payload order: South first gives South, North, East, West, then
    // West lands above it.
    std::unique_ptr<QMimeData> drag(payload(ids({studios[2]->id(), studios[3]->id()})));
    EXPECT_TRUE(model->dropMimeData(drag.get(), Qt::CopyAction, 0, 0, QModelIndex()));
    EXPECT_EQ(order(), (std::vector<std::string>{"West", "South", "North", "East"}));
}

// Whatever a drag brings under the studio format, only whole ids of
// studios that exist move anything.
TEST_F(StudioModels, MalformedPayloadsAreRefusedAndMoveNothing)
{
    const qint32 north = studios[0]->id();
    QByteArray torn = ids({north});
    // The length is passed because the text starts with a zero byte, where a plain C string would
    // end. The result is one valid id and half of another, six bytes in all.
    torn.append("\x00\x01", 2);
    // In a payload -1 stands for a folder. Several cases put a valid id first, so refusing only
    // the bad part would still move North and be noticed.
    const struct {
        const char *what;
        QByteArray bytes;
    } cases[] = {
        {"a dragged folder", ids({-1})},
        {"a folder among studios", ids({north, -1})},
        {"a folder first", ids({-1, north})},
        {"six bytes", torn},
        {"three bytes", QByteArray("\x00\x00\x01", 3)},
        {"one byte", QByteArray("\x07", 1)},
        {"nothing", QByteArray()},
        {"ids of no studio", ids({9999, 12345678})},
        {"the largest and smallest ids", ids({std::numeric_limits<qint32>::max(), std::numeric_limits<qint32>::min()})},
    };
    const std::vector<std::string> before = order();
    for (const auto &c : cases) {
        std::unique_ptr<QMimeData> drag(payload(c.bytes));
        EXPECT_FALSE(model->dropMimeData(drag.get(), Qt::CopyAction, 3, 0, QModelIndex())) << c.what;
        EXPECT_FALSE(filtered->dropMimeData(drag.get(), Qt::CopyAction, 3, 0, QModelIndex())) << c.what;
        // Compared after every case, so a partial move is reported under the payload that caused
        // it.
        EXPECT_EQ(order(), before) << c.what;
    }

    // Another format, or a column past the first, is refused; an ignored
    // drop is accepted without reading anything.
    QMimeData text;
    text.setText(QStringLiteral("North"));
    EXPECT_FALSE(model->dropMimeData(&text, Qt::CopyAction, 0, 0, QModelIndex()));
    std::unique_ptr<QMimeData> good(payload(ids({north})));
    // The payload is a valid one, which leaves column 1 as the only reason to refuse it.
    EXPECT_FALSE(model->dropMimeData(good.get(), Qt::CopyAction, 0, 1, QModelIndex()));
    EXPECT_TRUE(model->dropMimeData(&text, Qt::IgnoreAction, 0, 0, QModelIndex()));
    EXPECT_EQ(order(), before);
}

TEST_F(StudioModels, WithoutAnInitialisedManagerThereAreNoIndexes)
{
    // SetUp has initialised the manager, so this checks that model pointers obtained earlier stay
    // usable and simply report no rows.
    doc.manager().exit();
    EXPECT_EQ(model->rowCount(), 0);
    EXPECT_FALSE(model->index(0, 0).isValid());
    EXPECT_EQ(filtered->rowCount(), 0);
}

// Check boxes come from a provider, and only for studios.
TEST_F(StudioModels, AProviderAddsCheckBoxes)
{
    struct Provider : StudioCheckStateProvider {
        std::map<vyr::StudioId, int> states;
        // The count() test comes first because operator[] would insert an entry for an id that is
        // merely being asked about.
        int checkState(vyr::StudioId id) override { return states.count(id) ? states[id] : Qt::Unchecked; }
        bool setCheckState(vyr::StudioId id, int state) override
        {
            states[id] = state;
            return true;
        }
    } provider;
    // The caller owns this model. The provider is declared before it and so outlives it.
    std::unique_ptr<KFilteredStudiosHierarchyModel> checked(doc.manager().createFilteredHierarchyModel(&provider));
    const QModelIndex east = checked->index(1, 0);
    EXPECT_TRUE(checked->flags(east) & Qt::ItemIsUserCheckable);
    // The manager's shared proxy has no provider, so the same studio offers no check box there.
    EXPECT_FALSE(filtered->flags(filtered->index(1, 0)) & Qt::ItemIsUserCheckable);
    EXPECT_EQ(east.data(Qt::CheckStateRole).toInt(), int(Qt::Unchecked));
    EXPECT_TRUE(checked->setData(east, Qt::Checked, Qt::CheckStateRole));
    EXPECT_EQ(provider.states[studios[1]->id()], int(Qt::Checked));
    EXPECT_EQ(east.data(Qt::CheckStateRole).toInt(), int(Qt::Checked));
    EXPECT_FALSE(filtered->index(1, 0).data(Qt::CheckStateRole).isValid());
}

// A studio named in a package shows its invisible characters as codes, its
// tooltip holds the whole name and editing starts from the name itself.
TEST_F(StudioModels, NamesAreShownWithCodesForTheInvisibleAndWholeInTheTooltip)
{
    // Holds a line feed, an escape character and U+2028 as its three UTF-8 bytes. Only these
    // become codes; the printable "[2J" after the escape stays as it is.
    studios[0]->setName("North\nForged line\x1b[2J\xe2\x80\xa8");
    const std::string longName(10000, 'n');
    studios[1]->setName(longName);
    // No initialize() follows the renames, so the rows must take the names from the studios as
    // they are now.
    const QModelIndex north = model->index(0, 0);
    // The doubled backslashes make the expected text a literal backslash, a 'u' and four
    // lower-case hex digits.
    const QString shown = QStringLiteral("North\\u000aForged line\\u001b[2J\\u2028");
    EXPECT_EQ(north.data(Qt::DisplayRole).toString(), shown);
    EXPECT_EQ(north.data(Qt::ToolTipRole).toString(), shown);
    // Editing must start from the raw name; starting from the shown text would store the codes in
    // place of the characters.
    EXPECT_EQ(north.data(Qt::EditRole).toString().toStdString(), studios[0]->name());
    EXPECT_EQ(model->index(1, 0).data(Qt::ToolTipRole).toString().toStdString(), longName);
}
