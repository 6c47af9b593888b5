/*
 * Puts the studio list, the controls and the thumbnail on one page and places that page in a dock.
 * A dock given a scene model makes its page in the constructor. A dock given a scene tree only
 * stores it, and page(), called directly or through setVisible(true), builds the page from it
 * once. Both routes end in makePage(), which fills the dock's contents widget and sets m_page.
 */
#include "kscene/studios/ui/studiodockwidget.h"

#include <QtWidgets/QSplitter>
#include <QtWidgets/QVBoxLayout>

#include "kscene/scene/models/ksceneproxymodels.h"
#include "kscene/studios/modelsets/kmodelsetscenemodel.h"
#include "kscene/studios/studiomanager.h"
#include "kscene/studios/thumbnails/thumbnailwidget.h"
#include "kscene/studios/ui/collapsiblelistview.h"
#include "kscene/studios/ui/studiocontrols.h"

namespace studios {

StudioPage::StudioPage(StudioManager *manager, QWidget *parent, KSceneModel *sceneModel,
                       KFilteredStudiosHierarchyModel *listModel)
    : QWidget(parent)
{
    m_list = new CollapsibleListView(manager, listModel);
    m_controls = new StudioControls(manager, sceneModel);
    m_modelSets = std::make_unique<KModelSetSceneModel>(sceneModel->baseModel(), false);
    // Takes a plain pointer while m_modelSets keeps the ownership, so the model has to exist first
    // and outlive this widget.
    m_thumbnail = new ThumbnailWidget(manager, m_modelSets.get(), false);
    auto *lower = new QWidget;
    auto *lowerLayout = new QVBoxLayout(lower);
    lowerLayout->addWidget(m_controls);
    lowerLayout->addWidget(m_thumbnail);
    lowerLayout->addStretch(1);
    auto *splitter = new QSplitter(Qt::Vertical, this);
    splitter->setChildrenCollapsible(false);
    splitter->addWidget(m_list);
    splitter->addWidget(lower);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(splitter);
}

// The thumbnail widget may hold the model in its selection combo.
StudioPage::~StudioPage() { delete m_thumbnail; }

StudioDockWidget::StudioDockWidget(StudioManager *manager, QWidget *parent, KSceneModel *sceneModel)
    : KDockWidget(tr("Studios"), QStringLiteral("StudioDockWidget"), false, parent), m_manager(manager)
{
    makePage(sceneModel);
}

StudioDockWidget::StudioDockWidget(StudioManager *manager, QWidget *parent,
                                   std::shared_ptr<KSceneBaseModel> sceneTree)
    : KDockWidget(tr("Studios"), QStringLiteral("StudioDockWidget"), false, parent), m_manager(manager),
      m_sceneTree(std::move(sceneTree))
{
}

StudioPage *StudioDockWidget::page()
{
    // m_page is set after the first build, so later calls just return it. Without a page and
    // without a tree the result is null.
    if (!m_page && m_sceneTree) {
        // The page's combos take their own models over the tree; this view
        // of it is needed only while they are made.
        KSceneModel sceneModel(m_sceneTree);
        makePage(&sceneModel);
        // The dock's share of the tree is needed for this one build only.
        m_sceneTree.reset();
    }
    return m_page;
}

void StudioDockWidget::setVisible(bool visible)
{
    if (visible)
        page();
    KDockWidget::setVisible(visible);
}

// Must run once per dock, since it installs a layout on the contents widget; the check in page()
// ensures that.
void StudioDockWidget::makePage(KSceneModel *sceneModel)
{
    auto *layout = new QVBoxLayout(contentsWidget());
    layout->setContentsMargins(0, 0, 0, 0);
    m_page = new StudioPage(m_manager, this, sceneModel, m_manager->filteredHierarchyModel());
    layout->addWidget(m_page);
}

} // namespace studios
