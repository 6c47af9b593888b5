// The studio list's delegate painted into an image (badge strip, elided
// name, thumbnail), its rename checks, and the studio controls' toggles.
#include <gtest/gtest.h>

#include <QtCore/QBuffer>
#include <QtGui/QPainter>
#include <QtTest/QSignalSpy>
#include <QtTest/QTest>
#include <QtWidgets/QCheckBox>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QListView>
#include <QtWidgets/QTreeView>

#include "../viewerfixture.h"
#include "kscene/scene/document/kmodelsetmanager.h"
#include "kscene/scene/nodes/kmodelsetnode.h"
#include "kscene/studios/istudiocontroller.h"
#include "kscene/studios/ui/collapsiblelistview.h"
#include "kscene/studios/ui/kstudioshierarchymodel.h"
#include "kscene/studios/ui/studiocontrols.h"
#include "kscene/studios/ui/studiolistviewdelegate.h"
#include "vyrwidgets/kmessagebox.h"

using namespace studios;
using namespace studiofixture;

namespace {

std::string pngThumbnail(const QColor &color, const QSize &size)
{
    QImage image(size, QImage::Format_RGB32);
    image.fill(color);
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return "0" + png.toStdString();
}

// Columns (and rows) of the pixels that `match` picks; empty when none.
struct Extent {
    int left = INT_MAX, right = INT_MIN, top = INT_MAX, bottom = INT_MIN;
    bool empty() const { return left > right; }
};
template <typename Match>
Extent extentOf(const QImage &image, const QRect &area, Match match)
{
    Extent e;
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x)
            if (match(QColor(image.pixel(x, y)))) {
                e.left = std::min(e.left, x);
                e.right = std::max(e.right, x);
                e.top = std::min(e.top, y);
                e.bottom = std::max(e.bottom, y);
            }
    return e;
}

bool notWhite(const QColor &c) { return c.red() < 235 || c.green() < 235 || c.blue() < 235; }
bool yellow(const QColor &c) { return c.red() > 150 && c.green() > 100 && c.blue() < 110; }
bool blue(const QColor &c) { return c.blue() > 130 && c.red() < 120 && c.green() > 60 && c.green() < 150; }
bool red(const QColor &c) { return c.red() > 200 && c.green() < 60 && c.blue() < 60; }

class StudioWidgets : public testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(doc.load(sceneText()));
        studio = doc.module().createStudio();
        studio->setName("Everything");
        other = doc.module().createStudio();
        other->setName("Other");
        doc.manager().initialize();
        doc.undo().clear();
        view.setModel(doc.manager().filteredHierarchyModel());
        view.resize(300, 200);
    }

    QStyleOptionViewItem optionFor(int width, int height)
    {
        QStyleOptionViewItem option;
        option.initFrom(&view);
        option.widget = &view;
        option.rect = QRect(0, 0, width, height);
        option.state = QStyle::State_Enabled;
        option.palette.setColor(QPalette::Text, Qt::black);
        return option;
    }

    QImage paintRow(StudioListViewDelegate &delegate, const QModelIndex &index, QStyleOptionViewItem option)
    {
        QImage image(option.rect.size(), QImage::Format_RGB32);
        image.fill(Qt::white);
        QPainter painter(&image);
        painter.setFont(view.font());
        delegate.paint(&painter, option, index);
        return image;
    }

    ViewerDocument doc;
    StudioPtr studio, other;
    QListView view;
};

} // namespace

