/*
 * Maps a kind number to a report writer and its extension through one table, so both lookups
 * accept the same range.
 */
#include "kscene/metadata/kmetadatafactory.h"

#include "kscene/metadata/kmetadatasimplewriter.h"
#include "kscene/metadata/kmetadataxmpwriter.h"

namespace metadata {

namespace {

struct Kind {
    std::unique_ptr<KMetaDataWriter> (*make)();
    const char *extension;
};

constexpr Kind kKinds[] = {
    {[]() -> std::unique_ptr<KMetaDataWriter> { return std::make_unique<KMetaDataXMPWriter>(); }, "xmp"},
    {[]() -> std::unique_ptr<KMetaDataWriter> { return std::make_unique<KMetaDataSimpleWriter>(); }, "meta"},
};

const Kind *kindOf(int kind)
{
    // The kind is the index into kKinds. -1 or 2 gives null, which the callers turn into a null
    // writer or an empty extension.
    return kind >= 0 && kind < int(sizeof kKinds / sizeof kKinds[0]) ? &kKinds[kind] : nullptr;
}

} // namespace

std::unique_ptr<KMetaDataWriter> createMetadataWriter(int kind)
{
    const Kind *k = kindOf(kind);
    return k ? k->make() : nullptr;
}

std::string metadataExtension(int kind)
{
    const Kind *k = kindOf(kind);
    return k ? k->extension : std::string();
}

} // namespace metadata
