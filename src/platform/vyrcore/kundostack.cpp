/*
 * Keeps edits as a list with a position: steps before m_index are applied, those from it on can be
 * redone. A new command runs first, then goes into the innermost open macro, merges into the step
 * before the position, or becomes a step of its own. Nested macros hang inside m_macro until the
 * outermost endMacro moves the tree into m_steps. Steps move the position through changeIndex and
 * the clean mark moves through setCleanIndex, so cleanChanged follows the comparison of the two;
 * clear resets both itself.
 */
#include "vyrcore/kundostack.h"

#include <algorithm>

namespace {
// Macros are containers; they never merge with what is pushed after them.
constexpr KCommandId kMacroId = -1;
} // namespace

KUndoStack::KUndoStack(QObject *parent) : QObject(parent) {}

KUndoStack::~KUndoStack() = default;

bool KUndoStack::push(KUndoCommand *command)
{
    // Owned from the start, so a return that does not hand the command on deletes it.
    std::unique_ptr<KUndoCommand> owned(command);
    if (!owned || !owned->redo())
        return false;
    if (!m_enabled)
        return true;
    if (!m_openMacros.empty()) {
        KUndoCommand *macro = m_openMacros.back();
        // Inside a macro only its latest child can take the merge, and the redo steps stay until
        // endMacro knows that the macro holds something.
        if (!tryMerge(macro->lastChild(), owned.get()))
            macro->appendChild(std::move(owned));
        return true;
    }
    // Must come before the merge and the append, as the new edit replaces the redo steps: with 3
    // steps at index 1, the last two go, and an unmerged push leaves 2 steps at index 2.
    dropRedoSteps();
    KUndoCommand *top = m_index > 0 ? m_steps[static_cast<size_t>(m_index - 1)].get() : nullptr;
    if (tryMerge(top, owned.get())) {
        // The step the document was saved at now holds more than was saved.
        if (m_cleanIndex == m_index)
            setCleanIndex(-1);
        return true;
    }
    m_steps.push_back(std::move(owned));
    changeIndex(m_index + 1);
    return true;
}

void KUndoStack::beginMacro(const QString &text)
{
    if (!m_enabled) {
        // Counted so that the matching endMacro passes silently, even if the stack is switched on
        // in between.
        ++m_skippedMacros;
        return;
    }
    auto macro = std::make_unique<KUndoCommand>(kMacroId, text);
    KUndoCommand *raw = macro.get();
    if (m_openMacros.empty())
        m_macro = std::move(macro);
    else
        m_openMacros.back()->appendChild(std::move(macro));
    m_openMacros.push_back(raw);
}

void KUndoStack::endMacro()
{
    // A macro opened after switching on again lies inside the skipped ones, so open macros are
    // closed first.
    if (m_skippedMacros > 0 && m_openMacros.empty()) {
        --m_skippedMacros;
        return;
    }
    if (m_openMacros.empty()) {
        qWarning("KUndoStack::endMacro: no macro is open");
        return;
    }
    m_openMacros.pop_back();
    if (!m_openMacros.empty())
        return;
    std::unique_ptr<KUndoCommand> step = std::move(m_macro);
    // A macro that applied nothing leaves the history (and its redo steps)
    // as it was.
    if (step->childCount() == 0)
        return;
    dropRedoSteps();
    m_steps.push_back(std::move(step));
    changeIndex(m_index + 1);
}

void KUndoStack::discardMacro()
{
    if (m_openMacros.empty())
        return;
    m_openMacros.pop_back();
    // Nothing reaches a macro while a nested one is open: the nested one is
    // its last child.
    if (m_openMacros.empty())
        m_macro.reset();
    else
        m_openMacros.back()->takeLastChild();
}

bool KUndoStack::undo()
{
    if (!canUndo())
        return false;
    KUndoCommand *step = m_steps[static_cast<size_t>(m_index - 1)].get();
    m_undoing = true;
    const bool ok = step->undo();
    m_undoing = false;
    changeIndex(m_index - 1);
    return ok;
}

bool KUndoStack::redo()
{
    if (!canRedo())
        return false;
    KUndoCommand *step = m_steps[static_cast<size_t>(m_index)].get();
    m_redoing = true;
    const bool ok = step->redo();
    m_redoing = false;
    changeIndex(m_index + 1);
    return ok;
}

bool KUndoStack::canUndo() const { return m_openMacros.empty() && m_index > 0; }

bool KUndoStack::canRedo() const { return m_openMacros.empty() && m_index < count(); }

QString KUndoStack::undoText() const
{
    const KUndoCommand *step = command(m_index - 1);
    return step ? step->text() : QString();
}

QString KUndoStack::redoText() const
{
    const KUndoCommand *step = command(m_index);
    return step ? step->text() : QString();
}

void KUndoStack::setIndex(int index)
{
    if (!m_openMacros.empty()) {
        qWarning("KUndoStack::setIndex: a macro is open");
        return;
    }
    index = std::clamp(index, 0, count());
    // Ends even when a step fails, as undo and redo move the position by one regardless.
    while (m_index > index)
        undo();
    while (m_index < index)
        redo();
}

const KUndoCommand *KUndoStack::command(int index) const
{
    if (index < 0 || index >= count())
        return nullptr;
    return m_steps[static_cast<size_t>(index)].get();
}

void KUndoStack::setClean() { setCleanIndex(m_index); }

bool KUndoStack::isClean() const { return m_cleanIndex == m_index; }

void KUndoStack::setEnabled(bool enabled)
{
    if (enabled == m_enabled)
        return;
    // Macros open now are ended by their callers as skipped ones.
    if (!enabled) {
        m_skippedMacros += int(m_openMacros.size());
        clear();
    }
    m_enabled = enabled;
}

void KUndoStack::clear()
{
    // Read before the reset, which makes both indices 0 and so leaves the stack clean.
    const bool wasClean = isClean();
    m_openMacros.clear();
    m_macro.reset();
    m_steps.clear();
    m_index = 0;
    m_cleanIndex = 0;
    emit indexChanged(0);
    if (!wasClean)
        emit cleanChanged(true);
}

void KUndoStack::dropRedoSteps()
{
    if (m_index >= count())
        return;
    // A clean mark among the steps to be erased can no longer be reached; one equal to m_index
    // survives.
    if (m_cleanIndex > m_index)
        setCleanIndex(-1);
    m_steps.erase(m_steps.begin() + m_index, m_steps.end());
}

bool KUndoStack::tryMerge(KUndoCommand *top, const KUndoCommand *command)
{
    // mergeWith is asked only after the ids match, so an override can rely on that.
    return top && top->id() == command->id() && top->mergeWith(command);
}

void KUndoStack::changeIndex(int index)
{
    // With the clean mark at 2, going from 2 to 1 emits cleanChanged(false) as well; going on to 0
    // emits only indexChanged.
    const bool wasClean = isClean();
    m_index = index;
    emit indexChanged(index);
    if (isClean() != wasClean)
        emit cleanChanged(!wasClean);
}

void KUndoStack::setCleanIndex(int index)
{
    const bool wasClean = isClean();
    m_cleanIndex = index;
    if (isClean() != wasClean)
        emit cleanChanged(!wasClean);
}
