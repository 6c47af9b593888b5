// What the caller of an asynchronous save holds: the task sets `done` once
// the render thread has handled the save (or the facade refused it), with
// the save's status.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>

class KRTEngine;

struct KRTEngineSaveState {
    // The facade refused the request ("Busy", "Missing filename", no
    // session) or the engine stopped before the save was handled.
    static constexpr int32_t kRefused = -1;

    explicit KRTEngineSaveState(KRTEngine *engine_) : engine(engine_) {}

    // Status is valid once done is set: 0 for a written file.
    std::atomic<uint8_t> done{0};
    std::atomic<int32_t> status{kRefused};
    KRTEngine *engine = nullptr;

    bool succeeded() const { return done.load() != 0 && status.load() == 0; }
    // Until done or until the time is up; true when done.
    bool wait(int timeoutMs) const;

    void finish(int32_t result)
    {
        status.store(result);
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            done.store(1);
        }
        m_finished.notify_all();
    }

private:
    mutable std::mutex m_mutex;
    mutable std::condition_variable m_finished;
};
