#include "vyrrender/pt/system/ptpages.h"

#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <mutex>
#include <vector>

namespace vyr::pt::pages {

namespace {

using Clock = std::chrono::steady_clock;

// Enough for a document's frames at full HD, not much more.
constexpr size_t kKeepLimit = size_t(320) << 20;
// A kept region serves a request down to this share of its size.
constexpr size_t kFitNumerator = 2, kFitDenominator = 3;
constexpr auto kKeepTime = std::chrono::seconds(30);
constexpr uint64_t kMagic = 0x7670616765735f31ull;

// In the page before the buffer: a region carries its own size, so that
// whichever copy of this code frees it (a static library linked into more
// than one module has one each) unmaps or keeps it whole.
struct Header {
    uint64_t magic;
    size_t mapped;  // the whole mapping, header page included
};

struct Region {
    void *base;
    size_t mapped;
    Clock::time_point released;
};

struct Pool {
    std::mutex mutex;
    std::vector<Region> kept;  // oldest first
    size_t keptBytes = 0;

    // Under the mutex: the kept regions past their time or over the limit,
    // taken out for the caller to unmap.
    void expire(std::vector<Region> &out, Clock::time_point now)
    {
        size_t drop = 0;
        while (drop < kept.size() && (now - kept[drop].released > kKeepTime || keptBytes > kKeepLimit)) {
            keptBytes -= kept[drop].mapped;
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

void *dataOf(void *base) { return static_cast<char *>(base) + pageSize(); }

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
        munmap(r.base, r.mapped);
}

}  // namespace

void *acquire(size_t bytes)
{
    const size_t page = pageSize();
    if (bytes > size_t(-1) / 2)
        throw std::bad_alloc();
    const size_t mapped = page + std::max(page, (bytes + page - 1) / page * page);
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
            if (it->mapped < mapped || it->mapped / kFitDenominator * kFitNumerator > mapped)
                continue;
            const size_t resident = mappedPages(dataOf(it->base), mapped - page);
            if (best == p.kept.end() || resident >= bestMapped) {
                best = it;
                bestMapped = resident;
            }
        }
        if (best != p.kept.end()) {
            void *base = best->base;
            p.keptBytes -= best->mapped;
            p.kept.erase(best);
            unmap(stale);
            return dataOf(base);
        }
    }
    unmap(stale);
    void *base = mmap(nullptr, mapped, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (base == MAP_FAILED)
        throw std::bad_alloc();
    *static_cast<Header *>(base) = {kMagic, mapped};
    return dataOf(base);
}

namespace {

// The page in front of a region and what it says.
void *baseOf(void *region, Header &header)
{
    void *base = static_cast<char *>(region) - pageSize();
    header = *static_cast<const Header *>(base);
    // Not a region of ours: the heap would be corrupted by going on.
    if (header.magic != kMagic)
        std::abort();
    return base;
}

} // namespace

void release(void *region)
{
    if (!region)
        return;
    Header header;
    void *base = baseOf(region, header);
    Pool &p = pool();
    std::vector<Region> stale;
    {
        std::lock_guard<std::mutex> lock(p.mutex);
        const Clock::time_point now = Clock::now();
        p.kept.push_back({base, header.mapped, now});
        p.keptBytes += header.mapped;
        p.expire(stale, now);
    }
    unmap(stale);
}

void shed(void *region)
{
    if (!region)
        return;
    Header header;
    baseOf(region, header);
    // The header page stays: the region is still released as a whole.
    madvise(region, header.mapped - pageSize(), MADV_DONTNEED);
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

namespace vyr::pt::hugepages {

namespace {
constexpr size_t kHugePage = size_t(2) << 20;
size_t mappedBytes(size_t bytes) { return (bytes + kHugePage - 1) / kHugePage * kHugePage; }
}  // namespace

void *Regions::acquire(size_t bytes)
{
    // Mapped with a huge page's worth to spare, then trimmed to start and
    // end on huge-page boundaries.
    const size_t size = mappedBytes(bytes);
    void *base = mmap(nullptr, size + kHugePage, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (base == MAP_FAILED)
        throw std::bad_alloc();
    const uintptr_t start = reinterpret_cast<uintptr_t>(base);
    const uintptr_t aligned = (start + kHugePage - 1) / kHugePage * kHugePage;
    if (aligned > start)
        munmap(base, aligned - start);
    const uintptr_t end = start + size + kHugePage;
    if (end > aligned + size)
        munmap(reinterpret_cast<void *>(aligned + size), end - (aligned + size));
    void *region = reinterpret_cast<void *>(aligned);
    // Only a hint: without huge pages the region works as it is.
    madvise(region, size, MADV_HUGEPAGE);
    return region;
}

void Regions::release(void *p, size_t bytes) noexcept
{
    munmap(p, mappedBytes(bytes));
}

}  // namespace vyr::pt::hugepages
