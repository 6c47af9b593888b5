// The aspect-ratio text of the render settings ("W:H").
#include <cstddef>
#include <cstdint>
#include <string>

#include "kscene/realtime/kresolutioncontext.h"
#include "vyrrender/core/vyrrender.h"

namespace {
void quiet(vyrMessageLevel, const char *, void *) {}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    // The comma expression puts the call in a static's initialiser, so the sink is set once, on
    // the first input.
    static const bool silenced = (vyr_set_message_sink(&quiet, nullptr), true);
    (void)silenced;
    // The fuzzer's bytes carry no terminating null; the copy's c_str() adds one.
    const std::string text(reinterpret_cast<const char *>(data), size);
    int w = 0, h = 0;
    // Sizes count only when the text is accepted: accepting "16:0" with h = 0 would trap, refusing
    // it passes.
    if (KResolutionContext::parseAspect(text.c_str(), w, h) && (w <= 0 || h <= 0))
        __builtin_trap();
    return 0;
}
