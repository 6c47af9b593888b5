#include <gtest/gtest.h>

#include <dlfcn.h>

#include <cstdlib>
#include <cstring>

#include "vyrrender/vyrrender.h"

int main(int argc, char **argv)
{
    // A render job started with the running program would run every test
    // again inside the test: test programs render no jobs.
    for (int i = 1; i < argc; ++i)
        if (std::strcmp(argv[i], "-render") == 0)
            return 1;
    // GL tests (on Qt's xcb platform): Mesa unloads its driver when the last
    // context goes, before the leak check at exit runs, which could then not
    // tell the driver's own allocations by their frames. Held open for good,
    // they are named (and suppressed in tests/lsan.supp). ThreadSanitizer
    // stops the program when a library its suppressions name is unloaded,
    // so Mesa's GLX library is held too.
    if (const char *platform = std::getenv("QT_QPA_PLATFORM"); platform && std::strcmp(platform, "xcb") == 0) {
        if (!dlopen("swrast_dri.so", RTLD_NOW | RTLD_NODELETE))
            dlopen("/usr/lib/x86_64-linux-gnu/dri/swrast_dri.so", RTLD_NOW | RTLD_NODELETE);
        dlopen("libGLX_mesa.so.0", RTLD_NOW | RTLD_NODELETE);
    }
    ::testing::InitGoogleTest(&argc, argv);
    // Tests see every message, notes included.
    vyr_set_verbosity(0);
    return RUN_ALL_TESTS();
}
