// Copies parts and groups into a model set as one undo step. Undo
// soft-deletes the copies; a later redo brings the same copies back instead
// of copying again.
#pragma once

#include <cstdint>
#include <vector>

#include "vyrcore/kundocommand.h"

class KModelSetNode;
class KNode;
class vyrScene_manager;

class KCopyToModelSetCommand : public KUndoCommand {
public:
    static constexpr KCommandId kId = 16;

    KCopyToModelSetCommand(const std::vector<KNode *> &nodes, KModelSetNode *target);

    // False when nothing was (or is) copied.
    bool redo() override;
    bool undo() override;
    bool hasRedo() const override { return true; }

    const std::vector<uint32_t> &copies() const { return m_copies; }

private:
    std::vector<KNode *> copiedNodes() const;

    int32_t m_target = -1;
    std::vector<uint32_t> m_sources;
    std::vector<uint32_t> m_copies;
    vyrScene_manager *m_sceneManager = nullptr;
};
