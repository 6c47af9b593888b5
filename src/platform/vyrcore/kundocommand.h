// Base of every undoable edit. A command may own child commands: the base
// redo runs them in order and the base undo in reverse, so a subclass with
// children calls the base after its own redo step and before its own undo
// step.
#pragma once

#include <QtCore/QString>

#include <memory>
#include <vector>

using KCommandId = int;

class KUndoCommand {
public:
    KUndoCommand(KCommandId id, const QString &text, KUndoCommand *parent = nullptr);
    explicit KUndoCommand(KCommandId id, KUndoCommand *parent = nullptr);
    virtual ~KUndoCommand();
    KUndoCommand(const KUndoCommand &) = delete;
    KUndoCommand &operator=(const KUndoCommand &) = delete;

    // True when the command was applied; false when it had nothing to do or
    // its target is gone. The base answers for its children: true when
    // every child succeeded (also when there are none).
    virtual bool undo();
    virtual bool redo();
    virtual bool hasRedo() const;
    // Folds a later command with the same id into this one; true when it
    // did, and the later one is then dropped. The base never merges.
    virtual bool mergeWith(const KUndoCommand *other);

    KCommandId id() const { return m_id; }
    QString text() const { return m_text; }
    void setText(const QString &text) { m_text = text; }

    int childCount() const { return static_cast<int>(m_children.size()); }
    const KUndoCommand *child(int index) const;

    static QString tr(const char *text, const char *disambiguation = nullptr, int n = -1);

private:
    friend class KUndoStack;
    // Takes ownership.
    void appendChild(std::unique_ptr<KUndoCommand> child);
    KUndoCommand *lastChild() const;
    // Null without children.
    std::unique_ptr<KUndoCommand> takeLastChild();

    KCommandId m_id;
    QString m_text;
    std::vector<std::unique_ptr<KUndoCommand>> m_children;
};
