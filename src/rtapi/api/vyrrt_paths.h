// Home directory, scene base name and search paths of the render API.
#pragma once

#include <string>
#include <vector>

namespace vyrRT_paths {

// The folder of an executable path: cut at its last backslash, or, without
// one, at its last slash; a path without either stays whole.
std::string home_from_executable(const std::string &executable);
// The name without one trailing ".qsn" or ".oss", then without a trailing
// ".ossa"; names shorter than 5 characters stay as they are.
std::string scene_base_name(const std::string &name);
// The paths that exist, local ones in their order first, then network
// paths (starting with two backslashes), tested in parallel, in theirs.
// Empty paths are skipped.
std::vector<std::string> existing_search_paths(const std::vector<std::string> &paths);
// Registers the existing ones with the library.
void register_search_paths(const std::vector<std::string> &paths);

} // namespace vyrRT_paths
