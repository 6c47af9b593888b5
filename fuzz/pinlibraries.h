// Plug-ins an engine loaded stay mapped: libFuzzer keeps reading the coverage
// counters of every instrumented library, and one unloaded by an engine exit
// would be read after it is gone.
#pragma once

#include <string>
#include <vector>

#include <dlfcn.h>
#include <link.h>

inline void pinLoadedLibraries()
{
    std::vector<std::string> names;
    dl_iterate_phdr(
        [](dl_phdr_info *info, size_t, void *out) {
            if (info->dlpi_name && *info->dlpi_name)
                static_cast<std::vector<std::string> *>(out)->push_back(info->dlpi_name);
            return 0;
        },
        &names);
    for (const std::string &name : names)
        dlopen(name.c_str(), RTLD_NOW | RTLD_NOLOAD | RTLD_NODELETE);
}
