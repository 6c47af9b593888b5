#include <gtest/gtest.h>

#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <numeric>
#include <vector>

#include "vyrrender/pt/system/ptpages.h"

using namespace vyr::pt;

namespace {

constexpr size_t kBig = 4 * pages::kMinBytes;

size_t residentPages(void *data, size_t bytes)
{
    const size_t page = size_t(sysconf(_SC_PAGESIZE));
    std::vector<unsigned char> resident((bytes + page - 1) / page);
    if (mincore(data, bytes, resident.data()) != 0)
        return size_t(-1);
    size_t n = 0;
    for (unsigned char r : resident)
        n += r & 1u;
    return n;
}

}  // namespace

TEST(PtPages, ReleasedRegionsServeTheNextBufferOfAboutTheirSize)
{
    pages::trim();
    void *first = pages::acquire(kBig);
    static_cast<char *>(first)[kBig - 1] = 1;
    pages::release(first);
    EXPECT_GE(pages::keptBytes(), kBig);

    // Much smaller: a fresh region, the kept one stays.
    void *small = pages::acquire(kBig / 4);
    EXPECT_NE(small, first);
    // The same size again: the kept region, written pages and all.
    void *again = pages::acquire(kBig - 100);
    EXPECT_EQ(again, first);
    EXPECT_EQ(static_cast<char *>(again)[kBig - 1], 1);
    pages::release(small);
    pages::release(again);

    pages::trim();
    EXPECT_EQ(pages::keptBytes(), 0u);
}

TEST(PtPages, VectorsOnPagesKeepTheirValuesAcrossGrowthAndCopies)
{
    pages::trim();
    std::vector<float, PageAllocator<float>> v(10);
    std::iota(v.begin(), v.end(), 0.f);
    // Past the size that takes pages, and back below it.
    v.resize(kBig / sizeof(float));
    v[v.size() - 1] = 7.f;
    const std::vector<float, PageAllocator<float>> copy = v;
    for (int i = 0; i < 10; ++i)
        ASSERT_EQ(copy[size_t(i)], float(i));
    EXPECT_EQ(copy.back(), 7.f);
    v.clear();
    v.shrink_to_fit();
    EXPECT_GE(pages::keptBytes(), kBig);

    PageArray<uint32_t> array(kBig / sizeof(uint32_t));
    array[0] = 3;
    PageArray<uint32_t> moved = std::move(array);
    EXPECT_EQ(array.size(), 0u);
    EXPECT_EQ(moved[0], 3u);
    pages::trim();
}

// A shed region holds no memory, reads as zero and is written again as
// before; shedding a vector below the page size is a no-op.
TEST(PtPages, ASheddedRegionGivesItsPagesBackAndStaysUsable)
{
    pages::trim();
    std::vector<uint8_t, PageAllocator<uint8_t>> v(kBig);
    std::fill(v.begin(), v.end(), uint8_t(5));
    const size_t page = size_t(sysconf(_SC_PAGESIZE));
    EXPECT_EQ(residentPages(v.data(), kBig), kBig / page);
    shed(v);
    EXPECT_EQ(residentPages(v.data(), kBig), 0u);
    EXPECT_EQ(v[0], 0);
    EXPECT_EQ(v[kBig - 1], 0);
    v[kBig / 2] = 9;
    EXPECT_EQ(v[kBig / 2], 9);

    std::vector<uint8_t, PageAllocator<uint8_t>> small(100, uint8_t(3));
    shed(small);
    EXPECT_EQ(small[99], 3);
    decltype(v)().swap(v);
    pages::trim();
}
