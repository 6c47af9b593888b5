// The studio drag payload: studio ids as 4-byte big-endian signed integers,
// one after another, with no count, header or separator.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "kscene/studios/studioid.h"

namespace studios {

// False, with `ids` empty, for a payload whose length is not a whole
// number of ids.
bool readStudioIds(const char *data, size_t size, std::vector<vyr::StudioId> &ids);
std::string writeStudioIds(const std::vector<vyr::StudioId> &ids);

} // namespace studios
