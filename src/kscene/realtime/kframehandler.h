// How the real-time view obtains the engine's newest progressive frame: a
// tick lets the resolution context pick up the render resolution and
// announces a frame; the view then takes it. Every frame is handed over,
// the first of a new size too: the display fits any size to the view, and a
// frame held back is a picture the user waits for.
#pragma once

#include <QtCore/QObject>
#include <QtCore/QSize>

#include <atomic>
#include <cstdint>

class KResolutionContext;
class vyrRT_api;
struct vyrImage_block;

// An owned frame block, handed back to the engine when released.
class FrameHandle {
public:
    FrameHandle() = default;
    FrameHandle(vyrImage_block *block, vyrRT_api *api) : m_block(block), m_api(api) {}
    ~FrameHandle() { release(); }
    FrameHandle(FrameHandle &&other) noexcept;
    FrameHandle &operator=(FrameHandle &&other) noexcept;
    FrameHandle(const FrameHandle &) = delete;
    FrameHandle &operator=(const FrameHandle &) = delete;

    bool isValid() const { return m_block != nullptr; }
    QSize size() const;
    bool isFloatData() const;
    bool hasAlpha() const;
    // The pixels of a float frame, else null.
    const float *floatData() const;
    // The pixels of a frame of half floats (four a pixel, bottom row
    // first), else null.
    const uint16_t *halfData() const;
    // The engine's own float frame, not a copy: rows run top to bottom
    // (else bottom to top, as GL takes them).
    bool topRowFirst() const;
    void release();

private:
    vyrImage_block *m_block = nullptr;
    vyrRT_api *m_api = nullptr;
};

class KFrameHandler : public QObject {
    Q_OBJECT
public:
    KFrameHandler();

    void setResolutionContext(KResolutionContext *context) { m_resolution = context; }
    void setEngine(vyrRT_api *api) { m_api = api; }
    // Real-time frames as floats with alpha (on) or as plain colour. Set
    // before a load, the mode is the one its first frames have.
    void setFrameMode(bool on);
    // Any thread.
    bool frameMode() const { return m_frameMode.load(); }
    // Float frames as half floats (see takeFrame), from the first frame of
    // the next load on.
    void setHalfFrames(bool on) { m_halfFrames = on; }
    bool halfFrames() const { return m_halfFrames.load(); }
    // Writes the mode to an engine not linked yet (a load's, before its
    // renderer starts).
    void applyFrameMode(vyrRT_api *api) const;

    // With onlyNew, nothing is copied unless the engine has a frame the
    // view has not had yet. A view that shows half floats asks for them:
    // the engine then converts its frames as it finishes them, and the
    // frames that come are half frames once it does.
    FrameHandle takeFrame(bool onlyNew = false, bool halfFloats = false);
    bool frameReady() const;

public slots:
    void onFrameReady();

signals:
    void frameUpdated();

private:
    KResolutionContext *m_resolution = nullptr;
    vyrRT_api *m_api = nullptr;
    // Read by the scene loader's thread.
    std::atomic<bool> m_frameMode{false};
    std::atomic<bool> m_halfFrames{false};
};
