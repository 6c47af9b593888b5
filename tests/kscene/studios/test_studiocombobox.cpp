// The studio combo boxes that need only the scene document: the model-set
// combo's display modes, clicks, wheel and line edit, the selection combo's
// check states, and the icon-less proxy.
#include <gtest/gtest.h>

#include <QtGui/QStandardItemModel>
#include <QtGui/QWheelEvent>
#include <QtTest/QAbstractItemModelTester>
#include <QtTest/QSignalSpy>
#include <QtTest/QTest>
#include <QtWidgets/QAbstractItemView>

#include <memory>

#include "kscene/scene/document/kmodelsetmanager.h"
#include "kscene/scene/models/kscenetreemodel.h"
#include "kscene/scene/nodes/kmodelsetnode.h"
#include "kscene/scene/scenedoctest.h"
#include "kscene/studios/combos/studiocombobox.h"
#include "kscene/studios/modelsets/kmodelsetscenemodel.h"
#include "kscene/studios/studiomanager.h"
#include "kscene/studios/thumbnails/modelsetselectioncombo.h"
#include "vyrcore/kundostack.h"

using namespace studios;

namespace {

using namespace scenedoctest::ids;

// Puts a studio manager and a model-set model on the scene document, the two things each combo is
// built from. No studio is made active, so the tests see the combos working on the scene alone.
class Combos : public scenedoctest::SceneDoc {
protected:
    void SetUp() override
    {
        SceneDoc::SetUp();
        tree = std::make_shared<KSceneBaseModel>(m_manager.get(), &stack);
        m_manager->rebuild();
        model = std::make_unique<KModelSetSceneModel>(tree, false);
        manager = StudioManager::create();
        manager->setSceneManager(m_manager.get());
    }
    void TearDown() override
    {
        // Released before the base class takes down the scene manager that it was given in
        // SetUp().
        manager.reset();
        model.reset();
        tree.reset();
        SceneDoc::TearDown();
    }
    KModelSetNode *set(int id) const { return m_manager->modelSetById(vyr::ObjectId(id)); }
    // Replaces the active sets as a whole: sets not listed become inactive.
    void activate(const std::vector<int> &ids)
    {
        std::vector<KModelSetNode *> sets;
        for (int id : ids)
            sets.push_back(set(id));
        m_manager->modelSetManager()->activateModelSets(sets);
    }
    // Reads the ids back from the scene's own manager, so a click is judged by its effect on the
    // scene and not by what the combo shows.
    std::vector<int> active() const
    {
        std::vector<int> ids;
        for (KModelSetNode *s : m_manager->modelSetManager()->activeModelSets())
            ids.push_back(s->objectId().value);
        return ids;
    }

    KUndoStack stack;
    std::shared_ptr<KSceneBaseModel> tree;
    std::unique_ptr<KModelSetSceneModel> model;
    std::unique_ptr<StudioManager> manager;
};

} // namespace

// The text has three forms: the name of a single active set, a count for several, and a dash in
// mode 1 whatever is active.
TEST_F(Combos, TheModelSetLineEditShowsWhatTheModeSays)
{
    ModelSetComboBox combo(manager.get(), model.get());
    ASSERT_NE(combo.lineEdit(), nullptr);
    EXPECT_TRUE(combo.lineEdit()->isReadOnly());
    EXPECT_EQ(combo.insertPolicy(), QComboBox::NoInsert);
    const struct {
        int mode;
        std::vector<int> sets;
        const char *text;
    } cases[] = {
        {0, {kSetA}, "A"},
        {1, {kSetA}, "-"},
        {2, {kSetB}, "B"},
        {0, {kSetA, kSetC}, "Model Sets (2)"},
        {2, {kSetA, kSetB, kSetC}, "Model Sets (3)"},
        {1, {kSetA, kSetB}, "-"},
    };
    for (const auto &c : cases) {
        // The sets change before the mode is applied, so the text that is read belongs to this row
        // of the table.
        activate(c.sets);
        combo.setDisplayMode(c.mode, -1);
        EXPECT_EQ(combo.displayMode(), c.mode);
        EXPECT_EQ(combo.lineEdit()->text(), QString::fromLatin1(c.text)) << c.mode << " " << c.sets.size();
    }
}

