// The image texture's and tri-planar's pages and the Textures tab, edited
// through their widgets: the inline form, the tri-planar's axis rows, the text pictures of empty inputs, choosing
// "None" and the one rebuild of a turn's graph changes.
#include <gtest/gtest.h>

#include <QtCore/QTemporaryDir>
#include <QtGui/QImage>
#include <QtTest/QSignalSpy>
#include <QtTest/QTest>
#include <QtWidgets/QCheckBox>

#include "kscene/materialgraph/core/graph/kshaderedge.h"
#include "kscene/materialgraph/core/graph/kshadergraph.h"
#include "kscene/materialgraph/core/nodes/textures/kmatcapnode.h"
#include "kscene/materialgraph/core/nodes/textures/ktriplanar.h"
#include "kscene/materialgraph/core/types/kshadertype.h"
#include "kscene/materialgraph/ui/editors/kbasicparameteredits.h"
#include "kscene/materialgraph/ui/editors/kfurtherparameteredits.h"
#include "kscene/materialgraph/ui/editors/kparameteredit.h"
#include "kscene/materialgraph/ui/mapping/kmapping2dedit.h"
#include "kscene/materialgraph/ui/pages/textures/ktexturepage.h"
#include "kscene/materialgraph/ui/pages/textures/ktextureproperties.h"
#include "vyrwidgets/basic/kwidgets.h"
#include "vyrwidgets/basic/ktoolbutton.h"
#include "vyrcore/kimagecache.h"
#include "vyrwidgets/dialogs/kfiledialog.h"
#include "vyrwidgets/editors/kdoubleslideredit.h"
#include "vyrwidgets/editors/kfilenamedisplay.h"
#include "pagesfixture.h"

using namespace vyrMaterialGraph;

