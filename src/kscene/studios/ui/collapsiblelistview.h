// The studio list of the Studios dock: a click on a row switches to that
// studio; buttons add and delete studios and choose the thumbnail size; a
// context menu renames, duplicates and deletes; rows move by drag and drop.
#pragma once

#include <QtWidgets/QMenu>

#include "vyrwidgets/panels/kcollapsiblelist.h"

class QContextMenuEvent;

namespace studios {

class KFilteredStudiosHierarchyModel;
class StudioListViewDelegate;
class StudioManager;

class SettingsMenu : public QMenu {
    Q_OBJECT
public:
    SettingsMenu(StudioManager *manager, StudioListViewDelegate *delegate);

private:
    void rebuild();

    StudioManager *m_manager;
    StudioListViewDelegate *m_delegate;
};

class CollapsibleListView : public KCollapsibleList {
    Q_OBJECT
public:
    CollapsibleListView(StudioManager *manager, KFilteredStudiosHierarchyModel *model);
    ~CollapsibleListView() override;

    StudioListViewDelegate *delegate() const { return m_delegate; }
    QAction *addAction() const { return m_add; }
    QAction *deleteAction() const { return m_delete; }
    SettingsMenu *settingsMenu() const { return m_settings; }

protected:
    void contextMenuEvent(QContextMenuEvent *event) override;

private:
    void addStudio();
    void deleteSelected();
    void followActiveStudio();
    void showActiveInCombo();

    StudioManager *m_manager;
    KFilteredStudiosHierarchyModel *m_model;
    StudioListViewDelegate *m_delegate;
    SettingsMenu *m_settings;
    QAction *m_add;
    QAction *m_delete;
};

} // namespace studios
