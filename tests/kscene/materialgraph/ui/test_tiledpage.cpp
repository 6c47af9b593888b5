// The tiled texture's page: the open button's file makes the tiles of its
// set, shown in the tile list by file, column and row, one undo step each;
// the flip label shows the list; "Show In Explorer" opens the current
// tile's folder; the bias follows the filter; a bump page has no colour
// section.
#include <gtest/gtest.h>

#include <QtCore/QDir>
#include <QtCore/QUrl>
#include <QtGui/QDesktopServices>
#include <QtGui/QImage>
#include <QtWidgets/QAction>
#include <QtWidgets/QComboBox>
#include <QtTest/QTest>

#include "kscene/materialgraph/core/graph/kshadergraph.h"
#include "kscene/materialgraph/ui/editors/kbasicparameteredits.h"
#include "kscene/materialgraph/ui/pages/textures/ktexturemaptiledproperties.h"
#include "pagesfixture.h"
#include "vyrcore/kundostack.h"
#include "vyrwidgets/basic/ktoolbutton.h"
#include "vyrwidgets/basic/kwidgets.h"
#include "vyrwidgets/panels/kaccordionwidget.h"
#include "vyrwidgets/panels/kfliplabel.h"

using namespace vyrMaterialGraph;

namespace {

// Takes the place of the desktop while a test runs. QDesktopServices calls its handler by slot
// name through the meta-object, so the class needs Q_OBJECT and a slot that takes a QUrl.
class TileUrlCatcher : public QObject {
    Q_OBJECT
public:
    QList<QUrl> urls;
public slots:
    void open(const QUrl &url) { urls.append(url); }
};

class TiledPage : public materialgraphtest::DialogPagesFixture {
protected:
    void SetUp() override
    {
        DialogPagesFixture::SetUp();
        // A fatal assertion in the base SetUp() returns only from that function, so it has to be
        // asked about here before g is used.
        if (HasFatalFailure())
            return;
        tiled = dynamic_cast<KTextureMapTiled *>(g->node(g->createNodeOfType(QStringLiteral("vyr_tiled_texturemap"))));
        ASSERT_NE(tiled, nullptr);
        g->takeCheckpoint();
        // The cast gives null when another kind of page comes up, and the assertion then ends the
        // test before its body can use page.
        page = qobject_cast<KTextureMapTiledProperties *>(showPage(tiled));
        ASSERT_NE(page, nullptr);
    }
    // Flat images in a folder of their own; the first is the one chosen.
    QString files(const char *folder, std::initializer_list<const char *> names)
    {
        const QString at = dir.filePath(QString::fromLatin1(folder));
        // EXPECT is used because ASSERT returns without a value and cannot stand in a function
        // that returns a QString.
        EXPECT_TRUE(QDir().mkpath(at));
        QString first;
        for (const char *name : names) {
            QImage img(4, 4, QImage::Format_RGB32);
            img.fill(Qt::gray);
            const QString path = at + QLatin1Char('/') + QString::fromLatin1(name);
            EXPECT_TRUE(img.save(path, "PNG"));
            // First means first in the argument list, not in sorted order: the udim call returns
            // rock.1010.png although rock.1001.png is in the set.
            if (first.isEmpty())
                first = path;
        }
        return first;
    }
    // The list's rows as shown: "file u v".
    QStringList rows() const
    {
        QStringList out;
        const QAbstractItemModel *m = page->tileList()->model();
        for (int r = 0; r < m->rowCount(); ++r)
            out << QStringLiteral("%1 %2 %3")
                       .arg(m->index(r, 0).data().toString(), m->index(r, 1).data().toString(),
                            m->index(r, 2).data().toString());
        return out;
    }