namespace {

// Fixture whose helpers build the starting state in graph(0): make() adds a loose node,
// feedColour() also plugs it into the surface, and tab() opens the Textures tab on that surface.
// The tests then act on the widgets and check the graph, or change the graph and check the
// widgets. Work put off to the event loop shows only after processEvents().
class TexturePages : public materialgraphtest::PagesFixture {
protected:
    // createNodeOfType() gives an id, which is looked up again to get the node. A failed lookup is
    // recorded by EXPECT_NE but does not end the test, so null can still reach the caller.
    KShaderNode *make(const char *type)
    {
        KShaderNode *n = graph(0)->node(graph(0)->createNodeOfType(QString::fromLatin1(type)));
        EXPECT_NE(n, nullptr) << type;
        return n;
    }
    // The surface's colour fed by a node of the type.
    KShaderNode *feedColour(const char *type)
    {
        KShaderNode *n = make(type);
        EXPECT_TRUE(graph(0)->connect(n->id(), graph(0)->surfaceNodeId(), QStringLiteral("diffuse"), -1).isValid());
        return n;
    }
    // The tab is shown and the events run before it is returned, because isVisible() is true only
    // for widgets whose parents are on screen too. The caller owns the tab, which goes at the end
    // of the test body, before the fixture is torn down.
    std::unique_ptr<KTexturePage> tab()
    {
        auto t = std::make_unique<KTexturePage>(graph(0)->surfaceNode());
        t->resize(420, 700);
        t->show();
        QApplication::processEvents();
        return t;
    }
    // findData() gives -1 for an absent type and entry 0 is "None", so a result above 0 means the
    // type is really on offer.
    static int comboIndex(KComboBox *combo, const QString &type) { return combo->findData(type); }
};

TEST_F(TexturePages, InlineTheImagePageShowsTheFileRowAndTheBackgroundOnly)
{
    KShaderNode *image = make("__texture");
    ASSERT_NE(image, nullptr);
    KPropertiesContext inlineContext;
    inlineContext.setInline(true);
    auto *inlinePage = dynamic_cast<KTextureProperties *>(showPage(image, inlineContext));
    ASSERT_NE(inlinePage, nullptr);
    ASSERT_EQ(inlinePage->findChildren<KFileNameDisplay *>().size(), 1);
    for (auto b : {KFileNameDisplay::Open, KFileNameDisplay::Refresh, KFileNameDisplay::Remove, KFileNameDisplay::Replace})
        EXPECT_NE(inlinePage->fileDisplay()->button(b), nullptr) << "flags 15";
    // The mapping editor must not exist at all inline: findChildren() would also find one that was
    // merely hidden.
    EXPECT_EQ(inlinePage->mappingEdit(), nullptr);
    EXPECT_EQ(inlinePage->findChildren<KMapping2DEdit *>().size(), 0);
    EXPECT_NE(editorOf<KParameterEdit>(inlinePage, QStringLiteral("default_color")), nullptr);
    EXPECT_EQ(editorOf<KParameterEdit>(inlinePage, QStringLiteral("brightness")), nullptr);
    EXPECT_EQ(editorOf<KParameterEdit>(inlinePage, QStringLiteral("bump_height")), nullptr);
    // A plain QWidget would report itself disabled after this call; the inline page has to stay
    // enabled.
    inlinePage->setEnabled(false);
    EXPECT_TRUE(inlinePage->isEnabled()) << "inline, only its rows switch off";

    // The same node with the default context gives the full page, so the differences come from the
    // context alone.
    auto *full = dynamic_cast<KTextureProperties *>(showPage(image));
    ASSERT_NE(full, nullptr);
    EXPECT_EQ(full->fileDisplay()->button(KFileNameDisplay::Remove), nullptr) << "flags 11";
    EXPECT_NE(full->mappingEdit(), nullptr);
    EXPECT_NE(editorOf<KParameterEdit>(full, QStringLiteral("brightness")), nullptr);

    // MatCap: two rows, the texture one only in texture mode.
    auto *matcap = dynamic_cast<KMatCapNode *>(make("matcap"));
    ASSERT_NE(matcap, nullptr);
    auto *capPage = dynamic_cast<KMatCapProperties *>(showPage(matcap));
    ASSERT_NE(capPage, nullptr);
    EXPECT_FALSE(capPage->textureDisplay()->isVisible());
    // The mode is set on the node, not through a widget, so pull() makes the page read the node
    // again before the check.
    matcap->setMode(2);
    capPage->pull();
    EXPECT_TRUE(capPage->textureDisplay()->isVisible());
}

TEST_F(TexturePages, AnEmptyInputShowsItsTextPictureAtThePixelRatio)
{
    const QFontMetrics metrics(QApplication::font());
    // Each of the three lines counts as the font's height plus 2: a height of 15 would give 3 * 17
    // = 51. The width is that of the longest line, "Texture".
    const QSize measured = KTextureButton::measureText(QStringLiteral("No\nTexture\nLoaded"), metrics);
    EXPECT_EQ(measured.height(), 3 * (metrics.height() + 2));
    EXPECT_EQ(measured.width(), metrics.horizontalAdvance(QStringLiteral("Texture")));
    // QPixmap::size() counts device pixels, so 60 x 60 at a ratio of 2 gives 120 x 120.
    const QPixmap twice = KTextureButton::textPixmap(QStringLiteral("No\nTexture\nLoaded"), QApplication::font(),
                                                     QSize(60, 60), 2.0);
    EXPECT_EQ(twice.size(), QSize(120, 120));

    std::unique_ptr<KTexturePage> t = tab();
    ASSERT_FALSE(t->buttons().isEmpty());
    KTextureButton *diffuse = nullptr;
    for (KTextureButton *b : t->buttons())
        if (b->parameter()->name() == QLatin1String("diffuse"))
            diffuse = b;
    ASSERT_NE(diffuse, nullptr);
    EXPECT_EQ(diffuse->shownText(), QStringLiteral("No\nTexture\nLoaded"));
    ASSERT_NE(diffuse->checkBox(), nullptr);
    EXPECT_FALSE(diffuse->checkBox()->isChecked());

    // A null node is a valid question here and is answered with false.
    EXPECT_FALSE(KTexturePage::hasTextureInputs(nullptr));
    EXPECT_FALSE(KTexturePage::hasTextureInputs(make("vyr_occlusion_tex")));
    EXPECT_TRUE(KTexturePage::hasTextureInputs(graph(0)->surfaceNode()));
}

TEST_F(TexturePages, ChoosingNoneRemovesTheTextureAndPrunesIt)
{
    KShaderNode *noise = feedColour("vyr_noise");
    // The id is kept because the node is gone after the pruning: from then on it may only be
    // looked up, not reached through the old pointer.
    const NodeId noiseId = noise->id();
    std::unique_ptr<KTexturePage> t = tab();
    t->showFirstConnected();
    EXPECT_EQ(t->currentParameter(), QStringLiteral("diffuse"));
    EXPECT_EQ(t->currentNode(), noiseId);
    ASSERT_NE(t->currentPage(), nullptr);
    EXPECT_TRUE(t->typeRow()->isVisible());
    EXPECT_EQ(t->typeCombo()->currentData().toString(), QStringLiteral("vyr_noise"));
    EXPECT_EQ(t->typeCombo()->itemText(0), QStringLiteral("None"));
    EXPECT_GT(comboIndex(t->typeCombo(), QStringLiteral("__texture")), 0);

    // Choosing the type already plugged changes nothing.
    const int same = t->typeCombo()->currentIndex();
    // Qt sends activated() only for a user's choice, not for setCurrentIndex(), so the test emits
    // it by hand.
    emit t->typeCombo()->activated(same);
    EXPECT_EQ(graph(0)->node(noiseId), noise);

    // This emit leaves the combo's own index alone, so the last check, index 0, proves that the
    // tab itself moved the combo to "None".
    emit t->typeCombo()->activated(0);
    QApplication::processEvents();
    EXPECT_FALSE(graph(0)->surfaceNode()->isParameterConnected(QStringLiteral("diffuse")));
    EXPECT_EQ(graph(0)->node(noiseId), nullptr) << "pruned";
    EXPECT_FALSE(t->currentNode().isValid());
    EXPECT_EQ(t->typeCombo()->currentIndex(), 0);
}

TEST_F(TexturePages, ATurnsGraphChangesRebuildTheTabOnce)
{
    KShaderNode *first = feedColour("vyr_noise");
    std::unique_ptr<KTexturePage> t = tab();
    t->showFirstConnected();
    // Counted after the first page is up, so that the rebuilds of opening the tab don't enter the
    // comparison.
    const int before = t->rebuildCount();
    // An unrelated change keeps the page.
    make("vyr_granite");
    QApplication::processEvents();
    EXPECT_EQ(t->rebuildCount(), before);

    // Edge deleted, node deleted, node created, edge created: one rebuild.
    first->outputEdgeList().first()->remove(true);
    KShaderNode *second = feedColour("vyr_marble");
    EXPECT_EQ(t->rebuildCount(), before) << "nothing before the event loop turns";
    QApplication::processEvents();
    EXPECT_EQ(t->rebuildCount(), before + 1);
    // The new node sits on the same input, so the one rebuild has to land on it and not on the
    // deleted one.
    EXPECT_EQ(t->currentNode(), second->id());
}

// A tri-planar axis shows its size once its row has an image; the angle
// stays within a half turn either way; inline there is no page at all.
TEST_F(TexturePages, ATriPlanarAxisShowsItsSizeOnceItHasAnImage)
{
    // The manager gets only a pointer to this local cache, so it has to be taken back before the
    // test ends.
    KImageCache cache;
    manager->setImageCache(&cache);
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString wide = dir.filePath(QStringLiteral("wide.png"));
    // Twice as wide as high, so that the height check further down can tell the image's
    // proportions from a square default.
    QImage img(200, 100, QImage::Format_RGB32);
    img.fill(Qt::gray);
    ASSERT_TRUE(img.save(wide));
    // The hook answers the file dialog with this path, so the click on Open gets its file without
    // a user.
    KFileDialog::setAnswerHook([wide](const KFileDialog::Request &) { return wide; });

    auto *tri = dynamic_cast<KTriPlanar *>(make("triplanar"));
    ASSERT_NE(tri, nullptr);
    KPropertiesContext inlineContext;
    inlineContext.setInline(true);
    EXPECT_EQ(tri->createPropertiesPage(inlineContext), nullptr);
    auto *page = dynamic_cast<KTriPlanarProperties *>(showPage(tri));
    ASSERT_NE(page, nullptr);
    // isVisibleTo(page) tells whether a row would show along with the page, whatever the state of
    // the page's own window.
    for (int axis = 0; axis < 3; ++axis) {
        ASSERT_NE(page->projectionFile(axis), nullptr) << axis;
        EXPECT_TRUE(page->projectionFile(axis)->isVisibleTo(page)) << axis;
        ASSERT_NE(page->projectionSize(axis), nullptr) << axis;
        EXPECT_FALSE(page->projectionSize(axis)->isVisibleTo(page)) << "no image on axis " << axis;
    }

    // Only axis 1 gets an image; axis 0 stays empty to show that the axes don't affect each other.
    KToolButton *open = page->projectionFile(1)->button(KFileNameDisplay::Open);
    ASSERT_NE(open, nullptr);
    QTest::mouseClick(open, Qt::LeftButton);
    QApplication::processEvents();
    // The edit waits for the graph's commit timer, which is fired by hand here instead of waited
    // for; pull() then brings the page up to date with the node.
    fireCommitTimer(graph(0));
    page->pull();
    EXPECT_EQ(tri->textureFile(1), wide);
    EXPECT_TRUE(tri->textureFile(0).isEmpty());
    EXPECT_TRUE(page->projectionSize(1)->isVisibleTo(page));
    EXPECT_FALSE(page->projectionSize(0)->isVisibleTo(page));
    EXPECT_FLOAT_EQ(tri->height(1), 0.5f * tri->width(1));

    KFloatParameterEdit *angle = page->projectionAngle(0);
    ASSERT_NE(angle, nullptr);
    // Values out of range are clamped, not wrapped: 200 is held at 180, where wrapping would give
    // -160, and -400 at -180, where it would give -40.
    for (const auto &[typed, held] : {std::pair<double, float>{90.0, 90.f}, {200.0, 180.f}, {-400.0, -180.f}}) {
        QLineEdit *line = angle->sliderEdit()->lineEdit();
        // Selecting everything first makes the typed digits replace the old value instead of
        // adding to it; Return then ends the edit.
        line->selectAll();
        QTest::keyClicks(line, QString::number(typed));
        QTest::keyClick(line, Qt::Key_Return);
        QApplication::processEvents();
        EXPECT_FLOAT_EQ(tri->parameter(QStringLiteral("angleX"))->value()->toFloat(), held) << typed;
    }
    // The hook is shared by all file dialogs and would outlive this test, so it is emptied. The
    // pages go next, while the manager still has its cache, and only then is the cache detached.
    KFileDialog::setAnswerHook({});
    pages.clear();
    manager->setImageCache(nullptr);
}

} // namespace
