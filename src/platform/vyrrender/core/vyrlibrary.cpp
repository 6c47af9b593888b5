/*
 * Tracks the live library contexts and the renders left in each, and keeps process-wide fault
 * switches that make functions such as vyr_init report failure on request. vyr_init adds a context
 * to the list; vyr_exit takes it off, frees its remaining renders and, for the last one, resets
 * process-wide state before deleting it. The list, the fault texts and each context's renders have
 * a mutex of their own.
 */
#include "vyrrender/core/vyrrender.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cstring>
#include <mutex>
#include <new>
#include <vector>

#include "vyrrender/core/vyrinternal.h"
#include "vyrrender/render/vyrrendercontext.h"

struct vyrLibrary {
    std::mutex mutex;
    std::vector<vyrRender *> renders;
};

namespace {

struct FaultState {
    // Atomic, so vyr_fault_on needs no lock; the texts are read and written under the mutex.
    std::array<std::atomic<bool>, VYR_FAULT_COUNT> on{};
    std::mutex mutex;
    std::array<std::string, VYR_FAULT_COUNT> text;
};

FaultState &faults()
{
    static FaultState s;
    return s;
}

bool validFault(vyrFault fault)
{
    return fault >= 0 && fault < VYR_FAULT_COUNT;
}

struct Libraries {
    std::mutex mutex;
    std::vector<vyrLibrary *> live; // oldest first
};

Libraries &libraries()
{
    static Libraries s;
    return s;
}

bool cpuHasSse2()
{
#if defined(__x86_64__) || defined(__i386__)
    return __builtin_cpu_supports("sse2");
#else
    return false;
#endif
}

} // namespace

void vyr_fault_set(vyrFault fault, bool on, const char *text)
{
    if (!validFault(fault))
        return;
    FaultState &s = faults();
    std::lock_guard<std::mutex> lock(s.mutex);
    // The text goes in before the flag, so a reader that sees the fault switched on finds its text
    // already set.
    s.text[fault] = text ? text : "";
    s.on[fault].store(on);
}

bool vyr_fault_on(vyrFault fault)
{
    return validFault(fault) && faults().on[fault].load();
}

std::string vyr_fault_text(vyrFault fault)
{
    if (!validFault(fault))
        return {};
    FaultState &s = faults();
    std::lock_guard<std::mutex> lock(s.mutex);
    return s.text[fault];
}

bool vyr_cpu_has_sse2()
{
    return !vyr_fault_on(VYR_FAULT_NO_SSE2) && cpuHasSse2();
}

vyrLibrary *vyr_init()
{
    if (vyr_fault_on(VYR_FAULT_INIT))
        return nullptr;
    vyrLibrary *library = new (std::nothrow) vyrLibrary;
    if (!library)
        return nullptr;
    Libraries &l = libraries();
    std::lock_guard<std::mutex> lock(l.mutex);
    l.live.push_back(library);
    return library;
}

void vyr_exit(vyrLibrary *library)
{
    if (!library)
        return;
    bool last = false;
    {
        Libraries &l = libraries();
        std::lock_guard<std::mutex> lock(l.mutex);
        // The pointer is looked up before it is dereferenced, since a library that has ended is
        // deleted.
        auto it = std::find(l.live.begin(), l.live.end(), library);
        if (it == l.live.end())
            return; // not ours, or already ended
        l.live.erase(it);
        last = l.live.empty();
    }
    std::vector<vyrRender *> left;
    {
        std::lock_guard<std::mutex> lock(library->mutex);
        // Copied so that the renders are freed with the mutex released: renderFreed locks this
        // same mutex and edits this list, so a render reporting back during a locked loop would
        // deadlock.
        left = library->renders;
    }
    for (vyrRender *render : left)
        vyr_free_render(render);
    if (last) {
        vyrinternal::unregisterPlugins();
        vyrinternal::resetPaths();
    }
    // Comes last because renderFreed needs the library's mutex and list while renders are being
    // freed.
    delete library;
}

namespace vyrinternal {

vyrLibrary *oldestLibrary()
{
    Libraries &l = libraries();
    std::lock_guard<std::mutex> lock(l.mutex);
    return l.live.empty() ? nullptr : l.live.front();
}

void renderCreated(vyrLibrary *library, vyrRender *render)
{
    std::lock_guard<std::mutex> lock(library->mutex);
    library->renders.push_back(render);
}

void renderFreed(vyrLibrary *library, vyrRender *render)
{
    std::lock_guard<std::mutex> lock(library->mutex);
    auto &renders = library->renders;
    // Removing a render that is not in the list changes nothing.
    renders.erase(std::remove(renders.begin(), renders.end(), render), renders.end());
}

bool copyText(const char *text, char *out, size_t size)
{
    if (!out || size == 0)
        return false;
    const size_t n = std::strlen(text);
    // One byte is kept for the NUL: "abcdef" into 4 bytes gives "abc" and false.
    const size_t kept = std::min(n, size - 1);
    std::memcpy(out, text, kept);
    out[kept] = '\0';
    return kept == n;
}

} // namespace vyrinternal
