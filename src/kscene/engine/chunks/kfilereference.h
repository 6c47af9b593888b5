// One file the scene refers to: the name as the referrer wrote it and where
// the search paths found it.
#pragma once

#include <cstdint>
#include <string>

class KFileReference {
public:
    KFileReference() = default;
    // Resolves the name through the render library's search paths; the path
    // is the resolved name when found, else the name, with '/' separators.
    explicit KFileReference(const std::string &fileName);

    std::string name;
    std::string path;
    bool found = false;
    // The item that uses the file, or -1.
    int32_t ownerId = -1;

    // True when the path holds none of < > : " | \ ? * .
    bool hasValidPath() const;

    // By name when both names are non-empty, otherwise by path.
    bool operator<(const KFileReference &other) const;
};
