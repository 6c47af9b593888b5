/*
 * Reduces a file set to found files with distinct paths; the hash insert reports whether a path is
 * new.
 */
#include "kscene/engine/chunks/kfileset.h"

#include <string>
#include <unordered_set>

KFileSet KFileSet::uniqueFound() const
{
    KFileSet result;
    std::unordered_set<std::string> paths;
    for (const KFileReference &reference : m_files)
        if (reference.found && paths.insert(reference.path).second)
            result.add(reference);
    return result;
}
