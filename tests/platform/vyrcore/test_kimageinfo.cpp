// Image information of texture files and its cache: thumbnails of every
// format the render library reads, files that are no image or are broken,
// the cache's answers and its announcements, and the file dialog's hook.
#include <gtest/gtest.h>

#include <QtCore/QFile>
#include <QtCore/QTemporaryDir>
#include <QtGui/QImage>
#include <QtTest/QSignalSpy>

#include "support/qtapp.h"
#include "vyrcore/kimagecache.h"
#include "vyrcore/kimageinfo.h"
#include "vyrwidgets/dialogs/kfiledialog.h"

namespace {

// Supplies a Qt application and a temporary folder that is deleted with the fixture. The helpers
// write into that folder and return the full path.
class ImageInfo : public testing::Test {
protected:
    void SetUp() override
    {
        testsupport::widgetApp();
        ASSERT_TRUE(m_dir.isValid());
    }
    // The file is closed when f goes out of scope on return, so the bytes are on disk before the
    // caller reads the path.
    QString write(const QString &name, const QByteArray &bytes)
    {
        const QString path = m_dir.filePath(name);
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
        return path;
    }
    // Writing a name a second time replaces the file, which the cache test uses to change a
    // picture behind the cache's back.
    QString writeImage(const QString &name, int w, int h, const QColor &colour, const char *format = "PNG")
    {
        QImage image(w, h, QImage::Format_ARGB32);
        image.fill(colour);
        const QString path = m_dir.filePath(name);
        EXPECT_TRUE(image.save(path, format));
        return path;
    }
    QTemporaryDir m_dir;
};

TEST_F(ImageInfo, ThumbnailsKeepTheAspectWithinTheThumbnailSize)
{
    struct Case {
        const char *name;
        int w, h;
        const char *format;
        QSize expected;
    };
    // The longer side is brought down to 120 and the other follows: 480 x 120 is divided by 4 to
    // give 120 x 30, and 60 x 240 by 2 to give 30 x 120. The 20 x 10 image already fits and must
    // not be enlarged.
    const Case cases[] = {
        {"wide.png", 480, 120, "PNG", QSize(120, 30)},
        {"tall.jpg", 60, 240, "JPEG", QSize(30, 120)},
        {"small.png", 20, 10, "PNG", QSize(20, 10)},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const QString file = writeImage(QString::fromLatin1(c.name), c.w, c.h, QColor(0, 0, 255), c.format);
        const KImageInfo info = KImageInfo::read(file);
        ASSERT_TRUE(info.isValid());
        EXPECT_EQ(info.fileName(), file);
        ASSERT_TRUE(info.hasThumbnail());
        // Within a pixel: the reader rounds its scaled size.
        EXPECT_NEAR(info.thumbnail().width(), c.expected.width(), 1);
        EXPECT_NEAR(info.thumbnail().height(), c.expected.height(), 1);
        const QColor centre = info.thumbnail().pixelColor(info.thumbnail().width() / 2, info.thumbnail().height() / 2);
        // Limits instead of exact values, because JPEG does not keep colours exactly.
        EXPECT_GT(centre.blue(), 240);
        EXPECT_LT(centre.red(), 15);
    }
}

TEST_F(ImageInfo, LinearImagesAreEncodedForDisplay)
{
    // A Radiance file of one linear mid grey (0.5 is 188 once encoded).
    QByteArray hdr("#?RADIANCE\nFORMAT=32-bit_rle_rgbe\n\n-Y 1 +X 2\n");
    // Two pixels of four bytes: three mantissas and a shared exponent, all 128. That reads as 128
    // / 256 * 2^(128 - 128) = 0.5 per channel. The length is passed so that exactly these 8 bytes
    // are added.
    hdr.append("\x80\x80\x80\x80\x80\x80\x80\x80", 8);
    const KImageInfo info = KImageInfo::read(write(QStringLiteral("grey.hdr"), hdr));
    ASSERT_TRUE(info.hasThumbnail());
    EXPECT_EQ(info.thumbnail().size(), QSize(2, 1));
    EXPECT_NEAR(qRed(info.thumbnail().pixel(0, 0)), 188, 2);
}

TEST_F(ImageInfo, FilesThatAreNoImagesAreValidWithoutThumbnail)
{
    QByteArray png = QByteArray::fromHex("89504e470d0a1a0a0000000d49484452");
    const struct {
        const char *name;
        QByteArray bytes;
    } cases[] = {
        {"empty.png", QByteArray()},
        {"text.png", QByteArray("not an image")},
        {"truncated.png", png},
        // A header that claims a picture far larger than the file holds.
        {"huge.hdr", QByteArray("#?RADIANCE\nFORMAT=32-bit_rle_rgbe\n\n-Y 30000 +X 30000\n\x01\x02")},
        {"volume.vdb", QByteArray("\x20\xbd\xb3\x56 volume", 10)},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const QString file = write(QString::fromLatin1(c.name), c.bytes);
        const KImageInfo info = KImageInfo::read(file);
        // Valid means only that there is a file at the path; whether it could be read as a picture
        // is told by hasThumbnail() alone.
        EXPECT_TRUE(info.isValid());
        EXPECT_EQ(info.fileName(), file);
        EXPECT_FALSE(info.hasThumbnail());
    }
    // An empty path, a missing file and a folder are the inputs for which the information itself
    // is invalid.
    for (const QString &missing : {QString(), m_dir.filePath(QStringLiteral("none.png")), m_dir.path()}) {
        SCOPED_TRACE(missing.toStdString());
        EXPECT_FALSE(KImageInfo::read(missing).isValid());
    }
    EXPECT_FALSE(KImageInfo().isValid());
    EXPECT_FALSE(KImageInfo().hasThumbnail());
}

TEST_F(ImageInfo, TheCacheReadsOnceAnnouncesNewThumbnailsAndForgetsOnRequest)
{
    KImageCache cache;
    QSignalSpy done(&cache, &KImageCache::thumbnailDone);
    const QString file = writeImage(QStringLiteral("a.png"), 8, 8, Qt::red);
    const KImageInfo first = cache.load(file);
    ASSERT_TRUE(first.hasThumbnail());
    ASSERT_EQ(done.count(), 1);
    EXPECT_EQ(done.at(0).at(0).value<KImageInfo>().fileName(), file);
    // The file turns green on disk, but the next load must still give the red thumbnail. Copies of
    // a QImage share their cacheKey, so equal keys show that the kept image was returned and not a
    // new one decoded.
    writeImage(QStringLiteral("a.png"), 8, 8, Qt::green);
    EXPECT_EQ(cache.load(file).thumbnail().cacheKey(), first.thumbnail().cacheKey());
    EXPECT_EQ(done.count(), 1);
    cache.remove(file);
    EXPECT_FALSE(cache.contains(file));
    // After remove() the load goes back to the file, so the green written above shows now and a
    // second announcement follows.
    EXPECT_GT(qGreen(cache.load(file).thumbnail().pixel(4, 4)), 200);
    EXPECT_EQ(done.count(), 2);

    // Neither a file without thumbnail nor a missing one is announced; the
    // missing one is found once it is there.
    cache.load(write(QStringLiteral("b.png"), "junk"));
    // Loaded once before the file exists and once after. The invalid answer must not be kept, or
    // the second load would repeat it.
    const QString later = m_dir.filePath(QStringLiteral("later.png"));
    EXPECT_FALSE(cache.load(later).isValid());
    EXPECT_EQ(done.count(), 2);
    writeImage(QStringLiteral("later.png"), 4, 4, Qt::blue);
    EXPECT_TRUE(cache.load(later).hasThumbnail());

    // The oldest files go first.
    cache.setCapacity(1);
    // Lowering the capacity evicts at once, without waiting for another load. The sum demands that
    // exactly one of the two files is left.
    EXPECT_EQ(int(cache.contains(file)) + int(cache.contains(later)), 1);
}

// The size of a file without reading its pixels, or what the cache holds.
TEST_F(ImageInfo, InformationAloneIsReadFromTheHeader)
{
    KImageCache cache;
    QSignalSpy done(&cache, &KImageCache::thumbnailDone);
    const QString file = writeImage(QStringLiteral("wide.png"), 640, 20, Qt::red);
    // Gives the size without a thumbnail, and neither fills the cache nor announces anything, so a
    // later load still has to read the picture.
    const KImageInfo info = cache.loadInfo(file);
    EXPECT_TRUE(info.isValid());
    EXPECT_EQ(info.size(), QSize(640, 20));
    EXPECT_FALSE(info.hasThumbnail());
    EXPECT_FALSE(cache.contains(file)) << "nothing kept";
    EXPECT_EQ(done.count(), 0);

    const KImageInfo loaded = cache.loadBlocked(file);
    ASSERT_TRUE(loaded.hasThumbnail());
    EXPECT_EQ(loaded.size(), QSize(640, 20)) << "the file's own size, not the thumbnail's";
    // Now that the cache holds the file, loadInfo() answers from it, thumbnail included; the equal
    // keys show it is the same image.
    EXPECT_EQ(cache.loadInfo(file).thumbnail().cacheKey(), loaded.thumbnail().cacheKey());
    EXPECT_FALSE(cache.loadInfo(m_dir.filePath(QStringLiteral("missing.png"))).isValid());
}

TEST_F(ImageInfo, AStatedResolutionGivesThePhysicalSize)
{
    // The two densities differ so that swapped axes would show: 200 pixels / 4000 per metre and
    // 100 / 2000 both give 0.05 m, while swapping them would give 0.1 and 0.025.
    QImage image(200, 100, QImage::Format_RGB32);
    image.fill(Qt::gray);
    image.setDotsPerMeterX(4000);
    image.setDotsPerMeterY(2000);
    const QString png = m_dir.filePath(QStringLiteral("stated.png"));
    ASSERT_TRUE(image.save(png, "PNG"));
    const KImageInfo info = KImageInfo::read(png);
    ASSERT_TRUE(info.hasPhysicalSize());
    EXPECT_DOUBLE_EQ(info.sizeMeters().width(), 0.05);
    EXPECT_DOUBLE_EQ(info.sizeMeters().height(), 0.05);
    const KImageInfo header = KImageInfo::readHeader(png);
    EXPECT_EQ(header.sizeMeters(), info.sizeMeters()) << "the header alone states it too";
    // 254 dots per inch: 10000 per metre.
    image.setDotsPerMeterX(10000);
    image.setDotsPerMeterY(10000);
    const QString jpeg = m_dir.filePath(QStringLiteral("stated.jpg"));
    ASSERT_TRUE(image.save(jpeg, "JPEG"));
    const KImageInfo j = KImageInfo::read(jpeg);
    ASSERT_TRUE(j.hasPhysicalSize());
    // 200 pixels at 10000 per metre are 0.02 m. The tolerance allows for the density being
    // converted to the file's unit and back.
    EXPECT_NEAR(j.sizeMeters().width(), 0.02, 1e-6);
}

// Headers as the files hold them, whole and spoiled.
TEST(ImageResolution, HeadersThatStateNoUsableResolutionGiveNone)
{
    // PNG stores its integers with the highest byte first.
    auto be32 = [](quint32 v) {
        const char bytes[4] = {char(v >> 24), char(v >> 16), char(v >> 8), char(v)};
        return QByteArray(bytes, 4);
    };
    const QByteArray signature("\x89PNG\r\n\x1a\n", 8);
    // Lays out a PNG chunk: length, four-letter kind, body, checksum. The length counts the body
    // alone. The checksum is just zero, so these cases rely on readResolution() not verifying it.
    auto chunk = [&be32](const char *kind, const QByteArray &body) {
        return be32(quint32(body.size())) + QByteArray(kind, 4) + body + be32(0);
    };
    // Pixels per unit along x and y, then the unit: 1 is the metre, 0 gives only the aspect ratio
    // and therefore no physical size.
    auto phys = [&be32](quint32 x, quint32 y, char unit) { return be32(x) + be32(y) + QByteArray(1, unit); };
    const QByteArray ihdr = chunk("IHDR", QByteArray(13, '\0'));
    // The start of a JPEG up to the end of its JFIF segment. The segment length of 16 counts its
    // own 2 bytes, 5 for the name with its zero, 2 for the version, 1 for the units, 4 for the
    // densities and 2 for the empty thumbnail. The literals contain zero bytes, so their lengths
    // are passed explicitly.
    auto jfif = [](char units, quint16 dx, quint16 dy) {
        QByteArray app("\xFF\xD8\xFF\xE0\x00\x10JFIF\x00\x01\x01", 13);
        app += units;
        app += char(dx >> 8);
        app += char(dx);
        app += char(dy >> 8);
        app += char(dy);
        app += QByteArray("\x00\x00", 2);
        return app;
    };
    struct Case {
        const char *what;
        QByteArray head;
        bool stated;
        double x, y;
    };
    const QByteArray good = signature + ihdr + chunk("pHYs", phys(3780, 1890, 1));
    // Results are in pixels per metre. Units 1 is per inch: 254 / 0.0254 = 10000 and 127 / 0.0254
    // = 5000. Units 2 is per centimetre, so 10 and 20 become 1000 and 2000. The two oversized PNG
    // lengths lie on either side of the signed 32-bit limit: 0x7ffffff0 overflows once more is
    // added to it, and 0xfffffff0 turns negative if taken as signed.
    const Case cases[] = {
        {"png in metres", good, true, 3780, 1890},
        {"png aspect only", signature + ihdr + chunk("pHYs", phys(3780, 3780, 0)), false, 0, 0},
        {"png zero density", signature + ihdr + chunk("pHYs", phys(0, 3780, 1)), false, 0, 0},
        {"png after the image data", signature + ihdr + chunk("IDAT", "x") + chunk("pHYs", phys(1, 1, 1)), false, 0, 0},
        {"png chunk longer than the file", signature + be32(0x7ffffff0) + QByteArray("tEXt", 4), false, 0, 0},
        {"png chunk length past any size", signature + be32(0xfffffff0) + QByteArray("tEXt", 4), false, 0, 0},
        {"png short pHYs", signature + ihdr + chunk("pHYs", phys(1, 1, 1).left(8)), false, 0, 0},
        {"jpeg per inch", jfif(1, 254, 127), true, 10000, 5000},
        {"jpeg per centimetre", jfif(2, 10, 20), true, 1000, 2000},
        {"jpeg aspect only", jfif(0, 1, 1), false, 0, 0},
        {"jpeg zero density", jfif(1, 0, 72), false, 0, 0},
        {"jpeg segment past the end", QByteArray("\xFF\xD8\xFF\xE0\xFF\xFF", 6), false, 0, 0},
        {"jpeg segment shorter than its length field", QByteArray("\xFF\xD8\xFF\xE0\x00\x01", 6), false, 0, 0},
        {"jpeg scan before any density", QByteArray("\xFF\xD8\xFF\xDA\x00\x02", 6), false, 0, 0},
        {"no image", QByteArray("GIF89a"), false, 0, 0},
        {"empty", QByteArray(), false, 0, 0},
    };
    for (const Case &c : cases) {
        double x = -1, y = -1;
        EXPECT_EQ(KImageInfo::readResolution(c.head, x, y), c.stated) << c.what;
        if (c.stated) {
            EXPECT_NEAR(x, c.x, 1e-6) << c.what;
            EXPECT_NEAR(y, c.y, 1e-6) << c.what;
        }
    }
    // The good header is 8 + 25 + 21 = 54 bytes, and every shorter prefix must be refused. That
    // includes cuts at 50 to 53, where the density is complete and only the chunk's checksum is
    // cut short.
    for (int cut = 0; cut < good.size(); ++cut) {
        double x = 0, y = 0;
        EXPECT_FALSE(KImageInfo::readResolution(good.left(cut), x, y)) << cut;
    }
}

TEST(FileDialog, TheHookAnswersInsteadOfTheUser)
{
    std::vector<KFileDialog::Request> asked;
    // The hook records the request and answers at once, so no dialog waits for a user. It refers
    // to the local vector.
    KFileDialog::setAnswerHook([&](const KFileDialog::Request &r) {
        asked.push_back(r);
        return QStringLiteral("/tmp/x.png");
    });
    EXPECT_EQ(KFileDialog::getOpenFileName(nullptr, QStringLiteral("T"), QStringLiteral("/tmp"), QStringLiteral("*.png")),
              QStringLiteral("/tmp/x.png"));
    // Removed before the ASSERT below, which may return early: a hook left in place would refer to
    // a vector that no longer exists.
    KFileDialog::setAnswerHook({});
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_EQ(asked[0].title, QStringLiteral("T"));
    EXPECT_EQ(asked[0].folder, QStringLiteral("/tmp"));
    EXPECT_EQ(asked[0].filter, QStringLiteral("*.png"));
    EXPECT_TRUE(KImageInfo::imageFileTypesFilter().contains(QStringLiteral("*.exr")));
    EXPECT_FALSE(KImageInfo::volumeFileTypesFilter().contains(QStringLiteral("*.png")));
}

} // namespace
