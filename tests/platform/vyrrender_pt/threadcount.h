// The threads of the test process, for tests that a build or a pool's end
// leaves none behind.
#pragma once

#include <dirent.h>

namespace vyr::pt {

inline int liveThreads()
{
    int count = 0;
    if (DIR *tasks = opendir("/proc/self/task")) {
        while (const dirent *entry = readdir(tasks))
            count += entry->d_name[0] != '.';
        closedir(tasks);
    }
    return count;
}

}  // namespace vyr::pt
