/*
 * Writes the report as indented text into a temporary file that finish commits. open has to
 * succeed first, because line drops its text while no file is held. The begin and end calls share
 * m_depth and must be paired, since it sets the indent of every entry. Names, keys and text values
 * pass through oneLine, so none of them can break the line structure.
 */
#include "kscene/metadata/kmetadatasimplewriter.h"

#include <cstdio>
#include <locale>
#include <sstream>

#include "kscene/engine/chunks/kutf8filenames.h"
#include "vyrrender/core/vyrrender.h"
#include "vyrrender/core/vyrtempfile.h"

namespace metadata {

// A key or value is printed as it is, except what could pass for the
// file's own structure or for another line on a terminal: the backslash,
// control characters (C0, DEL, C1 such as NEL) and the line and paragraph
// separators become escapes, so a literal "\\n" in a name reads back apart
// from a line break. Bytes that are not UTF-8 are escaped as well.
std::string KMetaDataSimpleWriter::oneLine(const std::string &text)
{
    std::string out;
    out.reserve(text.size());
    char buffer[12];
    for (size_t i = 0; i < text.size();) {
        const auto byte = static_cast<unsigned char>(text[i]);
        if (byte == '\\') {
            out += "\\\\";
        } else if (byte == '\n') {
            out += "\\n";
        } else if (byte == '\r') {
            out += "\\r";
        } else if (byte == '\t') {
            out += "\\t";
        } else if (byte < 0x20 || byte == 0x7F) {
            std::snprintf(buffer, sizeof buffer, "\\x%02X", byte);
            out += buffer;
        } else if (byte < 0x80) {
            out += char(byte);
        } else {
            // The start is kept so that a harmless character can be copied with its original
            // bytes. The decoder moves i itself, hence the continue past the increment below; it
            // has to advance on bad input too, or the loop would not end.
            const size_t start = i;
            char32_t c = 0;
            if (!vyr_utf8_next(text, i, c)) {
                std::snprintf(buffer, sizeof buffer, "\\x%02X", byte);
                out += buffer;
            } else if (c <= 0x9F || c == 0x2028 || c == 0x2029) {
                std::snprintf(buffer, sizeof buffer, "\\u%04X", unsigned(c));
                out += buffer;
            } else {
                out.append(text, start, i - start);
            }
            continue;
        }
        ++i;
    }
    return out;
}

KMetaDataSimpleWriter::KMetaDataSimpleWriter() = default;
// Defined here, where vyrTemp_file is a complete type, as destroying m_file requires.
KMetaDataSimpleWriter::~KMetaDataSimpleWriter() = default;

// 3725 seconds give "01:02:05". Hours are not folded into days, so 360000 gives "100:00:00".
std::string KMetaDataSimpleWriter::timeText(int seconds)
{
    const int hours = seconds / 3600;
    const int minutes = (seconds % 3600) / 60;
    const int rest = (seconds % 3600) % 60;
    char buffer[48];
    std::snprintf(buffer, sizeof buffer, "%02d:%02d:%02d", hours, minutes, rest);
    return buffer;
}

std::string KMetaDataSimpleWriter::fixed3(double value)
{
    std::ostringstream out;
    // The classic locale keeps the decimal separator a point whatever the global locale is:
    // 0.12345 becomes "0.123".
    out.imbue(std::locale::classic());
    out.setf(std::ios::fixed);
    out.precision(3);
    out << value;
    return out.str();
}

bool KMetaDataSimpleWriter::open(const std::string &path)
{
    auto file = std::make_unique<vyrTemp_file>(path, "w");
    if (!file->is_open()) {
        vyr_critical("Cannot open metadata file \"%s\"\n", path.c_str());
        return false;
    }
    // The member is replaced only after the new file is known to be open.
    m_file = std::move(file);
    m_depth = 0;
    return true;
}

bool KMetaDataSimpleWriter::finish()
{
    if (!m_file)
        return false;
    // Moving the file out ends the writing whether or not the commit works; a second finish
    // returns false.
    const std::unique_ptr<vyrTemp_file> file = std::move(m_file);
    if (!file->commit()) {
        vyr_critical("Cannot write metadata file \"%s\"\n", file->path().c_str());
        return false;
    }
    return true;
}

void KMetaDataSimpleWriter::line(int level, const std::string &text)
{
    if (!m_file)
        return;
    // Two spaces per level. The test keeps a negative level from turning into a huge size_t.
    std::string out(size_t(level > 0 ? 2 * level : 0), ' ');
    out += text;
    out += '\n';
    std::fwrite(out.data(), 1, out.size(), m_file->file());
}

void KMetaDataSimpleWriter::beginSection(const std::string &name)
{
    line(m_depth, oneLine(name));
    ++m_depth;
}

void KMetaDataSimpleWriter::endSection()
{
    // Tested before the decrement: a depth of 1 means an outermost block is closing, and a blank
    // line sets it apart from the next.
    if (m_depth == 1)
        line(0, std::string());
    --m_depth;
}

void KMetaDataSimpleWriter::beginGroup(const std::string &key, const std::string &value)
{
    line(m_depth, oneLine(key) + " : " + oneLine(value) + " {");
    ++m_depth;
}

void KMetaDataSimpleWriter::endGroup()
{
    // One level less than the contents, so the brace lines up with the line that opened the group.
    // endSection then lowers the depth.
    line(m_depth - 1, "}");
    endSection();
}

void KMetaDataSimpleWriter::writeVector3(const std::string &key, const vyrVector &value)
{
    line(m_depth, oneLine(key) + " : " + fixed3(value.x) + ", " + fixed3(value.y) + ", " + fixed3(value.z));
}

void KMetaDataSimpleWriter::writeFloat(const std::string &key, float value)
{
    line(m_depth, oneLine(key) + " : " + fixed3(double(value)));
}

void KMetaDataSimpleWriter::writeInt(const std::string &key, int value)
{
    line(m_depth, oneLine(key) + " : " + std::to_string(value));
}

void KMetaDataSimpleWriter::writeBool(const std::string &key, bool value)
{
    line(m_depth, oneLine(key) + " : " + (value ? "True" : "False"));
}

void KMetaDataSimpleWriter::writeStringList(const std::string &key, const std::vector<std::string> &values)
{
    line(m_depth, oneLine(key) + " {");
    // Values sit one level deeper by argument only; m_depth itself does not change.
    for (const std::string &value : values)
        line(m_depth + 1, oneLine(value));
    line(m_depth, "}");
}

void KMetaDataSimpleWriter::writeString(const std::string &key, const std::string &value)
{
    line(m_depth, oneLine(key) + " : " + oneLine(value));
}

void KMetaDataSimpleWriter::writeTime(const std::string &key, int seconds)
{
    line(m_depth, oneLine(key) + " : " + timeText(seconds));
}

} // namespace metadata
