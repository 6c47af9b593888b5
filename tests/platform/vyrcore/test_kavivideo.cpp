// AVI videos as the video texture's frame extraction reads them: the frames
// of uncompressed and Motion JPEG streams with the stream's duration, and
// malformed files (cut short, lying sizes, odd headers, foreign codecs)
// that give no frames and a reason instead of reading past the bytes. The
// extraction writes the frames as numbered images into a fresh folder.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QTemporaryDir>

#include "support/avifile.h"
#include "vyrcore/kavivideo.h"
#include "vyrwidgets/dialogs/extractframesfromvideodlg.h"

namespace {

const std::vector<QColor> kFrames = {QColor(255, 0, 0), QColor(0, 255, 0), QColor(0, 0, 255)};

QByteArray bytes(const std::string &s) { return QByteArray(s.data(), int(s.size())); }

void expectColour(const QImage &image, const QColor &expected, int tolerance)
{
    ASSERT_FALSE(image.isNull());
    const QColor got = image.pixelColor(image.width() / 2, image.height() / 2);
    EXPECT_NEAR(got.red(), expected.red(), tolerance);
    EXPECT_NEAR(got.green(), expected.green(), tolerance);
    EXPECT_NEAR(got.blue(), expected.blue(), tolerance);
}

TEST(AviVideo, ReadsEachFramesPictureAndTheStreamsDuration)
{
    const struct {
        const char *name;
        avifile::Options options;
        KAviVideo::Codec codec;
        double duration;
        int tolerance;
    } cases[] = {
        {"raw", {8, 6, false, 1, 2}, KAviVideo::Codec::Raw, 1.5, 0},
        {"raw, odd width", {5, 3, false, 1, 25}, KAviVideo::Codec::Raw, 0.12, 0},
        {"mjpeg", {16, 16, true, 1, 1}, KAviVideo::Codec::Mjpeg, 3.0, 12},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const KAviVideo video = KAviVideo::parse(bytes(avifile::file(kFrames, c.options)));
        ASSERT_TRUE(video.isValid()) << video.error().toStdString();
        EXPECT_EQ(video.codec(), c.codec);
        EXPECT_EQ(video.frameCount(), 3);
        EXPECT_EQ(video.width(), c.options.width);
        EXPECT_EQ(video.height(), c.options.height);
        EXPECT_NEAR(video.duration(), c.duration, 1e-9);
        for (int i = 0; i < 3; ++i)
            expectColour(video.frame(i), kFrames[size_t(i)], c.tolerance);
        EXPECT_TRUE(video.frame(3).isNull());
        EXPECT_TRUE(video.frame(-1).isNull());
    }
}

// A raw frame stores its rows bottom up: the top row of the picture is the
// last of the chunk.
TEST(AviVideo, RawRowsRunBottomUp)
{
    avifile::Options o;
    o.width = 1;
    o.height = 2;
    std::string file = avifile::file({QColor(0, 0, 0)}, o);
    // One pixel a row, rows padded to four bytes: the first row is white.
    const size_t at = file.find("00db") + 8;
    file.replace(at, 3, "\xff\xff\xff");
    const KAviVideo video = KAviVideo::parse(bytes(file));
    ASSERT_TRUE(video.isValid());
    const QImage frame = video.frame(0);
    ASSERT_FALSE(frame.isNull());
    EXPECT_EQ(frame.pixelColor(0, 1), QColor(255, 255, 255));
    EXPECT_EQ(frame.pixelColor(0, 0), QColor(0, 0, 0));
}

TEST(AviVideo, MalformedFilesGiveNoFramesAndAReason)
{
    const std::string good = avifile::file(kFrames);
    auto patched = [&good](const char *tag, size_t offset, const std::string &with) {
        std::string s = good;
        s.replace(s.find(tag) + offset, with.size(), with);
        return s;
    };
    std::string deep = avifile::chunk("00db", std::string(8 * 6 * 3, '\0'));
    for (int i = 0; i < 20; ++i)
        deep = avifile::list("rec ", deep);
    const std::string header = good.substr(0, good.find("LIST", good.find("movi") - 8));
    const struct {
        const char *name;
        std::string file;
        const char *reason;
    } cases[] = {
        {"empty", "", "not an AVI file"},
        {"another RIFF form", patched("AVI ", 0, "WAVE"), "not an AVI file"},
        {"no video stream", patched("vids", 0, "auds"), "no video stream"},
        {"zero width", patched("strf", 12, avifile::le32(0)), "frame size out of range"},
        {"huge height", patched("strf", 16, avifile::le32(100000)), "frame size out of range"},
        {"lowest height", patched("strf", 16, avifile::le32(0x80000000u)), "frame size out of range"},
        {"a foreign codec", patched("strf", 24, "H264"), "the codec \"H264\" cannot be decoded"},
        {"15-bit frames", patched("strf", 22, avifile::le16(15)), "cannot be decoded"},
        {"no frames", header, "no frames"},
        {"lists nested too deep", header + avifile::list("movi", deep), "lists nested too deeply"},
        {"a frame longer than the file", patched("00db", 4, avifile::le32(0x7FFFFFF0)), "no frames"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const KAviVideo video = KAviVideo::parse(bytes(c.file));
        EXPECT_FALSE(video.isValid());
        EXPECT_EQ(video.frameCount(), 0);
        EXPECT_TRUE(video.error().contains(QLatin1String(c.reason))) << video.error().toStdString();
        EXPECT_TRUE(video.frame(0).isNull());
    }

    // Cut anywhere, the file gives the whole frames before the cut and
    // nothing past it.
    for (size_t n = 0; n <= good.size(); ++n) {
        const KAviVideo video = KAviVideo::parse(bytes(good.substr(0, n)));
        for (int i = 0; i < video.frameCount(); ++i)
            EXPECT_FALSE(video.frame(i).isNull()) << n;
    }

    // Frames that do not decode: a raw chunk too short for its picture,
    // JPEG bytes that are noise.
    std::string shortRaw = good;
    shortRaw.replace(shortRaw.find("00db") + 4, 4, avifile::le32(10));
    const KAviVideo cut = KAviVideo::parse(bytes(shortRaw));
    ASSERT_GE(cut.frameCount(), 1);
    EXPECT_TRUE(cut.frame(0).isNull());
    avifile::Options mjpeg;
    mjpeg.mjpeg = true;
    std::string noise = avifile::file(kFrames, mjpeg);
    const size_t at = noise.find("00dc") + 8;
    for (size_t i = at + 2; i < at + 40; ++i)
        noise[i] = char(i * 37);
    const KAviVideo noisy = KAviVideo::parse(bytes(noise));
    ASSERT_EQ(noisy.frameCount(), 3);
    EXPECT_TRUE(noisy.frame(0).isNull());
    EXPECT_FALSE(noisy.frame(1).isNull());

    // A frame of a few hundred bytes whose JPEG header claims 8000 x 8000
    // pixels is not decoded (the library would take 256 MB for it first).
    std::string huge = avifile::file(kFrames, mjpeg);
    const size_t sof = huge.find("\xFF\xC0", huge.find("00dc"));
    ASSERT_NE(sof, std::string::npos);
    huge.replace(sof + 5, 4, std::string("\x1F\x40\x1F\x40", 4));
    const KAviVideo claimed = KAviVideo::parse(bytes(huge));
    ASSERT_EQ(claimed.frameCount(), 3);
    EXPECT_TRUE(claimed.frame(0).isNull());
    EXPECT_FALSE(claimed.frame(1).isNull());
}

TEST(ExtractFrames, WritesNumberedImagesIntoAFreshPrivateFolderEachTime)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString video = dir.filePath(QStringLiteral("clip three.avi"));
    QFile f(video);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes(avifile::file(kFrames)));
    f.close();
    const QString parent = dir.filePath(QStringLiteral("out/frames"));