// All five parts: five 12-pixel badges, 15 apart, from X0 = right − 5·12 −
// 14 to 2 pixels short of the right edge; the name starts at 12 + 4 + 4 and
// is elided to end before the strip.
TEST_F(StudioWidgets, TheDelegatePaintsTheBadgeStripAndElidesTheName)
{
    studio->setName("A studio with a name far too long for any row of the studio list at all");
    studio->setCamera(kCamera1);
    studio->setEnvironment(doc.environments().currentEnvironmentId().value);
    studio->setImageStyle(doc.styles().currentStyle());
    studio->setModelSets({kModelSetA});
    studio->setMultiMaterials({multiMaterialChoice(kPaint, kRed)});
    KSettings(QStringLiteral("studios")).setValue(QStringLiteral("thumbnail_icon_height"), 0, QString());
    StudioListViewDelegate delegate(doc.manager().filteredHierarchyModel(), &doc.manager(), &view);
    const QModelIndex index = doc.manager().filteredHierarchyModel()->indexOfStudio(studio->id());
    ASSERT_TRUE(index.isValid());

    const int width = 300;
    QStyleOptionViewItem option = optionFor(width, 0);
    const int height = delegate.sizeHint(option, index).height();
    option.rect.setHeight(height);
    const StudioListViewDelegate::Geometry g = [&] {
        QStyleOptionViewItem initialised(option);
        return delegate.geometry(initialised, index);
    }();
    EXPECT_EQ(g.badge, QSize(12, 12));
    EXPECT_EQ(g.checkOffset, 4);
    EXPECT_EQ(g.stripLeft, width - 1 - 5 * 12 - 14);
    EXPECT_EQ(g.vertical, (height - 12) / 2);
    const QImage image = paintRow(delegate, index, option);

    // Nothing left of X0 or past 2 pixels short of the right edge.
    const Extent all = extentOf(image, QRect(g.stripLeft, 0, width - g.stripLeft, height), notWhite);
    ASSERT_FALSE(all.empty());
    EXPECT_LE(all.left, g.stripLeft + 2);
    EXPECT_LE(all.right, width - 1 - 2) << "the strip ends 2 pixels left of the right edge";
    EXPECT_GE(all.top, g.top);
    EXPECT_LE(all.bottom, g.top + 11);
    // Each badge in its own 12-pixel cell, 15 apart: the environment's
    // yellow only in the second, the model set's blue only in the fourth.
    for (int i = 0; i < 5; ++i) {
        const QRect cell(g.stripLeft + i * 15, g.top, 12, 12);
        EXPECT_FALSE(extentOf(image, cell, notWhite).empty()) << "badge " << i;
        EXPECT_EQ(extentOf(image, cell, blue).empty(), i != 3) << "badge " << i;
        if (i != 2) {
            EXPECT_EQ(extentOf(image, cell, yellow).empty(), i != 1) << "badge " << i;
        }
        if (i < 4) {
            EXPECT_TRUE(extentOf(image, QRect(cell.right() + 1, g.top, 3, 12), notWhite).empty()) << "gap " << i;
        }
    }

    // The name: from 20 to the elided text's width, short of the strip.
    const QFontMetrics metrics(view.font());
    const int textLeft = 12 + 4 + 4;
    const QString elided = metrics.elidedText(QString::fromStdString(studio->name()), Qt::ElideRight,
                                              g.stripLeft - textLeft);
    ASSERT_NE(elided, QString::fromStdString(studio->name()));
    const Extent text = extentOf(image, QRect(textLeft - 4, 0, g.stripLeft - textLeft + 4, height), notWhite);
    ASSERT_FALSE(text.empty());
    EXPECT_GE(text.left, textLeft);
    EXPECT_LE(text.left, textLeft + 3);
    EXPECT_LT(text.right, g.stripLeft);
    EXPECT_GE(text.right, textLeft + metrics.horizontalAdvance(elided) - 8) << "elided to the space left";

    // The inactive icon sits at (C, Y).
    const Extent icon = extentOf(image, QRect(0, 0, textLeft, height), notWhite);
    ASSERT_FALSE(icon.empty());
    EXPECT_GE(icon.left, 4);
    EXPECT_LE(icon.right, 15);
    EXPECT_GE(icon.top, g.top);
    EXPECT_LE(icon.bottom, g.top + 11);
}

// A studio without parts shows no badge.
TEST_F(StudioWidgets, AStudioWithoutPartsShowsNoBadges)
{
    StudioListViewDelegate delegate(doc.manager().filteredHierarchyModel(), &doc.manager(), &view);
    const QModelIndex index = doc.manager().filteredHierarchyModel()->indexOfStudio(other->id());
    QStyleOptionViewItem option = optionFor(300, delegate.sizeHint(optionFor(300, 0), index).height());
    const StudioListViewDelegate::Geometry g = delegate.geometry(option, index);
    const QImage image = paintRow(delegate, index, option);
    EXPECT_TRUE(extentOf(image, QRect(g.stripLeft, 0, 300 - g.stripLeft, option.rect.height()), notWhite).empty());
}

