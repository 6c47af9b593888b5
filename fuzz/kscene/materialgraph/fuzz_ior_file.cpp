// Feeds bytes to a refractive-index reader: the Sopra layout, or the CSV
// layout when built with VYR_FUZZ_CSV. Whatever it keeps is a sample it can
// stand behind: non-negative finite n and k at a positive finite
// wavelength, and no more of them than the cap.
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <sstream>
#include <string>

#include "kscene/materialgraph/core/multilayer/files/complexiorfile.h"
#include "vyrrender/core/vyrrender.h"

namespace {

void quiet(vyrMessageLevel, const char *, void *) {}

const bool kQuiet = (vyr_set_message_sink(quiet, nullptr), true);

#if defined(VYR_FUZZ_CSV)
constexpr vyr::IorLayout kLayout = vyr::IorLayout::Csv;
#else
constexpr vyr::IorLayout kLayout = vyr::IorLayout::Sopra;
#endif

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    std::istringstream in(std::string(reinterpret_cast<const char *>(data), size));
    const vyr::SpectralSamples samples = vyr::readComplexIor(in, kLayout);
    if (samples.size() > vyr::kIorMaxSamples)
        std::abort();
    for (const vyr::SpectralSample &s : samples)
        if (!(s.n >= 0 && s.k >= 0 && std::isfinite(s.n) && std::isfinite(s.k) && s.wavelength > 0 &&
              std::isfinite(s.wavelength)))
            std::abort();
    return kQuiet ? 0 : 0;
}
