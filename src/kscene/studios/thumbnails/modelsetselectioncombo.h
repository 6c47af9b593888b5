// The model sets a thumbnail render uses: the active studio's own are
// checked and locked, the user may check more.
#pragma once

#include <QtCore/QSet>

#include "kscene/studios/combos/studiocombobox.h"
#include "kscene/studios/modelsets/kmodelsetscenemodel.h"

namespace studios {

class ModelSetSelectionCombo : public StudioComboBox, public KModelSetSceneModel::CustomCheckState {
    Q_OBJECT
    Q_INTERFACES(KModelSetSceneModel::CustomCheckState)
public:
    ModelSetSelectionCombo(KModelSetSceneModel *model, StudioManager *manager);
    ~ModelSetSelectionCombo() override;

    int checkState(uint32_t modelSetId) override;
    bool setCheckState(uint32_t modelSetId, int state) override;
    bool isCheckable(uint32_t modelSetId) override;
    void setCheckable(uint32_t modelSetId, bool checkable) override;
    QSet<uint32_t> checkedModelSets() override { return m_checked; }

    // The single checked set's name, else "Model Sets (N)".
    QString displayText() const override;
    void setExtraModelSets(const QSet<uint32_t> &sets);

    // While busy the manager's signals are not followed.
    void setBusy(bool busy) { m_busy = busy; }
    bool isBusy() const { return m_busy; }

    void refresh();
    void update();

private:
    void lockStudioModelSets();

    KModelSetSceneModel *m_model;
    StudioManager *m_manager;
    QSet<uint32_t> m_checked;
    QSet<uint32_t> m_locked;
    bool m_busy = false;
    QSet<uint32_t> m_extra;
};

} // namespace studios
