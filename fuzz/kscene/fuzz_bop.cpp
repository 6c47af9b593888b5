// Feeds bytes to bop::parse, once through a stream that can seek and once
// through one that cannot; both must agree, and a tree must print.
#include <cstdint>
#include <cstdlib>
#include <sstream>
#include <string>

#include "kscene/bop/bop.h"
#include "kscene/engine/vyrbase64.h"

namespace {

// Prints a tree when there is one; empty otherwise.
std::string parsedAndPrinted(std::istream &in)
{
    const std::unique_ptr<bop::Object> root = bop::parse(in);
    if (!root)
        return {};
    std::ostringstream out;
    out << *root;
    return "tree:" + out.str();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const char *bytes = reinterpret_cast<const char *>(data);
    std::istringstream seekable(std::string(bytes, size));
    vyr::membuf buffer(bytes, size);
    std::istream unseekable(&buffer);
    if (parsedAndPrinted(seekable) != parsedAndPrinted(unseekable))
        std::abort();
    return 0;
}
