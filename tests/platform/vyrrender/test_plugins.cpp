/*
 * Checks loading plug-ins by file name. A load needs a library context opened with vyr_init,
 * succeeds again without a second registration while that context lasts, and takes the file from
 * the folder the application path names. Each test ends its last context with vyr_exit.
 */
#include <gtest/gtest.h>

#include "support/testsupport.h"
#include "vyrrender/core/vyrrender.h"

namespace {

constexpr const char *kPlugin = "testplugin.so";

TEST(Plugins, LoadOnceByNameAndRegisterAgainAfterTheLastExit)
{
    vyrLibrary *library = vyr_init();
    testsupport::MessageCapture capture;
    ASSERT_TRUE(vyr_plugin_load(kPlugin)) << capture.all();
    EXPECT_TRUE(vyr_plugin_load(kPlugin));
    // Two loads have succeeded by now, yet the registration message came once: the repeat found
    // the plug-in loaded.
    EXPECT_EQ(capture.count(VYR_MSG_INFO, "testplugin registered with a library"), 1);
    EXPECT_TRUE(vyr_plugin_loaded(kPlugin));

    vyr_exit(library);
    EXPECT_FALSE(vyr_plugin_loaded(kPlugin));
    EXPECT_FALSE(vyr_plugin_load(kPlugin)) << "no library context";

    library = vyr_init();
    EXPECT_TRUE(vyr_plugin_load(kPlugin));
    // The capture spans both contexts, so it counts one registration from each, 1 + 1 = 2.
    EXPECT_EQ(capture.count(VYR_MSG_INFO, "testplugin registered"), 2);
    vyr_exit(library);
}

TEST(Plugins, RefusedAndMissingNames)
{
    vyrLibrary *library = vyr_init();
    // The library itself lies in the program folder but has no entry point.
    const char *names[] = {"../x.so", "/abs/x.so", "sub/x.so", "..", "", "missing.so", "vyrrender.so"};
    for (const char *name : names) {
        // A fresh capture for each name keeps the expected count at 1 instead of growing along the
        // list.
        testsupport::MessageCapture capture;
        EXPECT_FALSE(vyr_plugin_load(name)) << name;
        EXPECT_EQ(capture.count(VYR_MSG_ERROR), 1) << name;
        EXPECT_FALSE(vyr_plugin_loaded(name));
    }
    testsupport::MessageCapture capture;
    EXPECT_FALSE(vyr_plugin_load(nullptr));
    vyr_exit(library);
}

TEST(Plugins, LoadedFromTheApplicationPath)
{
    // Mapped by an earlier start, the plug-in must still not come from a
    // folder the application path no longer names.
    vyrLibrary *library = vyr_init();
    ASSERT_TRUE(vyr_plugin_load(kPlugin));
    vyr_exit(library);
    library = vyr_init();
    testsupport::TempDir elsewhere;
    vyr_application_path_set(nullptr, elsewhere.path().c_str());
    testsupport::MessageCapture capture;
    EXPECT_FALSE(vyr_plugin_load(kPlugin));
    vyr_application_path_set(nullptr, testsupport::binaryDir().c_str());
    EXPECT_TRUE(vyr_plugin_load(kPlugin));
    vyr_exit(library);
}

} // namespace
