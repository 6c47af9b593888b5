// Writes an 8-bit frame as an RGBA PNG, for looking at renders.
#pragma once

#include <string>

#include "vyrrender/pt/ptframeexchange.h"

namespace vyr::pt {

// False when the frame is empty or inconsistent or the file cannot be
// written.
bool writePng(const std::string &path, const Frame8 &frame);

}  // namespace vyr::pt
