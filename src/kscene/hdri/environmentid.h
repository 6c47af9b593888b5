// The identifier of a lighting environment within a scene; -1 means none.
#pragma once

#include <ostream>

#include "rtapi/values/vyrids.h"

namespace vyr {

using EnvironmentId = Id<struct EnvironmentIdTag>;

// "EnvironmentId(Invalid)" for -1, else the value as an unsigned number.
std::ostream &operator<<(std::ostream &s, EnvironmentId id);

} // namespace vyr
