// A plug-in built only for the tests: it says when it registers.
#include "vyrrender/core/vyrrender.h"

extern "C" __attribute__((visibility("default"))) bool vyr_plugin_register(vyrLibrary *library)
{
    vyr_info("testplugin registered %s\n", library ? "with a library" : "without a library");
    return library != nullptr;
}
