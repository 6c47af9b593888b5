// The video texture node on the fixture scene's graph: chosen images play
// in frame-number order and reach the engine as its frame list, the frame
// rate follows the frame count, the playback count and the duration, one
// video is cut into frames whose timing becomes the animation's, and a mix
// of videos and images is refused.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QTemporaryDir>
#include <QtGui/QImage>

#include "kscene/materialgraph/core/graph/shadereditholder.h"
#include "kscene/materialgraph/core/graphenginefixture.h"
#include "kscene/materialgraph/core/mapping/kmapping2d.h"
#include "kscene/materialgraph/core/nodes/nodechecks.h"
#include "kscene/materialgraph/core/nodes/textures/kvideomap.h"
#include "kscene/materialgraph/core/qtmessages.h"
#include "rtapi/materials/vyrrt_edit_records.h"
#include "support/avifile.h"
#include "vyrcore/kimagecache.h"
#include "vyrwidgets/dialogs/extractframesfromvideodlg.h"
#include "vyrwidgets/dialogs/kfiledialog.h"
#include "vyrwidgets/dialogs/kmessagebox.h"

using namespace vyrMaterialGraph;

namespace {

// The file dialog, the message box and the frame extraction are replaced by hooks, so no window
// waits for a user. Each hook records its call in a list and returns what the test has put into
// `answer` or `extractInto`.
class VideoMapNode : public materialgraphtest::GraphEngineFixture {
protected:
    void SetUp() override
    {
        GraphEngineFixture::SetUp();
        // Stops here if the base could not set up, as the next line already needs the manager.
        if (HasFatalFailure())
            return;
        manager->setImageCache(&cache);
        g = graph(0);
        ASSERT_NE(g, nullptr);
        ASSERT_TRUE(dir.isValid());
        // The hooks capture `this` and read the members at the time of the call, so a test can
        // change `answer` between two dialogs.
        KFileDialog::setAnswerHook([this](const KFileDialog::Request &r) {
            dialogs.append(r);
            return answer;
        });
        KMessageBox::setAnswerHook([this](const KMessageBox::Request &r) {
            boxes.append(r.title + QLatin1String(": ") + r.text);
            return QMessageBox::Ok;
        });
        ExtractFramesFromVideoDlg::setAnswerHook([this](const QString &video, const QString &) {
            extracted.append(video);
            return extractInto;
        });
    }
    void TearDown() override
    {
        // The hooks are static and would otherwise keep a pointer to a destroyed fixture into the
        // next test.
        KFileDialog::setAnswerHook({});
        KMessageBox::setAnswerHook({});
        ExtractFramesFromVideoDlg::setAnswerHook({});
        // The cache belongs to this fixture, so the manager has to let go of it before either is
        // destroyed.
        if (manager)
            manager->setImageCache(nullptr);
        GraphEngineFixture::TearDown();
    }
    // Each call makes another node in the same graph, so the cases of a loop do not inherit each
    // other's frames.
    KVideoMap *video() { return materialgraphtest::makeNode<KVideoMap>(g, "sequence_rgba"); }
    // A 40 x 20 image per name in the test folder.
    QStringList images(const std::vector<const char *> &names)
    {
        QStringList out;
        for (const char *name : names) {
            const QString path = dir.filePath(QString::fromLatin1(name));
            QImage img(40, 20, QImage::Format_RGB32);
            img.fill(Qt::green);
            // The files are written in the order given, and the returned paths keep that order.
            // The tests depend on this to pass in a list that is not sorted.
            EXPECT_TRUE(img.save(path, "PNG"));
            out << path;
        }
        return out;
    }
    static QStringList names(const QStringList &paths)
    {
        QStringList out;
        for (const QString &p : paths)
            out << QFileInfo(p).fileName();
        return out;
    }
    static QStringList engineFrames(const KShaderNode *node)
    {
        QStringList out;
        const vyrShader_edit_parm *p = node->editHolder()->find("frames");
        // A missing entry gives an empty list, since the loop condition tests `p` before it asks
        // for the count.
        for (uint32_t i = 0; p && i < p->block_count(); ++i)
            out << QFileInfo(QString::fromUtf8(static_cast<char *const *>(p->block())[i])).fileName();
        return out;
    }

