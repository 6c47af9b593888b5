// The material-graph tests name the shared message capture as their own.
#pragma once

#include "support/qtmessages.h"

namespace materialgraphtest {
using testsupport::QtMessages;
} // namespace materialgraphtest
