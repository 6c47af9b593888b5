// Writes test packages: zip archives of named entries, optionally with a
// password, and the cube fixture scene to put in them.
#pragma once

#include <vector>

#include <QtCore/QByteArray>
#include <QtCore/QString>

#include <gtest/gtest.h>
#include <quazip/quazip.h>
#include <quazip/quazipfile.h>
#include <quazip/quazipnewinfo.h>
#include <zlib.h>

#include "support/testsupport.h"

namespace viewertest {

struct Entry {
    QString name;
    QByteArray data;
    // Without a password for the whole package: this entry's own, if any.
    const char *password = nullptr;
};

inline void writePackage(const QString &path, const std::vector<Entry> &entries, const char *password = nullptr)
{
    QuaZip zip(path);
    zip.setFileNameCodec("UTF-8");
    ASSERT_TRUE(zip.open(QuaZip::mdCreate));
    for (const Entry &e : entries) {
        QuaZipNewInfo info(e.name);
        info.externalAttr = 0100644u << 16;
        QuaZipFile f(&zip);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly, info, password ? password : e.password, 0, Z_DEFLATED, -1, false,
                           -MAX_WBITS, 8, Z_DEFAULT_STRATEGY));
        ASSERT_EQ(f.write(e.data), e.data.size());
        f.close();
    }
    zip.close();
}

inline QByteArray cube()
{
    return QByteArray::fromStdString(testsupport::readFile(testsupport::fixturePath("scenes/cube.qsn")));
}

} // namespace viewertest
