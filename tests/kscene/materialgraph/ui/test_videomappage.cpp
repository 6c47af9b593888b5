// The video texture's page: the open button's choice becomes the frame
// list (one image included) in one undo step each, a refused choice changes
// nothing, "Show In Explorer" opens the current frame's folder through the
// desktop, the flip label hides the frames, and the colour section is
// missing on a page that edits a bump input.
#include <gtest/gtest.h>

#include <QtCore/QUrl>
#include <QtGui/QDesktopServices>
#include <QtGui/QImage>
#include <QtWidgets/QAction>
#include <QtWidgets/QListView>
#include <QtTest/QTest>

#include "kscene/materialgraph/core/graph/kshadergraph.h"
#include "kscene/materialgraph/core/nodes/textures/kvideomap.h"
#include "kscene/materialgraph/ui/pages/textures/kvideomapproperties.h"
#include "pagesfixture.h"
#include "vyrcore/kundostack.h"
#include "vyrwidgets/basic/ktoolbutton.h"
#include "vyrwidgets/dialogs/kmessagebox.h"
#include "vyrwidgets/panels/kaccordionwidget.h"
#include "vyrwidgets/panels/kfliplabel.h"

using namespace vyrMaterialGraph;

namespace {

// Where the desktop was asked to go.
class UrlCatcher : public QObject {
    Q_OBJECT
public:
    QList<QUrl> urls;
public slots:
    // Found by its name "open", given as a string to setUrlHandler(); renaming the slot breaks the
    // tests at run time, not when compiling.
    void open(const QUrl &url) { urls.append(url); }
};

class VideoMapPage : public materialgraphtest::DialogPagesFixture {
protected:
    void SetUp() override
    {
        DialogPagesFixture::SetUp();
        if (HasFatalFailure())
            return;
        // Answers each message box with Ok without showing it, and keeps its title so that a test
        // can tell which refusal came up. The hook holds this, so it must not outlive the fixture.
        KMessageBox::setAnswerHook([this](const KMessageBox::Request &r) {
            boxes.append(r.title);
            return QMessageBox::Ok;
        });
        video = dynamic_cast<KVideoMap *>(g->node(g->createNodeOfType(QStringLiteral("sequence_rgba"))));
        ASSERT_NE(video, nullptr);
        g->takeCheckpoint();
        page = qobject_cast<KVideoMapProperties *>(showPage(video));
        ASSERT_NE(page, nullptr);
    }
    void TearDown() override
    {
        // GoogleTest runs TearDown() even after a failed assertion in SetUp(), so the hook is
        // cleared on that path too.
        KMessageBox::setAnswerHook({});
        DialogPagesFixture::TearDown();
    }
    QString image(const QString &name)
    {
        const QString path = dir.filePath(name);
        QImage img(8, 4, QImage::Format_RGB32);
        img.fill(Qt::yellow);
        EXPECT_TRUE(img.save(path, "PNG"));
        return path;
    }
    // Reads the node's own model and not the page, which is why the undo checks below need no
    // pull().
    QStringList shown() const { return video->frameListModel()->stringList(); }

