// The shader-type browser over the real type catalogue: its first state,
// icon sizes and modes kept in the settings, search, folders, double clicks,
// drag payloads and the dock's shape, all through the window's widgets.
#include <gtest/gtest.h>

#include <memory>

#include <QtCore/QMimeData>
#include <QtCore/QTemporaryDir>
#include <QtTest/QSignalSpy>
#include <QtTest/QTest>
#include <QtWidgets/QApplication>
#include <QtWidgets/QSplitter>
#include <QtWidgets/QTreeView>
#include <QtWidgets/QVBoxLayout>

#include "kscene/materialgraph/core/graphenginefixture.h"
#include "kscene/materialgraph/core/types/kshadertype.h"
#include "kscene/materialgraph/core/types/kshaderclassproxymodel.h"
#include "kscene/materialgraph/core/types/kshadertypemodel.h"
#include "kscene/materialgraph/core/types/kshadertypeproxymodel.h"
#include "kscene/materialgraph/core/types/shadertypepayload.h"
#include "kscene/materialgraph/ui/editor/types/kshadertypewindow.h"
#include "vyrcore/kmimetypes.h"
#include "vyrcore/ksettings.h"
#include "vyrwidgets/basic/ksearchlineedit.h"
#include "vyrwidgets/basic/ktoolbutton.h"
#include "vyrwidgets/editors/knumberedits.h"
#include "vyrwidgets/panels/klistview.h"

using namespace vyrMaterialGraph;

namespace {

// Opens a KShaderTypeWindow on the manager's type model and works it through its own widgets, then
// compares the list, the slider, the folder tree and the stored settings. The rows on show belong
// to proxy models, so the helpers map between proxy and source indexes before asking the type
// model anything. Settings live in a file inside the fixture's temporary directory, and a window
// picks up its mode and icon size from there. A test that reopens the window resets it first, then
// calls open again.
class ShaderTypeWindow : public materialgraphtest::GraphEngineFixture {
protected:
    void SetUp() override
    {
        GraphEngineFixture::SetUp();
        ASSERT_TRUE(dir.isValid());
        // Each test has its own fixture and directory, so it starts without stored values and
        // leaves the user's settings alone.
        KSettings::setBackend(KSettings::fromPath(dir.filePath(QStringLiteral("settings.xml"))));
        types = manager->shaderTypeModel();
        ASSERT_NE(types, nullptr);
    }
    void TearDown() override
    {
        // The window goes first, while the type model it shows and the settings backend are both
        // still in place.
        window.reset();
        // The search line's clear button fades through an animation of its
        // own (no parent) that deletes itself once it has run its course.
        QTest::qWait(250);
        // Runs deletions still queued after the wait, before the backend is taken away and the
        // engine goes down.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        KSettings::setBackend(nullptr);
        GraphEngineFixture::TearDown();
    }
    void open()
    {
        // The new window is built before the assignment destroys an old one, so reset `window`
        // beforehand when the old one's state has to be settled. At 800 by 400 it opens wider than
        // tall.
        window = std::make_unique<KShaderTypeWindow>(types);
        window->resize(800, 400);
        window->show();
        QApplication::processEvents();
    }
    // The categories of the listed types.
    QSet<QPair<int, int>> listedCategories() const
    {
        // A set, so many types of one subcategory fold into one pair; rows whose name finds no
        // type are skipped.
        QSet<QPair<int, int>> out;
        KShaderTypeProxyModel *list = window->typeProxy();
        for (int r = 0; r < list->rowCount(); ++r) {
            const QModelIndex source = list->mapToSource(list->index(r, 0));
            const KShaderType *t = types->typeByName(types->typeNameAt(source));
            if (t)
                out.insert({t->category().category, t->category().subcategory});
        }
        return out;
    }
    QStringList listedLabels() const
    {
        // Kept in row order, so comparing two of these lists checks the order as well as the
        // content.
        QStringList out;
        for (int r = 0; r < window->typeProxy()->rowCount(); ++r)
            out << window->typeProxy()->index(r, 0).data().toString();
        return out;
    }
    void clickFolder(KNodeCategory category)
    {
        // The category index belongs to the type model and the tree shows the class proxy, hence
        // the mapping. A failed assertion leaves only this helper; the calling test carries on.
        const QModelIndex at = window->classProxy()->mapFromSource(types->indexOfCategory(category));
        ASSERT_TRUE(at.isValid());
        // Brings the folder into the viewport first, because visualRect gives no clickable place
        // for a row that is out of view or under a collapsed parent.
        window->folderTree()->scrollTo(at);
        QTest::mouseClick(window->folderTree()->viewport(), Qt::LeftButton, Qt::NoModifier,
                          window->folderTree()->visualRect(at).center());
    }

