// The scene file's header lines: the signature, the format number, the
// newer-format and import-line tests, on bytes in memory and through a real
// file. A code is a listed one or the caller's `unknown`; the file checks
// agree with the checks of the text they read.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <unistd.h>

#include "rtapi/scene/vyrrt_scene_header.h"
#include "scratchfolder.h"

namespace {

struct Scratch {
    std::string folder = makeScratchFolder("vyr-fuzz-header");
    std::string path = folder + "/scene.qsn";
    ~Scratch()
    {
        unlink(path.c_str());
        rmdir(folder.c_str());
    }
};

const std::string &scratchFile()
{
    static const Scratch scratch;
    return scratch.path;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    namespace h = vyrRT_scene_header;
    const std::string bytes(reinterpret_cast<const char *>(data), size);
    const int32_t code = h::version_code(bytes, -7);
    if (code != -7 && (code < 1 || code > 8))
        __builtin_trap();
    const bool newer = h::newer_format(bytes);
    const bool import = h::import_line(bytes, 2);
    if (h::import_line(bytes, 1) && !import)
        __builtin_trap();

    writeScratchFile(scratchFile(), bytes.data(), bytes.size());
    std::string start;
    if (!h::read_start(scratchFile().c_str(), 400, start) || start != bytes.substr(0, 400))
        __builtin_trap();
    int32_t fileCode = 0;
    const vyrRT_RESULT result = h::check_header(scratchFile().c_str(), &fileCode);
    const std::string window = bytes.substr(0, 400);
    if (result == VYR_RT_SUCCESS && (h::newer_format(window) || h::import_line(window, 2)))
        __builtin_trap();
    if (result == VYR_RT_NEWER_FORMAT && !h::newer_format(window))
        __builtin_trap();
    (void)newer;
    uint32_t signatureCode = 0;
    h::check_signature(scratchFile().c_str(), &signatureCode);
    h::quick_version_test(scratchFile().c_str());
    return 0;
}
