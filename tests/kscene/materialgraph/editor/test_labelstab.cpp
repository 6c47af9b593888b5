// The Labels tab of a material root's editor over a live graph: a label
// added through the add menu goes first and is shown, the buttons follow
// the selection, reordering, deleting and switching a label off each
// through the widgets, and every such edit one step of the history; image
// files dropped on the list become one label each; a textured row's tooltip
// shows its texture.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QMimeData>
#include <QtCore/QTemporaryDir>
#include <QtCore/QUrl>
#include <QtGui/QImage>
#include <QtTest/QTest>
#include <QtGui/QHelpEvent>
#include <QtWidgets/QApplication>
#include <QtWidgets/QLabel>
#include <QtWidgets/QMenu>

#include "kscene/materialgraph/core/graph/kmaterialnode.h"
#include "kscene/materialgraph/core/graph/kshaderedge.h"
#include "kscene/materialgraph/core/graph/kshadergraph.h"
#include "kscene/materialgraph/core/graph/kshadernode.h"
#include "kscene/materialgraph/core/graph/labelstack.h"
#include "kscene/materialgraph/core/graphenginefixture.h"
#include "kscene/materialgraph/ui/editor/labels/klabellist.h"
#include "kscene/materialgraph/ui/editor/labels/klabelpage.h"
#include "kscene/materialgraph/ui/editor/nodeedit/knodeeditwidget.h"
#include "kscene/materialgraph/ui/pages/materialgraphuiresources.h"
#include "vyrcore/kimagecache.h"
#include "vyrcore/kmimetypes.h"
#include "vyrwidgets/basic/ktoolbutton.h"

using namespace vyrMaterialGraph;

