#pragma once
// Mesa unloads its GL driver when the last context goes, before a
// sanitizer's check at exit: the leak check could then not name the
// driver's own allocations, and ThreadSanitizer stops a program when a
// library its suppressions name is unloaded. Held for good, they stay.

#include <dlfcn.h>

namespace vyr {

// `onlyLoaded` keeps what is loaded already and loads nothing.
inline bool holdMesaGlDriver(bool onlyLoaded = false)
{
    const int flags = RTLD_NOW | RTLD_NODELETE | (onlyLoaded ? RTLD_NOLOAD : 0);
    dlopen("libGLX_mesa.so.0", flags);
    return dlopen("swrast_dri.so", flags) || dlopen("/usr/lib/x86_64-linux-gnu/dri/swrast_dri.so", flags);
}

} // namespace vyr
