// The undo history driven by small scripts over a document of named
// integer slots.
#include <gtest/gtest.h>

#include <QtTest/QSignalSpy>

#include <map>
#include <sstream>
#include <string>

#include "support/testsupport.h"
#include "vyrcore/kundostack.h"

namespace {

using Doc = std::map<char, int>;

// Sets one slot. Lower-case slots share an id and merge with the next set
// of the same slot; upper-case slots never merge. Setting a slot to the
// value it has does nothing and reports so.
class SetCommand : public KUndoCommand {
public:
    SetCommand(Doc &doc, char slot, int value, std::string *log = nullptr, KUndoCommand *parent = nullptr)
        : KUndoCommand(std::islower(static_cast<unsigned char>(slot)) ? 1 : 2, parent), m_doc(doc), m_slot(slot),
          m_value(value), m_log(log)
    {
    }
    bool redo() override
    {
        m_old = m_doc[m_slot];
        if (m_old == m_value)
            return false;
        set(m_value);
        return true;
    }
    bool undo() override
    {
        set(m_old);
        return true;
    }
    bool mergeWith(const KUndoCommand *other) override
    {
        auto *o = static_cast<const SetCommand *>(other);
        if (id() != 1 || o->m_slot != m_slot)
            return false;
        m_value = o->m_value;
        return true;
    }

private:
    void set(int v)
    {
        m_doc[m_slot] = v;
        if (m_log)
            *m_log += std::string(1, m_slot) + "=" + std::to_string(v) + " ";
    }
    Doc &m_doc;
    char m_slot;
    int m_value;
    int m_old = 0;
    std::string *m_log;
};

std::string show(const Doc &doc)
{
    std::string out;
    for (auto &[slot, value] : doc)
        if (value != 0)
            out += (out.empty() ? "" : " ") + std::string(1, slot) + "=" + std::to_string(value);
    return out;
}

// Tokens: "a=1" push, "(" beginMacro, ")" endMacro, "<" undo, ">" redo,
// "iN" setIndex, "c" setClean, "x" clear. Returns the results of push,
// undo and redo as 1/0.
std::string run(KUndoStack &stack, Doc &doc, const std::string &script)
{
    std::istringstream in(script);
    std::string token, results;
    auto note = [&](bool ok) { results += ok ? '1' : '0'; };
    while (in >> token) {
        if (token == "(")
            stack.beginMacro(QStringLiteral("macro"));
        else if (token == ")")
            stack.endMacro();
        else if (token == "<")
            note(stack.undo());
        else if (token == ">")
            note(stack.redo());
        else if (token == "c")
            stack.setClean();
        else if (token == "x")
            stack.clear();
        else if (token[0] == 'i')
            stack.setIndex(std::stoi(token.substr(1)));
        else
            note(stack.push(new SetCommand(doc, token[0], std::stoi(token.substr(2)))));
    }
    return results;
}

struct Case {
    const char *name;
    const char *script;
    const char *results;
    const char *doc;
    int index;
    int count;
    bool clean;
};

const Case kCases[] = {
    {"push merges with the step before", "a=1 a=2", "11", "a=2", 1, 1, false},
    {"undo of a merged step restores the first old value", "a=1 a=2 <", "111", "", 0, 1, true},
    {"other slots do not merge", "a=1 b=2", "11", "a=1 b=2", 2, 2, false},
    {"commands keeping the base mergeWith never merge", "A=1 A=2 <", "111", "A=1", 1, 2, false},
    {"a redo that does nothing is not kept", "A=0", "0", "", 0, 0, true},
    {"nothing to undo or redo", "< >", "00", "", 0, 0, true},
    {"a macro is one step", "( a=1 B=2 ) <", "111", "", 0, 1, true},
    {"a macro redoes as one step", "( a=1 B=2 ) < >", "1111", "B=2 a=1", 1, 1, false},
    {"nested macros form one step", "( a=1 ( B=2 ) C=3 ) <", "1111", "", 0, 1, true},
    {"pushes merge inside a macro", "( a=1 a=2 ) <", "111", "", 0, 1, true},
    {"undo is refused while a macro is open", "( A=1 < )", "10", "A=1", 1, 1, false},
    {"an empty macro keeps the redo steps", "A=1 < ( ) >", "111", "A=1", 1, 1, false},
    {"a push after undo drops the redo steps", "A=1 B=2 < C=3 >", "11110", "A=1 C=3", 2, 2, false},
    {"a push after undo merges with the step now on top", "a=1 B=2 < a=3", "1111", "a=3", 1, 1, false},
    {"an undone step takes in nothing", "a=1 < a=2 >", "1110", "a=2", 1, 1, false},
    {"setIndex undoes back", "A=1 B=2 C=3 i1", "111", "A=1", 1, 3, false},
    {"setIndex redoes forward", "A=1 B=2 C=3 i0 i2", "111", "A=1 B=2", 2, 3, false},
    {"setIndex clamps", "A=1 B=2 i-4 i9", "11", "A=1 B=2", 2, 2, false},
    {"back at the saved step is clean", "A=1 c B=2 <", "111", "A=1", 1, 2, true},
    {"away from the saved step is not clean", "A=1 c B=2", "11", "A=1 B=2", 2, 2, false},
    {"dropping the saved step loses the clean state", "A=1 B=2 c < C=3 <", "11111", "A=1", 1, 2, false},
    {"merging into the saved step loses the clean state", "a=1 c a=2 <", "111", "", 0, 1, false},
    {"clear forgets the history, not the document", "A=1 B=2 x <", "110", "A=1 B=2", 0, 0, true},
};

void PrintTo(const Case &c, std::ostream *os) { *os << c.name; }

class UndoStackCase : public ::testing::TestWithParam<Case> {};

} // namespace

