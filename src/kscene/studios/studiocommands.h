// The undo commands of the studios: the two halves that frame a switch,
// creation and deletion, and one sub-material choice made by a switch.
#pragma once

#include <cstdint>
#include <memory>

#include "kscene/studios/studioid.h"
#include "vyrcore/kundocommand.h"

namespace studios {

class IStudiosModule;
class StudioManager;

class StudioActivateCommand : public KUndoCommand {
public:
    static constexpr KCommandId kId = 141;
    // The first opens a switch (busy on redo), the last closes it.
    StudioActivateCommand(StudioManager *manager, vyr::StudioId studioId, bool isFirst);
    bool undo() override;
    bool redo() override;

private:
    void applyActive(vyr::StudioId id);

    StudioManager *m_manager;
    std::shared_ptr<IStudiosModule> m_module;
    vyr::StudioId m_studioId;
    vyr::StudioId m_previousStudioId = -1;
    bool m_isFirst;
};

class StudioCreateCommand : public KUndoCommand {
public:
    static constexpr KCommandId kId = 140;
    StudioCreateCommand(StudioManager *manager, vyr::StudioId id);
    bool undo() override;
    bool redo() override;

private:
    StudioManager *m_manager;
    vyr::StudioId m_id;
};

class StudioDeleteCommand : public KUndoCommand {
public:
    static constexpr KCommandId kId = 139;
    StudioDeleteCommand(StudioManager *manager, vyr::StudioId id);
    bool undo() override;
    bool redo() override;

private:
    StudioManager *m_manager;
    vyr::StudioId m_id;
};

// A multi-material shows another of its sub-materials; undo shows the one
// it showed before.
class StudioSubMaterialCommand : public KUndoCommand {
public:
    static constexpr KCommandId kId = 39;
    StudioSubMaterialCommand(StudioManager *manager, uint32_t materialId, uint32_t subId);
    bool undo() override;
    bool redo() override;

private:
    bool show(int64_t subId);

    StudioManager *m_manager;
    uint32_t m_materialId;
    uint32_t m_subId;
    int64_t m_previousSubId;
};

} // namespace studios
