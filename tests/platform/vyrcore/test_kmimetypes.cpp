// The texture-file drag: the payload written and read back, payloads cut
// short or malformed reading as no files, file URLs counted by their
// local texture images; Lab colours and animation times as texts.
#include <gtest/gtest.h>

#include <QtCore/QDataStream>
#include <QtCore/QMimeData>
#include <QtCore/QUrl>

#include "vyrcore/kcolor.h"
#include "vyrcore/kmimetypes.h"
#include "vyrcore/ktime.h"

namespace {

// The data holds the custom payload and no URLs, so whatever the decoders find must come from the
// payload bytes.
std::unique_ptr<QMimeData> textureData(const QByteArray &bytes)
{
    auto data = std::make_unique<QMimeData>();
    data->setData(QLatin1String(KMimeTypes::TEXTURE), bytes);
    return data;
}

TEST(TextureDrag, FilesComeBackInOrderAndEmptyNamesAreDropped)
{
    // The null name in the middle is dropped without ending the list, so two of three entries
    // return. The .vdb name returns too: names in a payload are not filtered by image suffix as
    // file URLs are.
    const QStringList files = {QStringLiteral("/a/wood.png"), QString(), QStringLiteral("/b/smoke.vdb")};
    const auto data = textureData(KMimeTypes::encodeTextures(files));
    EXPECT_EQ(KMimeTypes::decodeTextures(data.get()),
              (QStringList{QStringLiteral("/a/wood.png"), QStringLiteral("/b/smoke.vdb")}));
    EXPECT_TRUE(KMimeTypes::isTexture(data.get(), false));
    // A payload that names no files is no texture drag, even when any single file would do.
    EXPECT_FALSE(KMimeTypes::isTexture(textureData(KMimeTypes::encodeTextures({})).get(), true));
    EXPECT_FALSE(KMimeTypes::isTexture(nullptr, true));
    EXPECT_TRUE(KMimeTypes::decodeTextures(nullptr).isEmpty());
}

TEST(TextureDrag, APayloadCutShortOrMalformedGivesNoFiles)
{
    const QByteArray whole = KMimeTypes::encodeTextures({QStringLiteral("/a/wood.png"), QStringLiteral("/b/bark.jpg")});
    // The cut falls at every length from 0 to one byte short of the whole, so it hits the count,
    // the name lengths and the names. Even when the first name is intact, the result must be empty
    // and not a partial list.
    for (int cut = 0; cut < whole.size(); ++cut) {
        const auto data = textureData(whole.left(cut));
        EXPECT_TRUE(KMimeTypes::decodeTextures(data.get()).isEmpty()) << cut;
        EXPECT_FALSE(KMimeTypes::isTexture(data.get(), true)) << cut;
    }
    // QDataStream writes the quint32 as four big-endian bytes, which puts a chosen count in front
    // of any name bytes. The last use below gives a name length of 0x1000, that is 4096 bytes,
    // with only two bytes behind it.
    auto withCount = [](quint32 count, const QByteArray &rest) {
        QByteArray bytes;
        QDataStream out(&bytes, QIODevice::WriteOnly);
        out << count;
        return bytes + rest;
    };
    // A count no drag holds, and one beyond the names given.
    EXPECT_TRUE(KMimeTypes::decodeTextures(textureData(withCount(0xFFFFFFFFu, {})).get()).isEmpty());
    // Skipping four bytes removes the true count of 2 and leaves both names, so a count of 3 makes
    // the reader run out at the third.
    EXPECT_TRUE(KMimeTypes::decodeTextures(textureData(withCount(3, whole.mid(4))).get()).isEmpty());
    // A name whose length runs past the end.
    EXPECT_TRUE(KMimeTypes::decodeTextures(textureData(withCount(1, QByteArray("\x00\x00\x10\x00xy", 6))).get()).isEmpty());
}

TEST(TextureDrag, FileUrlsCountByTheirImagesAndAPayloadGoesFirst)
{
    struct Case {
        QList<QUrl> urls;
        // Expected answers of isTexture when one matching file is enough and when all must match.
        bool any, all;
        int images;
        bool volume;
    };
    // In the second row one of two files is an image, so "any" holds, "all" fails, one texture is
    // decoded and the .nvdb file counts as the volume. A remote URL counts for nothing, whatever
    // its suffix.
    const Case cases[] = {
        {{QUrl::fromLocalFile(QStringLiteral("/t/wood.PNG"))}, true, true, 1, false},
        {{QUrl::fromLocalFile(QStringLiteral("/t/wood.png")), QUrl::fromLocalFile(QStringLiteral("/t/smoke.nvdb"))},
         true, false, 1, true},
        {{QUrl::fromLocalFile(QStringLiteral("/t/wood.png")), QUrl::fromLocalFile(QStringLiteral("/t/notes.txt"))},
         true, false, 1, false},
        {{QUrl::fromLocalFile(QStringLiteral("/t/smoke.vdb"))}, false, false, 0, true},
        {{QUrl(QStringLiteral("https://example.com/wood.png"))}, false, false, 0, false},
        {{QUrl::fromLocalFile(QStringLiteral("/t/noextension"))}, false, false, 0, false},
    };
    for (const Case &c : cases) {
        // The last URL differs in every row, while the first does not, so it identifies the
        // failing case.
        SCOPED_TRACE(c.urls.last().toString().toStdString());
        QMimeData data;
        data.setUrls(c.urls);
        EXPECT_EQ(KMimeTypes::isTexture(&data, true), c.any);
        EXPECT_EQ(KMimeTypes::isTexture(&data, false), c.all);
        EXPECT_EQ(KMimeTypes::decodeTextures(&data).size(), c.images);
        EXPECT_EQ(KMimeTypes::isVolume(&data, true), c.volume);
        // No row has more than one volume file, so the flag also gives the expected count.
        EXPECT_EQ(KMimeTypes::decodeVolumes(&data).size(), c.volume ? 1 : 0);
    }
    // A payload beside the URLs is what the drag carries, cut short or not.
    QMimeData both;
    both.setUrls({QUrl::fromLocalFile(QStringLiteral("/t/wood.png"))});
    // The payload names another file than the URL does, so the result shows which of the two was
    // read.
    both.setData(QLatin1String(KMimeTypes::TEXTURE), KMimeTypes::encodeTextures({QStringLiteral("/a/bark.jpg")}));
    EXPECT_EQ(KMimeTypes::decodeTextures(&both), QStringList{QStringLiteral("/a/bark.jpg")});
    // Two bytes cannot hold the four-byte count. The decoder must not fall back to the URL, which
    // still names a valid image. The explicit size is needed because the literal starts with a
    // zero byte.
    both.setData(QLatin1String(KMimeTypes::TEXTURE), QByteArray("\0\0", 2));
    EXPECT_FALSE(KMimeTypes::isTexture(&both, true));
    EXPECT_TRUE(KMimeTypes::decodeTextures(&both).isEmpty());
}

TEST(KColorLab, KnownColoursAndTheWayBack)
{
    // The vector carries L in x, a in y and b in z.
    const vyrVector white = KColor(vyrColor(1, 1, 1)).getLAB();
    EXPECT_NEAR(white.x, 100.0, 0.01);
    EXPECT_NEAR(white.y, 0.0, 0.01);
    EXPECT_NEAR(white.z, 0.0, 0.01);
    // Linear red is the sRGB primary.
    const vyrVector red = KColor(vyrColor(1, 0, 0)).getLAB();
    EXPECT_NEAR(red.x, 53.24, 0.05);
    EXPECT_NEAR(red.y, 80.09, 0.05);
    EXPECT_NEAR(red.z, 67.20, 0.05);
    // The way back starts from the unrounded components, so the tolerance can be much tighter than
    // that of the rounded reference values above.
    const KColor back(KColor::Lab, red.x, red.y, red.z);
    EXPECT_NEAR(back.getRGB().r, 1.f, 1e-4f);
    EXPECT_NEAR(back.getRGB().g, 0.f, 1e-4f);
    EXPECT_NEAR(back.getRGB().b, 0.f, 1e-4f);
    // White and black differ only in L, 100 against 0, so their distance is 100.
    EXPECT_NEAR(KColor::euclideanDistance(KColor(vyrColor(1, 1, 1)), KColor(vyrColor(0, 0, 0))), 100.0, 0.01);
}

TEST(KTimeText, ReadsNumbersWithOrWithoutTheUnitAndNothingElse)
{
    struct Case {
        const char *text;
        bool ok;
        double seconds;
    };
    // A decimal comma, an empty number, non-finite values and other units are refused; blanks
    // around the text are not.
    const Case cases[] = {
        {"3", true, 3.0},      {"1.25 s", true, 1.25}, {" 0.5s ", true, 0.5}, {"-2 s", true, -2.0},
        {"1,5", false, 0.0},   {"", false, 0.0},       {"s", false, 0.0},     {"inf", false, 0.0},
        {"nan s", false, 0.0}, {"2 min", false, 0.0},
    };
    for (const Case &c : cases) {
        // No row expects 7, so a failed parse that still wrote to its output would be noticed.
        KTime t(7.0);
        EXPECT_EQ(KTime::fromText(QString::fromLatin1(c.text), t), c.ok) << c.text;
        EXPECT_EQ(t.seconds(), c.ok ? c.seconds : 7.0) << c.text;
    }
    KTime back;
    ASSERT_TRUE(KTime::fromText(KTime(1.125).toText(), back));
    // 1.125 is exact in binary, so plain equality is fair here.
    EXPECT_EQ(back.seconds(), 1.125);
    EXPECT_EQ(KTime(1.125).toText(), QStringLiteral("1.125 s"));
}

} // namespace
