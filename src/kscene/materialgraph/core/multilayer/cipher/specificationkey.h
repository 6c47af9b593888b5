// The key that locks multi-layer specifications. The render engine that
// reads locked specifications holds the same key; both take it from their
// configuration when they run, so it is never part of the program, its
// settings, its logs or a scene.
#pragma once

#include <string>

namespace vyr {

// The environment variable that carries the key.
constexpr const char *kSpecificationKeyVariable = "SOLVANE_SPECIFICATION_KEY";

// 32 ASCII letters and digits.
bool isSpecificationKey(const std::string &key);

// The configured key, or empty when none is configured or the value is not
// a key.
std::string specificationKey();

} // namespace vyr
