#include "kscene/materialgraph/core/multilayer/cipher/specificationkey.h"

#include <algorithm>

#include "vyrrender/core/vyrrender.h"

namespace vyr {

namespace {

constexpr size_t kKeyLength = 32;

bool isLetterOrDigit(char c)
{
    return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

} // namespace

bool isSpecificationKey(const std::string &key)
{
    return key.size() == kKeyLength && std::all_of(key.begin(), key.end(), isLetterOrDigit);
}

std::string specificationKey()
{
    // One more than a key holds, so that a longer value is not cut to fit.
    char buffer[kKeyLength + 2] = {};
    if (!vyr_getenv(kSpecificationKeyVariable, buffer, sizeof buffer))
        return {};
    std::string key(buffer);
    std::fill(std::begin(buffer), std::end(buffer), '\0');
    return isSpecificationKey(key) ? key : std::string();
}

} // namespace vyr
