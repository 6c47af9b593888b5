/*
 * Renders thumbnails by running the engine's still-image path into a temporary folder and reading
 * the picture back. render works through the requests one after another, and renderStill borrows
 * the session's render options and output path for one image, then restores them. Failures reach a
 * request as a null image.
 */
#include "viewer/document/thumbnailengine.h"

#include <algorithm>
#include <cstring>

#include <QtCore/QDebug>
#include <QtCore/QTemporaryDir>
#include <QtGui/QImage>

#include "rtapi/api/vyrrt_api.h"
#include "rtapi/api/vyrrt_render_options.h"
#include "rtapi/api/vyrrt_session.h"

namespace viewer {

namespace {

constexpr int kPngOutput = 5;
constexpr const char *kFileName = "thumbnail.png";

// The user's final-render settings less everything that would make this
// more than one plain still in the folder.
vyrRT_render_options stillOptions(vyrRT_render_options options, const std::string &folder, int width, int height,
                                  int samples)
{
    // The options came in by value, so the caller's copy stays as it was for the later restore.
    options.width = width;
    options.height = height;
    options.samples = samples;
    options.max_samples = 0;
    options.max_render_time = 0.0f;
    options.render_folder = folder;
    options.render_filename = kFileName;
    options.output_path.clear();
    options.output_type = kPngOutput;
    options.output_alpha = false;
    options.output_driver = nullptr;
    options.standalone_render = false;
    options.background_process = false;
    options.add_to_queue = false;
    options.options_only = false;
    options.no_render_loop = false;
    options.use_realtime_renderer = false;
    options.animation_rendering = false;
    options.video_output = false;
    options.frames_output = false;
    options.region_rendering = false;
    options.render_raw = false;
    options.raw_block = nullptr;
    options.render_depth = options.render_normals = options.render_normals_camera_space = false;
    options.render_clown = options.render_clown_object = options.render_clown_labels = false;
    options.render_render_layers = false;
    options.diffuse_pass = options.lighting_pass = options.gi_pass = options.label_pass = false;
    options.ao_pass = options.reflection_pass = options.refraction_pass = false;
    options.shadow_pass = options.caustics_pass = false;
    return options;
}

} // namespace

EngineThumbnailRenderer::EngineThumbnailRenderer(std::function<vyrRT_api *()> api) : m_api(std::move(api)) {}

void EngineThumbnailRenderer::render(int width, int height, int samples, std::vector<ThumbnailRequest *> requests)
{
    // Each request that is not null gets exactly one finished call, with a null image if its
    // preparation, the facade or the render fails.
    for (ThumbnailRequest *request : requests) {
        if (!request)
            continue;
        if (!request->prepare()) {
            request->finished(nullptr);
            continue;
        }
        vyrRT_api *api = m_api ? m_api() : nullptr;
        request->finished(api ? renderStill(api, width, height, samples) : nullptr);
    }
}

std::shared_ptr<ThumbnailImage> EngineThumbnailRenderer::renderStill(vyrRT_api *api, int width, int height,
                                                                     int samples)
{
    // The folder and the file in it are deleted on return; by then the picture has been read into
    // memory.
    QTemporaryDir folder;
    vyrRT_render_options saved;
    // These checks come before anything is changed, so this return has nothing to restore. They
    // also guarantee the session used below.
    if (!folder.isValid() || width <= 0 || height <= 0 || !api->session() || !api->render_options_get(saved))
        return nullptr;
    const std::string savedPath = api->session()->current_output_path();
    // A sample count of zero or less is raised to 1.
    const bool rendered =
        api->render_image(stillOptions(saved, folder.path().toStdString(), width, height, std::max(samples, 1)));
    // Restored before the result is looked at, so a failed render leaves the user's settings in
    // place too.
    api->render_options_set(saved);
    api->session()->current_output_path_set(savedPath);
    if (!rendered) {
        qWarning() << "The thumbnail render failed";
        return nullptr;
    }
    // A missing or unreadable file gives a null image, which stays null through the conversion and
    // is caught below.
    const QImage image = QImage(folder.filePath(QString::fromLatin1(kFileName))).convertToFormat(QImage::Format_RGB888);
    if (image.isNull() || image.width() != width || image.height() != height) {
        qWarning() << "The thumbnail render wrote no picture of" << width << "x" << height;
        return nullptr;
    }
    auto result = std::make_shared<ThumbnailImage>();
    result->width = uint32_t(width);
    result->height = uint32_t(height);
    // The result's rows are packed, while QImage pads its lines to 4 bytes: at width 5 a row takes
    // 15 bytes here and 16 there, hence the copy line by line.
    const size_t row = size_t(width) * 3;
    result->pixels.resize(row * size_t(height));
    for (int y = 0; y < height; ++y)
        std::memcpy(result->pixels.data() + size_t(height - 1 - y) * row, image.constScanLine(y), row);
    return result;
}

} // namespace viewer
