/*
 * Applies undoable scene edits (delete, hide, lock, rename, move), takes them back and repeats
 * them, checking the outcome from two sides: the flag words and item order held by the engine, and
 * the printed text of the node tree. The fixture's engine readers flush pending events first,
 * because edits reach the engine items through them. Expected tree texts are built by editing
 * single lines of a dump taken before the edit, so each test states just what should differ.
 * Commands settle their targets when constructed, which lets tests read the affected ids or
 * origins before a push applies them. A push that returns false means the command changed nothing
 * and was not kept on the stack.
 */
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "kscene/scene/nodes/kanimationnode.h"
#include "kscene/scene/nodes/kcameranode.h"
#include "kscene/scene/nodes/kgroupnode.h"
#include "kscene/scene/document/kmodelsetmanager.h"
#include "kscene/scene/commands/kmovenodescommand.h"
#include "kscene/scene/commands/knodecommands.h"
#include "kscene/scene/nodes/kpartnode.h"
#include "kscene/scene/document/kselection.h"
#include "vyrcore/kundostack.h"
#include "vyrrender/scene/vyrscene.h"
#include "vyrrender/scene/vyrscenedb.h"
#include "vyrrender/scene/vyrscenedoc.h"
#include "scenedoctest.h"

namespace {

using namespace scenedoctest::ids;

// The state bits of an engine flag word, by item kind, as letters.
struct StateBit {
    // Has to equal the kind of the probed item for the row to count, because the same letter
    // stands for a different bit on each kind of item.
    int32_t kind;
    uint32_t bit;
    char letter;
};

// Rows of one kind are listed in the order their letters get printed, so an item that is both
// hidden and deleted reads "HD", not "DH". Reordering rows would break the expected strings.
// Objects and instances share the same KOF bits, and cameras have an active letter where the other
// kinds have a hidden one.
constexpr StateBit kStateBits[] = {
    {VYR_ITEM_GROUP, KGF_HIDDEN, 'H'},       {VYR_ITEM_GROUP, KGF_DELETED, 'D'},
    {VYR_ITEM_GROUP, KGF_LOCKED, 'L'},       {VYR_ITEM_INSTANCE, KOF_HIDDEN, 'H'},
    {VYR_ITEM_INSTANCE, KOF_DELETED, 'D'},   {VYR_ITEM_INSTANCE, KOF_LOCKED, 'L'},
    {VYR_ITEM_OBJECT, KOF_HIDDEN, 'H'},      {VYR_ITEM_OBJECT, KOF_DELETED, 'D'},
    {VYR_ITEM_OBJECT, KOF_LOCKED, 'L'},      {VYR_ITEM_ANIMATION, KAF_HIDDEN, 'H'},
    {VYR_ITEM_ANIMATION, KAF_DELETED, 'D'},  {VYR_ITEM_ANIMATION, KAF_LOCKED, 'L'},
    {VYR_ITEM_CAMERA, KCF_ACTIVE, 'A'},      {VYR_ITEM_CAMERA, KCF_DELETED, 'D'},
    {VYR_ITEM_CAMERA, KCF_LOCKED, 'L'},
};

// Picks the flag word that fits the item. The kind decides what the untyped ref points to, so a
// case with the wrong cast would read another structure's memory.
uint32_t flagWord(const vyrGroup_item *item)
{
    // Objects and instances share a case because both refer to a vyrObject. Any other kind yields
    // 0, which later prints as an id without letters.
    switch (item->kind) {
    case VYR_ITEM_GROUP: return static_cast<const vyrGroup *>(item->ref)->flags;
    case VYR_ITEM_OBJECT:
    case VYR_ITEM_INSTANCE: return static_cast<const vyrObject *>(item->ref)->flags;
    case VYR_ITEM_ANIMATION: return vyr_animation_flag_word(static_cast<const vyrAnimation *>(item->ref));
    case VYR_ITEM_CAMERA: return static_cast<const vyrCamera *>(item->ref)->flags;
    default: return 0;
    }
}

// A replacement of one dump line (indentation aside).
using LineEdits = std::vector<std::pair<std::string, std::string>>;

// Returns the dump with each matching line replaced and its indentation kept. A match needs the
// whole rest of the line: "Panel, Red, KN_INSTANCE" does not match a line that already ends in ",
// DELETED". An edit that matches no line is passed over silently, so a typing error in an expected
// line shows up as a failed comparison, not as an error here.
std::string applyEdits(const std::string &dump, const LineEdits &edits)
{
    std::string out;
    size_t start = 0;
    while (start < dump.size()) {
        const size_t end = dump.find('\n', start);
        // For a last line without a newline, end is npos and the count becomes very large; substr
        // cuts it to what is left.
        std::string line = dump.substr(start, end - start);
        const size_t indent = line.find_first_not_of(' ');
        // The pairs run one after another on the same line, so a later pair sees the result of an
        // earlier one. Lines that are empty or all blanks have no indent position and stay as they
        // are.
        for (const auto &[from, to] : edits)
            if (indent != std::string::npos && line.compare(indent, std::string::npos, from) == 0)
                line = line.substr(0, indent) + to;
        out += line + '\n';
        // Jumping to the end of the text after an unterminated line stops the loop; npos + 1 would
        // wrap to 0 and start over.
        start = end == std::string::npos ? dump.size() : end + 1;
    }
    return out;
}

// Fixture that adds an undo stack, a baseline dump and the two ways of reading state to a scene
// whose node tree is already built.
class NodeCommands : public scenedoctest::SceneDoc {
protected:
    void SetUp() override
    {
        // A fatal failure inside the base SetUp returns from that function alone; the macro makes
        // this one stop as well, before it uses a manager that may not exist.
        ASSERT_NO_FATAL_FAILURE(SceneDoc::SetUp());
        m_manager->rebuild();
        m_baseline = dump();
    }