    KImageCache cache;
    KShaderGraph *g = nullptr;
    QTemporaryDir dir;
    // Several chosen files are joined with line breaks in this one string. An empty string means
    // that the dialog was cancelled.
    QString answer;
    // The folder the extraction reports back. While it is empty, the extraction counts as
    // cancelled.
    QString extractInto;
    QList<KFileDialog::Request> dialogs;
    QStringList boxes;
    QStringList extracted;
};

TEST_F(VideoMapNode, ANewNodeIsPlanarNonRepeatingAndNamedAfterItsType)
{
    KVideoMap *v = video();
    ASSERT_NE(v, nullptr);
    EXPECT_EQ(v->mapping2d().projection(), int(KMapping2D::Planar));
    EXPECT_FALSE(v->mapping2d().repeatU());
    EXPECT_FALSE(v->mapping2d().repeatV());
    EXPECT_FLOAT_EQ(v->animation().duration(), 1.f);
    EXPECT_EQ(v->name(), QStringLiteral("Video Map 1"));
    EXPECT_EQ(v->caption(), QStringLiteral("0 frames"));
    EXPECT_TRUE(v->usesLengthUnits());
    EXPECT_TRUE(v->animationParameters());
    // The recorder starts just before the push, so a complaint about an entry the engine shader
    // lacks would be caught here.
    materialgraphtest::QtMessages messages;
    v->pushParameters();
    EXPECT_FALSE(messages.contains(QStringLiteral("Cannot find")));
    ASSERT_NO_FATAL_FAILURE(
        materialgraphtest::expectEngineEntries(v, {{"frames", 0x800A}, {"repeat_count", 6}}, true));
}

TEST_F(VideoMapNode, FramesPlayInTheirNamesNumberOrderWhenEveryNameHasOne)
{
    // The order is mixed up on purpose, and 10 is there to tell numbers from text: sorted as text,
    // "shot_10" would come before "shot_2".
    const QStringList shots = images({"shot_10.png", "shot_2.png", "shot_1.png"});
    const QString notes = images({"notes.png"}).first();
    const struct {
        // One name without a number is enough to keep the whole list in the order chosen. A
        // missing file is dropped and logged, and the remaining files are still sorted by number.
        const char *name;
        QStringList chosen;
        QStringList frames;
    } cases[] = {
        {"numbered", shots, {"shot_1.png", "shot_2.png", "shot_10.png"}},
        {"one without a number", shots + QStringList{notes}, {"shot_10.png", "shot_2.png", "shot_1.png", "notes.png"}},
        {"a missing file", QStringList{dir.filePath("shot_7.png")} + shots, {"shot_1.png", "shot_2.png", "shot_10.png"}},
        {"one image", {notes}, {"notes.png"}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        KVideoMap *v = video();
        ASSERT_NE(v, nullptr);
        materialgraphtest::QtMessages messages;
        v->setFrames(c.chosen);
        EXPECT_EQ(names(v->frames()), c.frames);
        EXPECT_EQ(v->frameListModel()->stringList(), c.frames);
        EXPECT_EQ(v->caption(), QStringLiteral("%1 frames").arg(c.frames.size()));
        // More files chosen than kept means that one was missing, so the message is expected in
        // that case and must not appear in the others.
        EXPECT_EQ(messages.contains(QStringLiteral("Could not find ")), c.chosen.size() > c.frames.size());
        // The first frame's image fixes the aspect.
        EXPECT_TRUE(v->mapping2d().lockAspect());
        EXPECT_EQ(v->mapping2d().imageSize(), QSize(40, 20));
        EXPECT_EQ(v->textureFile(), v->frames().first());

        v->pushParameters();
        EXPECT_EQ(engineFrames(v), c.frames);
        // The node's list is emptied without a push, so the engine edit still holds the frames and
        // the pull has to bring them back from there.
        v->setFrames({});
        v->pullParameters();
        EXPECT_EQ(names(v->frames()), c.frames);
        // Rows count from 0, so the last frame is at size - 1. The row after it has no file and
        // gives an empty path.
        EXPECT_EQ(v->frameFile(v->frameListModel()->index(int(c.frames.size()) - 1)), v->frames().last());
        EXPECT_TRUE(v->frameFile(v->frameListModel()->index(int(c.frames.size()))).isEmpty());
    }
}

TEST_F(VideoMapNode, TheFrameRateFollowsFramesPlaybackCountAndDuration)
{
    // The test writes no images for these names, as only the number of frames matters here. The
    // size check below makes sure that all 24 were kept.
    QStringList frames;
    for (int i = 1; i <= 24; ++i)
        frames << QStringLiteral(":frame_%1.png").arg(i);
    KVideoMap *v = video();
    ASSERT_NE(v, nullptr);
    v->setFrames(frames);
    ASSERT_EQ(v->frames().size(), 24);
    v->setRepeatCount(2);
    // The rate is frames x playback count / duration: 24 x 2 / 2 = 24.
    v->animation().setDuration(2.f);
    EXPECT_FLOAT_EQ(v->frameRate(), 24.f);
    // A new playback count keeps the rate and stretches the duration: 24 x 4 / 24 = 4 seconds.
    v->setRepeatCount(4);
    EXPECT_FLOAT_EQ(v->frameRate(), 24.f);
    EXPECT_FLOAT_EQ(v->animation().duration(), 4.f);
    EXPECT_EQ(v->caption(), QStringLiteral("24 frames"));
    EXPECT_TRUE(v->frameFile(v->frameListModel()->index(30)).isEmpty()) << "rows are frames, not played frames";
    // A rate of zero cannot be divided by. The duration becomes 96, which is what one frame a
    // second gives: 24 x 4 / 1.
    v->setFrameRate(0.f);
    EXPECT_FLOAT_EQ(v->animation().duration(), 96.f);
    // A negative duration gives a rate of 0 and not a negative one.
    v->animation().setDuration(-1.f);
    EXPECT_FLOAT_EQ(v->frameRate(), 0.f);
    // The fps parameter reads and writes through the same rule.
    v->parameter(QStringLiteral("fps"))->value()->setFloat(12.f);
    EXPECT_FLOAT_EQ(v->animation().duration(), 8.f);
    v->pushParameters();
    EXPECT_EQ(v->engineInt("repeat_count"), 4);
    EXPECT_FLOAT_EQ(v->engineFloat("duration"), 8.f);
}

TEST_F(VideoMapNode, ChoosingFilesTakesImagesOrOneVideoAndRefusesAMix)
{
    const QStringList two = images({"a_1.png", "a_2.png"});
    // No file is written for this path. The refusals and the cancelled extraction below need only
    // its suffix.
    const QString clip = dir.filePath(QStringLiteral("Clip.MOV"));
    const QString avi = dir.filePath(QStringLiteral("three.avi"));
    QFile f(avi);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    // A rate of 2 over a scale of 1 makes two frames a second, so the three pictures last 3 / 2 =
    // 1.5 seconds.
    avifile::Options o;
    o.scale = 1;
    o.rate = 2;
    const std::string bytes = avifile::file({Qt::red, Qt::green, Qt::blue}, o);
    f.write(bytes.data(), qint64(bytes.size()));
    // Closing writes out any buffered bytes, so the whole video is on disk before the node reads
    // it.
    f.close();
    KVideoMap *v = video();
    ASSERT_NE(v, nullptr);

    // The dialog's single answer string carries both paths, one to a line.
    answer = two.join(QLatin1Char('\n'));
    EXPECT_EQ(v->selectFrames(nullptr), two);
    ASSERT_EQ(dialogs.size(), 1);
    EXPECT_EQ(dialogs.first().title, QStringLiteral("Select Frames"));
    EXPECT_TRUE(dialogs.first().filter.endsWith(QLatin1String("*.mov;*.mlv;*.m4v;*.hevc;*.264;*.ogg;*.ogv;")));

    const struct {
        const char *name;
        QStringList chosen;
    } refused[] = {{"a video and an image", {clip, two.first()}}, {"two videos", {clip, avi}}};
    for (const auto &c : refused) {
        SCOPED_TRACE(c.name);
        // Emptied for each case, so that exactly one message box is expected from each refusal.
        boxes.clear();
        answer = c.chosen.join(QLatin1Char('\n'));
        EXPECT_TRUE(v->selectFrames(nullptr).isEmpty());
        EXPECT_EQ(boxes, QStringList{QStringLiteral("Files format error: Solvane supports one video file or more image files.")});
    }
    // Both refusals have to come before any extraction starts, although each list contains a
    // video.
    EXPECT_TRUE(extracted.isEmpty());

    // An upper-case suffix counts; a cancelled extraction gives nothing.
    answer = clip;
    // `extractInto` is still empty here, so the extraction is asked for but yields no folder and
    // no frames.
    EXPECT_TRUE(v->selectFrames(nullptr).isEmpty());
    EXPECT_EQ(extracted, QStringList{clip});

    // The video's three frames at two a second: 1.5 seconds at 2 fps.
    extractInto = dir.filePath(QStringLiteral("frames"));
    answer = avi;
    // This takes the whole path: the dialog's answer, the extraction into `extractInto`, and then
    // the frames and their timing set on the node.
    ASSERT_TRUE(v->browseTextureFile());
    ASSERT_EQ(v->frames().size(), 3);
    EXPECT_TRUE(v->frames().first().startsWith(extractInto));
    // The duration comes from the video and replaces the 1 second a new node starts with.
    EXPECT_FLOAT_EQ(v->animation().duration(), 1.5f);
    EXPECT_FLOAT_EQ(v->frameRate(), 2.f);
    // The last picture of the video was blue, so this pixel shows that the frames hold real image
    // data and are in the video's order.
    EXPECT_EQ(QImage(v->frames().last()).pixelColor(4, 3), QColor(Qt::blue));
}

} // namespace