TEST_P(UndoStackCase, Script)
{
    const Case &c = GetParam();
    KUndoStack stack;
    Doc doc;
    EXPECT_EQ(run(stack, doc, c.script), c.results);
    EXPECT_EQ(show(doc), c.doc);
    EXPECT_EQ(stack.index(), c.index);
    EXPECT_EQ(stack.count(), c.count);
    EXPECT_EQ(stack.isClean(), c.clean);
}

INSTANTIATE_TEST_SUITE_P(KUndoStack, UndoStackCase, ::testing::ValuesIn(kCases), testsupport::CaseName());

TEST(KUndoStack, ChildrenRedoInOrderAndUndoInReverse)
{
    Doc doc;
    std::string log;
    auto *parent = new KUndoCommand(7, QStringLiteral("Both"));
    new SetCommand(doc, 'A', 1, &log, parent);
    new SetCommand(doc, 'B', 2, &log, parent);
    ASSERT_EQ(parent->childCount(), 2);
    KUndoStack stack;
    EXPECT_TRUE(stack.push(parent));
    EXPECT_EQ(stack.undoText(), "Both");
    EXPECT_TRUE(stack.undo());
    EXPECT_EQ(log, "A=1 B=2 B=0 A=0 ");
    EXPECT_EQ(stack.redoText(), "Both");
}

// Logs its redo, undo and the merges offered to it; merges all it is offered.
class Logged : public KUndoCommand {
public:
    Logged(std::string &log, char name) : KUndoCommand(5), m_log(log), m_name(name) {}
    bool redo() override
    {
        m_log += std::string(1, m_name) + ".redo ";
        return true;
    }
    bool undo() override
    {
        m_log += std::string(1, m_name) + ".undo ";
        return true;
    }
    bool mergeWith(const KUndoCommand *other) override
    {
        m_log += std::string(1, m_name) + ".merge(" + std::string(1, static_cast<const Logged *>(other)->m_name) + ") ";
        return true;
    }

private:
    std::string &m_log;
    char m_name;
};

// The pushed command is done first and only then offered to the step on
// top: a merge may rely on what the redo did, and the push alone applies it.
TEST(KUndoStack, AMergeIsOfferedAfterThePushedCommandsRedo)
{
    std::string log;
    KUndoStack stack;
    EXPECT_TRUE(stack.push(new Logged(log, 'p')));
    EXPECT_TRUE(stack.push(new Logged(log, 'q')));
    EXPECT_EQ(log, "p.redo q.redo p.merge(q) ");
    EXPECT_EQ(stack.count(), 1);
    log.clear();
    EXPECT_TRUE(stack.undo());
    EXPECT_EQ(log, "p.undo ") << "the merged step undoes once";
}

TEST(KUndoStack, SignalsFollowIndexAndCleanState)
{
    Doc doc;
    KUndoStack stack;
    QSignalSpy index(&stack, &KUndoStack::indexChanged);
    QSignalSpy clean(&stack, &KUndoStack::cleanChanged);
    run(stack, doc, "A=1 <");
    ASSERT_EQ(index.count(), 2);
    EXPECT_EQ(index.at(0).at(0).toInt(), 1);
    EXPECT_EQ(index.at(1).at(0).toInt(), 0);
    ASSERT_EQ(clean.count(), 2);
    EXPECT_FALSE(clean.at(0).at(0).toBool());
    EXPECT_TRUE(clean.at(1).at(0).toBool());
}

