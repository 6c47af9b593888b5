// Image samplers: what sends rays through the pixels and builds the frame.
// A sampler is registered in a scene under its name (vyrrenderers.h) and
// renders with the scene's current illumination module.
//
// Threads: init, exit, begin, prepare_frame, render_frame and end belong to the render
// thread; the frame family, query, set_resolution, set_region, skip_frame
// and mark_changed may be called from any thread.
#pragma once

#include <cstdint>

#include "vyrrender/pt/ptframebuffer.h"

struct vyrScene;

// Flag bits of a frame block.
enum : uint32_t {
    VYR_IMAGE_BLOCK_RGBA = 0x2,
    VYR_IMAGE_BLOCK_FLOAT = 0x4,
    VYR_IMAGE_BLOCK_NEW = 0x8,
    // Set by a caller that takes the sampler's own frame as it is, kept by a
    // sampler that gives it so: nothing is copied, and rows run top to
    // bottom. The frame stays as it was until the block comes back, however
    // many frames render meanwhile.
    VYR_IMAGE_BLOCK_LENT = 0x10,
    // Set beside LENT by a caller that takes half floats, kept by a sampler
    // that gives them: four halves a pixel, clamped to the half range, rows
    // bottom to top as GL takes them.
    VYR_IMAGE_BLOCK_HALF = 0x20,
    // Set beside HALF by a caller that is the picture's only reader: the
    // loan stands for the picture's float take too, none being to come, so
    // the half picture's pages may go once it is back.
    VYR_IMAGE_BLOCK_ONLY_READER = 0x40,
};

// A frame handed to the caller by image_get: its pixels stay the sampler's
// until the block comes back through query. Rows run bottom to top, as GL
// uploads and draws them, unless the block is lent.
struct vyrImage_block {
    void *pixels = nullptr;
    int32_t width = 0;
    int32_t height = 0;
    int32_t reserved = 0;
    uint32_t flags = 0;
};

struct vyrImage_sampler {
    virtual ~vyrImage_sampler();
    virtual const char *name() const = 0;

    // Switched in as the scene's sampler; nonzero on success.
    virtual int32_t init(vyrScene *scene);
    virtual void exit(vyrScene *scene);
    // Around a render loop; begin is false without a scene.
    virtual bool begin(vyrScene *scene) = 0;
    // One pass; pass 1 starts the image afresh. False when cancelled or when
    // there is nothing to render.
    virtual bool render_frame(vyrScene *scene, int pass) = 0;
    // Takes from the scene what the next frame needs (its world, once the
    // scene changed), so that render_frame renders from the sampler's own
    // copy. The render loop calls it while the scene cannot change (under
    // the scene lock); render_frame takes it itself when it was not called.
    virtual void prepare_frame(vyrScene *scene);
    virtual void end() = 0;

    // Renders only inside [sx, ex) x [sy, ey) in pixels; an empty region
    // renders the whole image.
    virtual void set_region(int sx, int ex, int sy, int ey);
    // 0 x 0 takes the scene's size.
    virtual void set_resolution(int width, int height) = 0;
    // The scene changed: rebuild before the next frame.
    virtual void mark_changed() = 0;
    // Only the current camera changed (its place, view or lens); by default
    // the same as any change.
    virtual void mark_camera_changed();
    // Only the camera's environment settings changed; by default the same as
    // any change.
    virtual void mark_environment_changed();
    // Only the materials changed (their shaders or values); by default the
    // same as any change.
    virtual void mark_materials_changed();
    // Only the layout of the frames handed out changed (alpha, floats); by
    // default the same as any change.
    virtual void mark_layout_changed();
    // Drop frames until the next restart (the size is about to change).
    virtual void skip_frame(bool on);
    // Any thread: the render loop is stopping or resting; a pass under way,
    // or the next one, may end early and leaves nothing.
    virtual void cancel_pass();

    // Frame family. 1: the newest frame into a block in the scene's frame
    // format (options realtime_rgba and realtime_float), lent where the
    // block asks so and the sampler can; false when there is none. 2 and 3: the newest frame of each form; false when none is new.
    virtual bool image_get(vyrImage_block *block);
    virtual bool frame_take8(vyr::pt::Frame8 &out) = 0;
    virtual bool frame_take(vyr::pt::FloatFrame &out) = 0;
    // The same without the pixels, for a caller that only waits for one.
    virtual bool frame_consume(bool floats);

    // A frame block from image_get comes back (request 0, `first` the
    // block); other requests are the sampler's own. False when not answered.
    virtual bool query(int request, void *first, void *second);
};
