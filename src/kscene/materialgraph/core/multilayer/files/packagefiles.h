// Files that a document names: only relative names without "..", found as
// regular files inside one of the folders it may read from.
#pragma once

#include <string>
#include <vector>

namespace vyr {

// Relative, not empty, with no ".." component.
bool isContainedFileName(const std::string &name);

// The first folder, in order, that holds the name as a regular file which,
// with links followed, still lies inside it; the full path, or empty.
std::string findContainedFile(const std::string &name, const std::vector<std::string> &folders);

} // namespace vyr
