// The built-in table of pseudo-random values in [0, 1) that the
// image-processing painter reads. The same on every run and platform.
#pragma once

#include <cstddef>

constexpr size_t kVyrNoiseTableSize = 4096;

// kVyrNoiseTableSize values.
const float *vyr_noise_table();
