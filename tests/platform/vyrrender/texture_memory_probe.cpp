// Reads texture files into one texture set as a render does and prints the
// process's peak resident size before and after, in KB, then each texture's
// size. The memory test starts it once per case, so that each peak is of that
// case alone. A small image read first brings in the readers' code.
//
//   texture_memory_probe MAX_TEXELS BUDGET_TEXELS SMALL_FILE FILE...   (0: the defaults)
#include <sys/resource.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "vyrrender/render/vyrscenetopt_parts.h"

namespace {

long peakKb()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

size_t number(const char *text, size_t fallback)
{
    const unsigned long long n = std::strtoull(text, nullptr, 10);
    return n ? size_t(n) : fallback;
}

} // namespace

int main(int argc, char **argv)
{
    if (argc < 5) {
        std::fprintf(stderr, "usage: %s MAX_TEXELS BUDGET_TEXELS SMALL_FILE FILE...\n", argv[0]);
        return 2;
    }
    {
        vyrTexture_cache warm;
        warm.get(argv[3]);
    }
    const long before = peakKb();
    vyrTexture_cache cache(number(argv[1], vyrTexture_cache::kMaxTexels),
                           number(argv[2], vyrTexture_cache::kBudgetTexels));
    std::string sizes;
    for (int i = 4; i < argc; ++i) {
        const auto texture = cache.get(argv[i]);
        sizes += texture ? " " + std::to_string(texture->width) + "x" + std::to_string(texture->height) : " -";
    }
    std::printf("%ld %ld%s\n", before, peakKb(), sizes.c_str());
    return 0;
}