    QString error;
    const VideoInformation first = ExtractFramesFromVideoDlg::extract(video, parent, &error);
    ASSERT_EQ(first.files.size(), 3) << error.toStdString();
    EXPECT_EQ(first.frameCount, 3);
    EXPECT_DOUBLE_EQ(first.duration, 3.0);
    const QFileInfo folder(QFileInfo(first.files.first()).absolutePath());
    EXPECT_EQ(folder.absolutePath(), QFileInfo(parent).absoluteFilePath());
    EXPECT_TRUE(folder.fileName().startsWith(QLatin1String("clip_three_frames_"))) << folder.fileName().toStdString();
    struct stat st {};
    ASSERT_EQ(::stat(QFile::encodeName(folder.absoluteFilePath()).constData(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(QFileInfo(first.files[i]).fileName(), QStringLiteral("frame_0000%1.png").arg(i + 1));
        expectColour(QImage(first.files[i]), kFrames[size_t(i)], 0);
    }

    const VideoInformation second = ExtractFramesFromVideoDlg::extract(video, parent, &error);
    ASSERT_EQ(second.files.size(), 3);
    EXPECT_NE(QFileInfo(second.files.first()).absolutePath(), folder.absoluteFilePath());
    EXPECT_TRUE(QFileInfo::exists(first.files.first()));

    // A file that is no video leaves nothing behind.
    const QString text = dir.filePath(QStringLiteral("notes.avi"));
    QFile t(text);
    ASSERT_TRUE(t.open(QIODevice::WriteOnly));
    t.write("just words");
    t.close();
    const QString empty = dir.filePath(QStringLiteral("none"));
    const VideoInformation refused = ExtractFramesFromVideoDlg::extract(text, empty, &error);
    EXPECT_TRUE(refused.files.isEmpty());
    EXPECT_EQ(error, QStringLiteral("not an AVI file"));
    EXPECT_FALSE(QFileInfo::exists(empty));
    EXPECT_TRUE(ExtractFramesFromVideoDlg::extract(dir.filePath(QStringLiteral("gone.avi")), empty, &error).files.isEmpty());
}

} // namespace
