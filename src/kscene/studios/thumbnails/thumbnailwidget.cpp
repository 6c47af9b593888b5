/*
 * Shows one studio's thumbnail and renders it anew on request. The manager's signals lead to
 * refresh, which follows the active studio, so the studio shown can change while a render switches
 * studios. render therefore holds on to its own id and keeps the combo box busy until the batch is
 * over.
 */
#include "kscene/studios/thumbnails/thumbnailwidget.h"

#include <QtWidgets/QBoxLayout>

#include "kscene/studios/istudiocontroller.h"
#include "kscene/studios/studiomanager.h"
#include "kscene/studios/thumbnails/modelsetselectioncombo.h"
#include "kscene/studios/thumbnails/renderthumbnails.h"
#include "kscene/studios/thumbnails/thumbnailbytes.h"
#include "vyrwidgets/basic/kaspectratiolabel.h"
#include "vyrwidgets/basic/ktoolbutton.h"

namespace studios {

namespace {

// Asks for the room of a thumbnail whether one is shown or not: the dock
// keeps its width when the studio changes, and the view beside it its size.
class ThumbnailLabel : public KAspectRatioLabel {
public:
    using KAspectRatioLabel::KAspectRatioLabel;
    // 16 x 9 scaled into the thumbnail square gives a constant 256 x 144.
    QSize sizeHint() const override { return thumbnailSize(QSize(16, 9)); }
};

} // namespace

ThumbnailWidget::ThumbnailWidget(StudioManager *manager, KModelSetSceneModel *model, bool withSelection)
    : QWidget(nullptr), m_manager(manager), m_label(new ThumbnailLabel(this)), m_button(new KToolButton(1, this)),
      m_withSelection(withSelection)
{
    m_button->setText(tr("Render Thumbnail"));
    auto *layout = new QVBoxLayout(this);
    auto *top = new QHBoxLayout;
    top->addWidget(m_label, 0, Qt::AlignHCenter);
    layout->addLayout(top, 1);
    // Without a model there is no combo box even when selection is asked for, so later code tests
    // m_selection for null.
    if (withSelection && model) {
        m_selection = new ModelSetSelectionCombo(model, manager);
        m_selection->setParent(this);
        auto *row = new QHBoxLayout;
        row->addWidget(m_selection);
        row->addWidget(m_button);
        layout->addLayout(row, 0);
    } else {
        layout->addWidget(m_button, 0, Qt::AlignHCenter);
    }
    layout->addStretch();
    connect(m_button, &QToolButton::clicked, this, &ThumbnailWidget::render);
    connect(manager, &IStudioManager::activated, this, &ThumbnailWidget::refresh);
    connect(manager, &IStudioManager::updated, this, &ThumbnailWidget::refresh);
    connect(manager, &IStudioManager::updatedThumbnail, this, &ThumbnailWidget::refresh);
    refresh();
}

void ThumbnailWidget::refresh() { setStudio(m_manager->activeStudioId()); }

void ThumbnailWidget::setStudio(vyr::StudioId id)
{
    m_studioId = id;
    if (id == -1) {
        m_label->setPixmap(QPixmap());
        m_button->setEnabled(false);
        return;
    }
    m_label->setPixmap(m_manager->thumbnail(id));
    m_button->setEnabled(true);
}

void ThumbnailWidget::setExtraModelSets(const QSet<uint32_t> &sets)
{
    if (m_selection)
        m_selection->setExtraModelSets(sets);
}

void ThumbnailWidget::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    m_label->rescalePixmap();
}

void ThumbnailWidget::render()
{
    // A copy, because refresh may overwrite m_studioId during the batch.
    const vyr::StudioId id = m_studioId;
    std::unique_ptr<IStudioController> controller = m_manager->createController(id);
    if (!controller)
        return;
    // A set flag would make a later batch without force take the environment's image again in
    // place of this render.
    controller->setForceEnvironmentThumbnail(false);
    ThumbnailRenderOptions options;
    options.force = true;
    if (m_withSelection && m_selection) {
        options.useModelSets = true;
        // Copied before the batch starts; these include the studio's own locked sets.
        for (uint32_t set : m_selection->checkedModelSets())
            options.modelSets.push_back(set);
        // Otherwise each studio activation would make the combo box clear the user's checks.
        m_selection->setBusy(true);
    }
    renderThumbnails({id}, m_manager, options);
    // Shows the rendered studio again, whatever the signals set meanwhile. Busy ends only after
    // this, so events delivered within the batch cannot reset the checks.
    setStudio(id);
    if (m_selection)
        m_selection->setBusy(false);
}

} // namespace studios
