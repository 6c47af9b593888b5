// Photometric profiles in the IES LM-63 text format (the 1986, 1991, 1995
// and 2002 editions): the candela table of a luminaire over its vertical and
// horizontal angles, in photometric type C, B or A.
#pragma once

#include <cstddef>
#include <memory>
#include <string>

#include "vyrrender/pt/lighting/ptlightprofile.h"

// Reads a profile from `size` bytes of text: the values come out in candela
// (the file's multiplier and ballast factors applied), with the tilt table
// of TILT=INCLUDE. False with a reason in `error` for anything that is not
// such a file, among them angle counts that the bytes left could not hold
// (each number takes two at least). Where the tilt table is in a file of
// its own (TILT=<file>), its name as written goes to `tiltFile` (else it is
// emptied) and the profile has no tilt table.
bool vyr_ies_parse(const char *text, size_t size, vyr::pt::LightProfile &out, std::string &error,
                   std::string *tiltFile = nullptr);
// Reads a tilt file's text (the geometry, the count, the angles, the
// factors) under the same limits; false with a reason, `out` left empty.
bool vyr_ies_parse_tilt(const char *text, size_t size, vyr::pt::LightProfile::Tilt &out, std::string &error);

// The largest profile file read (a full table at a tenth of a degree stays
// far below it).
constexpr size_t kVyrIesMaxFileBytes = size_t(32) << 20;

// The profile named in a light shader, found as vyr_fpath finds files, else
// in the program's folder (which ships the default profile). A tilt file it
// names is read only as a plain file name in the profile's own folder, not
// through a link; one that cannot be read is reported and the profile kept
// without it. Read once for each version of the files; a profile that
// cannot be found or read is reported once and gives null. Safe from any
// thread.
std::shared_ptr<const vyr::pt::LightProfile> vyr_ies_profile(const char *name);
