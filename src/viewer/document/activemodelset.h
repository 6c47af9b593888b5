// The model sets that stay active beside the configurator's choice: those
// of the active studio, so that a product click does not switch off the
// studio's own sets (a room, a floor) while it swaps the product's.
#pragma once

#include "kscene/configurator/configuratormodel.h"

class vyrScene_manager;

namespace studios {
class IStudioManager;
}

namespace viewer {

class ActiveModelSet : public Configurator::IActiveModelSetInterface {
public:
    ActiveModelSet(studios::IStudioManager *studios, vyrScene_manager *sceneManager)
        : m_studios(studios), m_sceneManager(sceneManager)
    {
    }

    // The active studio's model sets in the studio's order; ids without a
    // node in the scene are left out. Empty without an active studio.
    QList<KModelSetNode *> activeModelSets() override;

private:
    studios::IStudioManager *m_studios;
    vyrScene_manager *m_sceneManager;
};

} // namespace viewer
