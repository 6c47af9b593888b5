// Writers of the metadata report by kind: 0 XMP sidecar, 1 text; the kind
// is what the viewer keeps in its settings.
#pragma once

#include <memory>
#include <string>

#include "kscene/engine/kmetadatawriter.h"

namespace metadata {

// Null for a kind that has no writer.
std::unique_ptr<KMetaDataWriter> createMetadataWriter(int kind);
// "xmp", "meta", or empty; without the dot.
std::string metadataExtension(int kind);

} // namespace metadata
