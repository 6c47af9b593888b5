// The render context: one scene, its scene file and the start-up steps the
// facade drives (start, thread start, renderer start, shutdown).
#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>

#include "vyrrender/core/vyrrender.h"

struct vyrRender {
    // The interface version the library speaks; start refuses another major
    // version (the upper 16 bits).
    static constexpr uint32_t kInterfaceVersion = 0x30000;

    explicit vyrRender(vyrLibrary *library);
    ~vyrRender();
    vyrRender(const vyrRender &) = delete;
    vyrRender &operator=(const vyrRender &) = delete;

    // Handshake: false on refusal, with the reason in last_error()
    // ("Incompatible version" for another major interface version).
    bool start(uint32_t interface_version, const char *banner);
    bool started() const { return m_started.load(); }
    std::string banner() const;
    // Text of the last refusal or failure; empty when none.
    std::string last_error() const;

    // Never null while the context lives; deleted with the context.
    vyrScene *scene() const { return m_scene; }

    void set_scene_file(const char *path);
    std::string scene_file() const;
    // The two base names handed over by the facade: the scene's own base
    // name (without extension) and the base of the files it writes.
    void set_base_name(const char *name);
    void set_output_base_name(const char *name);
    std::string base_name() const;
    std::string output_base_name() const;

    // Parses `path`, or the scene file when null. False (with last_error and
    // an error message) when the file cannot be read or its text is refused.
    bool parse(const char *path = nullptr);

    // Sets up `threads` render threads (at least 1) and, when `init_caller`
    // is nonzero, the calling thread's scene state. `flags` must
    // be 0. Needs a successful start.
    bool thread_start(int threads, int flags, int init_caller);
    int render_threads() const { return m_threads.load(); }
    // Starts the renderer in `mode` (-1: the scene's own). Needs the threads.
    bool renderer_start(int mode);
    bool renderer_running() const { return m_rendererRunning.load(); }
    // Level 1 stops the renderer, 2 also the render threads, 3 also ends
    // the handshake (start must be called again). Per-thread scene state
    // stays until vyr_scene_thread_exit or the scene's end: others may hold
    // its rays.
    void shutdown(int level);

    vyrLibrary *library() const { return m_library; }

private:
    void fail(const std::string &text);

    vyrLibrary *const m_library;
    vyrScene *const m_scene;
    std::atomic<bool> m_started{false};
    std::atomic<bool> m_rendererRunning{false};
    std::atomic<int> m_threads{0};
    mutable std::mutex m_mutex; // guards the texts below
    std::string m_banner;
    std::string m_lastError;
    std::string m_sceneFile;
    std::string m_baseName;
    std::string m_outputBaseName;
};

// A render context of the library context, or null on failure.
vyrRender *vyr_get_render(vyrLibrary *library);
// Frees the render context and its scene; null is ignored.
void vyr_free_render(vyrRender *render);