    QTemporaryDir dir;
    KShaderTypeModel *types = nullptr;
    std::unique_ptr<KShaderTypeWindow> window;
};

TEST_F(ShaderTypeWindow, OpensInIconModeWithThirtyTwoPixelsOnTheTextures)
{
    open();
    // The title holds both ampersands: where Qt text takes mnemonics, a single one would mark a
    // shortcut letter and a pair shows as one.
    EXPECT_EQ(window->windowTitle(), QStringLiteral("Materials && Textures"));
    EXPECT_EQ(window->objectName(), QStringLiteral("KShaderTypeWindow"));
    EXPECT_EQ(window->allowedAreas(), Qt::LeftDockWidgetArea | Qt::RightDockWidgetArea | Qt::BottomDockWidgetArea);
    EXPECT_TRUE(window->isIconMode());
    EXPECT_EQ(window->typeList()->viewMode(), QListView::IconMode);
    EXPECT_EQ(window->typeList()->iconSize(), QSize(32, 32));
    EXPECT_EQ(window->sizeSlider()->position(), 32);
    // Without a row the loop below would check nothing and still pass.
    ASSERT_GT(window->typeProxy()->rowCount(), 0);
    for (const auto &c : listedCategories())
        EXPECT_EQ(c.first, int(CategoryTextures));
    EXPECT_EQ(types->categoryAt(window->classProxy()->mapToSource(window->folderTree()->currentIndex())),
              KNodeCategory(CategoryTextures, 0));
}

TEST_F(ShaderTypeWindow, ZoomButtonsStepTheIconSizeWithinItsRangeAndModesKeepIt)
{
    open();
    // The rows run on from one another and fit a step of 16: 32 to 48, ten more clicks stop at
    // 128, two back give 96, and ten more stop at 16.
    const struct {
        KToolButton *button;
        int clicks;
        int size;
    } steps[] = {
        {window->zoomInButton(), 1, 48},
        {window->zoomInButton(), 10, 128},
        {window->zoomOutButton(), 2, 96},
        {window->zoomOutButton(), 10, 16},
    };
    for (const auto &s : steps) {
        for (int i = 0; i < s.clicks; ++i)
            QTest::mouseClick(s.button, Qt::LeftButton);
        EXPECT_EQ(window->iconSize(), s.size);
        EXPECT_EQ(window->typeList()->iconSize(), QSize(s.size, s.size));
        EXPECT_EQ(window->sizeSlider()->position(), s.size);
    }
    // One step up from 16 gives 32, the size that both mode switches below must keep.
    QTest::mouseClick(window->zoomInButton(), Qt::LeftButton);
    QTest::mouseClick(window->listButton(), Qt::LeftButton);
    EXPECT_FALSE(window->isIconMode());
    EXPECT_EQ(window->typeList()->viewMode(), QListView::ListMode);
    EXPECT_EQ(window->typeList()->flow(), QListView::TopToBottom);
    EXPECT_EQ(window->typeList()->iconSize(), QSize(32, 32));
    QTest::mouseClick(window->iconButton(), Qt::LeftButton);
    EXPECT_TRUE(window->isIconMode());
    EXPECT_FALSE(window->listButton()->isChecked());
    EXPECT_EQ(window->typeList()->iconSize(), QSize(32, 32));
    EXPECT_EQ(window->typeList()->spacing(), 8);
}

TEST_F(ShaderTypeWindow, ModeAndSizeAreKeptAndAStoredSizeIsClamped)
{
    open();
    QTest::mouseClick(window->zoomInButton(), Qt::LeftButton);
    QTest::mouseClick(window->listButton(), Qt::LeftButton);
    // Destroyed before the settings are read, so the check also holds for a window that writes
    // them as it closes.
    window.reset();
    KSettings settings(QStringLiteral("ui.matgraph"));
    EXPECT_EQ(settings.value(QStringLiteral("ShaderTypeWindow.IconMode")).toBool(), false);
    EXPECT_EQ(settings.value(QStringLiteral("ShaderTypeWindow.IconSize")).toInt(), 48);
    open();
    EXPECT_FALSE(window->isIconMode());
    EXPECT_EQ(window->typeList()->iconSize(), QSize(48, 48));
    window.reset();

    // Pairs of stored and expected size: 500 drops to 128, -3 rises to 16, and 70 stays although
    // it is not a multiple of 16, so loading clamps without rounding.
    for (const auto &c : {std::make_pair(500, 128), std::make_pair(-3, 16), std::make_pair(70, 70)}) {
        settings.setValue(QStringLiteral("ShaderTypeWindow.IconSize"), c.first);
        open();
        EXPECT_EQ(window->iconSize(), c.second) << c.first;
        EXPECT_EQ(window->sizeSlider()->position(), c.second) << c.first;
        // Closed before the next value is stored, so the old window cannot write its own size over
        // it.
        window.reset();
    }
}

TEST_F(ShaderTypeWindow, SearchListsMatchesOfEveryCategoryAndClearingReturnsToTheFolder)
{
    open();
    // A folder other than the textures the window opens on; otherwise clearing the search could
    // fall back to the initial folder and still pass.
    clickFolder(KNodeCategory(CategoryMaterials, 0));
    const QStringList materials = listedLabels();
    ASSERT_FALSE(materials.isEmpty());
    for (const auto &c : listedCategories())
        EXPECT_EQ(c.first, int(CategoryMaterials));

    // Mixed case on purpose: the matches must not depend on case. The keys arrive one by one, so
    // the filter also passes through the shorter texts.
    QTest::keyClicks(window->searchLine(), QStringLiteral("nOiSe"));
    const QStringList found = listedLabels();
    ASSERT_FALSE(found.isEmpty());
    for (const QString &l : found)
        EXPECT_TRUE(l.contains(QStringLiteral("noise"), Qt::CaseInsensitive)) << l.toStdString();
    window->searchLine()->clear();
    EXPECT_EQ(listedLabels(), materials);

    QTest::keyClicks(window->searchLine(), QStringLiteral("color"));
    QSet<int> categories;
    for (const auto &c : listedCategories())
        categories.insert(c.first);
    EXPECT_GT(categories.size(), 1) << "a search spans the categories";
}

TEST_F(ShaderTypeWindow, ASubcategoryFolderListsOnlyItsTypes)
{
    open();
    clickFolder(KNodeCategory(CategoryMaterials, SubcategoryBasic));
    const auto basic = listedCategories();
    // Has to stop the test on failure, since the next line dereferences begin(), which an empty
    // set does not allow.
    ASSERT_EQ(basic.size(), 1);
    EXPECT_EQ(*basic.begin(), qMakePair(int(CategoryMaterials), int(SubcategoryBasic)));
    clickFolder(KNodeCategory(CategoryMaterials, 0));
    // Subcategory 0 stands for the whole category, so its list spans more than one subcategory.
    EXPECT_GT(listedCategories().size(), 1);
}

TEST_F(ShaderTypeWindow, DoubleClickEmitsTheEngineNameAndDragsCarryIt)
{
    open();
    QSignalSpy chosen(window.get(), &KShaderTypeWindow::shaderTypeDoubleClicked);
    const QModelIndex first = window->typeProxy()->index(0, 0);
    // The name comes from the type model through the source index, not from the label in the list,
    // as the signal and the payload carry the engine name.
    const QString name = types->typeNameAt(window->typeProxy()->mapToSource(first));
    ASSERT_FALSE(name.isEmpty());
    const QPoint at = window->typeList()->visualRect(first).center();
    // A plain click goes first, as with a real mouse; the count of one below shows that it emits
    // nothing by itself.
    QTest::mouseClick(window->typeList()->viewport(), Qt::LeftButton, Qt::NoModifier, at);
    QTest::mouseDClick(window->typeList()->viewport(), Qt::LeftButton, Qt::NoModifier, at);
    ASSERT_EQ(chosen.count(), 1);
    EXPECT_EQ(chosen.at(0).at(0).toString(), name);

    // mimeData hands over a new object that the caller owns.
    std::unique_ptr<QMimeData> mime(window->typeProxy()->mimeData({first}));
    ASSERT_TRUE(mime);
    EXPECT_EQ(mime->formats(), QStringList{QLatin1String(KMimeTypes::SHADER_TYPE)});
    QString dragged;
    EXPECT_TRUE(decodeShaderTypePayload(mime->data(QLatin1String(KMimeTypes::SHADER_TYPE)), dragged));
    EXPECT_EQ(dragged, name);
    EXPECT_TRUE(window->typeList()->dragEnabled());
}

TEST_F(ShaderTypeWindow, ATallDockStacksThePanesAndPutsTheToolsBelow)
{
    open();
    // Taller than wide, which turns the splitter vertical; 800 by 300 turns it back. BottomToTop
    // puts the layout's first entry at the bottom without taking the layout apart.
    window->resize(300, 700);
    QApplication::processEvents();
    EXPECT_EQ(window->splitter()->orientation(), Qt::Vertical);
    EXPECT_EQ(window->typePaneLayout()->direction(), QBoxLayout::BottomToTop);
    window->resize(800, 300);
    QApplication::processEvents();
    EXPECT_EQ(window->splitter()->orientation(), Qt::Horizontal);
    EXPECT_EQ(window->typePaneLayout()->direction(), QBoxLayout::TopToBottom);
}

} // namespace
