// Feeds bytes to the image-style record reader as a style chunk would come
// from a scene file; a record that reads must write, and read back the same.
#include <cstdint>
#include <cstdlib>
#include <sstream>
#include <string>

#include "kscene/imagestyle/imagestyledata.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    vyr::ImageStyleData record;
    bool current = false;
    if (!vyr::ImageStyleData::read(std::string(reinterpret_cast<const char *>(data), size), record, current))
        return 0;
    std::ostringstream first;
    if (!vyr::ImageStyleData::write(record, current, first))
        std::abort();
    vyr::ImageStyleData again;
    bool againCurrent = false;
    if (!vyr::ImageStyleData::read(first.str(), again, againCurrent) || againCurrent != current)
        std::abort();
    std::ostringstream second;
    vyr::ImageStyleData::write(again, againCurrent, second);
    if (second.str() != first.str())
        std::abort();
    return 0;
}
