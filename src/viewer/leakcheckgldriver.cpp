// Built into the program only with AddressSanitizer: Mesa unloads its GL
// driver when the application's last context goes, before the leak check at
// exit, which could then not name the driver's own allocations (and so
// could not tell them from ours). Held open for good, they are named.
#include <dlfcn.h>

#include <cstdlib>

namespace {

const bool gDriverHeld = [] {
    if (!std::getenv("DISPLAY"))
        return false;
    if (dlopen("swrast_dri.so", RTLD_NOW | RTLD_NODELETE))
        return true;
    return dlopen("/usr/lib/x86_64-linux-gnu/dri/swrast_dri.so", RTLD_NOW | RTLD_NODELETE) != nullptr;
}();

} // namespace
