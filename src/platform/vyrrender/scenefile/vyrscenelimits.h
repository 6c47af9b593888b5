// What one read of scene text may expand to, however its includes and
// shader references nest or repeat. Nesting and cycles are refused on their
// own; these bound the total, which a few kilobytes of text that fan out
// could otherwise drive past any time or memory. A read past one fails and
// its message names the limit.
#pragma once

#include <cstdint>

// #include lines followed in one scene, counting every file each time it
// is included.
constexpr uint32_t kVyrSceneMaxIncludes = 1024;
// Bytes read again through includes: a file included a second time, and
// every time after, counts here. The first read of each file counts only
// against the scene file size limit, so that a large geometry file is
// read however large the scene is allowed to be.
constexpr uint64_t kVyrSceneMaxIncludedBytes = uint64_t(256) << 20;
// Shaders one shader reaches through its references (sub shaders, shader
// inputs, shader lists), a shared shader counting each time it is named:
// what an edit of its network holds.
constexpr uint32_t kVyrSceneMaxShaderReach = 4096;