    KVideoMap *video = nullptr;
    KVideoMapProperties *page = nullptr;
    QStringList boxes;
};

TEST_F(VideoMapPage, EachChoiceOfFramesIsOneUndoStepAndARefusedOneChangesNothing)
{
    const QString f10 = image(QStringLiteral("frame_10.png")), f2 = image(QStringLiteral("frame_2.png")),
                  f1 = image(QStringLiteral("frame_1.png")), still = image(QStringLiteral("still.png"));
    // The view and the node share one model, so a change of the frames reaches the list without a
    // copy in between.
    EXPECT_EQ(page->framesView()->model(), video->frameListModel());
    const int start = stack.index();

    // Several chosen files travel in one answer, joined by line breaks. They are given as 10, 2, 1
    // and must come out as 1, 2, 10; sorting the names as plain text would put frame_10 before
    // frame_2.
    answer = QStringList{f10, f2, f1}.join(QLatin1Char('\n'));
    QTest::mouseClick(page->openButton(), Qt::LeftButton);
    ASSERT_EQ(dialogs.size(), 1);
    EXPECT_EQ(shown(), QStringList({"frame_1.png", "frame_2.png", "frame_10.png"}));
    EXPECT_EQ(stack.index(), start + 1);

    // One image becomes a one-frame sequence.
    answer = still;
    QTest::mouseClick(page->openButton(), Qt::LeftButton);
    // The still takes the place of the three frames and is not added to them.
    EXPECT_EQ(shown(), QStringList{"still.png"});
    EXPECT_EQ(stack.index(), start + 2);

    // A video with an image, and a cancelled dialog, change nothing.
    answer = QStringList{dir.filePath(QStringLiteral("clip.webm")), f1}.join(QLatin1Char('\n'));
    QTest::mouseClick(page->openButton(), Qt::LeftButton);
    // The title recorded by the hook shows that the mixed choice was refused with a message.
    // clip.webm is never written to disk, so its contents play no part.
    EXPECT_EQ(boxes, QStringList{QStringLiteral("Files format error")});
    answer.clear();
    QTest::mouseClick(page->openButton(), Qt::LeftButton);
    EXPECT_EQ(shown(), QStringList{"still.png"});
    // Neither the refusal nor the cancelled dialog may push a step; an empty one would make the
    // first undo below appear to do nothing.
    EXPECT_EQ(stack.index(), start + 2);

    stack.undo();
    EXPECT_EQ(shown(), QStringList({"frame_1.png", "frame_2.png", "frame_10.png"}));
    stack.undo();
    EXPECT_TRUE(shown().isEmpty());
}

TEST_F(VideoMapPage, ShowInExplorerOpensTheCurrentFramesFolder)
{
    UrlCatcher catcher;
    QDesktopServices::setUrlHandler(QStringLiteral("file"), &catcher, "open");
    const QString a = image(QStringLiteral("a_1.png")), b = image(QStringLiteral("a_2.png"));
    // Sets the frames on the node directly, so the page has to pull() before its action is tried.
    video->setFrames({a, b});
    page->pull();
    // No current row: nothing opens.
    page->showInExplorerAction()->trigger();
    EXPECT_TRUE(catcher.urls.isEmpty());
    page->framesView()->setCurrentIndex(video->frameListModel()->index(1));
    page->showInExplorerAction()->trigger();
    // Taken off before the assertion, whose early return would leave the desktop handler pointing
    // at a destroyed catcher.
    QDesktopServices::unsetUrlHandler(QStringLiteral("file"));
    ASSERT_EQ(catcher.urls.size(), 1);
    // The URL is that of the folder, not of the frame. Both frames lie in the same folder, so this
    // does not tell which row was used.
    EXPECT_EQ(catcher.urls.first(), QUrl::fromLocalFile(QFileInfo(b).absolutePath()));
    EXPECT_TRUE(page->framesView()->actions().contains(page->showInExplorerAction()));
    // With this policy Qt builds the right-click menu from the widget's own actions, so the action
    // is reachable there only if this check and the one above both hold.
    EXPECT_EQ(page->framesView()->contextMenuPolicy(), Qt::ActionsContextMenu);
}

TEST_F(VideoMapPage, TheFlipLabelHidesTheFramesAndABumpPageHasNoColourSection)
{
    // The frames start unfolded. isVisible() also needs every parent to be shown, so these checks
    // rely on showPage() having really shown the page.
    EXPECT_TRUE(page->framesLabel()->isOpen());
    EXPECT_TRUE(page->framesWidget()->isVisible());
    QTest::mouseClick(page->framesLabel(), Qt::LeftButton);
    EXPECT_FALSE(page->framesLabel()->isOpen());
    EXPECT_FALSE(page->framesWidget()->isVisible());
    QTest::mouseClick(page->framesLabel(), Qt::LeftButton);
    EXPECT_TRUE(page->framesWidget()->isVisible());
    EXPECT_NE(page->findChild<KAccordionWidget *>(QStringLiteral("section.color")), nullptr);

    KPropertiesContext bump;
    ShaderParameterPtr input = ShaderParameter::fromEngineParameter(3, "bump", "-bumpshader-", 0);
    bump.setOwner(g->surfaceNode(), input);
    // The same node is shown a second time, now as the source of the surface's bump input. The
    // cast checks that the page class is unchanged and only its sections differ.
    auto *bumpPage = qobject_cast<KVideoMapProperties *>(showPage(video, bump));
    ASSERT_NE(bumpPage, nullptr);
    EXPECT_EQ(bumpPage->findChild<KAccordionWidget *>(QStringLiteral("section.color")), nullptr);
    EXPECT_NE(bumpPage->findChild<KAccordionWidget *>(QStringLiteral("section.bump")), nullptr);
}

} // namespace

#include "test_videomappage.moc"
