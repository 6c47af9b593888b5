// The Studios dock: the studio list above the studio controls.
#pragma once

#include <QtWidgets/QWidget>

#include "vyrwidgets/kdockwidget.h"

class KSceneBaseModel;
class QSplitter;

namespace studios {

class CollapsibleListView;
class KFilteredStudiosHierarchyModel;
class StudioControls;
class StudioManager;

class StudioPage : public QWidget {
    Q_OBJECT
public:
    StudioPage(StudioManager *manager, QWidget *parent, KSceneBaseModel *sceneModel,
               KFilteredStudiosHierarchyModel *listModel);

    CollapsibleListView *listView() const { return m_list; }
    StudioControls *controls() const { return m_controls; }

private:
    CollapsibleListView *m_list;
    StudioControls *m_controls;
};

class StudioDockWidget : public KDockWidget {
    Q_OBJECT
public:
    StudioDockWidget(StudioManager *manager, QWidget *parent, KSceneBaseModel *sceneModel);

    StudioPage *page() const { return m_page; }

private:
    StudioPage *m_page;
};

} // namespace studios
