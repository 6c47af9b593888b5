/*
 * Derives folders and base names from path texts and decides which search paths the render library
 * gets to know. Registration first places relative paths beside the scene where such an entry
 * exists, then drops whatever is not on disk, and hands over the rest in order.
 */
#include "rtapi/api/vyrrt_paths.h"

#include <future>
#include <sys/stat.h>

#include "vyrrender/core/vyrrender.h"
#include "vyrrender/core/vyrscenefolder.h"

namespace vyrRT_paths {

namespace {

bool endsWith(const std::string &text, const char *suffix)
{
    const std::string s(suffix);
    return text.size() >= s.size() && text.compare(text.size() - s.size(), s.size(), s) == 0;
}

bool exists(const std::string &path)
{
    // Any entry that stat can reach counts, whether file or folder.
    struct stat status;
    return ::stat(path.c_str(), &status) == 0;
}

bool isNetworkPath(const std::string &path)
{
    return path.compare(0, 2, "\\\\") == 0;
}

} // namespace

std::string home_from_executable(const std::string &executable)
{
    size_t cut = executable.rfind('\\');
    if (cut == std::string::npos)
        cut = executable.rfind('/');
    return cut == std::string::npos ? executable : executable.substr(0, cut);
}

std::string scene_base_name(const std::string &name)
{
    // At 5 characters "a.qsn" still leaves "a", while a bare ".qsn" is kept whole.
    if (name.size() < 5)
        return name;
    std::string base = name;
    if (endsWith(base, ".qsn") || endsWith(base, ".oss"))
        base.resize(base.size() - 4);
    // Tested after the first cut, so both endings can go: "room.ossa.qsn" becomes "room.ossa",
    // then "room".
    if (endsWith(base, ".ossa"))
        base.resize(base.size() - 5);
    return base;
}

std::vector<std::string> existing_search_paths(const std::vector<std::string> &paths)
{
    std::vector<std::string> kept;
    std::vector<std::pair<std::string, std::future<bool>>> network;
    for (const std::string &path : paths) {
        if (path.empty())
            continue;
        // A network test can block for long, so each runs as its own task and the waits overlap
        // instead of adding up.
        if (isNetworkPath(path))
            network.emplace_back(path, std::async(std::launch::async, exists, path));
        else if (exists(path))
            kept.push_back(path);
    }
    // Results are collected in starting order, so the order kept does not depend on which test
    // finishes first.
    for (auto &entry : network) {
        if (entry.second.get())
            kept.push_back(entry.first);
    }
    return kept;
}

void register_search_paths(const std::vector<std::string> &paths)
{
    // A relative search path of the scene is a folder beside the scene.
    const std::string folder = vyr_scene_folder();
    std::vector<std::string> placed;
    for (const std::string &path : paths) {
        const std::string beside = folder.empty() || path.empty() || path[0] == '/' || isNetworkPath(path)
                                       ? std::string()
                                       : folder + "/" + path;
        // With scene folder "/s", the path "tex" becomes "/s/tex" if that exists; otherwise "tex"
        // stays as given and is tested against the working directory.
        placed.push_back(!beside.empty() && exists(beside) ? beside : path);
    }
    for (const std::string &path : existing_search_paths(placed))
        vyr_add_valid_path(path.c_str());
}

} // namespace vyrRT_paths
