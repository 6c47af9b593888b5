// The selection over the scene-document fixture's tree.
#include <gtest/gtest.h>

#include <QtTest/QSignalSpy>
#include <QtWidgets/QAction>

#include <algorithm>
#include <functional>

#include "kscene/scene/document/kselection.h"
#include "scenedoctest.h"

namespace {

using namespace scenedoctest::ids;

// Every test runs on a freshly rebuilt tree with its own empty selection, since the framework
// constructs a new fixture object per test. The selection hands back plain node pointers into the
// manager's tree, so they are only good until that tree is cleared or rebuilt.
class Selection : public scenedoctest::SceneDoc {
protected:
    void SetUp() override
    {
        SceneDoc::SetUp();
        m_manager->rebuild();
        ASSERT_NE(m_manager->root(), nullptr);
    }

    // Keeps the caller's order and duplicates. An unknown id is reported with EXPECT, because
    // ASSERT cannot be used in a function that returns a value, and its null stays in the list.
    std::vector<KNode *> nodes(std::initializer_list<int> ids) const
    {
        std::vector<KNode *> out;
        for (int id : ids) {
            out.push_back(node(id));
            EXPECT_NE(out.back(), nullptr) << id;
        }
        return out;
    }

    static std::vector<int> ids(const std::vector<KNode *> &list)
    {
        std::vector<int> out;
        for (KNode *n : list)
            // The item the node mirrors (a part group's objectId is its
            // first sub-part's).
            out.push_back(int(n->groupItem()->id));
        return out;
    }

    KSelection selection;
};

// Counts of both signals and the last announced list.
struct Spies {
    // The list type has to be registered before the spies attach, or they could not store the
    // signal's argument. Members initialise in declaration order, so `registered` must stay
    // declared first.
    explicit Spies(KSelection &s)
        : registered(qRegisterMetaType<std::vector<KNode *>>()), selected(&s, &KSelection::nodesSelected),
          updated(&s, &KSelection::selectionUpdated)
    {
    }
    // Returns an empty list both when nothing was announced and when an empty list was announced;
    // check the count first where that difference matters.
    std::vector<KNode *> lastSelected() const
    {
        return selected.isEmpty() ? std::vector<KNode *>() : selected.last().at(0).value<std::vector<KNode *>>();
    }
    int registered;
    QSignalSpy selected;
    QSignalSpy updated;
};

} // namespace

TEST_F(Selection, AddSortsByAddressWithoutDuplicatesAndReplaceKeepsTheCallersList)
{
    // With flags 0 only selectionUpdated fires. The second call adds nothing new, yet EmitSelected
    // announces the whole merged list, giving one nodesSelected and two updates.
    Spies spies(selection);
    const std::vector<KNode *> some = nodes({kBolt, kPanel, kHolder});
    selection.selectNodes(some, 0);
    selection.selectNodes(nodes({kPanel, kBolt}), KSelection::EmitSelected);
    std::vector<KNode *> sorted = some;
    // std::less gives a total order over pointers to unrelated objects, which a plain < does not
    // promise.
    std::sort(sorted.begin(), sorted.end(), std::less<KNode *>());
    EXPECT_EQ(selection.nodes(), sorted);
    EXPECT_EQ(spies.selected.count(), 1);
    EXPECT_EQ(spies.lastSelected(), sorted);
    EXPECT_EQ(spies.updated.count(), 2);

    // Replace takes the list as given, so bolt, panel, bolt keeps both its order and its
    // duplicate.
    const std::vector<KNode *> replaced = nodes({kBolt, kPanel, kBolt});
    selection.selectNodes(replaced, KSelection::Replace);
    EXPECT_EQ(selection.nodes(), replaced);
    EXPECT_EQ(spies.selected.count(), 1);
    EXPECT_EQ(spies.updated.count(), 3);
}

TEST_F(Selection, SingleNodeChanges)
{
    Spies spies(selection);
    selection.selectNode(nullptr, true);
    EXPECT_EQ(spies.updated.count(), 0);

    // Only the two calls passing true raise nodesSelected, while all three raise selectionUpdated.
    // Selecting the bolt again moves it to the end: bolt, panel becomes panel, bolt.
    selection.selectNode(node(kBolt), false);
    selection.selectNode(node(kPanel), true);
    selection.selectNode(node(kBolt), true);
    EXPECT_EQ(ids(selection.nodes()), (std::vector<int>{kPanel, kBolt}));
    EXPECT_EQ(spies.selected.count(), 2);
    EXPECT_EQ(spies.updated.count(), 3);

    selection.toggleNode(node(kPanel));
    selection.toggleNode(node(kHolder));
    EXPECT_EQ(ids(selection.nodes()), (std::vector<int>{kBolt, kHolder}));
    EXPECT_EQ(spies.selected.count(), 4);

    // The lamp is not selected, so the update count stays at the 5 reached by three selects and
    // two toggles. Removing the bolt raises it to 6 but leaves nodesSelected at 4.
    selection.deselectNode(node(kLamp));
    EXPECT_EQ(spies.updated.count(), 5);
    selection.deselectNode(node(kBolt));
    EXPECT_EQ(ids(selection.nodes()), (std::vector<int>{kHolder}));
    EXPECT_EQ(spies.selected.count(), 4);
    EXPECT_EQ(spies.updated.count(), 6);
}

