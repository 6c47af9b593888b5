// Thumbnails of studios: each studio is switched to and rendered through the
// studio manager's thumbnail renderer, or given its environment's image, and
// the scene is put back as it was before the batch.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include <QtGui/QPixmap>

#include "kscene/studios/studioid.h"
#include "kscene/studios/thumbnails/thumbnailrenderer.h"

namespace studios {

class IStudioController;
class StudioManager;

struct ThumbnailRenderOptions {
    // Render even where the environment's image would be taken.
    bool force = false;
    // Render with these model sets (node ids) instead of the studio's own.
    bool useModelSets = false;
    std::vector<uint32_t> modelSets;
};

class StudioThumbnailRequest : public ThumbnailRequest {
public:
    StudioThumbnailRequest(StudioManager *manager, std::unique_ptr<IStudioController> controller, bool useModelSets,
                           std::vector<uint32_t> modelSets);
    ~StudioThumbnailRequest() override;

    bool prepare() override;
    // Stores the picture as the studio's rendered thumbnail; a missing or
    // malformed picture changes nothing.
    void finished(std::shared_ptr<ThumbnailImage> image) override;

    QPixmap pixmap() const { return m_pixmap; }

private:
    QPixmap m_pixmap;
    StudioManager *m_manager;
    std::unique_ptr<IStudioController> m_controller;
    bool m_useModelSets;
    std::vector<uint32_t> m_modelSets;
};

// Blocks until every thumbnail is made. Without a renderer the render step
// is skipped; environment thumbnails are still taken. The switches it makes
// leave no undo step.
void renderThumbnails(std::vector<vyr::StudioId> studioIds, StudioManager *manager,
                      ThumbnailRenderOptions options = {});

} // namespace studios
