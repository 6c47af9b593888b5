// The writer of the metadata report that accompanies a saved image: named
// sections and keyed groups holding typed entries. The engine host passes
// it to every module, which adds its own part.
#pragma once

#include <string>
#include <vector>

#include "vyrrender/math/vyrmath.h"

namespace metadata {

class KMetaDataWriter {
public:
    virtual ~KMetaDataWriter() = default;

    // Path in UTF-8. False: nothing is written and the writer is deleted.
    virtual bool open(const std::string &path) = 0;
    // Puts the report in place of any earlier file of that name; false (the
    // earlier file untouched) when that fails.
    virtual bool finish() = 0;
    virtual void beginSection(const std::string &name) = 0;
    virtual void endSection() = 0;
    virtual void beginGroup(const std::string &key, const std::string &value) = 0;
    virtual void endGroup() = 0;
    virtual void writeVector3(const std::string &key, const vyrVector &value) = 0;
    virtual void writeFloat(const std::string &key, float value) = 0;
    virtual void writeInt(const std::string &key, int value) = 0;
    virtual void writeBool(const std::string &key, bool value) = 0;
    virtual void writeStringList(const std::string &key, const std::vector<std::string> &values) = 0;
    virtual void writeString(const std::string &key, const std::string &value) = 0;
    // A duration in whole seconds.
    virtual void writeTime(const std::string &key, int seconds) = 0;

protected:
    KMetaDataWriter() = default;
    KMetaDataWriter(const KMetaDataWriter &) = delete;
    KMetaDataWriter &operator=(const KMetaDataWriter &) = delete;
};

// Opens a group for its scope, so that it is closed on every way out.
class KMetaDataGroup {
public:
    KMetaDataGroup(KMetaDataWriter &writer, const std::string &key, const std::string &value) : m_writer(writer)
    {
        m_writer.beginGroup(key, value);
    }
    ~KMetaDataGroup() { m_writer.endGroup(); }
    KMetaDataGroup(const KMetaDataGroup &) = delete;
    KMetaDataGroup &operator=(const KMetaDataGroup &) = delete;

private:
    KMetaDataWriter &m_writer;
};

// The same for a section.
class KMetaDataSection {
public:
    KMetaDataSection(KMetaDataWriter &writer, const std::string &name) : m_writer(writer) { m_writer.beginSection(name); }
    ~KMetaDataSection() { m_writer.endSection(); }
    KMetaDataSection(const KMetaDataSection &) = delete;
    KMetaDataSection &operator=(const KMetaDataSection &) = delete;

private:
    KMetaDataWriter &m_writer;
};

} // namespace metadata
