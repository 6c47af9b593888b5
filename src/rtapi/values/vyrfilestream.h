// Standard file streams opened by UTF-8 file names, directly or through
// the render library's search paths, and two small file-name functions.
#pragma once

#include <fstream>
#include <ios>
#include <string>

// Opens the stream on the UTF-8 path with the caller's mode, shared with
// other readers and writers. A stream that cannot be opened (or a null
// path) is left in the failed state. Returns whether it is open.
bool vyr_fstream_open_utf8(std::ifstream &s, const char *path, std::ios_base::openmode mode);
bool vyr_fstream_open_utf8(std::ofstream &s, const char *path, std::ios_base::openmode mode);
bool vyr_fstream_open_utf8(std::fstream &s, const char *path, std::ios_base::openmode mode);
// The same with the name resolved through the search paths first; a null
// name or one that does not resolve leaves the stream not open.
bool vyr_fstream_open_resolved(std::ifstream &s, const char *name, std::ios_base::openmode mode);
bool vyr_fstream_open_resolved(std::ofstream &s, const char *name, std::ios_base::openmode mode);
bool vyr_fstream_open_resolved(std::fstream &s, const char *name, std::ios_base::openmode mode);

// The text after the last "." (the whole name without one), in lower case.
std::string vyr_file_extension_lower(const std::string &name);
// The name without its folder and its extension; "/" wins over "\\" as the
// folder separator.
std::string vyr_file_base_name(const std::string &name);
// Whether the path's extension equals the given one, ignoring case.
bool vyr_file_extension_is(const std::string &path, const std::string &extension);
