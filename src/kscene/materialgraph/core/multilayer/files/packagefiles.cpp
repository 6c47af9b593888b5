/*
 * Resolves a name taken from a document to a regular file inside one of the given folders. The
 * name itself is checked first, then the resolved paths are compared, so a link that leads out of
 * a folder is refused as well.
 */
#include "kscene/materialgraph/core/multilayer/files/packagefiles.h"

#include <filesystem>
#include <system_error>

namespace fs = std::filesystem;

namespace vyr {

namespace {

// Compares whole components, so /data/ab is not inside /data/a; a path equal to the folder is
// refused too.
bool startsWith(const fs::path &path, const fs::path &folder)
{
    auto p = path.begin();
    for (auto f = folder.begin(); f != folder.end(); ++f, ++p) {
        // A trailing separator leaves an empty last element.
        if (f->empty() && std::next(f) == folder.end())
            break;
        if (p == path.end() || *p != *f)
            return false;
    }
    return p != path.end();
}

} // namespace

bool isContainedFileName(const std::string &name)
{
    const fs::path path = fs::u8path(name);
    if (path.empty() || path.has_root_name() || path.has_root_directory())
        return false;
    // Only a whole component counts, so "a..b" is accepted.
    for (const fs::path &part : path)
        if (part == "..")
            return false;
    return true;
}

std::string findContainedFile(const std::string &name, const std::vector<std::string> &folders)
{
    if (!isContainedFileName(name))
        return {};
    const fs::path relative = fs::u8path(name);
    for (const std::string &folder : folders) {
        if (folder.empty())
            continue;
        std::error_code ec;
        // Links in the folder are resolved too, because the candidate is compared in resolved
        // form.
        const fs::path root = fs::canonical(fs::u8path(folder), ec);
        if (ec)
            continue;
        const fs::path candidate = fs::weakly_canonical(root / relative, ec);
        if (ec || !startsWith(candidate, root))
            continue;
        if (fs::is_regular_file(candidate, ec))
            return candidate.u8string();
    }
    return {};
}

} // namespace vyr
