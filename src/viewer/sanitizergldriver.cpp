// Built into the program only with a sanitizer. Mesa unloads its GL driver
// when the application's last context goes, before the leak check at exit,
// which could then not name the driver's own allocations (and so could not
// tell them from ours); ThreadSanitizer stops the program when a library its
// suppressions name is unloaded. Held open for good, the driver and its GLX
// library stay.
#include <dlfcn.h>

#include <cstdlib>

namespace {

const bool gDriverHeld = [] {
    if (!std::getenv("DISPLAY"))
        return false;
    dlopen("libGLX_mesa.so.0", RTLD_NOW | RTLD_NODELETE);
    if (dlopen("swrast_dri.so", RTLD_NOW | RTLD_NODELETE))
        return true;
    return dlopen("/usr/lib/x86_64-linux-gnu/dri/swrast_dri.so", RTLD_NOW | RTLD_NODELETE) != nullptr;
}();

} // namespace