// Starts with A active in mode 0. A click on B gives A and B, a click on A leaves B, and a second
// click on B changes nothing.
TEST_F(Combos, AClickTogglesOneSetAndADoubleClickMakesItTheOnlyOne)
{
    ModelSetComboBox combo(manager.get(), model.get());
    activate({kSetA});
    combo.setDisplayMode(0, -1);
    // Emits the view's signal directly, so the popup need not be open and no mouse position is
    // involved.
    auto clickOn = [&](int id) { emit combo.view()->clicked(model->indexForModelSet(set(id))); };
    clickOn(kSetB);
    EXPECT_EQ(active(), (std::vector<int>{kSetA, kSetB}));
    clickOn(kSetA);
    EXPECT_EQ(active(), (std::vector<int>{kSetB}));
    clickOn(kSetB); // the last one is not taken away
    EXPECT_EQ(active(), (std::vector<int>{kSetB}));
    // Replaces B with C in one go, where a single click would have added C to it.
    emit combo.view()->doubleClicked(model->indexForModelSet(set(kSetC)));
    EXPECT_EQ(active(), (std::vector<int>{kSetC}));
    // The root row stands for no set, so a click on it is ignored.
    emit combo.view()->clicked(model->modelSetsRootIndex());
    EXPECT_EQ(active(), (std::vector<int>{kSetC}));

    // A studio mode without an active studio has nowhere to write.
    combo.setDisplayMode(2, -1);
    clickOn(kSetA);
    EXPECT_EQ(active(), (std::vector<int>{kSetC}));

    // The wheel changes nothing and stops at the combo.
    combo.setDisplayMode(0, -1);
    QWheelEvent wheel(QPointF(5, 5), QPointF(5, 5), QPoint(), QPoint(0, -120), Qt::NoButton, Qt::NoModifier,
                      Qt::NoScrollPhase, false);
    // Events start out accepted, so the mark is cleared first. If it is set afterwards, the combo
    // took the wheel itself.
    wheel.ignore();
    QCoreApplication::sendEvent(&combo, &wheel);
    EXPECT_TRUE(wheel.isAccepted());
    EXPECT_EQ(active(), (std::vector<int>{kSetC}));
}

// A click on the line edit opens the popup only when enough time has passed, so the click that
// closes it does not open it again at once.
TEST_F(Combos, TheLineEditReopensThePopupOnlyAfterAPause)
{
    ModelSetComboBox combo(manager.get(), model.get());
    combo.show();
    QLineEdit *edit = combo.lineEdit();
    // Waits 20 ms longer than the delay, so the result does not hang on the exact edge.
    QTest::qWait(StudioComboBox::kReopenDelayMs + 20);
    QTest::mouseClick(edit, Qt::LeftButton);
    EXPECT_TRUE(combo.isPopupOpen()) << "a click after the pause opens it";
    combo.hidePopup();
    EXPECT_FALSE(combo.isPopupOpen());
    // No wait before this click: it has to fall inside the delay that hidePopup() starts.
    QTest::mouseClick(edit, Qt::LeftButton);
    EXPECT_FALSE(combo.isPopupOpen()) << "a click right after closing does not";
    QTest::qWait(StudioComboBox::kReopenDelayMs + 20);
    QTest::mouseClick(edit, Qt::LeftButton);
    EXPECT_TRUE(combo.isPopupOpen());
    combo.hidePopup();
    // What the line edit says never reaches the combo: it is cut off.
    QSignalSpy chosen(&combo, QOverload<int>::of(&QComboBox::currentIndexChanged));
    const int before = combo.count();
    edit->setText(QStringLiteral("typed"));
    // In an ordinary editable combo box Return would look up or insert the text. Here neither the
    // item count nor the current index may change.
    QTest::keyClick(edit, Qt::Key_Return);
    EXPECT_EQ(combo.count(), before);
    EXPECT_EQ(chosen.count(), 0);
}

