#include <gtest/gtest.h>

#include <cstring>

#include "vyrrender/vyrrender.h"

int main(int argc, char **argv)
{
    // A render job started with the running program would run every test
    // again inside the test: test programs render no jobs.
    for (int i = 1; i < argc; ++i)
        if (std::strcmp(argv[i], "-render") == 0)
            return 1;
    ::testing::InitGoogleTest(&argc, argv);
    // Tests see every message, notes included.
    vyr_set_verbosity(0);
    return RUN_ALL_TESTS();
}
