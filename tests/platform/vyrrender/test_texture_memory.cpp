// Texture files are decoded within the memory of the texture set: an
// 8192 x 8192 PNG (some 200 KB of file) used to take 2.7 GB at its peak and
// four of them 7.3 GB, through full-size copies on the way to the tracer's
// texels. Each case runs in a probe process of its own, whose peak resident
// size is that case's alone.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <png.h>
#include <spawn.h>
#include <sys/wait.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "support/testsupport.h"
#include "vyrrender/core/vyrsanitizers.h"
#include "vyrrender/render/vyrscenetopt_parts.h"

extern char **environ;

namespace {

// The sanitizers' shadow memory and quarantine count in the resident size.
#if defined(VYR_ASAN_BUILD) || defined(VYR_TSAN_BUILD)
constexpr bool kResidentSizeTells = false;
#else
constexpr bool kResidentSizeTells = true;
#endif

// Four flat quadrants, written a row at a time: the test's own memory stays
// small before the probe measures.
void writeQuadrants(const std::string &path, int side)
{
    FILE *file = std::fopen(path.c_str(), "wb");
    ASSERT_NE(file, nullptr);
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    ASSERT_FALSE(setjmp(png_jmpbuf(png)));
    png_init_io(png, file);
    png_set_IHDR(png, info, png_uint_32(side), png_uint_32(side), 8, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_set_filter(png, 0, PNG_FILTER_NONE);
    png_write_info(png, info);
    // Red, green / blue, white.
    const png_byte colours[4][3] = {{255, 0, 0}, {0, 255, 0}, {0, 0, 255}, {255, 255, 255}};
    std::vector<png_byte> row(size_t(side) * 3);
    for (int y = 0; y < side; ++y) {
        for (int x = 0; x < side; ++x) {
            const png_byte *rgb = colours[(y < side / 2 ? 0 : 2) + (x < side / 2 ? 0 : 1)];
            std::copy(rgb, rgb + 3, &row[size_t(x) * 3]);
        }
        png_write_row(png, row.data());
    }
    png_write_end(png, info);
    png_destroy_write_struct(&png, &info);
    std::fclose(file);
}

struct Probe {
    long beforeKb = 0, peakKb = 0;
    std::vector<std::string> sizes;
};

Probe probe(const testsupport::TempDir &dir, const std::vector<std::string> &files)
{
    const std::string program = testsupport::binaryDir() + "/texture_memory_probe";
    const std::string output = dir.file("probe.txt");
    std::vector<std::string> args{program, "0", "0", dir.file("small.png")};
    args.insert(args.end(), files.begin(), files.end());
    std::vector<char *> argv;
    for (std::string &arg : args)
        argv.push_back(arg.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, output.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    pid_t pid = 0;
    const int spawned = posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    Probe result;
    EXPECT_EQ(spawned, 0) << program;
    int status = 0;
    if (spawned != 0 || waitpid(pid, &status, 0) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        ADD_FAILURE() << "the probe failed";
        return result;
    }
    std::istringstream in(testsupport::readFile(output));
    in >> result.beforeKb >> result.peakKb;
    for (std::string size; in >> size;)
        result.sizes.push_back(size);
    return result;
}

TEST(TextureMemory, LargePngsAreDecodedWithinTheSetsBudget)
{
    testsupport::TempDir dir;
    writeQuadrants(dir.file("small.png"), 8);
    const std::string large = dir.file("large0.png");
    writeQuadrants(large, 8192);
    std::vector<std::string> files{large};
    for (int i = 1; i < 5; ++i) {
        files.push_back(dir.file("large" + std::to_string(i) + ".png"));
        std::filesystem::copy_file(large, files.back());
    }
    // An image's mip levels take a third of its own size.
    const size_t kTextureBytes = vyrTexture_cache::kMaxTexels * 3 * sizeof(float) / 3 * 4;
    // The process's own buffers (file bytes, rows, message text) and what
    // the allocator keeps.
    const long kSlackKb = 48 * 1024;
    const struct {
        size_t count;
        std::vector<std::string> sizes;
    } cases[] = {
        {1, {"4096x4096"}},
        // A fifth would take the set past its budget: it is refused.
        {5, {"4096x4096", "4096x4096", "4096x4096", "4096x4096", "-"}},
    };
    for (const auto &c : cases) {
        const Probe p = probe(dir, std::vector<std::string>(files.begin(), files.begin() + long(c.count)));
        const size_t kept = std::min<size_t>(c.count, 4);
        const long growthKb = p.peakKb - p.beforeKb;
        std::printf("%zu x 8192^2 PNG (%zu bytes each): peak %ld KB, %ld KB above the start\n", c.count,
                    size_t(std::filesystem::file_size(large)), p.peakKb, growthKb);
        EXPECT_EQ(p.sizes, c.sizes) << c.count;
        if (kResidentSizeTells) {
            EXPECT_LE(growthKb, long(kept * kTextureBytes / 1024) + kSlackKb) << c.count;
        }
    }
}

} // namespace
