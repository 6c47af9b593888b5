// A unit of work run once on the render thread, between frames, with the
// scene lock released; the queue deletes it right after it ran.
#pragma once

class KRTEngineTask {
public:
    virtual ~KRTEngineTask() = default;
    virtual void run() = 0;
    // Work a document's first frame does not need: it waits until that frame
    // is out, the render stands still, or a second has passed.
    virtual bool waitsForFirstFrame() const { return false; }
    // Work for the document on show: one the engine's exit finds not begun
    // is dropped rather than run while the exit waits for the render
    // thread. Work whose result outlives the document says so.
    virtual bool droppedAtExit() const { return true; }
};