    std::string dump()
    {
        // The capture has to exist before dumpTree runs, since the tree is printed as debug output
        // and not returned.
        scenedoctest::DebugCapture capture;
        m_manager->dumpTree();
        return (capture.lines().join(QLatin1Char('\n')) + QLatin1Char('\n')).toStdString();
    }

    // "id:letters" of each id's engine flag word, after the pending render
    // events have been applied.
    std::string engineState(const std::vector<int> &ids)
    {
        // Without this flush the flags could still be those from before the last command.
        m_api->events_flush(false);
        std::string out;
        for (int id : ids) {
            const vyrGroup_item *item = vyr_group_item_from_id(m_api->scene_get(), uint32_t(id));
            out += (out.empty() ? "" : " ") + std::to_string(id) + ":";
            // An id the engine does not know prints as "?", which keeps it apart from a known item
            // with no bits set, printed as "12:" with nothing after the colon.
            if (!item) {
                out += "?";
                continue;
            }
            const uint32_t word = flagWord(item);
            for (const StateBit &bit : kStateBits)
                if (bit.kind == item->kind && (word & bit.bit))
                    out += bit.letter;
        }
        return out;
    }

    // Item ids of an engine group in the engine's order.
    std::vector<uint32_t> engineChildren(int groupId)
    {
        // Moves reach the engine's item list through the same pending events as flags do.
        m_api->events_flush(false);
        const vyrGroup_item *own = vyr_group_item_from_id(m_api->scene_get(), uint32_t(groupId));
        std::vector<uint32_t> ids;
        // An unknown id or an item that is not a group gives an empty list, the same answer as a
        // group without items.
        if (!own || own->kind != VYR_ITEM_GROUP)
            return ids;
        for (const vyrGroup_item *item = static_cast<const vyrGroup *>(own->ref)->first_item; item; item = item->next)
            ids.push_back(item->id);
        return ids;
    }

    // Lets a braced list be written inside EXPECT_EQ, where a bare one has no type to deduce, and
    // gives it the vector type that affectedIds() is compared with.
    std::vector<int32_t> ids(std::initializer_list<int32_t> list) { return list; }