// A large thumbnail shrinks to the thumbnail height with its aspect kept;
// a small one keeps its size; the row grows by height + 4 only with one.
TEST_F(StudioWidgets, TheThumbnailIsScaledIntoItsBoxBelowTheName)
{
    const struct {
        QSize picture;
        int thumbnailHeight;
        QSize drawn;
    } cases[] = {{{200, 100}, 48, {96, 48}}, {{40, 20}, 48, {40, 20}}, {{600, 100}, 72, {298, 49}}, {{200, 100}, 0, {0, 0}}};
    for (const auto &c : cases) {
        other->setThumbnail(pngThumbnail(Qt::red, c.picture), true);
        emit doc.manager().updatedThumbnail(other->id());
        StudioListViewDelegate delegate(doc.manager().filteredHierarchyModel(), &doc.manager(), &view);
        delegate.setThumbnailHeight(c.thumbnailHeight);
        const QModelIndex index = doc.manager().filteredHierarchyModel()->indexOfStudio(other->id());
        const QModelIndex plain = doc.manager().filteredHierarchyModel()->indexOfStudio(studio->id());
        const int base = delegate.sizeHint(optionFor(300, 0), plain).height();
        const int height = delegate.sizeHint(optionFor(300, 0), index).height();
        EXPECT_EQ(height, c.thumbnailHeight > 0 ? base + c.thumbnailHeight + 4 : base) << c.picture.width();
        QStyleOptionViewItem option = optionFor(300, std::max(height, base + 80));
        const StudioListViewDelegate::Geometry g = delegate.geometry(option, index);
        const Extent drawn = extentOf(paintRow(delegate, index, option), option.rect, red);
        if (c.drawn.isEmpty()) {
            EXPECT_TRUE(drawn.empty());
            continue;
        }
        ASSERT_FALSE(drawn.empty()) << c.picture.width();
        EXPECT_EQ(drawn.left, 20);
        EXPECT_EQ(drawn.top, g.top + 12 + 3);
        // A picture limited by the row's width still starts at 20: the row
        // clips what passes its right edge.
        EXPECT_NEAR(drawn.right - drawn.left + 1, std::min(c.drawn.width(), 300 - 20), 1) << c.picture.width();
        EXPECT_NEAR(drawn.bottom - drawn.top + 1, c.drawn.height(), 1) << c.picture.width();
    }
}

// A rename is simplified before it is compared with the names shown; an
// empty or repeated name is refused with its warning and the editor shows
// the old name again; a new name is stored as typed.
TEST_F(StudioWidgets, RenamesAreCheckedAgainstTheNamesShown)
{
    QStringList warnings;
    KMessageBox::setAnswerHook([&](const KMessageBox::Request &request) {
        warnings << request.title + QStringLiteral(": ") + request.text;
        return QMessageBox::Ok;
    });
    KFilteredStudiosHierarchyModel *model = doc.manager().filteredHierarchyModel();
    StudioListViewDelegate delegate(model, &doc.manager(), &view);
    const struct {
        const char *typed;
        const char *stored;
        const char *warning;
    } cases[] = {
        {"  Other ", "Everything", "Studio Exists: Studio Other already exists."},
        {"Everything", "Everything", nullptr},
        {"   ", "Everything", "Studio Name: Studio names cannot be empty."},
        {"New  name ", "New  name ", nullptr},
        {"Other  ", "New  name ", "Studio Exists: Studio Other already exists."},
    };
    QSignalSpy updated(&doc.manager(), &IStudioManager::updated);
    for (const auto &c : cases) {
        warnings.clear();
        const QModelIndex index = model->indexOfStudio(studio->id());
        const QString before = index.data().toString();
        QLineEdit editor;
        editor.setText(QString::fromUtf8(c.typed));
        delegate.setModelData(&editor, model, index);
        EXPECT_EQ(studio->name(), c.stored) << c.typed;
        if (c.warning) {
            EXPECT_EQ(warnings, QStringList{QString::fromUtf8(c.warning)}) << c.typed;
            EXPECT_EQ(editor.text(), before) << c.typed;
        } else {
            EXPECT_TRUE(warnings.isEmpty()) << c.typed;
        }
    }
    EXPECT_EQ(updated.count(), 1) << "one rename reached the studio";
    KMessageBox::setAnswerHook({});
}