    KTextureMapTiled *tiled = nullptr;
    KTextureMapTiledProperties *page = nullptr;
};

// Each round puts a path in answer, which the page's file dialog returns on the click, then
// compares the rows and the undo index. The index is compared with start, so steps made during
// SetUp() do not count.
TEST_F(TiledPage, EachOpenedSetIsOneUndoStepShownByColumnAndRow)
{
    EXPECT_FALSE(page->tileList()->isVisible());
    QTest::mouseClick(page->tilesLabel(), Qt::LeftButton);
    EXPECT_TRUE(page->tileList()->isVisible());
    // The model is fetched once and used again at the end, so it has to stay the same object while
    // sets are opened and undone.
    const QAbstractItemModel *m = page->tileList()->model();
    EXPECT_EQ(m->columnCount(), 3);
    EXPECT_EQ(m->headerData(0, Qt::Horizontal).toString(), QStringLiteral("Filename"));
    // Section 2 is asked for with the vertical orientation and still has to give the column's
    // title; section 3 lies past the last column and gives an invalid variant.
    EXPECT_EQ(m->headerData(2, Qt::Vertical).toString(), QStringLiteral("V"));
    EXPECT_FALSE(m->headerData(3, Qt::Horizontal).isValid());
    const int start = stack.index();

    answer = files("udim", {"rock.1010.png", "rock.1011.png", "rock.1001.png"});
    QTest::mouseClick(page->openButton(), Qt::LeftButton);
    // UDIM numbers are 1001 + u + 10 * v: 1010 is u 9, v 0, and 1011 wraps to u 0, v 1. The chosen
    // file was 1010, yet its siblings are found and 1001 comes first.
    EXPECT_EQ(rows(), QStringList({"rock.1001.png 0 0", "rock.1010.png 9 0", "rock.1011.png 0 1"}));
    EXPECT_EQ(stack.index(), start + 1);

    answer = files("uv", {"wood_u1_v1.png", "wood_u2_v1.png"});
    QTest::mouseClick(page->openButton(), Qt::LeftButton);
    // Names of this form count from one, so u2_v1 is column 1, row 0. The rock tiles are gone: a
    // new set replaces the old one.
    EXPECT_EQ(rows(), QStringList({"wood_u1_v1.png 0 0", "wood_u2_v1.png 1 0"}));
    EXPECT_EQ(stack.index(), start + 2);

    // A cancelled dialog changes nothing.
    answer.clear();
    QTest::mouseClick(page->openButton(), Qt::LeftButton);
    EXPECT_EQ(stack.index(), start + 2);

    stack.undo();
    // The undo acts on the node; pull() brings the page up to date before its rows are read.
    page->pull();
    EXPECT_EQ(rows(), QStringList({"rock.1001.png 0 0", "rock.1010.png 9 0", "rock.1011.png 0 1"}));
    stack.undo();
    page->pull();
    EXPECT_TRUE(rows().isEmpty());
    // With no rows left, index(0, 0) names no tile, and tileAt() has to answer with a u of -1.
    EXPECT_EQ(page->tileModel()->tileAt(m->index(0, 0)).u, -1);
}

TEST_F(TiledPage, ShowInExplorerOpensTheCurrentTilesFolder)
{
    TileUrlCatcher catcher;
    // The handler holds for the whole process and points at a local object, so it must be removed
    // before catcher goes out of scope.
    QDesktopServices::setUrlHandler(QStringLiteral("file"), &catcher, "open");
    const QString first = files("set", {"leaf_u1_v1.png", "leaf_u2_v1.png"});
    // The tiles are set on the node directly, past the dialog, so the page learns of them only
    // through the pull() that follows.
    ASSERT_TRUE(tiled->setTiles(KTextureMapTiled::siblingFiles(first)));
    page->pull();
    page->showInExplorerAction()->trigger();
    EXPECT_TRUE(catcher.urls.isEmpty()) << "no current tile";
    page->tileList()->setCurrentIndex(page->tileModel()->index(1, 0));
    page->showInExplorerAction()->trigger();
    // Removed before the assertion below, which could otherwise return early and leave the handler
    // set.
    QDesktopServices::unsetUrlHandler(QStringLiteral("file"));
    ASSERT_EQ(catcher.urls.size(), 1);
    EXPECT_EQ(catcher.urls.first(), QUrl::fromLocalFile(QFileInfo(first).absolutePath()));
}

TEST_F(TiledPage, TheBiasFollowsTheFilterAndABumpPageHasNoColourSection)
{
    auto *filter = editorOf<KComboEdit>(page, QStringLiteral("filter"));
    ASSERT_NE(filter, nullptr);
    auto *combo = filter->findChild<QComboBox *>();
    ASSERT_NE(combo, nullptr);
    ASSERT_EQ(combo->count(), 4);
    // Rows of the combo box and values of the parameter are different numbers: row 0 stores 1 and
    // row 3 stores 5, not 4. The bias is expected to be enabled for the values 2 and 3 alone.
    const struct {
        int row;
        int value;
        bool bias;
    } cases[] = {{0, 1, false}, {1, 2, true}, {2, 3, true}, {3, 5, false}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.value);
        combo->setCurrentIndex(c.row);
        // setCurrentIndex() does not send activated(), which Qt keeps for a choice made by the
        // user, so the signal is sent by hand.
        emit combo->activated(c.row);
        EXPECT_EQ(tiled->parameter(QStringLiteral("filter"))->value()->toInt(), c.value);
        page->pull();
        EXPECT_EQ(page->biasEdit()->isEnabled(), c.bias);
    }
    EXPECT_NE(page->findChild<KAccordionWidget *>(QStringLiteral("section.color")), nullptr);
    KPropertiesContext bump;
    // The node is the same as before; only the context, which names the surface's bump input as
    // the one being edited, makes the page differ.
    bump.setOwner(g->surfaceNode(), ShaderParameter::fromEngineParameter(3, "bump", "-bumpshader-", 0));
    KShaderProperties *bumpPage = showPage(tiled, bump);
    ASSERT_NE(bumpPage, nullptr);
    EXPECT_EQ(bumpPage->findChild<KAccordionWidget *>(QStringLiteral("section.color")), nullptr);
    EXPECT_NE(bumpPage->findChild<KAccordionWidget *>(QStringLiteral("section.bump")), nullptr);
}

} // namespace

#include "test_tiledpage.moc"
