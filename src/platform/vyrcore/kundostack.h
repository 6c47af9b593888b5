// The document's undo history. push applies a command at once (its redo)
// and keeps it as one step; commands pushed between beginMacro and endMacro
// form a single step. A command whose redo reports nothing done at push is
// not kept: there is nothing to undo.
#pragma once

#include <QtCore/QObject>
#include <QtCore/QString>

#include <memory>
#include <vector>

#include "vyrcore/kundocommand.h"

class KUndoStack : public QObject {
    Q_OBJECT
public:
    explicit KUndoStack(QObject *parent = nullptr);
    ~KUndoStack() override;

    // Takes ownership (also on failure) and runs the command's redo; the
    // result is that redo's. A command with the same id as the step before
    // it is offered to that step's mergeWith and dropped when merged.
    bool push(KUndoCommand *command);

    // Nest; the outermost pair makes one step with the outermost text.
    void beginMacro(const QString &text);
    void endMacro();
    bool isMacroOpen() const { return !m_openMacros.empty(); }
    // Closes the innermost open macro and drops what it holds without
    // undoing it, for a caller that has put the document back itself: an
    // outer macro keeps what it held before, and without one the history
    // and its redo steps stay as they were before the macro began.
    void discardMacro();

    // One step back or forward; false when there is no step (or a macro is
    // open), else the command's own answer. The position moves either way.
    bool undo();
    bool redo();
    bool canUndo() const;
    // True while a step's undo or redo (not a push) is running.
    bool isUndoing() const { return m_undoing; }
    bool isRedoing() const { return m_redoing; }
    bool canRedo() const;
    QString undoText() const;
    QString redoText() const;

    // Number of applied steps; setIndex undoes or redoes up to the
    // position (clamped to 0..count).
    int index() const { return m_index; }
    void setIndex(int index);
    int count() const { return static_cast<int>(m_steps.size()); }
    const KUndoCommand *command(int index) const;

    // The clean state marks the position at which the document was saved;
    // -1 when that position no longer exists in the history.
    void setClean();
    bool isClean() const;
    int cleanIndex() const { return m_cleanIndex; }

    // Deletes every step; the empty history is clean.
    void clear();

    // Switched off, the stack records nothing: a pushed command is done
    // and dropped, macros are not opened. Switching it off clears the
    // history (what was recorded would no longer undo onto the document).
    void setEnabled(bool enabled);
    bool isEnabled() const { return m_enabled; }

signals:
    void indexChanged(int index);
    void cleanChanged(bool clean);

private:
    void dropRedoSteps();
    bool tryMerge(KUndoCommand *top, const KUndoCommand *command);
    void changeIndex(int index);
    void setCleanIndex(int index);

    std::vector<std::unique_ptr<KUndoCommand>> m_steps;
    // The outermost open macro; nested ones are its descendants, listed
    // innermost last in m_openMacros.
    std::unique_ptr<KUndoCommand> m_macro;
    std::vector<KUndoCommand *> m_openMacros;
    int m_index = 0;
    int m_cleanIndex = 0;
    bool m_undoing = false;
    bool m_redoing = false;
    bool m_enabled = true;
    // Macros begun while switched off, still to be ended.
    int m_skippedMacros = 0;
};
