// The active studio's thumbnail with a "Render Thumbnail" button and, with
// selection, the model sets the render is to use.
#pragma once

#include <QtCore/QSet>
#include <QtWidgets/QWidget>

#include "kscene/studios/studioid.h"

class KAspectRatioLabel;
class KModelSetSceneModel;
class KToolButton;

namespace studios {

class ModelSetSelectionCombo;
class StudioManager;

class ThumbnailWidget : public QWidget {
    Q_OBJECT
public:
    ThumbnailWidget(StudioManager *manager, KModelSetSceneModel *model, bool withSelection);

    // -1 shows nothing and disables the button.
    void setStudio(vyr::StudioId id);
    vyr::StudioId studioId() const { return m_studioId; }
    void setExtraModelSets(const QSet<uint32_t> &sets);

    KAspectRatioLabel *label() const { return m_label; }
    KToolButton *button() const { return m_button; }
    ModelSetSelectionCombo *selectionCombo() const { return m_selection; }

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void render();
    void refresh();

    StudioManager *m_manager;
    KAspectRatioLabel *m_label;
    KToolButton *m_button;
    vyr::StudioId m_studioId = -1;
    bool m_withSelection;
    ModelSetSelectionCombo *m_selection = nullptr;
};

} // namespace studios
