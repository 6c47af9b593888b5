// The files a scene uses, filled by the engine host and its modules.
#pragma once

#include <cstdint>
#include <set>

#include "kscene/engine/chunks/kfilereference.h"

class KFileSet {
public:
    // Mode 1 asks modules for the current document's files only.
    explicit KFileSet(int32_t mode = 0) : m_mode(mode) {}

    int32_t mode() const { return m_mode; }
    const std::set<KFileReference> &files() const { return m_files; }

    // Keeps the first of equal references.
    void add(const KFileReference &reference) { m_files.insert(reference); }
    // The found references, one per resolved path (the first in set order).
    KFileSet uniqueFound() const;

private:
    int32_t m_mode = 0;
    std::set<KFileReference> m_files;
};