TEST_F(Selection, ClearAnnouncesOnlyWhatChanged)
{
    Spies spies(selection);
    selection.clear();
    EXPECT_EQ(spies.updated.count(), 0);

    // Select and clear each count as one update, so this round ends at 2 and the next at 4.
    // Passing false to clear silences nodesSelected only.
    selection.selectNodes(nodes({kBolt}), 0);
    selection.clear(false);
    EXPECT_TRUE(selection.nodes().empty());
    EXPECT_EQ(spies.selected.count(), 0);
    EXPECT_EQ(spies.updated.count(), 2);

    selection.selectNodes(nodes({kBolt}), 0);
    selection.clear();
    ASSERT_EQ(spies.selected.count(), 1);
    EXPECT_TRUE(spies.lastSelected().empty());
    EXPECT_EQ(spies.updated.count(), 4);
}

TEST_F(Selection, Queries)
{
    selection.selectNodes(nodes({kHolder, kFade}), 0);
    EXPECT_TRUE(selection.contains(node(kHolder)));
    EXPECT_FALSE(selection.contains(node(kBolt)));
    EXPECT_TRUE(selection.containsNodeOrAncestor(node(kBolt)));
    EXPECT_FALSE(selection.containsNodeOrAncestor(node(kPanel)));
    EXPECT_TRUE(selection.hasGroupOrPart());
    selection.selectNodes(nodes({kSpin, kFade}), KSelection::Replace);
    EXPECT_FALSE(selection.hasGroupOrPart());
    // Flags 0 adds to the two animations already selected, so the wheels alone turn the answer to
    // true.
    selection.selectNodes(nodes({kWheels}), 0);
    EXPECT_TRUE(selection.hasGroupOrPart());
}

TEST_F(Selection, SelectionCounter)
{
    QStringList warnings;
    auto previous = qInstallMessageHandler(nullptr);
    // A message handler is a plain function pointer, so the lambda cannot capture; it reaches the
    // local list through this static, which is reset afterwards so that it never points at a dead
    // list.
    static QStringList *sink = nullptr;
    sink = &warnings;
    qInstallMessageHandler([](QtMsgType type, const QMessageLogContext &, const QString &text) {
        if (type == QtWarningMsg && sink)
            sink->append(text);
    });
    selection.endSelecting();
    qInstallMessageHandler(previous);
    sink = nullptr;
    EXPECT_EQ(warnings, QStringList{QStringLiteral("Negative selection counter.")});
    EXPECT_FALSE(selection.isSelecting());

    // Begin and end calls nest: after two begins, one end still leaves the selection in progress.
    KSelection fresh;
    fresh.beginSelecting();
    fresh.beginSelecting();
    fresh.endSelecting();
    EXPECT_TRUE(fresh.isSelecting());
    fresh.endSelecting();
    EXPECT_FALSE(fresh.isSelecting());
}

TEST_F(Selection, InvertedSelection)
{
    // The expected lists also fix the order. In the first case the holder, body and set above the
    // bolt are dropped, since selecting any of them would take the bolt in again.
    const struct {
        const char *what;
        std::vector<int> selected;
        std::vector<int> deleted;
        std::vector<int> expected;
    } cases[] = {
        {"a part leaves out its ancestors", {kBolt}, {}, {kPanel, kWheels, kStudio, kStand, kLampHolder, kLamp}},
        {"a deleted part is left out", {kBolt}, {kPanel}, {kWheels, kStudio, kStand, kLampHolder, kLamp}},
        {"a selected model set is entered, not listed",
         {kSetA},
         {},
         {kBody, kPanel, kWheels, kHolder, kBolt, kStudio, kStand, kLampHolder, kLamp}},
        {"a selected group is not entered", {kBody}, {}, {kStudio, kStand, kLampHolder, kLamp}},
        {"an animation alone changes nothing but itself",
         {kSpin},
         {},
         {kSetA, kBody, kPanel, kWheels, kHolder, kBolt, kStudio, kStand, kLampHolder, kLamp}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        for (int id : c.deleted)
            node(id)->setDeleted(true, false);
        std::vector<KNode *> chosen;
        for (int id : c.selected)
            chosen.push_back(node(id));
        selection.selectNodes(chosen, KSelection::Replace);
        EXPECT_EQ(ids(selection.invertedSelection()), c.expected);
        // Undone per case, because all cases share one tree and later ones expect the panel back.
        for (int id : c.deleted)
            node(id)->setDeleted(false, false);
    }
    // Inverting an empty selection gives nothing rather than the whole tree.
    selection.clear();
    EXPECT_TRUE(selection.invertedSelection().empty());
}

TEST_F(Selection, InvertActionReplacesAndAnnounces)
{
    QAction *action = selection.invertSelectionAction();
    ASSERT_NE(action, nullptr);
    EXPECT_EQ(action->text(), "Invert Selection");
    EXPECT_EQ(selection.invertSelectionAction(), action);

    selection.selectNodes(nodes({kBolt}), 0);
    Spies spies(selection);
    action->trigger();
    const std::vector<int> expected{kPanel, kWheels, kStudio, kStand, kLampHolder, kLamp};
    // The result keeps the order of the inverted list and is not sorted by address.
    EXPECT_EQ(ids(selection.nodes()), expected);
    ASSERT_EQ(spies.selected.count(), 1);
    EXPECT_EQ(ids(spies.lastSelected()), expected);
}
