// The engine module of lighting environments (id 1, "environment"): one
// chunk per environment in the scene, the current environment served to the
// render engine through the painted-image loader, and the environment API.
#pragma once

#include <atomic>
#include <cstdint>
#include <list>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "kscene/hdri/environment.h"
#include "kscene/hdri/environmentapi.h"
#include "rtapi/api/vyrrt_feedback.h"

namespace vyr {

namespace hdri {
class EnvironmentImageLoader;
}

// Switches the current environment when the engine host delivers it.
class EnvironmentSwitchEvent : public vyrRT_feedback_event {
public:
    static constexpr int32_t kType = 10003;
    explicit EnvironmentSwitchEvent(EnvironmentId id, uint64_t request = 0)
        : vyrRT_feedback_event(kType), environmentId(id), request(request)
    {
    }
    EnvironmentId environmentId;
    // The number setCurrentEnvironment gave the switch; 0 for a switch from
    // elsewhere.
    uint64_t request;
};

// A painted preview of an environment is ready (the image may be null).
class EnvironmentImageEvent : public vyrRT_feedback_event {
public:
    static constexpr int32_t kType = 10005;
    EnvironmentImageEvent(EnvironmentId id, hdri::EnvironmentImagePtr image)
        : vyrRT_feedback_event(kType), environmentId(id), image(std::move(image))
    {
    }
    EnvironmentId environmentId;
    hdri::EnvironmentImagePtr image;
};

class EnvironmentModule : public EnvironmentApi {
public:
    static constexpr int32_t kId = 1;
    static std::shared_ptr<EnvironmentModule> create();
    EnvironmentModule();
    ~EnvironmentModule() override;

    // ---- KRTModule
    int32_t id() const override { return kId; }
    const char *name() const override { return "environment"; }
    bool init() override;
    bool parseChunk(KBinaryChunkRef chunk) override;
    bool setup() override;
    bool save() override;
    void shutdown() override;
    void collectFiles(KFileSet &files) override;
    void fileRenamed(const std::string &oldName, const std::string &newName) override;
    bool postImport(KImportSession &session) override;
    bool handleEvent(vyrRT_feedback_event *event) override;
    void writeMetadata(metadata::KMetaDataWriter &writer) override;

    // ---- EnvironmentApi
    vyrSky *sky() override;
    vyrScene *scene() override { return KRTModule::scene(); }
    std::vector<EnvironmentId> environmentIds() override;
    bool loaderFlag(bool &out) override;
    bool setLoaderFlag(const bool &value) override;
    std::shared_ptr<hdri::Environment> createForCamera(vyrCamera *camera) override;
    std::shared_ptr<hdri::Environment> createEnvironment() override;
    std::shared_ptr<hdri::Environment> importFromSceneFile(const std::string &path) override;
    EnvironmentId currentEnvironmentId() override;
    std::shared_ptr<hdri::Environment> environment(EnvironmentId id) override;
    bool setCurrentEnvironment(EnvironmentId id) override;
    EnvironmentId requestedEnvironmentId() override;
    bool switchPending() const override { return m_switchesDone.load() < m_switchesAsked.load(); }
    EnvironmentId updateEngine() override;
    bool saveEnvironment(EnvironmentId id, const std::string &path, const void *preview,
                         size_t previewSize) override;
    bool queuePaint(EnvironmentId id) override;
    hdri::EnvironmentImagePtr fullImage(EnvironmentId id) override;
    vyrImage *loadImage(const std::string &fileName) override;
    void freeImage(vyrImage *image) override;

    // Null when the chunk holds no environment document; the chunk's bytes
    // are then left as they are, so the next save loses nothing.
    std::shared_ptr<hdri::Environment> readEnvironmentChunk(KBinaryChunkRef chunk, bool activate);
    // Fills the environment from a camera's engine settings (-1: the
    // active camera).
    bool applyCameraEnvironment(hdri::Environment &environment, uint32_t cameraId);
    // Points a camera whose environment names a painted image at the
    // current environment's image.
    void resolveCameraHdri(vyrCamera *camera);
    // Degrees about the vertical axis of the turn that takes +x where the
    // transform puts it, in [0, 360).
    static float rotationFromMatrix(const double transform[16]);
    // Scene units per metre (render setting 40); 1 when unknown.
    float unitScale();
    hdri::EnvironmentImageLoader *loader() const { return m_loader.get(); }
    // An image file (or the engine's painted image of that name) reduced
    // to width x height with the gain applied; 0 x 0 keeps its own size.
    // The tracer's copy where it holds the image, else readEnvironmentImage.
    hdri::EnvironmentImagePtr loadEnvironmentImage(const std::string &name, int width, int height, float gain);
    // The same from the tracer's copy of the image it read for the current
    // camera; null when it holds no such image. On the render thread. Asked
    // again for the same thumbnail of the same pixels while one it gave is
    // still held, it gives that one.
    hdri::EnvironmentImagePtr tracerImage(const std::string &name, int width, int height, float gain);
    // The same read through the scene's image registry (a painted map is
    // painted again).
    hdri::EnvironmentImagePtr readEnvironmentImage(const std::string &name, int width, int height, float gain);

private:
    void releaseLoader();

    std::list<hdri::EnvironmentPtr> m_environments;
    std::unique_ptr<hdri::EnvironmentImageLoader> m_loader;
    // Chunks that could not be read: saved back unchanged.
    std::vector<uint32_t> m_unreadChunks;
    // Switches are carried out when the engine's events are pumped: a switch
    // asked for before the previous one landed compares with that one.
    std::atomic<uint64_t> m_switchesAsked{0};
    std::atomic<uint64_t> m_switchesDone{0};
    std::atomic<int32_t> m_askedEnvironment{-1};
    // The last thumbnail tracerImage gave, and what it was sampled from:
    // after a load the preview and the update ask for the same one, and a
    // copy each was a second image beside the first picture. Held weakly,
    // it goes with its last holder.
    struct Thumbnail {
        std::string name;
        int width = 0, height = 0;
        float gain = 0;
        std::weak_ptr<const void> source;
        std::weak_ptr<hdri::EnvironmentImage> image;
    };
    std::mutex m_thumbnailMutex;
    Thumbnail m_thumbnail;
};

} // namespace vyr
