// The studio list's delegate painted into an image (badge strip, elided
// name, thumbnail), its rename checks, and the studio controls' toggles.
#include <gtest/gtest.h>

#include <functional>
#include <set>

#include <QtCore/QBuffer>
#include <QtGui/QPainter>
#include <QtTest/QSignalSpy>
#include <QtTest/QTest>
#include <QtWidgets/QCheckBox>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QListView>
#include <QtWidgets/QTreeView>

#include <QtCore/QItemSelectionModel>
#include <QtGui/QStandardItemModel>
#include <QtWidgets/QAbstractItemDelegate>
#include <QtWidgets/QAction>

#include "../viewerfixture.h"
#include "kscene/materialgraph/core/manager/imaterialeditorservices.h"
#include "kscene/materialgraph/core/manager/imultimaterialmanager.h"
#include "kscene/materialgraph/core/manager/kmaterialmanager.h"
#include "kscene/studios/combos/studiocombobox.h"
#include "kscene/studios/modelsets/kmodelsetscenemodel.h"
#include "kscene/studios/thumbnails/modelsetselectioncombo.h"
#include "kscene/studios/thumbnails/renderthumbnails.h"
#include "kscene/studios/thumbnails/thumbnailwidget.h"
#include "kscene/studios/ui/studiodockwidget.h"
#include "vyrwidgets/basic/kaspectratiolabel.h"
#include "vyrwidgets/basic/ktoolbutton.h"
#include "kscene/scene/document/kmodelsetmanager.h"
#include "kscene/scene/models/ksceneproxymodels.h"
#include "kscene/scene/nodes/kmodelsetnode.h"
#include "kscene/studios/istudiocontroller.h"
#include "kscene/studios/ui/collapsiblelistview.h"
#include "kscene/studios/ui/kstudioshierarchymodel.h"
#include "kscene/studios/ui/studiocontrols.h"
#include "kscene/studios/ui/studiolistviewdelegate.h"
#include "vyrwidgets/dialogs/kmessagebox.h"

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

// A sub-material list that records what it is told.
class FakeMultiMaterials : public vyrMaterialGraph::IMultiMaterialManager {
public:
    explicit FakeMultiMaterials(QObject *parent) : IMultiMaterialManager(parent), selection(&rows) {}
    vyrMaterialGraph::IMaterialModel *graph() const override { return nullptr; }
    void setMaterial(vyr::MaterialId id) override { material = id; }
    QAbstractItemModel *itemModel() const override { return const_cast<QStandardItemModel *>(&rows); }
    QItemSelectionModel *selectionModel() const override { return const_cast<QItemSelectionModel *>(&selection); }
    std::unique_ptr<QAbstractItemDelegate> styledItemDelegate() const override { return nullptr; }
    std::vector<vyr::MaterialId> selectedMaterialIds() const override { return {}; }
    vyr::MaterialId materialIdAt(const QModelIndex &) const override { return vyr::MaterialId(); }
    QModelIndex indexOf(vyr::MaterialId) const override { return {}; }
    QAction *action(const QString &) const override { return nullptr; }
    void setPassiveSelection(bool on) override { passive = on; }

    QStandardItemModel rows;
    QItemSelectionModel selection;
    vyr::MaterialId material;
    bool passive = false;
};

class FakeEditors : public vyrMaterialGraph::IMaterialEditorFactory {
public:
    QWidget *createGraphWindow(vyrMaterialGraph::KMaterialManager *, QWidget *) override { return nullptr; }
    vyrMaterialGraph::IGraphEditor *graphEditor(QWidget *) const override { return nullptr; }
    QWidget *createMaterialEditWidget(vyrMaterialGraph::KMaterialManager *) override { return nullptr; }
    QWidget *createMaterialTreeView(vyrMaterialGraph::KShaderGraph *, QWidget *) override { return nullptr; }
    QObject *createMultiMaterialManager(vyrMaterialGraph::KMaterialManager *, QObject *parent) override
    {
        made = new FakeMultiMaterials(parent);
        return made;
    }
    QDialog *createTextureDropDialog(vyrMaterialGraph::KMaterialNode *, const QString &, const QVariant &,
                                     QWidget *) override
    {
        return nullptr;
    }
    int chosenParameterIndex(QDialog *) const override { return -1; }
    KManipulatorController *createTextureMappingCtrl() override { return nullptr; }
    void setTextureMappingManipulator(KManipulatorController *, const std::weak_ptr<KManipulator> &) override {}
    QPointer<FakeMultiMaterials> made;
};