    KUndoStack m_stack;
    // Tree text right after the rebuild in SetUp. A complete undo has to bring the dump back to
    // exactly this.
    std::string m_baseline;
};

// One row of the round-trip table. The two steps are functions and not ready-made objects because
// their nodes must be looked up in the tree that is rebuilt for this row. A null prepare means the
// fresh scene is used as it is.
struct Case {
    const char *name;
    std::function<void()> prepare;
    std::function<KUndoCommand *()> make;
    KCommandId id;
    const char *text;
    // The order of these ids is also the order of the entries in both engine strings.
    std::vector<int> probes;
    // After the push and after every redo.
    std::string pushedEngine;
    // Edits are relative to the dump taken after prepare, not to the fixture's baseline.
    LineEdits pushedDump;
    // After every undo.
    std::string undoneEngine;
    // Empty where undo restores the starting text. The created-node rows fill it instead, because
    // undoing a creation marks the node deleted.
    LineEdits undoneDump;
};

} // namespace

TEST_F(NodeCommands, EachCommandAppliesUndoesAndRedoesOnEngineAndTree)
{
    // Builds the edit for a line that gains the mark: "Spin 1, KN_ANIMATION" becomes "Spin 1,
    // KN_ANIMATION, DELETED". It suits lines that otherwise stay the same; a group that also loses
    // its material text needs its pair spelled out.
    const auto deleted = [](const char *line) { return std::make_pair(std::string(line), std::string(line) + ", DELETED"); };
    const auto hidden = [](const char *line) { return std::make_pair(std::string(line), std::string(line) + ", HIDDEN"); };
    // The reverse direction, for rows that start hidden: the marked line is searched for and the
    // plain one put in its place.
    const auto shown = [](const char *line) { return std::make_pair(std::string(line) + ", HIDDEN", std::string(line)); };
    // The lock rows expect L in the engine strings but no edits, as locking leaves the tree text
    // unchanged. The two rows for the Holder with kinds 1 and 2 differ in reach: undoing the paste
    // marks 16 alone, while undoing the duplicate marks 16 and the Bolt 17 below it.
    const Case cases[] = {
        {"delete a part and its animation", nullptr, [&] { return new KNodeDeleteStateCommand(node(kPanel), false); },
         7, "Delete", {kPanel, kSpin, kBody},
         "12:D 60:D 11:", {deleted("Panel, Red, KN_INSTANCE"), deleted("Spin 1, KN_ANIMATION")},
         "12: 60: 11:", {}},
        // The emptied group is marked too, but not the model set above it.
        {"delete every child of a group", nullptr,
         [&] { return new KNodeDeleteStateCommand({node(kPanel), node(kWheels), node(kHolder)}, false); },
         7, "Delete", {kBody, kPanel, kWheels, kHolder, kBolt, kSetA},
         "11:D 12:D 13:D 16:D 17:D 10:",
         // Groups without live parts show no material.
         {{"Set A, , KN_GROUP, SCENE_SET: A", "Set A, KN_GROUP, SCENE_SET: A"},
          {"Body, Red, KN_GROUP", "Body, KN_GROUP, DELETED"}, deleted("Panel, Red, KN_INSTANCE"),
          deleted("Spin 1, KN_ANIMATION"), deleted("Wheels, Red, KN_INSTANCE"),
          {"Holder, Red, KN_GROUP", "Holder, KN_GROUP, DELETED"}, deleted("Bolt, Red, KN_INSTANCE")},
         "11: 12: 13: 16: 17: 10:", {}},
        // Created-node records: the push changes nothing, undo removes.
        {"added animation", nullptr, [&] { return new KNodeVisibilityCommand(0, node(kSpin)); },
         7, "Add animation", {kSpin, kPanel},
         "60: 12:", {},
         "60:D 12:", {deleted("Spin 1, KN_ANIMATION")}},
        {"a pasted record marks only its own node", nullptr,
         [&] { return new KNodeVisibilityCommand(1, node(kHolder)); },
         7, "Paste animation", {kHolder, kBolt},
         "16: 17:", {},
         "16:D 17:", {deleted("Holder, Red, KN_GROUP")}},
        {"duplicated node takes its subtree", nullptr, [&] { return new KNodeVisibilityCommand(2, node(kHolder)); },
         7, "Duplicate node", {kHolder, kBolt},
         "16: 17:", {},
         "16:D 17:D", {{"Holder, Red, KN_GROUP", "Holder, KN_GROUP, DELETED"}, deleted("Bolt, Red, KN_INSTANCE")}},
        {"hide a group", nullptr, [&] { return new KNodeHiddenStateCommand(node(kHolder), true); },
         8, "Hide", {kHolder, kBolt, kBody},
         "16:H 17:H 11:", {hidden("Holder, Red, KN_GROUP"), hidden("Bolt, Red, KN_INSTANCE")},
         "16: 17: 11:", {}},
        {"unhide a group", [&] { node(kHolder)->hide(true, false); },
         [&] { return new KNodeHiddenStateCommand(node(kHolder), false); },
         8, "Unhide", {kHolder, kBolt},
         "16: 17:", {shown("Holder, Red, KN_GROUP"), shown("Bolt, Red, KN_INSTANCE")},
         "16:H 17:H", {}},
        {"lock a subtree", nullptr, [&] { return new KNodeLockStateCommand(node(kBody), true); },
         7, "Lock", {kBody, kPanel, kSpin, kWheels, kHolder, kBolt, kSetA},
         "11:L 12:L 60:L 13:L 16:L 17:L 10:", {},
         "11: 12: 60: 13: 16: 17: 10:", {}},
        {"unlock a subtree", [&] { node(kBody)->setLocked(true, true); },
         [&] { return new KNodeLockStateCommand(node(kBody), false); },
         7, "Unlock", {kBody, kPanel, kBolt},
         "11: 12: 17:", {},
         "11:L 12:L 17:L", {}},
        {"rename a part", nullptr, [&] { return new KNodeRenameCommand(QStringLiteral("Door"), node(kPanel)); },
         15, "Rename Node", {kPanel},
         "12:", {{"Panel, Red, KN_INSTANCE", "Door, Red, KN_INSTANCE"}},
         "12:", {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh engine and tree for every case.
        m_stack.clear();
        // The stack has been emptied by now, so no step recorded on the old tree can be undone on
        // the new one. Google Test has already run SetUp once for this test; each pass tears that
        // state down, and the last one is left for the framework's own TearDown.
        TearDown();
        ASSERT_NO_FATAL_FAILURE(SetUp());
        if (c.prepare)
            c.prepare();
        // Taken after prepare, because that step may itself alter the text: the unhide row starts
        // with ", HIDDEN" already on two lines.
        const std::string start = dump();
        // Built after prepare, since the command chooses its nodes from the state it finds.
        KUndoCommand *command = c.make();
        // The id and text are read while the test still holds the command, before it goes to the
        // stack.
        EXPECT_EQ(command->id(), c.id);
        EXPECT_EQ(command->text().toStdString(), c.text);
        // Pushing also carries the command out. The assertion stops the test if the step was not
        // kept, as the undo below would then have nothing to act on.
        ASSERT_TRUE(m_stack.push(command));
        // Round 0 checks the state after the push, round 1 the state after the first redo, against
        // the same expectations. The second undo thus also shows that a redo leaves the command
        // able to go back.
        for (int round = 0; round < 2; ++round) {
            EXPECT_EQ(engineState(c.probes), c.pushedEngine) << "applied, round " << round;
            EXPECT_EQ(dump(), applyEdits(start, c.pushedDump)) << "applied, round " << round;
            ASSERT_TRUE(m_stack.undo());
            EXPECT_EQ(engineState(c.probes), c.undoneEngine) << "undone, round " << round;
            EXPECT_EQ(dump(), applyEdits(start, c.undoneDump)) << "undone, round " << round;
            ASSERT_TRUE(m_stack.redo());
        }
    }
}

TEST_F(NodeCommands, EmptyNodeListsGiveCommandsThatDoNothing)
{
    // Both directions are called directly and not through the stack, since a push would turn such
    // commands away before undo could be tried.
    const std::vector<KNode *> none;
    std::vector<std::unique_ptr<KUndoCommand>> commands;
    commands.emplace_back(new KNodeDeleteStateCommand(none, true));
    commands.emplace_back(new KNodeHiddenStateCommand(none, true, true));
    commands.emplace_back(new KNodeLockStateCommand(none, false));
    commands.emplace_back(new KMoveNodesCommand(none, node(kStudio)));
    // A null node takes the place of an empty list for the commands that work on one node.
    commands.emplace_back(new KNodeVisibilityCommand(2, nullptr));
    commands.emplace_back(new KNodeRenameCommand(QStringLiteral("x"), nullptr));
    for (const auto &command : commands) {
        SCOPED_TRACE(command->id());
        EXPECT_FALSE(command->redo());
        EXPECT_FALSE(command->undo());
    }
    EXPECT_FALSE(isShownAlone(none));
    EXPECT_EQ(dump(), m_baseline);
    // The text comes from the kind number: 0, 1 and 2 have texts in the table above, while 5 gives
    // an empty one even though the node is real.
    EXPECT_EQ(KNodeVisibilityCommand(5, node(kSpin)).text(), QString());
}

TEST_F(NodeCommands, DeletingACameraTakesItsLinkedEventsAndFreesTheActiveCamera)
{
    KCameraNode *camera = m_manager->cameraNode(vyr::ObjectId(kCamera1));
    ASSERT_NE(camera, nullptr);
    // The switch event shares Spin 1's link id: they move together.
    node(kSwitch)->asAnimation()->setLinkId(1);
    // Makes the camera the active one, so that deleting it also has to hand the active role to
    // another.
    m_cameras->setActiveCamera(camera);

    // With false as second argument the delete takes the camera and the switch event below it.
    // With true it also follows link ids, which adds Spin 1. This first command is a temporary
    // that is never applied, so the next one starts from the same state.
    EXPECT_EQ(KNodeDeleteStateCommand(camera, false).affectedIds(), ids({kCamera1, kSwitch}));
    auto *command = new KNodeDeleteStateCommand(camera, true);
    EXPECT_EQ(command->affectedIds(), ids({kCamera1, kSwitch, kSpin}));
    ASSERT_TRUE(m_stack.push(command));
    // Item 50 is the free camera, which takes over the active letter as 44 loses it.
    EXPECT_EQ(engineState({kCamera1, kSwitch, kSpin, 50}), "44:D 62:D 60:D 50:A");
    EXPECT_EQ(m_cameras->activeCamera(), m_cameras->freeCamera());
    ASSERT_TRUE(m_stack.undo());
    EXPECT_EQ(engineState({kCamera1, kSwitch, kSpin, 50}), "44: 62: 60: 50:A");
    // Undo revives the camera but does not make it active again; 50 keeps its A in the engine
    // string too.
    EXPECT_EQ(m_cameras->activeCamera(), m_cameras->freeCamera());
    EXPECT_EQ(dump(), m_baseline);
}

TEST_F(NodeCommands, UndoingADeleteKeepsWhatAnEarlierDeleteMarked)
{
    // Deleting the Studio's only child group empties the Studio, which is
    // marked too.
    ASSERT_TRUE(m_stack.push(new KNodeDeleteStateCommand(node(kStand), false)));
    // The lamp holder was flagged hidden before the delete, hence "42:HD"; the delete adds its bit
    // and leaves the other alone.
    EXPECT_EQ(engineState({kStudio, kStand, kLampHolder, kLamp}), "40:D 41:D 42:HD 43:D");
    // The reference for undoing the second delete, which must return to this text and not to the
    // baseline.
    const std::string afterFirst = dump();
    // The camera lives below the Studio, which is already deleted.
    ASSERT_TRUE(m_stack.push(new KNodeDeleteStateCommand(m_manager->cameraNode(vyr::ObjectId(kCamera1)), false)));
    EXPECT_EQ(engineState({kCamera1, kStudio}), "44:D 40:D");
    ASSERT_TRUE(m_stack.undo());
    // Only the camera loses its mark. The Studio was deleted by the first command, so its D must
    // outlast this undo.
    EXPECT_EQ(engineState({kCamera1, kStudio}), "44: 40:D");
    EXPECT_EQ(dump(), afterFirst);
    ASSERT_TRUE(m_stack.undo());
    // The last undo removes the D bits and keeps the H that the lamp holder had from the start.
    EXPECT_EQ(engineState({kStudio, kStand, kLampHolder, kLamp}), "40: 41: 42:H 43:");
    EXPECT_EQ(dump(), m_baseline);
}

TEST_F(NodeCommands, HidingSkipsLockedPartsTheirGroupsAndInactiveModelSets)
{
    // The false argument locks the Bolt alone, leaving its groups unlocked, so what keeps them
    // from being hidden is the locked child.
    node(kBolt)->setLocked(true, false);
    // Body and Holder hold the locked Bolt; Set B and C are inactive; the
    // root and the model sets are never collected; animations left out.
    EXPECT_EQ(KNodeHiddenStateCommand({m_manager->root()}, true, false).affectedIds(),
              ids({kPanel, kWheelsNode, kStudio, kStand, kLampHolder, kLamp}));
    // Without the third argument animations are included, so Spin 1 appears here though it was
    // missing above. The commands name the Wheels part group by kWheelsNode, while the engine
    // probes further down read its item 13 through kWheels.
    EXPECT_EQ(KNodeHiddenStateCommand(node(kBody), true).affectedIds(), ids({kPanel, kSpin, kWheelsNode}));

    KSelection *selection = m_manager->selection();
    // Selected beforehand so that the empty selection after the push proves it was cleared.
    selection->selectNode(node(kPanel), false);
    ASSERT_TRUE(m_stack.push(new KNodeHiddenStateCommand(node(kBody), true)));
    EXPECT_TRUE(selection->nodes().empty());
    // Three siblings take the hidden bit, while the Body and Holder stay shown around the Bolt,
    // which keeps just its L.
    EXPECT_EQ(engineState({kPanel, kSpin, kWheels, kBody, kHolder, kBolt}), "12:H 60:H 13:H 11: 16: 17:L");
    // Undo leaves the selection alone; redo clears it again.
    selection->selectNode(node(kBolt), false);
    ASSERT_TRUE(m_stack.undo());
    EXPECT_EQ(selection->nodes(), std::vector<KNode *>{node(kBolt)});
    EXPECT_EQ(dump(), m_baseline);
    ASSERT_TRUE(m_stack.redo());
    EXPECT_TRUE(selection->nodes().empty());

    // Nothing to change: nothing is kept.
    const int steps = m_stack.count();
    // The redo above left the Panel hidden, so hiding it again has no target and the step count
    // must not move.
    EXPECT_FALSE(m_stack.push(new KNodeHiddenStateCommand(node(kPanel), true)));
    EXPECT_EQ(m_stack.count(), steps);
}

TEST_F(NodeCommands, ShownAloneOnlyWhenNothingElseCanBeHidden)
{
    KNode *lamp = node(kLamp);
    // The parts under the Body are still visible, so hiding others would have an effect.
    EXPECT_FALSE(isShownAlone({lamp}));
    node(kBody)->hide(true, false);
    // Left visible: the Lamp and its groups up to the root.
    EXPECT_TRUE(isShownAlone({lamp}));
    EXPECT_TRUE(isShownAlone({node(kLampHolder), lamp}));
    // Naming a group does not cover what lies below it: with the Stand alone in the list, the Lamp
    // counts as something else that is visible.
    EXPECT_FALSE(isShownAlone({node(kStand)}));
    // Showing the Bolt gives the scene a second visible part, so the Lamp is no longer alone until
    // the Bolt joins the list.
    node(kBolt)->unhide(false, false);
    EXPECT_FALSE(isShownAlone({lamp}));
    EXPECT_TRUE(isShownAlone({lamp, node(kBolt)}));
    // Everything hidden: nothing could be hidden, so nothing is shown alone.
    node(kBolt)->hide(false, false);
    node(kStudio)->hide(true, false);
    EXPECT_FALSE(isShownAlone({lamp}));
}

TEST_F(NodeCommands, UnlockingFreesLockedAncestorsAndLockingStopsAtDeletedNodes)
{
    // Each node is locked singly, which leaves the Panel beside them unlocked as a control.
    for (int id : {kBody, kHolder, kBolt})
        node(id)->setLocked(true, false);
    auto *unlock = new KNodeLockStateCommand(node(kBolt), false);
    // Ancestors first, up to the first one that is not locked.
    EXPECT_EQ(unlock->affectedIds(), ids({kHolder, kBody, kBolt}));
    ASSERT_TRUE(m_stack.push(unlock));
    // The Set A and Panel probes guard against reaching too far: neither was locked, so neither
    // may change in push or undo.
    EXPECT_EQ(engineState({kSetA, kBody, kHolder, kBolt, kPanel}), "10: 11: 16: 17: 12:");
    ASSERT_TRUE(m_stack.undo());
    EXPECT_EQ(engineState({kSetA, kBody, kHolder, kBolt, kPanel}), "10: 11:L 16:L 17:L 12:");

    // Nothing locked at or below the Panel: an empty command, not kept.
    const int steps = m_stack.count();
    EXPECT_TRUE(KNodeLockStateCommand(node(kPanel), false).affectedIds().empty());
    EXPECT_FALSE(m_stack.push(new KNodeLockStateCommand(node(kPanel), false)));
    EXPECT_EQ(m_stack.count(), steps);

    node(kHolder)->setDeleted(true, false);
    // The undo left the Body locked. It is unlocked here so the lock command has something to
    // change; the walk then leaves out the deleted Holder together with the Bolt below it.
    node(kBody)->setLocked(false, false);
    EXPECT_EQ(KNodeLockStateCommand(node(kBody), true).affectedIds(), ids({kBody, kPanel, kSpin, kWheelsNode}));
}

TEST_F(NodeCommands, RenamingAModelSetRenamesTheSetAndSameNamesAreNoStep)
{
    std::vector<KNode *> renamed;
    // Collects the node of each rename signal, so that both the push and the undo can be seen to
    // announce the change.
    QObject::connect(m_manager.get(), &vyrScene_manager::nodeRenamed, [&](KNode *n) { renamed.push_back(n); });
    KModelSetNode *set = m_manager->modelSetById(vyr::ObjectId(kSetA));
    auto *rename = new KNodeRenameCommand(QStringLiteral("Variant"), set);
    // The label depends on the kind of node: a model set gets its own wording, a part gets "Rename
    // Node".
    EXPECT_EQ(rename->text(), QStringLiteral("Rename Model Set"));
    ASSERT_TRUE(m_stack.push(rename));
    EXPECT_STREQ(vyr_group_model_set_name(set->engineGroup()), "Variant");
    // The lookup by name has to follow the rename as well, not just the name stored in the engine.
    EXPECT_EQ(m_manager->modelSetManager()->modelSetByName(QStringLiteral("Variant")), set);
    ASSERT_TRUE(m_stack.undo());
    EXPECT_STREQ(vyr_group_model_set_name(set->engineGroup()), "A");
    // One entry from the push and one from the undo. This is checked before the renames below,
    // which could add entries of their own.
    EXPECT_EQ(renamed, (std::vector<KNode *>{set, set}));

    // Case matters: "panel" is a new name, "Panel" is none.
    EXPECT_FALSE(m_stack.push(new KNodeRenameCommand(QStringLiteral("Panel"), node(kPanel))));
    EXPECT_TRUE(m_stack.push(new KNodeRenameCommand(QStringLiteral("panel"), node(kPanel))));
    EXPECT_STREQ(vyr_object_from_id(m_api->scene_get(), kPanel)->name, "panel");
}

TEST_F(NodeCommands, MovingTheOnlyChildOfACollapsedGroupMovesTheGroupAndUndoPutsItBack)
{
    // The engine keeps its own item order, so it is compared separately from the tree text after
    // each undo.
    const std::vector<uint32_t> bodyItems = engineChildren(kBody);
    // The Bolt is asked for, but its parent Holder is collapsed around it as an only child, so the
    // Holder is what travels.
    auto *move = new KMoveNodesCommand({node(kBolt)}, node(kStudio));
    EXPECT_EQ(move->id(), 32);
    EXPECT_EQ(move->text(), QStringLiteral("Move Nodes"));
    ASSERT_EQ(move->origins().size(), 1u);
    EXPECT_EQ(move->origins()[0].movedId, kHolder);
    EXPECT_EQ(move->origins()[0].parentId, kBody);
    // The previous sibling marks the exact slot to return to. The parent alone would not tell the
    // undo where among the Body's children the Holder belongs.
    EXPECT_EQ(move->origins()[0].previousId, kWheelsNode);
    ASSERT_TRUE(m_stack.push(move));
    EXPECT_EQ(node(kHolder)->parent(), node(kStudio));
    // With no third argument the moved node becomes the first item of its new parent.
    EXPECT_EQ(engineChildren(kStudio).front(), uint32_t(kHolder));
    for (int round = 0; round < 2; ++round) {
        ASSERT_TRUE(m_stack.undo());
        EXPECT_EQ(dump(), m_baseline);
        EXPECT_EQ(engineChildren(kBody), bodyItems);
        ASSERT_TRUE(m_stack.redo());
        EXPECT_EQ(node(kHolder)->parent(), node(kStudio));
    }
}

TEST_F(NodeCommands, MovingAdjacentSiblingsAndUndoingRestoresTheirOrder)
{
    const std::vector<uint32_t> bodyItems = engineChildren(kBody);
    // The third argument is the sibling to insert after, so both nodes should follow the Stand in
    // their given order.
    auto *move = new KMoveNodesCommand({node(kPanel), node(kWheels)}, node(kStudio), node(kStand));
    ASSERT_EQ(move->origins().size(), 2u);
    // The first child has no previous sibling.
    EXPECT_EQ(move->origins()[0].previousId, -1);
    // The recorded neighbour is itself being moved, so this slot can be found again only once the
    // Panel is back under the Body.
    EXPECT_EQ(move->origins()[1].previousId, kPanel);
    ASSERT_TRUE(m_stack.push(move));
    EXPECT_EQ(node(kStudio)->children(), (std::vector<KNode *>{node(kStand), node(kPanel), node(kWheels)}));
    ASSERT_TRUE(m_stack.undo());
    EXPECT_EQ(dump(), m_baseline);
    EXPECT_EQ(engineChildren(kBody), bodyItems);
}

// Model sets live under the scene root, which has no id of its own: a
// reorder of sets is moved there and put back there.
TEST_F(NodeCommands, ModelSetsReorderUnderTheRootAndUndoPutsThemBack)
{
    KNode *root = m_manager->root();
    ASSERT_NE(root, nullptr);
    // The root has other children, such as the Studio, so the order is compared on the model sets
    // alone.
    auto rootSets = [&] {
        std::vector<KNode *> sets;
        for (KNode *child : root->children())
            if (child->isModelSet())
                sets.push_back(child);
        return sets;
    };
    const std::vector<KNode *> before = rootSets();
    ASSERT_EQ(before, (std::vector<KNode *>{node(kSetA), node(kSetB), node(kSetC)}));

    // A null sibling means the front: A, B, C becomes C, A, B.
    auto *move = new KMoveNodesCommand({node(kSetC)}, root, nullptr);
    ASSERT_EQ(move->origins().size(), 1u);
    // The flag stands in for a parent id, which the root cannot supply.
    EXPECT_TRUE(move->origins()[0].parentIsRoot);
    ASSERT_TRUE(m_stack.push(move));
    EXPECT_EQ(rootSets(), (std::vector<KNode *>{node(kSetC), node(kSetA), node(kSetB)}));
    EXPECT_EQ(node(kSetC)->parent(), root);
    for (int round = 0; round < 2; ++round) {
        ASSERT_TRUE(m_stack.undo());
        EXPECT_EQ(rootSets(), before);
        EXPECT_EQ(dump(), m_baseline);
        ASSERT_TRUE(m_stack.redo());
        EXPECT_EQ(rootSets(), (std::vector<KNode *>{node(kSetC), node(kSetA), node(kSetB)}));
    }
}

TEST_F(NodeCommands, MoveResolvesIdsAfterRebuildAndDoesNothingWithoutTarget)
{
    auto *move = new KMoveNodesCommand({node(kPanel)}, node(kStudio));
    // Rebuilding after the command was made replaces the nodes it was given, so the push works
    // only if the command finds them again by id.
    m_manager->rebuild();
    // The undo is compared with this tree, the one the push really changed.
    const std::string rebuilt = dump();
    ASSERT_TRUE(m_stack.push(move));
    EXPECT_EQ(node(kPanel)->parent(), node(kStudio));
    ASSERT_TRUE(m_stack.undo());
    EXPECT_EQ(dump(), rebuilt);

    KMoveNodesCommand orphan({node(kPanel)}, node(kStudio));
    // With the tree gone neither the Panel nor the Studio can be found, and redo has to report
    // false instead of using old nodes.
    m_manager->clear();
    EXPECT_FALSE(orphan.redo());
}
