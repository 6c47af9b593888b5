/*
 * Acts as both the combo box over the model sets and the check state provider of its model. The
 * checks live here in two id sets, checked and locked, not in the model. Activating a studio
 * rebuilds both sets through refresh, while a studio update only renews the locks.
 */
#include "kscene/studios/thumbnails/modelsetselectioncombo.h"

#include "kscene/scene/document/vyrscenemanager.h"
#include "kscene/scene/nodes/knode.h"
#include "kscene/studios/studiomanager.h"

namespace studios {

ModelSetSelectionCombo::ModelSetSelectionCombo(KModelSetSceneModel *model, StudioManager *manager)
    : StudioComboBox(true), m_model(model), m_manager(manager)
{
    model->setCheckStateProvider(this);
    setModel(model);
    setRootModelIndex(model->modelSetsRootIndex());
    // A model reset invalidates every index, so the root has to be fetched again.
    connect(model, &QAbstractItemModel::modelReset, this, [this] { setRootModelIndex(m_model->modelSetsRootIndex()); });
    connect(manager, &IStudioManager::activated, this, &ModelSetSelectionCombo::refresh);
    connect(manager, &IStudioManager::updated, this, &ModelSetSelectionCombo::update);
    updateText();
    refresh();
}

ModelSetSelectionCombo::~ModelSetSelectionCombo()
{
    // Another provider may have taken the model over since; only this object's own registration is
    // withdrawn.
    if (m_model && m_model->checkStateProvider() == this)
        m_model->setCheckStateProvider(nullptr);
}

int ModelSetSelectionCombo::checkState(uint32_t id) { return m_checked.contains(id) ? Qt::Checked : Qt::Unchecked; }

bool ModelSetSelectionCombo::setCheckState(uint32_t id, int state)
{
    if (state == Qt::Checked)
        m_checked.insert(id);
    else
        m_checked.remove(id);
    updateText();
    return true;
}

bool ModelSetSelectionCombo::isCheckable(uint32_t id) { return !m_locked.contains(id); }

void ModelSetSelectionCombo::setCheckable(uint32_t id, bool checkable)
{
    if (checkable)
        m_locked.remove(id);
    else
        m_locked.insert(id);
}

QString ModelSetSelectionCombo::displayText() const
{
    if (m_checked.size() == 1) {
        vyrScene_manager *scene = m_manager->sceneManager();
        // Ids are kept unsigned and cast back for the lookup; a node that is gone gives an empty
        // text.
        KNode *node = scene ? scene->nodeForId(vyr::ObjectId(int32_t(*m_checked.begin()))) : nullptr;
        return node ? node->name() : QString();
    }
    return modelSetCountText("studios::ModelSetSelectionCombo", m_checked.size());
}

void ModelSetSelectionCombo::setExtraModelSets(const QSet<uint32_t> &sets)
{
    m_extra = sets;
    refresh();
}

void ModelSetSelectionCombo::lockStudioModelSets()
{
    const StudioPtr studio = m_manager->studio(m_manager->activeStudioId());
    if (!studio || !studio->hasModelSets())
        return;
    for (uint32_t id : studio->modelSets()) {
        // setCheckState does not look at the locks, so a set that is already locked can still be
        // checked here.
        setCheckState(id, Qt::Checked);
        setCheckable(id, false);
    }
}

void ModelSetSelectionCombo::refresh()
{
    if (m_busy)
        return;
    m_checked.clear();
    updateText();
    m_locked.clear();
    if (m_manager->activeStudioId() == -1)
        return;
    // With studio sets 3 and 5 and extras 5 and 9, the result is 3, 5 and 9 checked, 3 and 5
    // locked.
    lockStudioModelSets();
    for (uint32_t id : m_extra)
        setCheckState(id, Qt::Checked);
}

// Unlike refresh, this keeps the user's checks: a set that left the studio is unlocked but stays
// checked.
void ModelSetSelectionCombo::update()
{
    if (m_busy)
        return;
    m_locked.clear();
    if (m_manager->activeStudioId() == -1)
        return;
    lockStudioModelSets();
}

} // namespace studios