// Hands every request a plain picture of one colour.
class PlainRenderer : public ThumbnailRenderer {
public:
    int requests = 0;
    void render(int width, int height, int, std::vector<ThumbnailRequest *> handed) override
    {
        for (ThumbnailRequest *request : handed) {
            ++requests;
            if (!request->prepare())
                continue;
            auto image = std::make_shared<ThumbnailImage>();
            image->width = uint32_t(width);
            image->height = uint32_t(height);
            image->pixels.assign(size_t(width) * size_t(height) * 3, 90);
            request->finished(image);
        }
    }
};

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
    KSceneModel sceneModel(doc.scene->sceneTreeModel());
    StudioControls controls(&doc.manager(), &sceneModel);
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
    KSceneModel sceneModel(doc.scene->sceneTreeModel());
    StudioControls controls(&bare, &sceneModel);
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

// Each combo shows what the active studio stores (mode 2), what it does not
// (mode 1), or with no active studio the scene's value (mode 0).
TEST_F(StudioWidgets, TheCombosTakeTheModeOfEachPart)
{
    studio->setCamera(kCamera1);
    studio->setModelSets({kModelSetA});
    KSceneModel sceneModel(doc.scene->sceneTreeModel());
    StudioControls controls(&doc.manager(), &sceneModel);
    StudioComboBox *combos[] = {controls.cameraCombo(), controls.environmentCombo(), controls.imageStyleCombo(),
                                controls.modelSetCombo(), controls.multiMaterialCombo()};
    for (StudioComboBox *combo : combos)
        EXPECT_EQ(combo->displayMode(), 0);
    doc.manager().activateStudio(studio->id());
    const int modes[] = {2, 1, 1, 2, 1};
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(combos[i]->displayMode(), modes[i]) << i;
    KNode *shown = controls.cameraCombo()->cameraModel()->nodeForIndex(controls.cameraCombo()->view()->currentIndex());
    ASSERT_NE(shown, nullptr);
    EXPECT_EQ(shown->objectId().value, int32_t(kCamera1)) << "the studio's camera";
    EXPECT_NE(controls.modelSetCombo()->lineEdit()->text(), QStringLiteral("-"));

    controls.environmentBox()->click();
    EXPECT_EQ(controls.environmentCombo()->displayMode(), 2);
    controls.environmentBox()->click();
    EXPECT_EQ(controls.environmentCombo()->displayMode(), 1);
    controls.modelSetsBox()->click();
    EXPECT_EQ(controls.modelSetCombo()->displayMode(), 1);
    EXPECT_EQ(controls.modelSetCombo()->lineEdit()->text(), QStringLiteral("-"));

    doc.manager().activateStudio(-1);
    for (StudioComboBox *combo : combos)
        EXPECT_EQ(combo->displayMode(), 0);
}

