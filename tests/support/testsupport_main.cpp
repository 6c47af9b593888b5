#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>

#include "vyrrender/core/vyrgldriverhold.h"
#include "vyrrender/core/vyrrender.h"

int main(int argc, char **argv)
{
    // A render job started with the running program would run every test
    // again inside the test: test programs render no jobs.
    for (int i = 1; i < argc; ++i)
        if (std::strcmp(argv[i], "-render") == 0)
            return 1;
    // GL tests (on Qt's xcb platform): the driver's allocations keep their
    // names for the leak check (suppressed in tests/lsan.supp).
    if (const char *platform = std::getenv("QT_QPA_PLATFORM"); platform && std::strcmp(platform, "xcb") == 0)
        vyr::holdMesaGlDriver();
    ::testing::InitGoogleTest(&argc, argv);
    // Tests see every message, notes included.
    vyr_set_verbosity(0);
    return RUN_ALL_TESTS();
}
