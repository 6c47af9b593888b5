#include <gtest/gtest.h>

#include "vyrrender/vyrrender.h"

int main(int argc, char **argv)
{
    ::testing::InitGoogleTest(&argc, argv);
    // Tests see every message, notes included.
    vyr_set_verbosity(0);
    return RUN_ALL_TESTS();
}
