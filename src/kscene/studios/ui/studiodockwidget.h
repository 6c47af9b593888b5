// The Studios dock: the studio list above the studio controls and the
// active studio's thumbnail.
#pragma once

#include <memory>

#include <QtWidgets/QWidget>

#include "vyrwidgets/panels/kdockwidget.h"

class KModelSetSceneModel;
class KSceneBaseModel;
class KSceneModel;

namespace studios {

class CollapsibleListView;
class KFilteredStudiosHierarchyModel;
class StudioControls;
class StudioManager;
class ThumbnailWidget;

class StudioPage : public QWidget {
    Q_OBJECT
public:
    StudioPage(StudioManager *manager, QWidget *parent, KSceneModel *sceneModel,
               KFilteredStudiosHierarchyModel *listModel);
    ~StudioPage() override;

    CollapsibleListView *listView() const { return m_list; }
    StudioControls *controls() const { return m_controls; }
    ThumbnailWidget *thumbnailWidget() const { return m_thumbnail; }

private:
    CollapsibleListView *m_list;
    StudioControls *m_controls;
    std::unique_ptr<KModelSetSceneModel> m_modelSets;
    ThumbnailWidget *m_thumbnail;
};

class StudioDockWidget : public KDockWidget {
    Q_OBJECT
public:
    StudioDockWidget(StudioManager *manager, QWidget *parent, KSceneModel *sceneModel);
    // The page is made on first use (page() or the dock's first show) over
    // a view of `sceneTree`: a program's start does not wait for it.
    StudioDockWidget(StudioManager *manager, QWidget *parent, std::shared_ptr<KSceneBaseModel> sceneTree);

    StudioPage *page();
    bool hasPage() const { return m_page != nullptr; }

    // Made before the first show, so that it shows and lays out with it.
    void setVisible(bool visible) override;

private:
    void makePage(KSceneModel *sceneModel);

    StudioManager *m_manager;
    std::shared_ptr<KSceneBaseModel> m_sceneTree;
    StudioPage *m_page = nullptr;
};

} // namespace studios
