/*
 * Finds the active studio through the studio manager and turns its set ids into nodes through the
 * scene manager.
 */
#include "viewer/document/activemodelset.h"

#include "kscene/scene/document/vyrscenemanager.h"
#include "kscene/scene/nodes/kmodelsetnode.h"
#include "kscene/studios/istudiomanager.h"
#include "kscene/studios/studio.h"

namespace viewer {

QList<KModelSetNode *> ActiveModelSet::activeModelSets()
{
    QList<KModelSetNode *> sets;
    if (!m_studios || !m_sceneManager)
        return sets;
    const vyr::StudioId id = m_studios->activeStudioId();
    // The id -1 stands for no active studio.
    if (id == -1)
        return sets;
    const studios::StudioPtr studio = m_studios->studio(id);
    if (!studio)
        return sets;
    // The ids are unsigned here but ObjectId takes a signed value, so 0xFFFFFFFF is looked up as
    // -1.
    for (const uint32_t setId : studio->modelSets())
        if (KModelSetNode *set = m_sceneManager->modelSetById(vyr::ObjectId(int32_t(setId))))
            sets.append(set);
    return sets;
}

} // namespace viewer
