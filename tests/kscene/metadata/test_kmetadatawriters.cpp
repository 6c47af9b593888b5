// The two file forms of the metadata report: the text lines of ".meta" and
// the structures of ".xmp", the factory by kind, and the sidecar that stays
// as it was when a report cannot be written.
#include <gtest/gtest.h>

#include <QtCore/QDir>
#include <QtCore/QStringList>

#include <cstdio>
#include <cstdlib>
#include <exempi/xmp.h>
#include <memory>
#include <string>
#include <vector>

#include "kscene/metadata/kmetadatafactory.h"
#include "kscene/metadata/kmetadatasimplewriter.h"
#include "kscene/metadata/kmetadataxmpwriter.h"
#include "support/testsupport.h"

using metadata::KMetaDataWriter;

namespace {

// Drives a report through the KMetaDataWriter interface alone, so the same calls feed the text
// writer and the XMP writer and either file can be checked against one known report. Sections are
// opened and closed by paired calls, while the two groups close when their objects go out of
// scope. The container must be open before an entry is written into it.
void workedExample(KMetaDataWriter &w)
{
    w.beginSection("General");
    w.writeString("SceneName", "desk.qsn");
    w.beginSection("Resolution");
    w.writeInt("Width", 1920);
    w.writeInt("Height", 1080);
    w.endSection();
    w.endSection();
    {
        metadata::KMetaDataGroup hierarchy(w, "Hierarchy", "Hierarchy");
        // Declared after its parent, so it is destroyed first and the inner group closes before
        // the outer one. Swapping the two declarations would turn the nesting round.
        metadata::KMetaDataGroup part(w, "Part", "Body");
        w.writeString("Submaterial", "Red");
    }
}

// Runs one report from open to finish and returns the bytes of the file. The file is read only
// after finish(), because a report that was not finished does not replace what is at the path. The
// checks are EXPECT and not ASSERT, since ASSERT returns without a value and this function returns
// a string.
template <typename Fill>
std::string textReport(const testsupport::TempDir &dir, Fill fill)
{
    metadata::KMetaDataSimpleWriter writer;
    const std::string path = dir.file("r.meta");
    EXPECT_TRUE(writer.open(path));
    fill(writer);
    EXPECT_TRUE(writer.finish());
    return testsupport::readFile(path);
}

TEST(KMetaDataSimpleWriter, WritesTheWorkedExample)
{
    testsupport::TempDir dir;
    EXPECT_EQ(textReport(dir, workedExample), testsupport::readFile(testsupport::fixturePath("metadata/worked_example.meta")));
}

TEST(KMetaDataSimpleWriter, PrintsEachEntryKind)
{
    testsupport::TempDir dir;
    const std::string text = textReport(dir, [](KMetaDataWriter &w) {
        w.beginSection("S");
        w.beginSection("Inner");
        // 3725 seconds are 1 * 3600 + 2 * 60 + 5, printed as 01:02:05.
        w.writeTime("T1", 3725);
        // 360000 / 3600 is exactly 100 hours: the hour field grows to three digits and does not
        // wrap into days.
        w.writeTime("T2", 360000);
        w.writeTime("T3", 59);
        w.endSection();
        w.writeBool("On", true);
        w.writeBool("Off", false);
        w.writeFloat("F", 0.5f);
        w.writeVector3("V", vyrVector(1, 2.25, -3));
        w.writeStringList("Empty", {});
        w.writeStringList("List", {"a", "b"});
        // The text form keeps a key with a space and a colon as it is; the XMP writer has to
        // rename such keys.
        w.writeString("Max Time: now", "x");
        w.writeInt("Neg", -7);
        w.endSection();
    });
    // Each open section adds two spaces of indentation. The blank line at the end comes from
    // closing the outermost section; closing "Inner" adds none. An empty list still prints its
    // pair of braces.
    EXPECT_EQ(text, "S\n"
                    "  Inner\n"
                    "    T1 : 01:02:05\n"
                    "    T2 : 100:00:00\n"
                    "    T3 : 00:00:59\n"
                    "  On : True\n"
                    "  Off : False\n"
                    "  F : 0.500\n"
                    "  V : 1.000, 2.250, -3.000\n"
                    "  Empty {\n"
                    "  }\n"
                    "  List {\n"
                    "    a\n"
                    "    b\n"
                    "  }\n"
                    "  Max Time: now : x\n"
                    "  Neg : -7\n"
                    "\n");
}

TEST(KMetaDataSimpleWriter, UserTextCannotForgeLinesOrFormats)
{
    testsupport::TempDir dir;
    const std::string text = textReport(dir, [](KMetaDataWriter &w) {
        w.beginSection("S");
        w.writeString("Finish", "gloss\nForged : 1\r");
        // Key and value must reach the file as data. If either were used as a printf format, the
        // conversions would read arguments that were not passed.
        w.writeString("%s%n%x", "%s%s%s%n");
        w.endSection();
    });
    EXPECT_EQ(text, "S\n  Finish : gloss\\nForged : 1\\r\n  %s%n%x : %s%s%s%n\n\n");
}

// Every control character (C0, DEL, C1) and line separator is escaped, and
// so is the backslash itself: a literal "\n" reads back apart from a line
// break, and no byte of the file moves a terminal's cursor.
TEST(KMetaDataSimpleWriter, ControlCharactersAndBackslashesAreEscapedUnambiguously)
{
    // The name only labels a failure; the text goes in and the printed form must come out.
    // Literals such as "\xc2\x85" "b" are split because a hex escape runs on over every hex digit,
    // and the b would become part of it.
    const struct {
        const char *name;
        std::string text;
        std::string printed;
    } cases[] = {
        {"line break", "a\nb", "a\\nb"},
        {"backslash n", "a\\nb", "a\\\\nb"},
        {"backslash", "C:\\", "C:\\\\"},
        {"tab", "a\tb", "a\\tb"},
        {"escape, bell, vt, ff, fs", "\x1b[2J\a\v\f\x1c", "\\x1B[2J\\x07\\x0B\\x0C\\x1C"},
        {"delete", "\x7f", "\\x7F"},
        {"next line", "a\xc2\x85" "b", "a\\u0085b"},
        {"line and paragraph separators", "\xe2\x80\xa8\xe2\x80\xa9", "\\u2028\\u2029"},
        {"not UTF-8", "\xff\xc3", "\\xFF\\xC3"},
        {"letters stay", "Gr\xc3\xb6\xc3\x9f" "e \xe2\x82\xac", "Gr\xc3\xb6\xc3\x9f" "e \xe2\x82\xac"},
    };
    for (const auto &c : cases) {
        testsupport::TempDir dir;
        const std::string text = textReport(dir, [&](KMetaDataWriter &w) {
            w.beginSection("S");
            // The text serves as key and as value, so one line of output shows that both are
            // escaped alike.
            w.writeString(c.text, c.text);
            w.endSection();
        });
        EXPECT_EQ(text, "S\n  " + c.printed + " : " + c.printed + "\n\n") << c.name;
    }
}


TEST(KMetaDataSimpleWriter, AFailedReportLeavesTheOldSidecar)
{
    testsupport::TempDir dir;
    const std::string path = dir.file("shot.meta");
    testsupport::writeFile(path, "old\n");
    {
        // The inner scope destroys the writer without finish() before the file is read, so the
        // check covers what the destructor leaves behind too.
        metadata::KMetaDataSimpleWriter writer;
        ASSERT_TRUE(writer.open(path));
        writer.beginSection("General");
        // Never finished: the report ended on an error.
    }
    EXPECT_EQ(testsupport::readFile(path), "old\n");

    testsupport::MessageCapture capture;
    metadata::KMetaDataSimpleWriter writer;
    // The folder "missing" was never created, so the open fails. A finish() after a failed open
    // must report failure as well, not an empty success.
    EXPECT_FALSE(writer.open(dir.file("missing/shot.meta")));
    EXPECT_TRUE(capture.contains("Cannot open metadata file \"" + dir.file("missing/shot.meta") + "\"\n"));
    EXPECT_FALSE(writer.finish());
}

TEST(MetadataFactory, PicksTheWriterByKind)
{
    // The owner returned by the factory is a temporary that lives to the end of the full
    // expression, so the raw pointer from get() is still valid while the cast and the comparison
    // run.
    EXPECT_NE(dynamic_cast<metadata::KMetaDataXMPWriter *>(metadata::createMetadataWriter(0).get()), nullptr);
    EXPECT_NE(dynamic_cast<metadata::KMetaDataSimpleWriter *>(metadata::createMetadataWriter(1).get()), nullptr);
    // Kinds 2 and -1 lie just past either end of the known ones and give a null writer, not a
    // default one, so a caller has to check the result.
    EXPECT_EQ(metadata::createMetadataWriter(2), nullptr);
    EXPECT_EQ(metadata::createMetadataWriter(-1), nullptr);
    EXPECT_EQ(metadata::metadataExtension(0), "xmp");
    EXPECT_EQ(metadata::metadataExtension(1), "meta");
    EXPECT_EQ(metadata::metadataExtension(2), "");
}

// ------------------------------------------------------------------- XMP

struct Packet {
    // The toolkit must be initialised before the text is parsed. The handle is null when parsing
    // fails, which is why tests assert on it before they read properties.
    explicit Packet(const std::string &text)
    {
        xmp_init();
        xmp = xmp_new(text.data(), text.size());
    }
    // The packet is freed while the toolkit is still up. Termination runs even if parsing failed,
    // to match the xmp_init() in the constructor.
    ~Packet()
    {
        if (xmp)
            xmp_free(xmp);
        xmp_terminate();
    }
    std::string get(const std::string &path) const
    {
        XmpStringPtr value = xmp_string_new();
        uint32_t options = 0;
        std::string out = "<none>";
        if (xmp_get_property(xmp, metadata::KMetaDataXMPWriter::namespaceUri(), path.c_str(), value, &options))
            out = xmp_string_cstr(value);
        // The characters belong to the toolkit's string, so they are copied into out before it is
        // freed.
        xmp_string_free(value);
        return out;
    }
    // Asks for the option bits alone, which tell what form a property has (ordered array,
    // unordered array, structure); the value is not wanted, hence the NULL.
    uint32_t options(const std::string &path) const
    {
        uint32_t options = 0;
        if (!xmp_get_property(xmp, metadata::KMetaDataXMPWriter::namespaceUri(), path.c_str(), NULL, &options))
            return 0xFFFFFFFFu;
        return options;
    }
    XmpPtr xmp = nullptr;
};

// The XMP counterpart of textReport: the returned text is the finished packet, ready to be parsed
// by Packet.
template <typename Fill>
std::string xmpReport(const testsupport::TempDir &dir, Fill fill)
{
    metadata::KMetaDataXMPWriter writer;
    const std::string path = dir.file("r.xmp");
    EXPECT_TRUE(writer.open(path));
    fill(writer);
    EXPECT_TRUE(writer.finish());
    return testsupport::readFile(path);
}

// Extends the worked example with the cases that only the XMP form makes hard: two groups of one
// kind under one parent, keys that are no valid names, an empty list, and a group opened inside a
// section.
void richReport(KMetaDataWriter &w)
{
    workedExample(w);
    {
        metadata::KMetaDataGroup hierarchy(w, "Tree", "Tree");
        {
            // The braces close "Body" before "Wheel" opens, which makes the two siblings in one
            // array. Without them "Wheel" would be opened inside "Body".
            metadata::KMetaDataGroup a(w, "Part", "Body");
            w.writeString("Submaterial", "Red");
        }
        metadata::KMetaDataGroup b(w, "Part", "Wheel");
        w.writeInt("Spokes", 5);
    }
    w.beginSection("Camera");
    w.writeVector3("LookAt", vyrVector(1, 2, 3));
    w.writeTime("Max Time", 59);
    w.writeString("a:b", "c");
    w.writeFloat("F", 0.5f);
    w.writeBool("B", true);
    w.writeStringList("Three", {"x", "y", "z"});
    w.writeStringList("None", {});
    {
        // Added to the packet root although a section is open.
        metadata::KMetaDataGroup configuration(w, "ActiveConfiguration", "Configuration");
        w.writeString("Product", "Chair");
    }
    w.endSection();
}

TEST(KMetaDataXMPWriter, MapsSectionsGroupsAndEntries)
{
    testsupport::TempDir dir;
    // Capturing starts before the report is written, because the renaming warnings checked at the
    // end are issued during the writing.
    testsupport::MessageCapture capture;
    const Packet packet(xmpReport(dir, richReport));
    ASSERT_NE(packet.xmp, nullptr);
    // Joins the steps of a property path: "General" + p + "SceneName" gives
    // "General/solvane:SceneName". The first step carries no prefix, as the namespace is passed
    // beside the path.
    const std::string p = "/solvane:";
    EXPECT_EQ(packet.get("General" + p + "SceneName"), "desk.qsn");
    EXPECT_EQ(packet.get("General" + p + "Resolution" + p + "Width"), "1920");
    EXPECT_EQ(packet.get("General" + p + "Resolution" + p + "Height"), "1080");
    EXPECT_EQ(packet.get("Hierarchy" + p + "name"), "Hierarchy");
    // XMP arrays count from 1. A single "Part" is stored as an array too, so a reader finds it by
    // the same path however many parts there are.
    EXPECT_EQ(packet.get("Hierarchy" + p + "Part[1]" + p + "name"), "Body");
    EXPECT_EQ(packet.get("Hierarchy" + p + "Part[1]" + p + "Submaterial"), "Red");
    EXPECT_TRUE(XMP_IS_ARRAY_ORDERED(packet.options("Tree" + p + "Part")));
    EXPECT_EQ(packet.get("Tree" + p + "Part[1]" + p + "name"), "Body");
    EXPECT_EQ(packet.get("Tree" + p + "Part[2]" + p + "name"), "Wheel");
    EXPECT_EQ(packet.get("Tree" + p + "Part[2]" + p + "Spokes"), "5");
    // No third element: the two groups were appended once each.
    EXPECT_EQ(packet.get("Tree" + p + "Part[3]" + p + "name"), "<none>");
    EXPECT_EQ(packet.get("Camera" + p + "LookAt" + p + "x"), "1.000");
    EXPECT_EQ(packet.get("Camera" + p + "LookAt" + p + "z"), "3.000");
    EXPECT_EQ(packet.get("Camera" + p + "Max_Time"), "00:00:59");
    EXPECT_EQ(packet.get("Camera" + p + "a_b"), "c");
    EXPECT_EQ(packet.get("Camera" + p + "F"), "0.500");
    EXPECT_EQ(packet.get("Camera" + p + "B"), "True");
    const uint32_t bag = packet.options("Camera" + p + "Three");
    // A string list becomes an unordered array, while repeated groups, as in "Tree" above, become
    // an ordered one.
    EXPECT_TRUE(XMP_IS_PROP_ARRAY(bag) && XMP_IS_ARRAY_UNORDERED(bag));
    EXPECT_EQ(packet.get("Camera" + p + "Three[1]"), "x");
    EXPECT_EQ(packet.get("Camera" + p + "Three[3]"), "z");
    EXPECT_EQ(packet.get("Camera" + p + "None[1]"), "<none>");
    EXPECT_EQ(packet.get("ActiveConfiguration" + p + "Product"), "Chair");
    // Together with the line before, this shows that the group went to the packet root and not
    // also into the open "Camera" section.
    EXPECT_EQ(packet.get("Camera" + p + "ActiveConfiguration"), "<none>");
    EXPECT_EQ(capture.count(VYR_MSG_WARNING, "illegal character in xml name. Converting Max Time to Max_Time"), 1);
    EXPECT_EQ(capture.count(VYR_MSG_WARNING, "Converting a:b to a_b"), 1);
}

TEST(KMetaDataXMPWriter, AnEntryWithoutContainerIsIgnored)
{
    testsupport::TempDir dir;
    testsupport::MessageCapture capture;
    const Packet packet(xmpReport(dir, [](KMetaDataWriter &w) {
        // Nothing is open yet, so the entry has no structure to go into: it is dropped with a
        // warning and the report goes on.
        w.writeString("Loose", "1");
        w.beginSection("S");
        {
            // The group lands at the packet root although "S" is open. Once it closes, the section
            // does not take over again, so the next entry is dropped as well; with "Loose" that
            // makes the two warnings counted below.
            metadata::KMetaDataGroup g(w, "G", "v");
        }
        // The group closed: kind 2 with no group open.
        w.writeString("AfterGroup", "2");
        w.endSection();
    }));
    EXPECT_EQ(packet.get("Loose"), "<none>");
    EXPECT_EQ(packet.get("G/solvane:name"), "v");
    EXPECT_EQ(capture.count(VYR_MSG_WARNING, "outside of any section or group"), 2);
}

// Any key makes a valid name: what a name may not hold becomes '_', a
// leading digit gets one before it, a long key is cut, and names that meet
// in one structure get a suffix; a name that is not its key keeps the key
// whole in the "key" qualifier. Values that are not UTF-8 are mended.
TEST(KMetaDataXMPWriter, AnyKeyGetsAValidNameAndKeepsItselfReadable)
{
    const std::string longKey(4000, 'k');
    // The order of the rows matters. "a/b" takes a_b first, "a b" then gets a_b_2, and the key
    // "a_b", valid in itself, comes third and becomes a_b_3. "name" gets a suffix because the
    // group's own name already holds that property.
    const struct {
        std::string key;
        std::string name;  // beside "name" (the group's) in the group "Material"
    } cases[] = {
        {"Finish", "Finish"},
        {"line\nbreak", "line_break"},
        {"a/b", "a_b"},
        {"a b", "a_b_2"},
        {"a_b", "a_b_3"},
        {"\"><script>", "___script_"},
        {"Finish[", "Finish_"},
        {"1st", "_1st"},
        {"name", "name_2"},
        {"Gr\xc3\xb6\xc3\x9f" "e", "Gr\xc3\xb6\xc3\x9f" "e"},
        {"\xff", "_"},
        {longKey, std::string(200, 'k')},
    };
    testsupport::TempDir dir;
    const Packet packet(xmpReport(dir, [&](KMetaDataWriter &w) {
        metadata::KMetaDataGroup group(w, "Material", "Paint");
        for (const auto &c : cases)
            w.writeString(c.key, "value of " + c.name);
        w.writeString("Broken", "\xff value");
    }));
    ASSERT_NE(packet.xmp, nullptr);
    EXPECT_EQ(packet.get("Material/solvane:name"), "Paint");
    for (const auto &c : cases) {
        const std::string path = "Material/solvane:" + c.name;
        EXPECT_EQ(packet.get(path), "value of " + c.name) << c.name;
        const bool renamed = c.name != c.key;
        // The "?" in the path addresses a qualifier of the property. It must return the whole key,
        // all 4000 characters of the long one although its name is cut to 200. The lone byte 0xFF
        // cannot be stored in UTF-8 and comes back as U+FFFD. A key that was not renamed has no
        // qualifier.
        EXPECT_EQ(packet.get(path + "/?solvane:key"), renamed ? (c.key == "\xff" ? "\xef\xbf\xbd" : c.key) : "<none>")
            << c.name;
    }
    EXPECT_EQ(packet.get("Material/solvane:Broken"), "\xef\xbf\xbd value");
}

// A renamed key is said on one line of its own: its control characters as
// escapes, a long one cut, so that no key can forge log lines or move a
// terminal's cursor.
TEST(KMetaDataXMPWriter, ARenamedKeyIsLoggedOnOneSafeLine)
{
    testsupport::TempDir dir;
    testsupport::MessageCapture capture;
    xmpReport(dir, [](KMetaDataWriter &w) {
        metadata::KMetaDataGroup group(w, "Material", "Paint");
        w.writeString("esc\x1b[2J\a", "1");
        w.writeString("forged\nMetadata: done", "2");
        // The accented letter is allowed in a name, so this key is renamed only because it is too
        // long.
        w.writeString("\xc3\xa9" + std::string(3000, 'k'), "3");
    });
    std::vector<std::string> lines;
    for (const testsupport::Message &m : capture.messages())
        if (m.level == VYR_MSG_WARNING && m.text.find("illegal character in xml name") != std::string::npos)
            lines.push_back(m.text);
    // Must stop the test on a mismatch, as the lines are indexed from 0 to 2 below.
    ASSERT_EQ(lines.size(), 3u) << capture.all();
    EXPECT_EQ(lines[0], "illegal character in xml name. Converting esc\\x1B[2J\\x07 to esc__2J_\n");
    EXPECT_EQ(lines[1], "illegal character in xml name. Converting forged\\nMetadata: done to forged_Metadata__done\n");
    for (const std::string &line : lines) {
        // The first line break found is the last character, so the message takes up exactly one
        // line.
        EXPECT_EQ(line.find('\n'), line.size() - 1) << line;
        EXPECT_LT(line.size(), 400u) << "a long key is cut";
        for (const char c : line.substr(0, line.size() - 1))
            EXPECT_FALSE(static_cast<unsigned char>(c) < 0x20) << line;
    }
    EXPECT_NE(lines[2].find("Converting \xc3\xa9kkk"), std::string::npos) << lines[2];
    EXPECT_NE(lines[2].find("kkk... to \xc3\xa9kkk"), std::string::npos) << lines[2];
}

// A sidecar that cannot be written whole (here at the file size limit)
// leaves the earlier one as it was.
TEST(KMetaDataXMPWriter, AFailedWriteLeavesTheOldSidecar)
{
    testsupport::TempDir dir;
    const std::string path = dir.file("shot.xmp");
    testsupport::writeFile(path, "previous");
    testsupport::MessageCapture capture;
    {
        metadata::KMetaDataXMPWriter writer;
        ASSERT_TRUE(writer.open(path));
        writer.beginSection("S");
        // 100000 characters cannot fit under the limit of 4096 bytes set below, so the write has
        // to fail part of the way.
        writer.writeString("Big", std::string(100000, 'x'));
        writer.endSection();
        testsupport::FileSizeLimit limit(4096);
        // Without a working limit finish() would succeed and the test would say nothing about
        // failed writes.
        ASSERT_TRUE(limit.active());
        EXPECT_FALSE(writer.finish());
    }
    EXPECT_EQ(testsupport::readFile(path), "previous");
    EXPECT_EQ(capture.count(VYR_MSG_CRITICAL, "Cannot write metadata file"), 1);
    // Hidden files are listed too, so a temporary file left behind under a dotted name would be
    // noticed.
    EXPECT_EQ(QDir(QString::fromStdString(dir.path())).entryList(QDir::Files | QDir::Hidden),
              QStringList{QStringLiteral("shot.xmp")});
    // The toolkit works again for the next report.
    EXPECT_NE(Packet(xmpReport(dir, workedExample)).get("General/solvane:SceneName"), "<none>");
}

TEST(KMetaDataXMPWriter, AnIndependentReaderSeesTheReport)
{
    ASSERT_EQ(std::system("exiftool -ver >/dev/null 2>&1"), 0) << "exiftool (scripts/packages.txt) is missing";
    testsupport::TempDir dir;
    xmpReport(dir, richReport);
    const std::string out = dir.file("out.xml");
    ASSERT_EQ(std::system(("exiftool -X '" + dir.file("r.xmp") + "' > '" + out + "'").c_str()), 0);
    const std::string xml = testsupport::readFile(out);
    // The fragments between angle brackets are element contents: the original keys "Max Time" and
    // "a:b" must be readable beside the changed names, and by a tool other than the one used in
    // Packet.
    for (const char *fragment : {"desk.qsn", "1920", "1080", "Body", "Wheel", "Red", "00:00:59", "Chair", "Max_Time",
                                 ">Max Time<", ">a:b<", "Resolution", "Hierarchy", "LookAt"})
        EXPECT_NE(xml.find(fragment), std::string::npos) << fragment << "\n" << xml;
}

} // namespace
