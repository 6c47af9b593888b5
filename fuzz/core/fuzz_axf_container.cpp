// Feeds bytes to the cache library's measured-material container reader.
// What it accepts is a record it can stand behind: a known representation
// and finite sizes within the cap.
#include <cmath>
#include <initializer_list>
#include <cstdint>
#include <cstdlib>

#include "vyrcache/axfcontainer.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    vyr::axfData record;
    if (!vyr::parseAxfContainer(reinterpret_cast<const char *>(data), size, record))
        return 0;
    if (size > vyr::kAxfContainerMaxBytes || (record.representation != 0 && record.representation != 1))
        std::abort();
    for (const double each : {record.widthMm, record.heightMm})
        if (!(std::isfinite(each) && each > 0 && each <= vyr::kAxfMaxSizeMm))
            std::abort();
    return 0;
}
