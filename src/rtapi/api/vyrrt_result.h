// Results of the facade's lifecycle and file operations.
#pragma once

#include <cstdint>

using vyrRT_RESULT = int32_t;

enum vyrRT_result_code : vyrRT_RESULT {
    VYR_RT_SUCCESS = 0,
    VYR_RT_LIBRARY_START_FAILED = 2,
    VYR_RT_VERSION_REFUSED = 3,
    VYR_RT_CANNOT_OPEN = 4,
    // Also: setup could not start the renderer.
    VYR_RT_FILE_TOO_SHORT = 5,
    VYR_RT_NO_SSE2 = 6,
    VYR_RT_THREADS_FAILED = 7,
    VYR_RT_PARSE_FAILED = 9,
    VYR_RT_LIBRARY_ERROR = 10,
    VYR_RT_NEWER_FORMAT = 11,
    VYR_RT_NO_SIGNATURE = 12,
    VYR_RT_IMPORT_FILE = 15,
};
