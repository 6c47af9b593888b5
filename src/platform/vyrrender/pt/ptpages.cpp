#include "vyrrender/pt/ptpages.h"

#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <mutex>
#include <unordered_map>
#include <vector>

namespace vyr::pt::pages {

namespace {

using Clock = std::chrono::steady_clock;

// Enough for a document's frames at full HD, not much more.
constexpr size_t kKeepLimit = size_t(320) << 20;
// A kept region serves a request down to this share of its size.
constexpr size_t kFitNumerator = 2, kFitDenominator = 3;
constexpr auto kKeepTime = std::chrono::seconds(30);

struct Region {
    void *data;
    size_t bytes;
    Clock::time_point released;
};

struct Pool {
    std::mutex mutex;
    std::unordered_map<void *, size_t> live;
    std::vector<Region> kept;  // oldest first
    size_t keptBytes = 0;

    // Under the mutex: the kept regions past their time or over the limit,
    // taken out for the caller to unmap.
    void expire(std::vector<Region> &out, Clock::time_point now)
    {
        size_t drop = 0;
        while (drop < kept.size() && (now - kept[drop].released > kKeepTime || keptBytes > kKeepLimit)) {
            keptBytes -= kept[drop].bytes;
            out.push_back(kept[drop++]);
        }
        kept.erase(kept.begin(), kept.begin() + std::ptrdiff_t(drop));
    }
};

// Never destroyed: buffers of static objects may be freed after it.
Pool &pool()
{
    static Pool *const p = new Pool;
    return *p;
}

size_t pageSize()
{
    static const size_t size = [] {
        const long s = sysconf(_SC_PAGESIZE);
        return s > 0 ? size_t(s) : size_t(4096);
    }();
    return size;
}

// Pages of [data, data + bytes) in memory.
size_t mappedPages(void *data, size_t bytes)
{
    const size_t count = (bytes + pageSize() - 1) / pageSize();
    std::vector<unsigned char> resident(count);
    if (mincore(data, bytes, resident.data()) != 0)
        return 0;
    size_t mapped = 0;
    for (unsigned char r : resident)
        mapped += r & 1u;
    return mapped;
}

void unmap(const std::vector<Region> &regions)
{
    for (const Region &r : regions)
        munmap(r.data, r.bytes);
}

}  // namespace

void *acquire(size_t bytes)
{
    const size_t page = pageSize();
    if (bytes > size_t(-1) - page)
        throw std::bad_alloc();
    const size_t size = std::max(page, (bytes + page - 1) / page * page);
    Pool &p = pool();
    std::vector<Region> stale;
    {
        std::lock_guard<std::mutex> lock(p.mutex);
        p.expire(stale, Clock::now());
        // Of the kept regions that fit and are not much larger, the one with
        // the most pages mapped already (a buffer that was never written
        // has none); of equals, the last released.
        auto best = p.kept.end();
        size_t bestMapped = 0;
        for (auto it = p.kept.begin(); it != p.kept.end(); ++it) {
            if (it->bytes < size || it->bytes / kFitDenominator * kFitNumerator > size)
                continue;
            const size_t mapped = mappedPages(it->data, size);
            if (best == p.kept.end() || mapped >= bestMapped) {
                best = it;
                bestMapped = mapped;
            }
        }
        if (best != p.kept.end()) {
            void *data = best->data;
            p.live.emplace(data, best->bytes);
            p.keptBytes -= best->bytes;
            p.kept.erase(best);
            unmap(stale);
            return data;
        }
    }
    unmap(stale);
    void *data = mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (data == MAP_FAILED)
        throw std::bad_alloc();
    std::lock_guard<std::mutex> lock(p.mutex);
    p.live.emplace(data, size);
    return data;
}

void release(void *region)
{
    if (!region)
        return;
    Pool &p = pool();
    std::vector<Region> stale;
    {
        std::lock_guard<std::mutex> lock(p.mutex);
        const auto it = p.live.find(region);
        if (it == p.live.end())
            return;
        const Clock::time_point now = Clock::now();
        p.kept.push_back({region, it->second, now});
        p.keptBytes += it->second;
        p.live.erase(it);
        p.expire(stale, now);
    }
    unmap(stale);
}

void trim()
{
    Pool &p = pool();
    std::vector<Region> stale;
    {
        std::lock_guard<std::mutex> lock(p.mutex);
        stale.swap(p.kept);
        p.keptBytes = 0;
    }
    unmap(stale);
}

size_t keptBytes()
{
    Pool &p = pool();
    std::lock_guard<std::mutex> lock(p.mutex);
    return p.keptBytes;
}

}  // namespace vyr::pt::pages

