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

class ImageInfo : public testing::Test {
protected:
    void SetUp() override
    {
        testsupport::widgetApp();
        ASSERT_TRUE(m_dir.isValid());
    }
    QString write(const QString &name, const QByteArray &bytes)
    {
        const QString path = m_dir.filePath(name);
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
        return path;
    }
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
        EXPECT_GT(centre.blue(), 240);
        EXPECT_LT(centre.red(), 15);
    }
}

TEST_F(ImageInfo, LinearImagesAreEncodedForDisplay)
{
    // A Radiance file of one linear mid grey (0.5 is 188 once encoded).
    QByteArray hdr("#?RADIANCE\nFORMAT=32-bit_rle_rgbe\n\n-Y 1 +X 2\n");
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
        EXPECT_TRUE(info.isValid());
        EXPECT_EQ(info.fileName(), file);
        EXPECT_FALSE(info.hasThumbnail());
    }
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
    writeImage(QStringLiteral("a.png"), 8, 8, Qt::green);
    EXPECT_EQ(cache.load(file).thumbnail().cacheKey(), first.thumbnail().cacheKey());
    EXPECT_EQ(done.count(), 1);
    cache.remove(file);
    EXPECT_FALSE(cache.contains(file));
    EXPECT_GT(qGreen(cache.load(file).thumbnail().pixel(4, 4)), 200);
    EXPECT_EQ(done.count(), 2);

    // Neither a file without thumbnail nor a missing one is announced; the
    // missing one is found once it is there.
    cache.load(write(QStringLiteral("b.png"), "junk"));
    const QString later = m_dir.filePath(QStringLiteral("later.png"));
    EXPECT_FALSE(cache.load(later).isValid());
    EXPECT_EQ(done.count(), 2);
    writeImage(QStringLiteral("later.png"), 4, 4, Qt::blue);
    EXPECT_TRUE(cache.load(later).hasThumbnail());

    // The oldest files go first.
    cache.setCapacity(1);
    EXPECT_EQ(int(cache.contains(file)) + int(cache.contains(later)), 1);
}

// The size of a file without reading its pixels, or what the cache holds.
TEST_F(ImageInfo, InformationAloneIsReadFromTheHeader)
{
    KImageCache cache;
    QSignalSpy done(&cache, &KImageCache::thumbnailDone);
    const QString file = writeImage(QStringLiteral("wide.png"), 640, 20, Qt::red);
    const KImageInfo info = cache.loadInfo(file);
    EXPECT_TRUE(info.isValid());
    EXPECT_EQ(info.size(), QSize(640, 20));
    EXPECT_FALSE(info.hasThumbnail());
    EXPECT_FALSE(cache.contains(file)) << "nothing kept";
    EXPECT_EQ(done.count(), 0);

    const KImageInfo loaded = cache.loadBlocked(file);
    ASSERT_TRUE(loaded.hasThumbnail());
    EXPECT_EQ(loaded.size(), QSize(640, 20)) << "the file's own size, not the thumbnail's";
    EXPECT_EQ(cache.loadInfo(file).thumbnail().cacheKey(), loaded.thumbnail().cacheKey());
    EXPECT_FALSE(cache.loadInfo(m_dir.filePath(QStringLiteral("missing.png"))).isValid());
}

TEST(FileDialog, TheHookAnswersInsteadOfTheUser)
{
    std::vector<KFileDialog::Request> asked;
    KFileDialog::setAnswerHook([&](const KFileDialog::Request &r) {
        asked.push_back(r);
        return QStringLiteral("/tmp/x.png");
    });
    EXPECT_EQ(KFileDialog::getOpenFileName(nullptr, QStringLiteral("T"), QStringLiteral("/tmp"), QStringLiteral("*.png")),
              QStringLiteral("/tmp/x.png"));
    KFileDialog::setAnswerHook({});
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_EQ(asked[0].title, QStringLiteral("T"));
    EXPECT_EQ(asked[0].folder, QStringLiteral("/tmp"));
    EXPECT_EQ(asked[0].filter, QStringLiteral("*.png"));
    EXPECT_TRUE(KImageInfo::imageFileTypesFilter().contains(QStringLiteral("*.exr")));
    EXPECT_FALSE(KImageInfo::volumeFileTypesFilter().contains(QStringLiteral("*.png")));
}

} // namespace