// The combo is itself the model's check-state provider, so marks set on either side have to show
// on the other.
TEST_F(Combos, TheSelectionComboKeepsTheCheckMarksAndNamesThem)
{
    ModelSetSelectionCombo combo(model.get(), manager.get());
    // The constructor registers the combo with the model; the test makes no such call.
    EXPECT_EQ(model->checkStateProvider(), &combo);
    // The combo can be found under the interface's name through Qt's meta-object system, as
    // qobject_cast requires.
    EXPECT_NE(combo.qt_metacast("KModelSetSceneModel::CustomCheckState"), nullptr);
    EXPECT_EQ(combo.lineEdit()->text(), "Model Sets (0)");

    EXPECT_TRUE(combo.setCheckState(kSetB, Qt::Checked));
    EXPECT_EQ(combo.lineEdit()->text(), "B");
    EXPECT_EQ(model->indexForModelSet(set(kSetB)).data(Qt::CheckStateRole).toInt(), Qt::Checked);
    // The other direction: the mark enters through the model and ends up in the combo's set and
    // text.
    EXPECT_TRUE(model->setData(model->indexForModelSet(set(kSetC)), Qt::Checked, Qt::CheckStateRole));
    EXPECT_EQ(combo.checkedModelSets(), (QSet<uint32_t>{kSetB, kSetC}));
    EXPECT_EQ(combo.lineEdit()->text(), "Model Sets (2)");
    // Only a full check counts, so a partial one takes B out again and leaves C.
    combo.setCheckState(kSetB, Qt::PartiallyChecked);
    EXPECT_EQ(combo.checkedModelSets(), (QSet<uint32_t>{kSetC}));

    combo.setCheckable(kSetC, false);
    EXPECT_FALSE(combo.isCheckable(kSetC));
    // Locking a set in the combo shows in the model as a disabled row, while A stays checkable.
    EXPECT_FALSE(model->flags(model->indexForModelSet(set(kSetC))) & Qt::ItemIsEnabled);
    EXPECT_TRUE(model->flags(model->indexForModelSet(set(kSetA))) & Qt::ItemIsUserCheckable);

    // Without an active studio a full refresh clears both sets, and the
    // extra sets are not applied.
    combo.setExtraModelSets({kSetA});
    // C was checked and locked just before, so the empty result and the lifted lock both come from
    // the refresh.
    EXPECT_TRUE(combo.checkedModelSets().isEmpty());
    EXPECT_TRUE(combo.isCheckable(kSetC));
}

// Only the decoration role is blanked: the text and a custom role pass through, and the source
// keeps its icon.
TEST(RemoveIconProxyModel, DropsOnlyTheIcons)
{
    // QPixmap needs a running GUI application, so this has to come before the icon is made.
    testsupport::widgetApp();
    QStandardItemModel source;
    QPixmap dot(4, 4);
    dot.fill(Qt::red);
    auto *item = new QStandardItem(QIcon(dot), QStringLiteral("Studio light"));
    item->setData(42, Qt::UserRole + 1);
    // The source model takes ownership of the item, so the test does not delete it.
    source.appendRow(item);
    RemoveIconProxyModel proxy;
    proxy.setSourceModel(&source);
    QAbstractItemModelTester tester(&proxy, QAbstractItemModelTester::FailureReportingMode::Fatal);
    const QModelIndex index = proxy.index(0, 0);
    EXPECT_FALSE(index.data(Qt::DecorationRole).isValid());
    EXPECT_TRUE(source.index(0, 0).data(Qt::DecorationRole).isValid());
    EXPECT_EQ(index.data().toString(), "Studio light");
    EXPECT_EQ(index.data(Qt::UserRole + 1).toInt(), 42);
}
