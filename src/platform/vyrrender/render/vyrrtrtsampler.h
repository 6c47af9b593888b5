// The image samplers built on the library's path tracer, one family:
// "rtrt" renders interactively (reduced-resolution first passes after a
// restart), "progressive" renders full resolution from the first pass, and
// "adaptive_progressive" is progressive that stops once its image is done.
//
// Every frame renders with the scene's current illumination module: a module
// with native settings runs the path tracer natively with them; any other
// module shades each camera ray through its compute_radiance; without a
// module the sampler's own settings apply.
//
// Threads: begin, prepare_frame, render_frame and end belong to the render thread;
// set_resolution, set_region, skip_frame, mark_changed, image_get, query and
// the frame takes may be called from any thread. Call end() before the scene
// goes: it withdraws the trace world the sampler published on it.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

#include "vyrrender/pt/ptrenderer.h"
#include "vyrrender/render/vyrimagesampler.h"

struct vyrIllum_api;
struct vyrTrace_world;
struct vyrShader;
class vyrTexture_cache;

class vyrRtrt_sampler : public vyrImage_sampler {
public:
    // Requests of query().
    enum : int {
        // `first`: a block from image_get; its pixels are freed.
        QUERY_RELEASE_BLOCK = 0,
        // `first`: int32_t, samples per pixel of the current image.
        QUERY_SAMPLES = 1,
        // `first`: int32_t, nonzero when the reader takes half frames, as
        // if it had asked for one: told before the first pass, even that
        // pass makes no float frame.
        QUERY_HALF_READER = 2,
    };

    explicit vyrRtrt_sampler(const vyr::pt::RenderSettings &settings = vyr::pt::RenderSettings());
    ~vyrRtrt_sampler() override;
    vyrRtrt_sampler(const vyrRtrt_sampler &) = delete;
    vyrRtrt_sampler &operator=(const vyrRtrt_sampler &) = delete;

    const char *name() const override { return m_name; }
    int32_t init(vyrScene *scene) override;

    // Builds the tracer's scene; false without a scene.
    bool begin(vyrScene *scene) override;
    // One pass; pass 1 starts the image afresh. False before begin, when
    // cancelled or when there is nothing to render.
    bool render_frame(vyrScene *scene, int pass) override;
    void end() override;

    void set_region(int sx, int ex, int sy, int ey) override;
    // 0 x 0 takes the scene's image size.
    void set_resolution(int width, int height) override;
    void prepare_frame(vyrScene *scene) override;
    void mark_changed() override;
    void mark_camera_changed() override;
    void mark_environment_changed() override;
    void mark_materials_changed() override;
    void mark_layout_changed() override;
    void skip_frame(bool on) override;
    void cancel_pass() override;

    // The newest frame, again when none is new. Its pixels stay valid until
    // the block comes back through query (or the sampler goes). Float RGBA
    // frames are lent where the block asks so; a block that asks for half
    // floats as well makes the passes from then on keep the picture at half
    // precision only, and is lent that.
    bool image_get(vyrImage_block *block) override;
    // The newest frame of each form; false when none is new.
    bool frame_take(vyr::pt::FloatFrame &out) override;
    bool frame_take8(vyr::pt::Frame8 &out) override;
    bool frame_consume(bool floats) override;
    bool query(int request, void *first, void *second) override;
    // The workers the passes run on, and the world is built on (0: one per
    // hardware thread).
    int threads() const { return m_renderer.settings().threads; }

protected:
    vyrRtrt_sampler(const char *name, const vyr::pt::RenderSettings &settings);

    // A new frame arrived on the render thread; `previous` is the one before
    // it (empty after a restart).
    virtual void frame_rendered(const vyr::pt::FloatFrame &previous, const vyr::pt::FloatFrame &current) {}
    uint32_t samples() const { return m_renderer.samples(); }
    // A sampler whose frame_rendered() compares the frames keeps the one
    // before as well; others hold one float (or half) frame (the renderer
    // none), two while the newest is out on loan.
    bool m_comparesFrames = false;

private:
    // Copies the options' frame layout for image_get (render thread).
    void copyFrameLayout(vyrScene *scene);
    void useIllumination(vyrScene *scene);
    void useThreads(vyrScene *scene);
    void rebuild(vyrScene *scene);
    void frameSize(vyrScene *scene, int &width, int &height);
    void followCamera(vyrScene *scene);
    void followEnvironment(vyrScene *scene);
    void followMaterials(vyrScene *scene);
    // m_textures, made when first needed, at the start of a conversion.
    vyrTexture_cache *beginTextures();
    void takeChanges(vyrScene *scene);
    void adoptWorld(std::shared_ptr<vyrTrace_world> records, vyrScene *scene);
    void publishWorld(vyrScene *scene);
    void withdrawWorld();
    void collectFrames();
    void dropFrames();
    // Whether a frame of the form is new, marking it taken; m_frameMutex held.
    bool takeFresh(bool &fresh);
    void releaseBlocks();
    // m_frameMutex held: whether the frame's pixels are out on loan; the
    // newest frame, about to be replaced, set aside if they are.
    template <class Frame>
    bool isLent(const Frame &frame) const;
    void retireNewest();
    template <class Frame>
    void retire(Frame &newest, std::vector<Frame> &aside);
    template <class Frame>
    bool collectInto(Frame &newest, std::vector<Frame> &aside);
    // A frame set aside that came back goes, its pages with it.
    template <class Frame>
    void dropReturned(std::vector<Frame> &aside);
    // The float layout's four channels for a reader of half frames.
    bool keepsHalfFrames() const;
    // The newest picture is the half frame (the float one is empty).
    bool newestIsHalf() const { return m_float.rgba.empty() && !m_half.rgba.empty(); }
    bool returnLent(vyrImage_block *block);

