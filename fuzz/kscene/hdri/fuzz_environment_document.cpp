// Feeds bytes to the environment document reader as an environment chunk
// would come from a scene file; whatever reads must write and read back to
// the same bytes.
#include <cstdint>
#include <cstdlib>
#include <sstream>
#include <string>

#include "kscene/hdri/files/documentreader.h"
#include "kscene/hdri/files/documentwriter.h"
#include "kscene/hdri/environment.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    using namespace vyr::hdri;
    EnvironmentPtr env = Environment::create(vyr::EnvironmentId(1));
    DocumentReader reader;
    reader.setUnitScale(10);
    std::istringstream in(std::string(reinterpret_cast<const char *>(data), size));
    reader.read(*env, in);
    if (reader.fatal())
        return 0;
    std::ostringstream first;
    DocumentWriter writer;
    writer.setActive(reader.isActive());
    if (!writer.write(*env, first))
        std::abort();
    EnvironmentPtr again = Environment::create(vyr::EnvironmentId(1));
    DocumentReader second;
    std::istringstream in2(first.str());
    if (!second.read(*again, in2) || second.isActive() != reader.isActive())
        std::abort();
    std::ostringstream out2;
    DocumentWriter writer2;
    writer2.setActive(second.isActive());
    writer2.write(*again, out2);
    if (out2.str() != first.str())
        std::abort();
    return 0;
}
