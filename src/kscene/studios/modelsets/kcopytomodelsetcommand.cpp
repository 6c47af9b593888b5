/*
 * Keeps object ids instead of node pointers between runs. The constructor records the sources and
 * the target, and redo and undo look the nodes up in the scene manager each time they run.
 * m_copies links the two, as it holds the ids of the nodes that undo hides and redo shows again.
 */
#include "kscene/studios/modelsets/kcopytomodelsetcommand.h"

#include <QtCore/QCoreApplication>

#include "kscene/scene/document/kmodelsetmanager.h"
#include "kscene/scene/document/vyrscenemanager.h"
#include "kscene/scene/nodes/kmodelsetnode.h"
#include "kscene/scene/nodes/knode.h"

KCopyToModelSetCommand::KCopyToModelSetCommand(const std::vector<KNode *> &nodes, KModelSetNode *target)
    : KUndoCommand(kId, QCoreApplication::translate("KModelSetCreateCommand", "Copy to Model Set"))
{
    // Without a target the scene manager stays null, so redo returns false and copiedNodes is
    // empty.
    if (target) {
        m_sceneManager = target->sceneManager();
        m_target = target->objectId().value;
    }
    for (KNode *node : nodes)
        if (node)
            m_sources.push_back(uint32_t(node->objectId().value));
}

std::vector<KNode *> KCopyToModelSetCommand::copiedNodes() const
{
    std::vector<vyr::ObjectId> ids;
    for (uint32_t id : m_copies)
        ids.push_back(vyr::ObjectId(int32_t(id)));
    return m_sceneManager ? m_sceneManager->nodesForIds(ids) : std::vector<KNode *>();
}

bool KCopyToModelSetCommand::redo()
{
    if (!m_sceneManager)
        return false;
    // Empty on the first run, and also after a run that copied nothing, which is then tried again.
    if (m_copies.empty()) {
        KModelSetNode *set = m_sceneManager->modelSetById(vyr::ObjectId(m_target));
        std::vector<vyr::ObjectId> ids;
        for (uint32_t id : m_sources)
            ids.push_back(vyr::ObjectId(int32_t(id)));
        const std::vector<KNode *> nodes = m_sceneManager->nodesForIds(ids);
        if (set && !nodes.empty())
            for (vyr::ObjectId copy : m_sceneManager->modelSetManager()->copyNodesToModelSet(nodes, set, false))
                m_copies.push_back(uint32_t(copy.value));
    } else {
        for (KNode *node : copiedNodes())
            node->setDeleted(false, true);
    }
    return !m_copies.empty();
}

bool KCopyToModelSetCommand::undo()
{
    for (KNode *node : copiedNodes())
        node->setDeleted(true, true);
    return true;
}