namespace {

class LabelsTab : public materialgraphtest::GraphEngineFixture {
protected:
    void SetUp() override
    {
        GraphEngineFixture::SetUp();
        initMaterialGraphPages();
        manager->setImageCache(&cache);
        g = graph(0);
        ASSERT_NE(g, nullptr);
        ASSERT_NE(g->rootNode(), nullptr);
        for (int i = 0; i < 3; ++i)
            labels().addTextureLabel(NodeId());
        fireCommitTimer(g);
        g->takeCheckpoint();
        stack.clear();
        editor = std::make_unique<KNodeEditWidget>(g->rootNode(), nullptr);
        page = editor->labelsPage();
        ASSERT_NE(page, nullptr);
        editor->resize(500, 700);
        editor->show();
        editor->tabWidget()->setCurrentWidget(page);
        QApplication::processEvents();
        ASSERT_EQ(page->list()->count(), 3);
    }
    void TearDown() override
    {
        editor.reset();
        manager->setImageCache(nullptr);
        GraphEngineFixture::TearDown();
    }
    LabelStack &labels() { return g->rootNode()->labelStack(); }
    // The label materials in stack order, with their indices.
    std::vector<std::pair<NodeId, int>> order()
    {
        std::vector<std::pair<NodeId, int>> out;
        for (KShaderEdge *e : labels().labelEdges())
            out.emplace_back(e->source()->id(), e->parameterIndex());
        return out;
    }
    QMenu *openAddMenu()
    {
        QTest::mouseClick(page->addButton(), Qt::LeftButton);
        return qobject_cast<QMenu *>(QApplication::activePopupWidget());
    }
    static QAction *entry(QMenu *menu, const QString &text)
    {
        for (QAction *a : menu->actions())
            if (a->text() == text)
                return a;
        return nullptr;
    }
    void clickRow(int row, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
    {
        KLabelList *list = page->list();
        const QRect r = list->visualItemRect(list->item(row));
        // Off the check box.
        QTest::mouseClick(list->viewport(), Qt::LeftButton, modifiers, QPoint(r.right() - 4, r.center().y()));
        QApplication::processEvents();
    }
    // The commit a pending edit scheduled, run now.
    void commitNow()
    {
        QApplication::processEvents();
        commitPending(g);
        QApplication::processEvents();
    }

    KImageCache cache;
    KShaderGraph *g = nullptr;
    std::unique_ptr<KNodeEditWidget> editor;
    KLabelPage *page = nullptr;
};

TEST_F(LabelsTab, ANewLabelGoesFirstIsShownAndOneUndoPutsTheStackBack)
{
    const auto before = order();
    ASSERT_EQ(before.size(), 3u);
    for (int i = 0; i < 3; ++i)
        ASSERT_EQ(before[size_t(i)].second, i);
    const QString dump = materialgraphtest::normalisedDump(*g);
    const int index = stack.index();

    page->list()->clearSelection();
    QApplication::processEvents();
    QMenu *menu = openAddMenu();
    ASSERT_NE(menu, nullptr);
    EXPECT_EQ(entry(menu, QStringLiteral("Duplicate Label")), nullptr) << "no label shown, nothing to duplicate";
    QAction *add = entry(menu, QStringLiteral("Add Material"));
    ASSERT_NE(add, nullptr);
    add->trigger();
    menu->close();
    commitNow();

    const auto after = order();
    ASSERT_EQ(after.size(), 4u);
    EXPECT_EQ(after[0].second, 0);
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(after[size_t(i) + 1], std::make_pair(before[size_t(i)].first, i + 1)) << "the others keep their order";
    EXPECT_EQ(page->list()->currentRow(), 0);
    EXPECT_EQ(page->currentLabelEdge(), labels().labelEdges().first()->id());
    ASSERT_NE(page->labelEditor(), nullptr) << "the new label is shown below the list";
    EXPECT_EQ(page->labelEditor()->nodeId(), after[0].first);
    EXPECT_TRUE(page->labelEditor()->isLabel());
    EXPECT_EQ(page->labelEditor()->labelsPage(), nullptr) << "a label's editor has no labels of its own";
    EXPECT_EQ(stack.index(), index + 1);

    menu = openAddMenu();
    ASSERT_NE(menu, nullptr);
    EXPECT_NE(entry(menu, QStringLiteral("Duplicate Label")), nullptr);
    menu->close();

    stack.undo();
    commitNow();
    EXPECT_EQ(order(), before);
    EXPECT_EQ(materialgraphtest::normalisedDump(*g), dump);
    EXPECT_EQ(page->list()->count(), 3);
}

TEST_F(LabelsTab, TheButtonsFollowTheSelectionAndAMoveIsOneStep)
{
    const auto before = order();
    clickRow(0);
    EXPECT_FALSE(page->moveUpButton()->isEnabled()) << "the first row cannot go up";
    EXPECT_TRUE(page->moveDownButton()->isEnabled());
    EXPECT_TRUE(page->deleteButton()->isEnabled());
    clickRow(2);
    EXPECT_TRUE(page->moveUpButton()->isEnabled());
    EXPECT_FALSE(page->moveDownButton()->isEnabled()) << "the last row cannot go down";
    clickRow(1, Qt::ControlModifier);
    ASSERT_EQ(page->list()->selectedItems().size(), 2);
    EXPECT_FALSE(page->moveUpButton()->isEnabled());
    EXPECT_FALSE(page->moveDownButton()->isEnabled());

    clickRow(0);
    const int index = stack.index();
    QTest::mouseClick(page->moveDownButton(), Qt::LeftButton);
    commitNow();
    const auto moved = order();
    ASSERT_EQ(moved.size(), 3u);
    EXPECT_EQ(moved[0].first, before[1].first);
    EXPECT_EQ(moved[1].first, before[0].first);
    EXPECT_EQ(moved[2].first, before[2].first);
    EXPECT_EQ(page->list()->currentRow(), 1) << "the moved label stays selected";
    EXPECT_EQ(stack.index(), index + 1);
    stack.undo();
    commitNow();
    EXPECT_EQ(order(), before);
}

TEST_F(LabelsTab, DeletingTwoRowsAndSwitchingOneOffAreStepsOfTheirOwn)
{
    const auto before = order();
    const int index = stack.index();
    clickRow(0);
    clickRow(2, Qt::ControlModifier);
    QTest::mouseClick(page->deleteButton(), Qt::LeftButton);
    commitNow();
    ASSERT_EQ(order().size(), 1u);
    EXPECT_EQ(order()[0].first, before[1].first);
    EXPECT_EQ(g->findNode(before[0].first), nullptr) << "the label material no root reaches is pruned";
    EXPECT_EQ(g->findNode(before[2].first), nullptr);
    EXPECT_EQ(page->list()->count(), 1);
    EXPECT_EQ(stack.index(), index + 1);
    stack.undo();
    commitNow();
    EXPECT_EQ(order(), before);
    ASSERT_EQ(page->list()->count(), 3);

    // The check box of row 1 switches its label off; the row stays.
    KLabelList *list = page->list();
    ASSERT_EQ(stack.index(), index);
    list->item(1)->setCheckState(Qt::Unchecked);
    commitNow();
    const EdgeId middle = labels().labelEdges().at(1)->id();
    EXPECT_FALSE(labels().labelEdge(middle)->isEnabled());
    EXPECT_EQ(list->count(), 3);
    EXPECT_EQ(stack.index(), index + 1);
    stack.undo();
    commitNow();
    EXPECT_TRUE(labels().labelEdge(labels().labelEdges().at(1)->id())->isEnabled());
}

TEST_F(LabelsTab, DroppedImageFilesBecomeOneLabelEachAtTheTop)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    QList<QUrl> urls;
    for (const char *name : {"a.png", "b.png"}) {
        QImage image(4, 4, QImage::Format_RGB32);
        image.fill(Qt::red);
        const QString file = dir.filePath(QLatin1String(name));
        ASSERT_TRUE(image.save(file));
        urls << QUrl::fromLocalFile(file);
    }
    const auto before = order();
    QMimeData data;
    data.setUrls(urls);
    KLabelList *list = page->list();
    // On the last row: its label stays as it was.
    const QPoint at = list->visualItemRect(list->item(2)).center();
    QDragEnterEvent enter(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(list->viewport(), &enter);
    ASSERT_TRUE(enter.isAccepted());
    QDropEvent drop(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(list->viewport(), &drop);
    commitNow();
    const auto after = order();
    ASSERT_EQ(after.size(), 5u);
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(after[size_t(i) + 2].first, before[size_t(i)].first);
    for (int i = 0; i < 2; ++i) {
        KShaderNode *texture = labels().labelTextureNode(labels().labelEdges().at(i)->id());
        ASSERT_NE(texture, nullptr) << "each file feeds the colour of its own label";
    }
    EXPECT_EQ(list->count(), 5);
}

// A tooltip on a row of a textured label opens a popup of its texture: its
// picture and size for a readable file, "Could not load image" in italics
// for a file that is no image; a label without a texture opens none, and
// leaving the list closes it.
TEST_F(LabelsTab, ATexturedRowsTooltipShowsItsPictureOrSaysItCouldNotLoadIt)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString good = dir.filePath(QStringLiteral("good.png")), bad = dir.filePath(QStringLiteral("bad.png"));
    QImage image(12, 7, QImage::Format_RGB32);
    image.fill(Qt::green);
    ASSERT_TRUE(image.save(good));
    QFile broken(bad);
    ASSERT_TRUE(broken.open(QIODevice::WriteOnly));
    broken.write("not a picture at all");
    broken.close();
    ASSERT_NE(labels().addTextureFileLabel(bad), nullptr);
    ASSERT_NE(labels().addTextureFileLabel(good), nullptr);
    commitNow();
    KLabelList *list = page->list();
    ASSERT_EQ(list->count(), 5);

    const auto tooltipAt = [list](int row) -> QWidget * {
        const QPoint at = list->visualItemRect(list->item(row)).center();
        QHelpEvent help(QEvent::ToolTip, at, list->viewport()->mapToGlobal(at));
        QApplication::sendEvent(list->viewport(), &help);
        EXPECT_TRUE(help.isAccepted());
        return list->popup();
    };
    const auto texts = [](QWidget *popup) {
        QStringList out;
        for (const QLabel *label : popup->findChildren<QLabel *>())
            if (!label->text().isEmpty())
                out << label->text();
        return out;
    };
    // Rows 0 and 1: the good and the bad file, newest first.
    QWidget *popup = tooltipAt(0);
    ASSERT_NE(popup, nullptr);
    EXPECT_TRUE(popup->isVisible());
    EXPECT_TRUE(texts(popup).contains(QStringLiteral("12 x 7"))) << texts(popup).join(QLatin1Char('|')).toStdString();
    EXPECT_TRUE(texts(popup).contains(QDir::toNativeSeparators(good)));
    const auto pictures = popup->findChildren<QLabel *>();
    EXPECT_TRUE(std::any_of(pictures.begin(), pictures.end(), 
                            [](QLabel *l) { return !l->pixmap(Qt::ReturnByValue).isNull(); }));
    EXPECT_EQ(tooltipAt(0), popup) << "the same row keeps its popup";

    popup = tooltipAt(1);
    ASSERT_NE(popup, nullptr);
    QLabel *failed = nullptr;
    for (QLabel *label : popup->findChildren<QLabel *>())
        if (label->text() == QStringLiteral("Could not load image"))
            failed = label;
    ASSERT_NE(failed, nullptr) << texts(popup).join(QLatin1Char('|')).toStdString();
    EXPECT_TRUE(failed->font().italic());
    EXPECT_FALSE(texts(popup).join(QLatin1Char(' ')).contains(QLatin1String(" x "))) << "no size without an image";

    EXPECT_EQ(tooltipAt(2), nullptr) << "a label without a texture shows no popup";
    tooltipAt(0);
    ASSERT_NE(list->popup(), nullptr);
    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(list, &leave);
    EXPECT_EQ(list->popup(), nullptr);
}

// The fixture's three labels have no pictures: each covers the whole cube,
// which fills the middle of the render image. A pick there names the label
// on top, the first row's, or the next one down while that is switched off,
// and nothing off the cube; through the tab it shows the label picked.
TEST_F(LabelsTab, APickOnTheProductNamesTheLabelOnTopThere)
{
    const QList<KShaderEdge *> edges = labels().labelEdges();
    ASSERT_EQ(edges.size(), 3);
    const EdgeId top = edges[0]->id(), second = edges[1]->id();
    // The engine takes the committed material up on its own thread.
    settle();
    EXPECT_EQ(labels().pickLabel(320, 240), top);
    EXPECT_FALSE(labels().pickLabel(2, 2).isValid()) << "off the cube";

    // Switched off through its row's check box.
    KLabelList *list = page->list();
    list->item(0)->setCheckState(Qt::Unchecked);
    ASSERT_FALSE(edges[0]->isEnabled());
    commitNow();
    settle();
    // The render thread learns of the change when it next looks.
    EXPECT_TRUE(QTest::qWaitFor([&] { return labels().pickLabel(320, 240) == second; }, 10000));

    clickRow(2);
    ASSERT_EQ(page->currentLabelEdge(), edges[2]->id());
    EXPECT_TRUE(page->pickLabel(320, 240));
    EXPECT_EQ(page->currentLabelEdge(), second);
    EXPECT_EQ(list->currentRow(), 1);
    EXPECT_FALSE(page->pickLabel(2, 2));
    EXPECT_EQ(page->currentLabelEdge(), second) << "a pick off the product keeps the label shown";
}

} // namespace
