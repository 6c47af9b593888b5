// EXR files whose headers ask for more memory than any image may take are
// refused from the header: nothing near that size is ever allocated. The
// program counts every allocation made through operator new (OpenEXR's
// among them) to show it.
#include <gtest/gtest.h>

#include <sys/resource.h>

#include <atomic>
#include <cstdlib>
#include <malloc.h>
#include <new>
#include <string>

#include "vyrrender/images/vyrimageio.h"

namespace {

std::atomic<size_t> g_live{0};
std::atomic<size_t> g_peak{0};

void *counted(size_t size)
{
    void *p = std::malloc(size ? size : 1);
    if (!p)
        throw std::bad_alloc();
    const size_t live = g_live += malloc_usable_size(p);
    size_t peak = g_peak.load();
    while (live > peak && !g_peak.compare_exchange_weak(peak, live)) {
    }
    return p;
}

void released(void *p)
{
    if (!p)
        return;
    g_live -= malloc_usable_size(p);
    std::free(p);
}

} // namespace

void *operator new(size_t size) { return counted(size); }
void *operator new[](size_t size) { return counted(size); }
void operator delete(void *p) noexcept { released(p); }
void operator delete[](void *p) noexcept { released(p); }
void operator delete(void *p, size_t) noexcept { released(p); }
void operator delete[](void *p, size_t) noexcept { released(p); }

namespace {

std::string le32(uint32_t v)
{
    return {char(v & 0xFF), char(v >> 8 & 0xFF), char(v >> 16 & 0xFF), char(v >> 24 & 0xFF)};
}

void attribute(std::string &out, const std::string &name, const std::string &type, const std::string &value)
{
    out += name + '\0' + type + '\0' + le32(uint32_t(value.size())) + value;
}

struct Header {
    int compression;
    int width, height, channels;
    int pixelType = 2; // FLOAT
    uint32_t tileX = 0, tileY = 0;
};

// A scan-line (or tiled) file with a sound header and a short chunk table.
std::string exrFile(const Header &h)
{
    std::string out = std::string("\x76\x2f\x31\x01", 4) + le32(2 | (h.tileX ? 0x200 : 0));
    std::string channels;
    for (int c = 0; c < h.channels; ++c)
        channels += "C" + std::to_string(c) + '\0' + le32(uint32_t(h.pixelType)) + std::string(4, '\0') + le32(1) +
                    le32(1);
    channels += '\0';
    attribute(out, "channels", "chlist", channels);
    attribute(out, "compression", "compression", std::string(1, char(h.compression)));
    const std::string box = le32(0) + le32(0) + le32(uint32_t(h.width - 1)) + le32(uint32_t(h.height - 1));
    attribute(out, "dataWindow", "box2i", box);
    attribute(out, "displayWindow", "box2i", box);
    attribute(out, "lineOrder", "lineOrder", std::string(1, '\0'));
    attribute(out, "pixelAspectRatio", "float", le32(0x3f800000));
    attribute(out, "screenWindowCenter", "v2f", std::string(8, '\0'));
    attribute(out, "screenWindowWidth", "float", le32(0x3f800000));
    if (h.tileX)
        attribute(out, "tiles", "tiledesc", le32(h.tileX) + le32(h.tileY) + std::string(1, '\0'));
    out += '\0';
    return out + std::string(32 * 1024, '\0');
}

size_t maxResidentBytes()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return size_t(usage.ru_maxrss) * 1024;
}

TEST(ExrMemory, HeadersAskingForTooMuchAreRefusedBeforeAnythingIsAllocated)
{
    constexpr int kDwab = 9, kZip = 3, kHalf = 1;
    struct Case {
        const char *name;
        Header header;
        const char *fragment;
    };
    const Case cases[] = {
        // 300000 wide: DWAB's two 256-line buffers would be 307 MB each.
        {"wide DWAB", {kDwab, 300000, 1, 1}, "size out of range"},
        // 64 float channels of 16384 x 4096: 16 GiB of pixels.
        {"64 channels", {kZip, 16384, 4096, 64}, "to read"},
        // A modest 1 GiB of pixels whose DWAB block buffers would take 3 GiB more.
        {"DWAB block buffers", {kDwab, 16384, 256, 64, kHalf}, "to read"},
        // One line, but the library sets aside DWAB's 256-line buffers all the
        // same: 512 MB each.
        {"one line of DWAB", {kDwab, 16384, 1, 64, kHalf}, "to read"},
        // One-pixel tiles: a table of 64 M chunk offsets in a file of 33 KB.
        {"tile table", {kZip, 16384, 4096, 1, 2, 1, 1}, "too short for its chunk table"},
        // A one-pixel image in tiles of 1 x 64 M half floats: 512 MB of tile
        // buffers.
        {"tile past its image", {kZip, 1, 1, 1, kHalf, 1, 67108865}, "malformed tile description"},
        // 800 MB of pixels, within the limit, from 32 KB that deflate could
        // never grow past 34 MB.
        {"pixels past the data", {kZip, 16384, 4096, 3, kHalf}, "too short for the pixels"},
    };
    const size_t residentBefore = maxResidentBytes();
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const std::string bytes = exrFile(c.header);
        EXPECT_LT(bytes.size(), 40000u);
        g_peak = g_live.load();
        const size_t before = g_live.load();
        vyrImage_data image;
        std::string error;
        EXPECT_FALSE(vyr_image_decode(reinterpret_cast<const uint8_t *>(bytes.data()), bytes.size(), image, &error));
        EXPECT_NE(error.find(c.fragment), std::string::npos) << error;
        EXPECT_LT(g_peak.load() - before, size_t(100) << 20);
    }
    EXPECT_LT(maxResidentBytes() - residentBefore, size_t(100) << 20);
}

TEST(ExrMemory, ASoundHeaderStillReachesTheLibrary)
{
    // Within every limit, the file gets as far as its missing chunks.
    const std::string bytes = exrFile({3, 64, 32, 3});
    vyrImage_data image;
    std::string error;
    EXPECT_FALSE(vyr_image_decode(reinterpret_cast<const uint8_t *>(bytes.data()), bytes.size(), image, &error));
    EXPECT_NE(error.find("Unreadable EXR image: "), std::string::npos) << error;
}

} // namespace
