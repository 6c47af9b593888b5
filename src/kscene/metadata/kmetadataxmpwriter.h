// The XMP sidecar form of the metadata report (".xmp"): sections and groups
// become structures, repeated groups ordered arrays and string lists bags,
// all in the maker's namespace, serialised as RDF/XML by the XMP toolkit.
#pragma once

#include <memory>
#include <string>

#include "kscene/engine/kmetadatawriter.h"

namespace metadata {

class KMetaDataXMPWriter : public KMetaDataWriter {
public:
    KMetaDataXMPWriter();
    ~KMetaDataXMPWriter() override;

    bool open(const std::string &path) override;
    // Hands the report to the toolkit, serialises it and moves the file into
    // place; false (any earlier file untouched) when the toolkit refuses a
    // name or the file cannot be written.
    bool finish() override;
    void beginSection(const std::string &name) override;
    void endSection() override;
    void beginGroup(const std::string &key, const std::string &value) override;
    void endGroup() override;
    void writeVector3(const std::string &key, const vyrVector &value) override;
    void writeFloat(const std::string &key, float value) override;
    void writeInt(const std::string &key, int value) override;
    void writeBool(const std::string &key, bool value) override;
    void writeStringList(const std::string &key, const std::vector<std::string> &values) override;
    void writeString(const std::string &key, const std::string &value) override;
    void writeTime(const std::string &key, int seconds) override;

    // The XML name of a key: every character a name may not hold (a space,
    // a colon, a slash, a line break...) becomes an underscore, one goes
    // before a digit at the start, and a long key is cut; a warning when
    // anything changed. A node whose name is not its key keeps the key in
    // its "key" qualifier, and names that meet in one structure get a
    // suffix ("_2", "_3"...).
    static std::string sanitizeKey(const std::string &key);
    static const char *namespaceUri();

private:
    struct Private;
    std::unique_ptr<Private> d;
};

} // namespace metadata