// The sub-material list comes from the material manager's editors in
// passive selection; a pick in it is written into the active studio only
// when that studio stores multi-materials. The multi-material combo's
// choice names the list's material; `exited` drops the list.
TEST_F(StudioWidgets, TheSubMaterialListWritesOnlyIntoAStudioThatStoresMultiMaterials)
{
    FakeEditors editors;
    auto *materials = dynamic_cast<vyrMaterialGraph::KMaterialManager *>(doc.scene->materialManager());
    ASSERT_NE(materials, nullptr);
    materials->setEditorFactory(&editors);
    KSceneModel sceneModel(doc.scene->sceneTreeModel());
    auto controls = std::make_unique<StudioControls>(&doc.manager(), &sceneModel);
    ASSERT_TRUE(editors.made);
    FakeMultiMaterials *list = editors.made;
    EXPECT_EQ(controls->multiMaterialManager(), list);
    EXPECT_TRUE(list->passive);
    EXPECT_EQ(controls->multiMaterialTree()->model(), &list->rows);
    EXPECT_EQ(controls->multiMaterialTree()->selectionModel(), &list->selection);

    doc.manager().activateStudio(studio->id());
    emit list->subMaterialActivated(vyr::MaterialId(kPaint), vyr::MaterialId(kBlue));
    EXPECT_FALSE(studio->hasMultiMaterials()) << "nothing written";

    doc.manager().createController(studio->id())->setMultiMaterials({multiMaterialChoice(kPaint, kRed)});
    ASSERT_TRUE(studio->hasMultiMaterials());
    EXPECT_EQ(controls->multiMaterialCombo()->displayMode(), 2);
    EXPECT_FALSE(controls->multiMaterialTree()->isHidden());
    emit list->subMaterialActivated(vyr::MaterialId(kPaint), vyr::MaterialId(kBlue));
    EXPECT_EQ(studio->multiMaterials(), std::vector<MultiMaterialChoice>{multiMaterialChoice(kPaint, kBlue)});

    emit controls->multiMaterialCombo()->multiMaterialSelected(vyr::MaterialId(kPaint));
    EXPECT_EQ(list->material.value, int32_t(kPaint)) << "the list shows the chosen multi-material";

    emit doc.manager().exited();
    EXPECT_EQ(controls->multiMaterialManager(), nullptr);
    EXPECT_EQ(controls->multiMaterialTree()->model(), nullptr);
    EXPECT_FALSE(editors.made) << "the controls own it";
    emit doc.manager().materialManagerUpdated();
    EXPECT_TRUE(editors.made) << "a new scene's manager makes a new list";
    controls.reset();
    EXPECT_FALSE(editors.made);
    materials->setEditorFactory(nullptr);
}

// The thumbnail settings rebuild their entries each time they open; the
// render entries render every live studio, the reset entry after asking each
// for its environment's image.
TEST_F(StudioWidgets, TheSettingsMenuRendersAndResetsEveryStudio)
{
    PlainRenderer renderer;
    ThumbnailRenderer *engine = doc.manager().thumbnailRenderer();
    doc.manager().setThumbnailRenderer(&renderer);
    StudioListViewDelegate delegate(doc.manager().filteredHierarchyModel(), &doc.manager(), &view);
    SettingsMenu menu(&doc.manager(), &delegate);
    emit menu.aboutToShow();
    QStringList texts;
    QAction *render = nullptr, *reset = nullptr;
    for (QAction *action : menu.actions()) {
        if (action->isSeparator())
            continue;
        texts << action->text();
        if (action->text() == QStringLiteral("Render Thumbnails"))
            render = action;
        if (action->text() == QStringLiteral("Reset All to Environment Thumbnails"))
            reset = action;
    }
    EXPECT_EQ(texts, QStringList({"No Thumbnails", "Small Thumbnails", "Medium Thumbnails", "Large Thumbnails",
                                  "Thumbnail Render Settings", "Render Thumbnails",
                                  "Reset All to Environment Thumbnails"}));
    ASSERT_TRUE(render && reset);
    render->trigger();
    EXPECT_EQ(renderer.requests, 2);
    for (const StudioPtr &s : {studio, other}) {
        EXPECT_TRUE(s->hasThumbnail()) << s->name();
        EXPECT_TRUE(s->flags() & StudioRenderedThumbnail) << s->name();
    }
    EXPECT_EQ(doc.undo().count(), 0) << "the batch leaves no step";

    // Neither studio has an environment: each is rendered again.
    reset->trigger();
    EXPECT_TRUE(studio->forceEnvironmentThumbnail());
    EXPECT_TRUE(other->forceEnvironmentThumbnail());
    EXPECT_EQ(renderer.requests, 4);
    doc.manager().setThumbnailRenderer(engine);
}

