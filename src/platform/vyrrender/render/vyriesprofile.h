// Photometric profiles in the IES LM-63 text format (the 1986, 1991, 1995
// and 2002 editions): the candela table of a luminaire over its vertical and
// horizontal angles, in photometric type C, B or A.
#pragma once

#include <cstddef>
#include <memory>
#include <string>

#include "vyrrender/pt/lighting/ptlightprofile.h"

// Reads a profile from `size` bytes of text: the values come out in candela
// (the file's multiplier and ballast factors applied). False with a reason
// in `error` for anything that is not such a file, among them angle counts
// that the bytes left could not hold (each number takes two at least).
bool vyr_ies_parse(const char *text, size_t size, vyr::pt::LightProfile &out, std::string &error);

// The largest profile file read (a full table at a tenth of a degree stays
// far below it).
constexpr size_t kVyrIesMaxFileBytes = size_t(32) << 20;

// The profile named in a light shader, found as vyr_fpath finds files, else
// in the program's folder (which ships the default profile). Read once for
// each version of the file; one that cannot be found or read is reported
// once and gives null. Safe from any thread.
std::shared_ptr<const vyr::pt::LightProfile> vyr_ies_profile(const char *name);