// With no active studio every box is unticked and disabled; switching
// ticks the boxes of the parts the studio stores.
TEST_F(StudioWidgets, TheControlsFollowTheActiveStudio)
{
    studio->setCamera(kCamera1);
    studio->setModelSets({kModelSetA});
    StudioControls controls(&doc.manager(), doc.scene->sceneTreeModel().get());
    QCheckBox *boxes[] = {controls.cameraBox(), controls.environmentBox(), controls.imageStyleBox(),
                          controls.modelSetsBox(), controls.multiMaterialsBox()};
    for (QCheckBox *box : boxes) {
        EXPECT_FALSE(box->isChecked());
        EXPECT_FALSE(box->isEnabled());
    }
    doc.manager().activateStudio(studio->id());
    EXPECT_TRUE(controls.cameraBox()->isChecked());
    EXPECT_TRUE(controls.cameraBox()->isEnabled()) << "a named camera is on";
    EXPECT_FALSE(controls.environmentBox()->isChecked());
    EXPECT_TRUE(controls.environmentBox()->isEnabled());
    EXPECT_TRUE(controls.modelSetsBox()->isChecked());
    EXPECT_FALSE(controls.multiMaterialsBox()->isChecked());
    EXPECT_TRUE(controls.multiMaterialTree()->isHidden());

    // Ticking the environment captures the current one; unticking drops it
    // with one announcement.
    QSignalSpy updated(&doc.manager(), &IStudioManager::updated);
    controls.environmentBox()->click();
    EXPECT_TRUE(studio->hasEnvironment());
    EXPECT_EQ(studio->environment(), doc.environments().currentEnvironmentId().value);
    EXPECT_TRUE(controls.environmentBox()->isChecked());
    updated.clear();
    controls.environmentBox()->click();
    EXPECT_FALSE(studio->hasEnvironment());
    EXPECT_EQ(updated.count(), 1);
    EXPECT_FALSE(controls.environmentBox()->isChecked());
}

// Without a current environment, style or sub-material choice there is
// nothing to capture: the box stays unticked, the studio keeps its parts
// and nobody is told of a change.
TEST_F(StudioWidgets, ATickWithNothingToCaptureWritesNothing)
{
    // A manager over the same studios that knows no environment or style
    // manager and no scene.
    StudioManager bare;
    bare.setStudiosModule(doc.scene->engine()->studiosModule());
    doc.module().setActiveStudio(other->id());
    StudioControls controls(&bare, nullptr);
    QSignalSpy updated(&bare, &IStudioManager::updated);
    const uint32_t flags = other->flags();
    for (QCheckBox *box : {controls.environmentBox(), controls.imageStyleBox(), controls.multiMaterialsBox()}) {
        ASSERT_TRUE(box->isEnabled()) << box->text().toStdString();
        box->click();
        EXPECT_FALSE(box->isChecked()) << box->text().toStdString();
        EXPECT_EQ(other->flags(), flags) << box->text().toStdString();
    }
    EXPECT_EQ(updated.count(), 0);
    EXPECT_FALSE(controls.cameraBox()->isEnabled()) << "no camera to capture";
}

// A click on a row switches to its studio in one step; deleting the
// selection deletes that studio in a step of its own and leaves no studio
// active, rather than moving on to the next row's.
TEST_F(StudioWidgets, TheListSwitchesOnAClickAndDeletesTheSelection)
{
    CollapsibleListView list(&doc.manager(), doc.manager().filteredHierarchyModel());
    list.resize(300, 300);
    list.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&list));
    QListView *rows = list.list();
    ASSERT_EQ(rows->model()->rowCount(), 2);
    rows->setFocus();
    QCoreApplication::processEvents();
    EXPECT_EQ(doc.undo().count(), 0) << "the focus chooses no studio";

    QTest::mouseClick(rows->viewport(), Qt::LeftButton, {}, rows->visualRect(rows->model()->index(1, 0)).center());
    EXPECT_EQ(doc.manager().activeStudioId(), other->id());
    EXPECT_EQ(doc.undo().count(), 1);
    EXPECT_TRUE(list.deleteAction()->isEnabled());
    QTest::mouseClick(rows->viewport(), Qt::LeftButton, {}, rows->visualRect(rows->model()->index(1, 0)).center());
    EXPECT_EQ(doc.undo().count(), 1) << "the active studio again is no switch";

    list.deleteAction()->trigger();
    EXPECT_TRUE(other->isDeleted());
    EXPECT_EQ(doc.manager().activeStudioId(), -1);
    EXPECT_EQ(doc.undo().count(), 2);
    EXPECT_EQ(rows->model()->rowCount(), 1);
    EXPECT_FALSE(studio->isDeleted());
}