// The page holds the list above the controls and the thumbnail widget,
// which follows the active studio: no studio, no picture and no button.
TEST_F(StudioWidgets, TheDockShowsTheActiveStudiosThumbnail)
{
    KSceneModel sceneModel(doc.scene->sceneTreeModel());
    StudioDockWidget dock(&doc.manager(), nullptr, &sceneModel);
    StudioPage *page = dock.page();
    ASSERT_NE(page->thumbnailWidget(), nullptr);
    ThumbnailWidget *thumbnail = page->thumbnailWidget();
    EXPECT_EQ(thumbnail->parentWidget(), page->controls()->parentWidget());
    EXPECT_EQ(thumbnail->selectionCombo(), nullptr);
    EXPECT_FALSE(thumbnail->button()->isEnabled());
    EXPECT_TRUE(thumbnail->label()->originalPixmap().isNull());

    doc.manager().activateStudio(other->id());
    EXPECT_EQ(thumbnail->studioId(), other->id());
    EXPECT_TRUE(thumbnail->button()->isEnabled());
    doc.manager().createController(other->id())->setThumbnail(pngThumbnail(Qt::red, QSize(64, 36)), false);
    EXPECT_EQ(thumbnail->label()->originalPixmap().size(), QSize(64, 36));
    doc.manager().activateStudio(-1);
    EXPECT_TRUE(thumbnail->label()->originalPixmap().isNull());
}

// A dock made ahead of its page builds it on first use, over the document
// as it then is: the active studio is the one listed and shown, and making
// the page switches nothing.
TEST_F(StudioWidgets, ADockMadeAheadBuildsItsPageOnFirstUseOverTheDocumentAsItIs)
{
    studio->setCamera(kCamera1);
    const std::function<void(StudioDockWidget &)> firstUses[] = {
        [](StudioDockWidget &dock) { dock.page(); },
        [](StudioDockWidget &dock) { dock.show(); },
    };
    for (const auto &use : firstUses) {
        doc.manager().activateStudio(-1);
        StudioDockWidget dock(&doc.manager(), nullptr, doc.scene->sceneTreeModel());
        EXPECT_FALSE(dock.hasPage());
        EXPECT_EQ(dock.contentsWidget()->layout(), nullptr);
        doc.manager().activateStudio(studio->id());
        QSignalSpy activated(&doc.manager(), &IStudioManager::activated);
        use(dock);
        ASSERT_TRUE(dock.hasPage());
        StudioPage *page = dock.page();
        EXPECT_EQ(page->parentWidget(), dock.contentsWidget());
        EXPECT_EQ(activated.count(), 0);
        EXPECT_EQ(doc.manager().activeStudioId(), studio->id());
        EXPECT_EQ(page->listView()->list()->currentIndex(),
                  doc.manager().filteredHierarchyModel()->indexOfStudio(studio->id()));
        EXPECT_EQ(page->thumbnailWidget()->studioId(), studio->id());
        EXPECT_TRUE(page->controls()->cameraBox()->isChecked());
        EXPECT_TRUE(page->thumbnailWidget()->button()->isEnabled());
    }
}