    const char *const m_name;
    const vyr::pt::RenderSettings m_settings;
    vyr::pt::Renderer m_renderer;
    std::atomic<vyrScene *> m_scene{nullptr};
    std::atomic<bool> m_changed{true};
    // Only the size or the camera changed: the world stays, the camera
    // follows.
    std::atomic<bool> m_cameraChanged{false};
    // Only the camera's environment settings changed: the meshes stay, the
    // environment, background and ground follow.
    std::atomic<bool> m_environmentChanged{false};
    // Only materials changed: the meshes and surroundings stay, the
    // instances, materials and lights follow.
    std::atomic<bool> m_materialsChanged{false};
    std::atomic<bool> m_begun{false};
    std::atomic<bool> m_skip{false};
    // prepare_frame took the changes for the next render_frame under the
    // scene lock: changes flagged since wait for the next frame.
    std::atomic<bool> m_prepared{false};

    std::mutex m_sizeMutex;
    int m_width = 0, m_height = 0;
    int m_region[4] = {0, 0, 0, 0};

    // Render thread only.
    vyrIllum_api *m_sourceModule = nullptr;
    vyrScene *m_sourceScene = nullptr;
    // The last source made, and for which module and scene.
    std::shared_ptr<const vyr::pt::RadianceSource> m_source;
    vyrIllum_api *m_keptModule = nullptr;
    vyrScene *m_keptScene = nullptr;
    std::shared_ptr<const vyrTrace_world> m_world;
    vyrScene *m_worldScene = nullptr;
    // The camera environment the world was built with.
    const vyrShader *m_worldEnvironment = nullptr;
    // Backplate images, read once until the environment says they changed.
    std::unique_ptr<vyrTexture_cache> m_backplates;
    // The materials' images, kept while the scene is converted again: a new
    // world shares the old one's images instead of reading them again.
    std::unique_ptr<vyrTexture_cache> m_textures;

    // The newest frames, kept for image_get; the blocks handed out. An
    // 8-bit frame is made only for an 8-bit layout or when one is taken:
    // the float layout never reads it.
    std::mutex m_frameMutex;
    vyr::pt::FloatFrame m_float, m_incoming;
    vyr::pt::Frame8 m_frame8;
    bool m_newFloat = false, m_new8 = false;
    std::vector<void *> m_blocks;
    // A block given back, kept for the next of the same size: the viewer
    // takes a frame per repaint, which would otherwise allocate each time.
    void *m_spare = nullptr;
    size_t m_spareBytes = 0;
    std::vector<size_t> m_blockBytes;
    // Frames lent rather than copied: a frame lent is never written, so the
    // newest moves aside when a newer one comes while it is out, and goes
    // once back.
    struct Loan {
        int32_t ticket;
        const void *pixels;
    };
    std::vector<Loan> m_loans;
    std::vector<vyr::pt::FloatFrame> m_lentAside;
    // The view's picture, converted on the workers at the end of a pass
    // instead of by the view on its own thread; it replaces the float frame
    // while the view takes half frames, the same way lent.
    bool m_halfReader = false;
    vyr::pt::HalfFrame m_half;
    // The newest half picture's pages went back once its reader had it.
    bool m_halfGone = false;
    std::vector<vyr::pt::HalfFrame> m_halfAside;
    int32_t m_nextTicket = 0;
    // The scene options' frame layout, copied by the render thread, which
    // writes the options, for image_get on other threads.
    bool m_blockRgba = false, m_blockFloat = false;
};

// Full resolution from the first pass: the final-quality sampler.
class vyrProgressive_sampler : public vyrRtrt_sampler {
public:
    explicit vyrProgressive_sampler(const vyr::pt::RenderSettings &settings = vyr::pt::RenderSettings());

protected:
    vyrProgressive_sampler(const char *name, const vyr::pt::RenderSettings &settings);
};

struct vyrAdaptive_limits {
    double seconds = 600;
    uint32_t samples = 4096;
    // Converged: the per-pass change (see vyrAdaptive_sampler) stays below
    // this for `calmPasses` passes in a row, after at least `minSamples`.
    double threshold = 1e-3;
    int calmPasses = 4;
    uint32_t minSamples = 16;
};

// Progressive that ends its passes (render_frame false until the next pass 1)
// once the time or sample limit passes or the image has converged.
class vyrAdaptive_sampler : public vyrProgressive_sampler {
public:
    explicit vyrAdaptive_sampler(const vyrAdaptive_limits &limits = vyrAdaptive_limits(),
                                 const vyr::pt::RenderSettings &settings = vyr::pt::RenderSettings());

    bool render_frame(vyrScene *scene, int pass) override;

protected:
    void frame_rendered(const vyr::pt::FloatFrame &previous, const vyr::pt::FloatFrame &current) override;

private:
    bool limitReached() const;

    const vyrAdaptive_limits m_limits;
    double m_start = 0;
    int m_calm = 0;
    bool m_done = false;
};
