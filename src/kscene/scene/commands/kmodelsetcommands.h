// Undoable edits of whole model sets. Both keep model-set ids and resolve
// them at every undo and redo, so they survive rebuilds of the node tree.
#pragma once

#include <cstdint>
#include <vector>

#include "rtapi/values/vyrids.h"
#include "vyrcore/kundocommand.h"

class KModelSetNode;
class vyrScene_manager;

// Makes exactly the given sets active; undo brings back the sets that were
// active at construction. Sets that no longer exist are skipped.
class KModelSetActivateCommand : public KUndoCommand {
public:
    KModelSetActivateCommand(std::vector<KModelSetNode *> sets, vyrScene_manager *sceneManager);

    bool undo() override;
    bool redo() override;
    bool hasRedo() const override { return true; }

private:
    bool activate(const std::vector<vyr::ObjectId> &ids);

    std::vector<vyr::ObjectId> m_previousIds;
    std::vector<vyr::ObjectId> m_newIds;
    vyrScene_manager *m_sceneManager = nullptr;
};

// Soft-deletes one model set and keeps a set active afterwards; undo
// restores the set and its own active state only.
class KModelSetDeleteCommand : public KUndoCommand {
public:
    explicit KModelSetDeleteCommand(KModelSetNode *modelSet);

    bool undo() override;
    bool redo() override;
    bool hasRedo() const override { return true; }

private:
    // False when no set was left to keep active.
    bool keepOneSetActive();

    vyr::ObjectId m_modelSetId;
    bool m_wasActive = false;
    vyrScene_manager *m_sceneManager = nullptr;
    // The last redo cleared the active set's name in the render settings.
    bool m_clearedActiveName = false;
};
