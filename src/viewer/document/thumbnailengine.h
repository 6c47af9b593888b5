// The studio thumbnails of the open document, rendered by the engine's
// still-image path on the calling (GUI) thread.
#pragma once

#include <functional>
#include <memory>
#include <vector>

#include "kscene/studios/thumbnails/thumbnailrenderer.h"

class vyrRT_api;

namespace viewer {

class EngineThumbnailRenderer : public ThumbnailRenderer {
public:
    // The facade is asked for at every render: a document reloads it.
    explicit EngineThumbnailRenderer(std::function<vyrRT_api *()> api);

    void render(int width, int height, int samples, std::vector<ThumbnailRequest *> requests) override;

    // One still of the scene as it is, bottom row first; null when the
    // render fails. The render options and output path are put back.
    static std::shared_ptr<ThumbnailImage> renderStill(vyrRT_api *api, int width, int height, int samples);

private:
    std::function<vyrRT_api *()> m_api;
};

} // namespace viewer