// A caller that puts the document back itself drops its macro: the history,
// its redo steps and the clean mark stay as they were.
TEST(KUndoStack, ADiscardedMacroLeavesTheHistoryAsItWas)
{
    Doc doc;
    KUndoStack stack;
    stack.push(new SetCommand(doc, 'A', 1));
    stack.push(new SetCommand(doc, 'B', 2));
    stack.setClean();
    stack.undo();
    const KUndoCommand *first = stack.command(0), *second = stack.command(1);
    QSignalSpy index(&stack, &KUndoStack::indexChanged);

    stack.beginMacro(QStringLiteral("Batch"));
    stack.push(new SetCommand(doc, 'C', 3));
    stack.push(new SetCommand(doc, 'C', 0));
    stack.discardMacro();

    EXPECT_FALSE(stack.isMacroOpen());
    EXPECT_EQ(stack.count(), 2);
    EXPECT_EQ(stack.index(), 1);
    EXPECT_EQ(stack.command(0), first);
    EXPECT_EQ(stack.command(1), second);
    EXPECT_FALSE(stack.isClean());
    EXPECT_EQ(index.count(), 0);
    EXPECT_TRUE(stack.redo());
    EXPECT_EQ(doc['B'], 2);
    EXPECT_TRUE(stack.isClean());

    stack.discardMacro(); // nothing open: nothing happens
    EXPECT_EQ(stack.count(), 2);
}

// Inside someone else's macro only the inner one goes: the outer keeps what
// it held and still closes as one step.
TEST(KUndoStack, ADiscardedNestedMacroLeavesTheOuterOneOpen)
{
    Doc doc;
    std::string log;
    KUndoStack stack;
    stack.push(new SetCommand(doc, 'A', 1));

    stack.beginMacro(QStringLiteral("Outer"));
    stack.push(new SetCommand(doc, 'B', 2, &log));
    stack.beginMacro(QStringLiteral("Inner"));
    stack.push(new SetCommand(doc, 'C', 3, &log));
    stack.beginMacro(QStringLiteral("Innermost"));
    stack.push(new SetCommand(doc, 'D', 4, &log));
    stack.discardMacro();
    stack.discardMacro();
    // The inner caller put its slots back itself.
    doc['C'] = 0;
    doc['D'] = 0;

    ASSERT_TRUE(stack.isMacroOpen());
    stack.push(new SetCommand(doc, 'E', 5, &log));
    stack.endMacro();
    EXPECT_FALSE(stack.isMacroOpen());
    ASSERT_EQ(stack.count(), 2);
    EXPECT_EQ(stack.undoText(), QStringLiteral("Outer"));
    EXPECT_EQ(stack.command(1)->childCount(), 2) << "B and E, not the discarded macros";

    log.clear();
    EXPECT_TRUE(stack.undo());
    EXPECT_EQ(log, "E=0 B=0 ");
    EXPECT_EQ(show(doc), "A=1");
}

// Switched off, the stack applies what is pushed and records nothing, also
// inside macros begun before or after; switching off forgets the history.
TEST(KUndoStackEnabled, SwitchedOffItAppliesAndRecordsNothing)
{
    Doc doc;
    KUndoStack stack;
    EXPECT_TRUE(stack.isEnabled());
    ASSERT_TRUE(stack.push(new SetCommand(doc, 'A', 1)));
    EXPECT_EQ(stack.count(), 1);
    stack.beginMacro(QStringLiteral("open"));
    stack.setEnabled(false);
    EXPECT_FALSE(stack.isEnabled());
    EXPECT_EQ(stack.count(), 0) << "switching off forgets the history";
    EXPECT_FALSE(stack.canUndo());
    EXPECT_TRUE(stack.push(new SetCommand(doc, 'B', 2)));
    EXPECT_EQ(doc['B'], 2) << "the command was done";
    stack.beginMacro(QStringLiteral("skipped"));
    EXPECT_TRUE(stack.push(new SetCommand(doc, 'C', 3)));
    stack.endMacro();
    stack.endMacro();
    EXPECT_EQ(stack.count(), 0);
    EXPECT_FALSE(stack.isMacroOpen());
    stack.setEnabled(true);
    ASSERT_TRUE(stack.push(new SetCommand(doc, 'D', 4)));
    EXPECT_EQ(stack.count(), 1);
    ASSERT_TRUE(stack.undo());
    EXPECT_EQ(doc['D'], 0);
    EXPECT_EQ(doc['C'], 3) << "what was done switched off stays";
}