// The button renders the shown studio even without a camera of its own,
// first taking back its wish for the environment's image; with the
// selection the render sees exactly the checked model sets (the studio's
// own among them, locked) beside the always active one, and afterwards the
// scene and the check marks are as they were.
TEST_F(StudioWidgets, TheRenderButtonRendersTheStudioWithTheCheckedModelSets)
{
    auto activeSets = [&] {
        std::set<uint32_t> ids;
        for (KModelSetNode *set : doc.scene->sceneManager()->modelSetManager()->activeModelSets())
            ids.insert(uint32_t(set->objectId().value));
        return ids;
    };
    struct SetsRenderer : PlainRenderer {
        std::function<std::set<uint32_t>()> sets;
        std::vector<std::set<uint32_t>> seen;
        void render(int width, int height, int samples, std::vector<ThumbnailRequest *> handed) override
        {
            for (ThumbnailRequest *request : handed) {
                PlainRenderer::render(width, height, samples, {request});
                seen.push_back(sets());
            }
        }
    } renderer;
    renderer.sets = activeSets;
    ThumbnailRenderer *engine = doc.manager().thumbnailRenderer();
    doc.manager().setThumbnailRenderer(&renderer);

    studio->setModelSets({kModelSetA});
    studio->setEnvironment(doc.environments().currentEnvironmentId().value);
    studio->setForceEnvironmentThumbnail(true);
    KModelSetSceneModel sets(doc.scene->sceneTreeModel(), false);
    ThumbnailWidget widget(&doc.manager(), &sets, true);
    ModelSetSelectionCombo *combo = widget.selectionCombo();
    ASSERT_NE(combo, nullptr);
    doc.manager().activateStudio(studio->id());
    doc.settle();
    EXPECT_EQ(combo->checkedModelSets(), QSet<uint32_t>{kModelSetA});
    EXPECT_FALSE(combo->isCheckable(kModelSetA));
    combo->setCheckState(kModelSetB, Qt::Checked);
    const std::set<uint32_t> before = activeSets();

    widget.button()->click();
    ASSERT_EQ(renderer.seen.size(), 1u);
    EXPECT_EQ(renderer.seen[0], (std::set<uint32_t>{kModelSetA, kModelSetB, kModelSetC}));
    EXPECT_FALSE(studio->forceEnvironmentThumbnail());
    EXPECT_TRUE(studio->flags() & StudioRenderedThumbnail);
    EXPECT_EQ(widget.label()->originalPixmap().width(), 256) << "the new thumbnail is shown";
    EXPECT_EQ(combo->checkedModelSets(), (QSet<uint32_t>{kModelSetA, kModelSetB})) << "the batch's switches leave them";
    EXPECT_EQ(activeSets(), before);
    EXPECT_EQ(doc.manager().activeStudioId(), studio->id());
    doc.manager().setThumbnailRenderer(engine);
}

// "Add Studio" makes a studio of the current camera and environment,
// renders its thumbnail, switches to it and opens its name for editing.
TEST_F(StudioWidgets, AnAddedStudioIsRenderedAndBecomesActive)
{
    KSettings(QString::fromLatin1(StudioManager::kSettingsGroup))
        .setValue(QStringLiteral("useEnvironmentThumbnailForStudiosWithoutCameras"), false, QString());
    PlainRenderer renderer;
    ThumbnailRenderer *engine = doc.manager().thumbnailRenderer();
    doc.manager().setThumbnailRenderer(&renderer);
    CollapsibleListView list(&doc.manager(), doc.manager().filteredHierarchyModel());
    const std::vector<vyr::StudioId> before = doc.manager().studioIds();

    list.addAction()->trigger();
    const std::vector<vyr::StudioId> after = doc.manager().studioIds();
    ASSERT_EQ(after.size(), before.size() + 1);
    const vyr::StudioId added = after.back();
    EXPECT_EQ(renderer.requests, 1);
    const StudioPtr record = doc.manager().studio(added);
    ASSERT_TRUE(record);
    EXPECT_TRUE(record->hasThumbnail());
    EXPECT_TRUE(record->flags() & StudioRenderedThumbnail);
    EXPECT_TRUE(record->hasEnvironment());
    EXPECT_EQ(doc.manager().activeStudioId(), added);
    EXPECT_EQ(list.list()->currentIndex(), doc.manager().filteredHierarchyModel()->indexOfStudio(added));
    doc.manager().setThumbnailRenderer(engine);
}
