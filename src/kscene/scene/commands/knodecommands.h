// Undoable state edits of existing nodes and the undo record of a created
// node. Commands keep node ids, never node pointers, and resolve them
// through the scene manager's node map at every undo and redo, so they
// survive rebuilds of the node objects. Nothing is removed from the tree:
// deletion is a flag the node mirrors into the engine.
#pragma once

#include <cstdint>
#include <vector>

#include <QtCore/QString>

#include "vyrcore/kundocommand.h"

class KNode;
class vyrScene_manager;

// Soft deletion of nodes and of what lies below them; with includeEvents an
// animation takes the live animations of its link id along.
class KNodeDeleteStateCommand : public KUndoCommand {
public:
    KNodeDeleteStateCommand(const std::vector<KNode *> &nodes, bool includeEvents);
    KNodeDeleteStateCommand(KNode *node, bool includeEvents);

    bool undo() override;
    bool redo() override;
    bool hasRedo() const override { return true; }

    const std::vector<int32_t> &affectedIds() const { return m_affectedIds; }

private:
    std::vector<int32_t> m_givenIds;
    std::vector<int32_t> m_affectedIds;
    vyrScene_manager *m_sceneManager = nullptr;
    // What the last redo turned deleted (affected nodes and emptied
    // ancestors); undo restores only these, never what other commands
    // deleted before.
    std::vector<int32_t> m_markedIds;
};

// The undo record of a node the caller has just created and added: the push
// changes nothing, undo soft-deletes the node, redo restores it.
class KNodeVisibilityCommand : public KUndoCommand {
public:
    enum Kind : int32_t {
        AddedAnimation = 0,
        PastedAnimation = 1,
        DuplicatedNode = 2,
    };

    KNodeVisibilityCommand(int kind, KNode *node, KUndoCommand *parent = nullptr);

    bool undo() override;
    bool redo() override;
    bool hasRedo() const override { return true; }

private:
    // A duplicated node comes back with its whole subtree.
    bool recursive() const { return m_kind == DuplicatedNode; }

    int32_t m_kind = AddedAnimation;
    int32_t m_nodeId = -1;
    bool m_firstRedoPending = true;
    vyrScene_manager *m_sceneManager = nullptr;
};

class KNodeHiddenStateCommand : public KUndoCommand {
public:
    KNodeHiddenStateCommand(const std::vector<KNode *> &nodes, bool hide, bool includeAnimations);
    // Animations included.
    KNodeHiddenStateCommand(KNode *node, bool hide);

    bool undo() override;
    bool redo() override;
    bool hasRedo() const override { return true; }

    const std::vector<int32_t> &affectedIds() const { return m_affectedIds; }

private:
    void apply(bool hide);

    std::vector<int32_t> m_affectedIds;
    vyrScene_manager *m_sceneManager = nullptr;
    bool m_hide = true;
};

// True when, apart from the nodes and their ancestors, nothing that could be
// hidden is visible; false for an empty list or a scene where nothing can be
// hidden.
bool isShownAlone(const std::vector<KNode *> &nodes);

class KNodeLockStateCommand : public KUndoCommand {
public:
    KNodeLockStateCommand(const std::vector<KNode *> &nodes, bool lock);
    KNodeLockStateCommand(KNode *node, bool lock);

    bool undo() override;
    bool redo() override;
    bool hasRedo() const override { return true; }

    const std::vector<int32_t> &affectedIds() const { return m_affectedIds; }

private:
    void apply(bool lock);

    bool m_lock = true;
    std::vector<int32_t> m_affectedIds;
    vyrScene_manager *m_sceneManager = nullptr;
};

// A node of the list, or one below it, is locked (deleted subtrees aside).
bool anyNodeLocked(const std::vector<KNode *> &nodes);

class KNodeRenameCommand : public KUndoCommand {
public:
    KNodeRenameCommand(const QString &newName, KNode *node);

    bool undo() override;
    bool redo() override;
    bool hasRedo() const override { return true; }

private:
    QString m_oldName;
    QString m_newName;
    int32_t m_nodeId = -1;
    vyrScene_manager *m_sceneManager = nullptr;
};
