// The plain text form of the metadata report (".meta"): one line per
// section, group and entry, indented two spaces per level.
#pragma once

#include <memory>
#include <string>

#include "kscene/engine/kmetadatawriter.h"

class vyrTemp_file;

namespace metadata {

class KMetaDataSimpleWriter : public KMetaDataWriter {
public:
    KMetaDataSimpleWriter();
    ~KMetaDataSimpleWriter() override;

    bool open(const std::string &path) override;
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

    // "01:02:05" for 3725 seconds; hours are not limited to two digits.
    static std::string timeText(int seconds);
    // "0.500": three decimals, whatever the locale.
    static std::string fixed3(double value);
    // The text as it is, but with the backslash, every control character
    // and the line separators as escapes ("\\", "\n", "\x1B", "\u2028"):
    // one line that moves no terminal's cursor.
    static std::string oneLine(const std::string &text);

private:
    void line(int level, const std::string &text);

    std::unique_ptr<vyrTemp_file> m_file;
    int m_depth = 0;
};

} // namespace metadata
