// The writer through which each engine module adds its section to the
// metadata of a saved image. The engine host only passes it on.
#pragma once

namespace metadata {
class KMetaDataWriter {
public:
    virtual ~KMetaDataWriter() = default;
};
} // namespace metadata
