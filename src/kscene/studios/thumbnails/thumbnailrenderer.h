// What a thumbnail renderer is handed and hands back. A renderer takes the
// requests in order and, for each, calls prepare, renders the scene from its
// current camera and calls finished with the picture, all before render
// returns.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

// 8-bit R, G, B per pixel, rows packed without padding, the bottom row of
// the picture first. The pixel count is the producer's word: readers check
// it against width and height.
struct ThumbnailImage {
    uint32_t width = 0;
    uint32_t height = 0;
    std::vector<uint8_t> pixels;

    // True when the pixels hold exactly width x height x 3 bytes of a
    // picture that is not empty.
    bool isComplete() const;
};

class ThumbnailRequest {
public:
    virtual ~ThumbnailRequest() = default;
    // Sets the scene up for the render; false when there is nothing to render.
    virtual bool prepare() = 0;
    // The result; null when the render failed.
    virtual void finished(std::shared_ptr<ThumbnailImage> image) = 0;

protected:
    ThumbnailRequest() = default;
    ThumbnailRequest(const ThumbnailRequest &) = delete;
    ThumbnailRequest &operator=(const ThumbnailRequest &) = delete;
};

class ThumbnailRenderer {
public:
    virtual ~ThumbnailRenderer() = default;
    // Renders every request at width x height with the samples; returns when
    // each has been finished. The requests stay the caller's.
    virtual void render(int width, int height, int samples, std::vector<ThumbnailRequest *> requests) = 0;

protected:
    ThumbnailRenderer() = default;
    ThumbnailRenderer(const ThumbnailRenderer &) = delete;
    ThumbnailRenderer &operator=(const ThumbnailRenderer &) = delete;
};
