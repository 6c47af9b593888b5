// The comment block at the top of a script, and web addresses.
#include <gtest/gtest.h>

#include "scripting/runtime/scriptheader.h"
#include "support/qtmessages.h"
#include "support/testsupport.h"

#include <QtCore/QBuffer>

namespace {

// Tests parseScriptHeader() on small script files and on a memory buffer, and isWebAddress() on
// sample addresses. One Header is one case: its text goes into a file, and the parsed map must
// hold the same three keys whatever the input, with N.A. for what was not found. The text and the
// description are std::string because one case contains a NUL byte, which would end a C string
// early.
struct Header {
    const char *name;
    std::string text;
    const char *author;
    const char *version;
    std::string description;
};

// GoogleTest finds this function through the namespace of Header, so it has to stay beside the
// struct; otherwise failures would show raw bytes.
void PrintTo(const Header &h, std::ostream *os) { *os << h.name; }

class ScriptHeader : public testing::TestWithParam<Header> {};

TEST_P(ScriptHeader, GivesAuthorVersionAndDescription)
{
    const Header &h = GetParam();
    testsupport::TempDir dir;
    testsupport::writeFile(dir.file("script.py"), h.text);
    const QMap<QString, QString> header = parseScriptHeader(QString::fromStdString(dir.file("script.py")));
    // QMap returns its keys sorted, hence description before version.
    EXPECT_EQ(header.keys(), (QStringList{QStringLiteral("author"), QStringLiteral("description"), QStringLiteral("version")}));
    EXPECT_EQ(header.value(QStringLiteral("author")), QString::fromUtf8(h.author));
    EXPECT_EQ(header.value(QStringLiteral("version")), QString::fromUtf8(h.version));
    EXPECT_EQ(header.value(QStringLiteral("description")), QString::fromStdString(h.description));
}

// The header ends at the first line that is not a comment, and a later AUTHOR or VERSION replaces
// an earlier one. After "AUTHOR:" the blank is kept, giving " Jane", while a bare "AUTHOR:"
// becomes description text. A lone # adds an empty line. Each invalid byte turns into one
// replacement character. The NUL case passes its length, 6, because the literal would otherwise
// stop after "# a".
INSTANTIATE_TEST_SUITE_P(
    Fixtures, ScriptHeader,
    testing::Values(
        Header{"full", "#!/usr/bin/env python\n# -*- coding: utf-8 -*-\n# AUTHOR Jane Doe\n# VERSION 1.2\n"
                       "# Renders the turntable.\n# Needs a camera.\n\nimport vyr\n# not header\n",
               "Jane Doe", "1.2", "Renders the turntable.\nNeeds a camera."},
        Header{"colon", "# AUTHOR: Jane\n#AUTHOR:\n", " Jane", "N.A.", "AUTHOR:"},
        Header{"later_replaces", "# AUTHOR A\n# AUTHOR B\n# VERSION 1\n# VERSION 2\n", "B", "2", "N.A."},
        Header{"code_first", "import vyr\n# AUTHOR Jane\n", "N.A.", "N.A.", "N.A."},
        Header{"interpreter_spaced", "#  ! python\n#\t-*- x -*-\n# text\n", "N.A.", "N.A.", "text"},
        Header{"empty", "", "N.A.", "N.A.", "N.A."},
        Header{"crlf", "# AUTHOR Jane\r\n# Line\r\n", "Jane", "N.A.", "Line"},
        Header{"blank_hash", "#\n# after\n", "N.A.", "N.A.", "\nafter"},
        Header{"bad_utf8", std::string("# \xff\xfe name\n# VERSION 3\n"), "N.A.", "3", "\xef\xbf\xbd\xef\xbf\xbd name"},
        Header{"nul", std::string("# a\0b\n", 6), "N.A.", "N.A.", std::string("a\0b", 3)}),
    testsupport::CaseName());

TEST(ScriptHeaderFiles, UnreadablePathsGiveNothing)
{
    testsupport::TempDir dir;
    // The second path is a folder: it exists but cannot be read as a file.
    for (const std::string &path : {dir.file("missing.py"), dir.path()}) {
        const QMap<QString, QString> header = parseScriptHeader(QString::fromStdString(path));
        EXPECT_EQ(header.size(), 3);
        for (const QString &value : header)
            EXPECT_EQ(value, QStringLiteral("N.A.")) << path;
    }
    QByteArray junk(4096, '\0');
    // A fixed formula gives the same bytes in each run. As 37 is odd, any 256 steps in a row
    // produce all byte values, including # and line ends.
    for (int i = 0; i < junk.size(); ++i)
        junk[i] = char(i * 37 + 11);
    QBuffer buffer(&junk);
    buffer.open(QIODevice::ReadOnly);
    EXPECT_EQ(parseScriptHeader(buffer).value(QStringLiteral("author")), QStringLiteral("N.A."));
}

TEST(ScriptHeaderFiles, WebAddresses)
{
    const struct {
        const char *url;
        bool web;
    } cases[] = {
        {"http://example.com/x", true},
        {"https://example.com", true},
        {"ftp://example.com", false},
        {"http://", false},
        {"https:///path", false},
        {"/home/user/script.py", false},
        {"file:///home/user/script.py", false},
        {"HTTP://example.com", true},
    };
    for (const auto &c : cases)
        EXPECT_EQ(isWebAddress(QUrl(QString::fromLatin1(c.url))), c.web) << c.url;
}

} // namespace
