// The environment page and its settings panel, edited through their
// widgets as a user does, over the environment manager on the cube
// fixture's running engine: values reach the document through the
// controller as single undo steps, a refresh records nothing, and the
// list's menu acts on the row clicked.
#include <gtest/gtest.h>

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QTemporaryDir>
#include <QtCore/QTimer>
#include <QtGui/QContextMenuEvent>
#include <QtGui/QMouseEvent>
#include <QtTest/QSignalSpy>
#include <QtTest/QTest>
#include <QtWidgets/QApplication>
#include <QtWidgets/QCheckBox>
#include <QtWidgets/QFileDialog>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QMenu>
#include <QtWidgets/QMessageBox>
#include <QtWidgets/QRadioButton>
#include <QtWidgets/QTabWidget>
#include <QtWidgets/QStyle>
#include <QtWidgets/QToolBar>
#include <QtWidgets/QToolButton>
#include <QtWidgets/QTreeView>

#include <cmath>
#include <cstring>
#include <limits>

#include "envmanagerfixture.h"
#include "kscene/hdri/brush.h"
#include "kscene/hdri/editor/controllers/kenvironmentctrl.h"
#include "kscene/hdri/editor/models/environmentlistmodel.h"
#include "kscene/hdri/editor/controllers/kmapctrl.h"
#include "kscene/hdri/editor/models/elementitemmodel.h"
#include "kscene/hdri/editor/panels/backgroundproperties.h"
#include "kscene/hdri/editor/panels/pinproperties.h"
#include "kscene/hdri/editor/ui/mapeditor/kmapeditor.h"
#include "kscene/hdri/editor/ui/settings/kenvironmentsettings.h"
#include "kscene/hdri/element.h"
#include "kscene/hdri/editor/canvas/environmentscene.h"
#include "kscene/hdri/editor/canvas/environmentviewwidget.h"
#include "kscene/hdri/ui/kenvironmentpage.h"
#include "vyrcore/kimagecache.h"
#include "vyrcore/kundostack.h"
#include "vyrwidgets/editors/kdoubleslideredit.h"
#include "vyrwidgets/editors/qtthumbwheel.h"
#include "vyrwidgets/basic/knotificationaction.h"
#include "vyrwidgets/panels/knotificationbar.h"
#include "vyrwidgets/panels/ktreeitemdelegate.h"
#include "kscene/manipulators/handles/irealtimeviewcontext.h"
#include "kscene/manipulators/handles/kmanipulatorfactory.h"
#include "kscene/manipulators/picking/kimageclickcontext.h"
#include "kscene/manipulators/picking/kimageclickcontroller.h"

using namespace vyr;

namespace {

// Adds an undo stack and a visible page to the manager fixture. The tests act on widgets and then
// look at three places: the environment, the widgets and the stack.
class EnvironmentPage : public envtest::EnvManager {
protected:
    void SetUp() override
    {
        envtest::EnvManager::SetUp();
        // Manager and current controller share one stack, so creating an environment and editing
        // it are undone in the same order they were done.
        m_manager->setUndoStack(&m_stack);
        m_manager->currentController()->setUndoStack(&m_stack);
        // Set before the page is asked for, so that the page meets the view it is to work with.
        // viewContext() is virtual and gives null here; a derived fixture supplies a view.
        m_manager->setViewContext(nullptr, viewContext());
        m_page = qobject_cast<hdri::KEnvironmentPage *>(m_manager->page());
        ASSERT_TRUE(m_page);
        // Row rectangles and mouse positions need a laid-out window, so the page gets a size and
        // the tests start once it is exposed.
        m_page->resize(400, 900);
        m_page->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(m_page));
    }

    template <class W>
    W *find(const char *name)
    {
        // A missing widget is reported by its name, but the test goes on and gets null, so a
        // caller that uses the result further can assert it first.
        W *w = m_page->findChild<W *>(QLatin1String(name));
        EXPECT_TRUE(w) << name;
        return w;
    }
    // Types the text into the field as a user does and confirms it.
    void typeInto(const char *name, const QString &text)
    {
        // Selecting all makes the typed text replace the old value; without it the digits would
        // join those already there. The ASSERT leaves just this helper and not the test that
        // called it.
        QLineEdit *field = find<QLineEdit>(name);
        ASSERT_TRUE(field);
        field->setFocus();
        field->selectAll();
        QTest::keyClicks(field, text);
        QTest::keyClick(field, Qt::Key_Return);
    }
    // Opens the list's menu at the row and picks the entry.
    void menuOnRow(int row, const QString &entry)
    {
        QTreeView *list = m_page->listView();
        const QPoint at = list->visualRect(list->model()->index(row, 0)).center();
        bool picked = false;
        // The menu blocks the event that opens it until it closes, so the answer is queued
        // beforehand and runs in the menu's own event loop. The locals held by reference are still
        // alive then, as this function is waiting in sendEvent().
        QTimer::singleShot(0, [&] {
            auto *menu = qobject_cast<QMenu *>(QApplication::activePopupWidget());
            if (menu)
                for (QAction *a : menu->actions())
                    if (a->text() == entry && a->isEnabled()) {
                        picked = true;
                        menu->setActiveAction(a);
                        QTest::keyClick(menu, Qt::Key_Return);
                        return;
                    }
            // Closes the menu when the entry is missing or disabled; otherwise sendEvent() would
            // not return and the test would hang.
            if (menu)
                menu->close();
        });
        QContextMenuEvent event(QContextMenuEvent::Mouse, at, list->viewport()->mapToGlobal(at));
        QApplication::sendEvent(list->viewport(), &event);
        EXPECT_TRUE(picked) << entry.toStdString();
    }

    // The real-time view the page is given; none by default.
    virtual IRealtimeViewContext *viewContext() { return nullptr; }

    KUndoStack m_stack;
    // Belongs to the manager's side; the fixture just borrows it from SetUp() on.
    hdri::KEnvironmentPage *m_page = nullptr;
};

// Opens the context menu of a view at the point (viewport coordinates) and
// returns its entries, a disabled one marked "-"; picks the entry named.
QStringList menuAt(QAbstractItemView *view, const QPoint &at, const QString &pick = QString())
{
    QStringList entries;
    bool opened = false;
    // Queued before the event is sent, so that it runs inside the menu's event loop. It notes the
    // entries first and then either picks one or closes the menu, since one of the two has to
    // happen for sendEvent() to return.
    QTimer::singleShot(0, [&] {
        auto *menu = qobject_cast<QMenu *>(QApplication::activePopupWidget());
        if (!menu)
            return;
        opened = true;
        QAction *chosen = nullptr;
        for (QAction *a : menu->actions()) {
            if (a->isSeparator())
                continue;
            // For example a locked pin gives "Unlock", "Duplicate", "-Delete": text and state can
            // be compared in one list.
            entries << (a->isEnabled() ? a->text() : QLatin1Char('-') + a->text());
            if (a->text() == pick && a->isEnabled())
                chosen = a;
        }
        if (!chosen) {
            menu->close();
            return;
        }
        menu->setActiveAction(chosen);
        QTest::keyClick(menu, Qt::Key_Return);
    });
    QContextMenuEvent event(QContextMenuEvent::Mouse, at, view->viewport()->mapToGlobal(at));
    QApplication::sendEvent(view->viewport(), &event);
    // When no menu opened, sendEvent() returns at once and the timer is still waiting. It has to
    // fire here, while the locals it refers to exist.
    QCoreApplication::processEvents();
    // Tells a view that opened no menu from a menu without entries, which would give an empty
    // list.
    if (!opened)
        return {QStringLiteral("<no menu>")};
    return entries;
}

// A click on the lock mark at the right end of the row.
void clickLockMark(QAbstractItemView *view, const QModelIndex &index)
{
    // Scrolls first, as the rectangle of a row out of sight lies outside the viewport. The place
    // of the mark comes from the delegate itself, so the click follows it when the layout changes.
    view->scrollTo(index);
    QTest::mouseClick(view->viewport(), Qt::LeftButton, Qt::NoModifier,
                      KTreeItemDelegate::lockRect(view->visualRect(index)).center());
}

// An action has no position to click on, so this looks for a tool button that has it as default
// action. The result is null when the page has none.
QToolButton *buttonOf(QWidget *page, const QAction *action)
{
    for (QToolButton *b : page->findChildren<QToolButton *>())
        if (b->defaultAction() == action)
            return b;
    return nullptr;
}

// The numbers follow gamma = exp((1 - contrast) / 4): contrast 2 gives exp(-0.25) = 0.7788,
// contrast 1 leaves the gamma at 1, and contrast 10 gives exp(-2.25) = 0.1054. A higher contrast
// is thus a smaller gamma.
TEST_F(EnvironmentPage, ContrastIsSentAsGammaAndAStoredGammaShowsAsContrast)
{
    const struct {
        const char *typed;
        float gamma;
    } cases[] = {{"2", 0.7788008f}, {"0", 1.2840254f}, {"1", 1.0f}, {"10", 0.10539922f}, {"-10", 15.642632f}};
    for (const auto &c : cases) {
        typeInto("envContrastField", QString::fromLatin1(c.typed));
        EXPECT_NEAR(current()->mapGamma(), c.gamma, 1e-6) << c.typed;
    }
    // The way back, contrast = 1 - 4 * ln(gamma): for 0.5 this is 1 + 2.7726 = 3.7726. The value
    // is set on the environment itself, and the panel has to follow without being told.
    current()->setMapGamma(0.5f);
    EXPECT_FLOAT_EQ(find<KDoubleSliderEdit>("envContrast")->value(), 3.7725887f);
}

TEST_F(EnvironmentPage, TypedRotationSetsTheWheelAndTheWheelSendsHalfDegrees)
{
    auto *wheel = find<QtThumbWheel>("envRotationWheel");
    ASSERT_TRUE(wheel);
    typeInto("envRotationField", QStringLiteral("359.7"));
    // The wheel counts half degrees: 359.7 * 2 = 719.4, cut to 719. The document keeps the typed
    // 359.7 and is not pulled to the wheel's 359.5.
    EXPECT_EQ(wheel->value(), 719);
    EXPECT_FLOAT_EQ(current()->mapRotation(), 359.7f);
    EXPECT_EQ(m_stack.undoText(), QStringLiteral("Environment Rotation"));

    // A drag along the wheel: two pixels a step, wrapping past the top.
    const int count = m_stack.count();
    const QPoint mid = wheel->rect().center();
    const QPoint end = mid + QPoint(6, 0);
    // The events are built by hand so that the move carries the pressed left button: its own
    // button is none, while its button state holds the left one.
    QMouseEvent press(QEvent::MouseButtonPress, mid, Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    QMouseEvent move(QEvent::MouseMove, end, Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
    QMouseEvent release(QEvent::MouseButtonRelease, end, Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
    for (QMouseEvent *e : {&press, &move, &release})
        QApplication::sendEvent(wheel, e);
    // Six pixels at two per step are three steps. 719 + 3 = 722 lands on 1, so a wrap takes off
    // 721, and 1 stands for 0.5 degrees.
    EXPECT_EQ(wheel->value(), 1) << "719 + 3 wraps to 1";
    EXPECT_FLOAT_EQ(current()->mapRotation(), 0.5f);
    // Compares the first three characters alone, so that anything the field shows after the number
    // does not matter.
    EXPECT_EQ(find<QLineEdit>("envRotationField")->text().left(3), QStringLiteral("0.5"));
    EXPECT_EQ(m_stack.count(), count) << "the drag merged into the typed rotation";
}

TEST_F(EnvironmentPage, BrightnessIsOneUndoStepAndARefreshRecordsNothing)
{
    const float before = current()->mapGain();
    typeInto("envBrightnessField", QStringLiteral("1.75"));
    EXPECT_FLOAT_EQ(current()->mapGain(), 1.75f);
    // The stack is new for each test, so one typed value makes a count of exactly 1.
    ASSERT_EQ(m_stack.count(), 1);
    EXPECT_EQ(m_stack.undoText(), QStringLiteral("Environment Brightness"));
    ASSERT_TRUE(m_stack.undo());
    EXPECT_FLOAT_EQ(current()->mapGain(), before);
    EXPECT_EQ(find<QLineEdit>("envBrightnessField")->text().toFloat(), before) << "the panel follows the undo";

    // Boxes that differ from the document are set back without a command.
    auto *shadows = find<QCheckBox>("envGroundShadows");
    auto *reflection = find<QCheckBox>("envGroundReflection");
    hdri::KEnvironmentSettings *panel = m_page->settingsPanel();
    // Blocks the boxes' signals, so that ticking them changes the widgets and not the document.
    // The two then disagree, which is the state a refresh has to deal with. The blockers last to
    // the end of the test.
    const QSignalBlocker a(shadows), b(reflection);
    shadows->setChecked(!current()->groundShadows());
    reflection->setChecked(!current()->groundReflection());
    // Both numbers are kept: a new command would move the index, and one pushed after an undo
    // could replace the undone one without changing the count.
    const int count = m_stack.count(), index = m_stack.index();
    m_page->setEnvironmentCtrl(m_manager->currentController());
    panel->setEnvironmentCtrl(m_manager->currentController());
    EXPECT_EQ(m_stack.count(), count);
    EXPECT_EQ(m_stack.index(), index);
    EXPECT_TRUE(panel->isEnabled());

    // A locked environment disables the panel; null unbinds it.
    current()->setLocked(true);
    // The controller is set again after the lock was changed, and the panel takes its enabled
    // state from that call.
    panel->setEnvironmentCtrl(m_manager->currentController());
    EXPECT_FALSE(panel->isEnabled());
    current()->setLocked(false);
    panel->setEnvironmentCtrl(nullptr);
    EXPECT_FALSE(panel->isEnabled());
}

// Each button makes one step that covers adding the environment and showing it: a single undo
// removes the row and brings the first environment back.
TEST_F(EnvironmentPage, NewAndCloneEachUndoAsOneStep)
{
    const EnvironmentId first = m_module->currentEnvironmentId();
    const struct {
        const char *button;
        const char *text;
    } cases[] = {{"envCreate", "New Environment"}, {"envDuplicate", "Clone Environment"}};
    for (const auto &c : cases) {
        // Taken anew for each button. The index is used for the steps, as undo() moves it back and
        // the second round starts from the same position as the first.
        const int rows = m_manager->model()->count(), steps = m_stack.index();
        QTest::mouseClick(find<QToolButton>(c.button), Qt::LeftButton);
        pump();
        EXPECT_EQ(m_manager->model()->count(), rows + 1) << c.text;
        ASSERT_EQ(m_stack.index(), steps + 1) << c.text;
        EXPECT_EQ(m_stack.undoText(), QString::fromLatin1(c.text));
        EXPECT_NE(m_module->currentEnvironmentId(), first) << "the new one is shown";
        // The selected row in the list follows the controller, so the new environment is both
        // current and marked.
        EXPECT_EQ(m_page->listView()->currentIndex(),
                  m_manager->indexOf(m_manager->currentController()->id()));
        ASSERT_TRUE(m_stack.undo());
        pump();
        EXPECT_EQ(m_manager->model()->count(), rows) << c.text;
        EXPECT_EQ(m_module->currentEnvironmentId(), first) << c.text;
    }
}

// The menu is opened on a row that is not the shown environment. An entry that acted on the
// current environment and not on the clicked one would change `shown`, which is checked after each
// step.
TEST_F(EnvironmentPage, TheListsMenuActsOnTheClickedRow)
{
    const EnvironmentId shown = m_module->currentEnvironmentId();
    const EnvironmentId other = m_manager->createEnvironment();
    pump();
    ASSERT_EQ(m_manager->model()->count(), 2);
    // The row is asked from the manager and not assumed, as the place of a new environment depends
    // on the model.
    const int otherRow = m_manager->indexOf(other).row();

    menuOnRow(otherRow, QStringLiteral("Lock"));
    EXPECT_TRUE(env(other)->isLocked());
    EXPECT_FALSE(env(shown)->isLocked());
    // A locked row offers no Delete; unlocked, Delete takes that row only.
    bool offered = true;
    // Reads the state of Delete without choosing it, which menuOnRow() cannot do. `offered` starts
    // as true, so the check passes only if a disabled Delete entry was really found.
    QTimer::singleShot(0, [&] {
        auto *menu = qobject_cast<QMenu *>(QApplication::activePopupWidget());
        ASSERT_TRUE(menu);
        for (QAction *a : menu->actions())
            if (a->text() == QStringLiteral("Delete"))
                offered = a->isEnabled();
        menu->close();
    });
    QTreeView *list = m_page->listView();
    const QPoint at = list->visualRect(list->model()->index(otherRow, 0)).center();
    QContextMenuEvent event(QContextMenuEvent::Mouse, at, list->viewport()->mapToGlobal(at));
    QApplication::sendEvent(list->viewport(), &event);
    EXPECT_FALSE(offered);
    menuOnRow(otherRow, QStringLiteral("Unlock"));
    EXPECT_FALSE(env(other)->isLocked());

    menuOnRow(otherRow, QStringLiteral("Delete"));
    pump();
    // The deleted environment can still be reached and is marked as deleted; its row has left the
    // list.
    EXPECT_TRUE(env(other)->isDeleted());
    EXPECT_FALSE(env(shown)->isDeleted());
    EXPECT_EQ(m_module->currentEnvironmentId(), shown);
    EXPECT_EQ(m_manager->model()->count(), 1);
}

TEST_F(EnvironmentPage, TheBackplateTipShowsTheFileNameAsText)
{
    // Angle brackets and an ampersand, which a tooltip would take for markup if the name were put
    // in unescaped. So the escaped name has to be there and the raw one must not.
    const QString name = QStringLiteral("<b>plate<b>&.png");
    QImage plate(8, 4, QImage::Format_RGB32);
    plate.fill(Qt::gray);
    const QString path = QString::fromStdString(m_dir.file(name.toStdString()));
    ASSERT_TRUE(plate.save(path, "PNG"));
    KImageCache cache;
    m_manager->currentController()->setImageCache(&cache);
    m_manager->currentController()->setBackplate(path);
    QLabel *preview = find<QLabel>("envBackplatePreview");
    ASSERT_TRUE(preview);
    EXPECT_TRUE(preview->toolTip().contains(name.toHtmlEscaped())) << preview->toolTip().toStdString();
    EXPECT_FALSE(preview->toolTip().contains(name));
    // The cache is a local of this test, so the controller lets go of its pointer before the cache
    // is destroyed.
    m_manager->currentController()->setImageCache(nullptr);
}

TEST_F(EnvironmentPage, AClickOnARowsLockMarkLocksThatRowAndSaveToLibraryOffersTheShownOne)
{
    const EnvironmentId shown = m_module->currentEnvironmentId();
    const EnvironmentId other = m_manager->createEnvironment();
    pump();
    QTreeView *list = m_page->listView();
    const QModelIndex otherRow = m_manager->indexOf(other);
    ASSERT_TRUE(otherRow.isValid());
    clickLockMark(list, otherRow);
    EXPECT_TRUE(env(other)->isLocked());
    EXPECT_FALSE(env(shown)->isLocked());
    EXPECT_TRUE(m_manager->indexOf(other).data(hdri::EnvironmentListModel::LockRole).toBool());
    // The index is asked for again and the earlier one not reused, because a model index is not
    // meant to outlive changes to the model.
    clickLockMark(list, m_manager->indexOf(other));
    EXPECT_FALSE(env(other)->isLocked());
    // A click on the row's name locks nothing.
    const QModelIndex row = m_manager->indexOf(other);
    // Twenty pixels from the left and four from the top of the row: on the row, but far from the
    // lock mark at its right end.
    QTest::mouseClick(list->viewport(), Qt::LeftButton, Qt::NoModifier,
                      list->visualRect(row).topLeft() + QPoint(20, 4));
    EXPECT_FALSE(env(other)->isLocked());

    // Listens at the manager, so the click has to travel from the page's button to the manager's
    // signal, with the id of the environment shown and not of the other row.
    QSignalSpy saved(m_manager.get(), &hdri::IEnvManager::saveEnvironment);
    QToolButton *library = buttonOf(m_page, m_page->libraryAction());
    ASSERT_TRUE(library);
    EXPECT_EQ(library->text(), QStringLiteral("Save To Library"));
    m_page->editHdri();
    QTest::mouseClick(library, Qt::LeftButton);
    ASSERT_EQ(saved.count(), 1);
    EXPECT_EQ(saved.at(0).at(0).value<EnvironmentId>(), m_manager->currentController()->id());
}

// The real-time view as the viewer gives it: click modes and a notification
// area.
class TestView : public KManipulatorFactory, public IRealtimeViewContext {
public:
    // The view is its own manipulator factory and hands out `clicks` as the place where click
    // modes are made active. It has no ray provider and no graphics scene and returns null for
    // both.
    TestView() : KManipulatorFactory(&clicks) {}
    IRayProvider *rayProvider() override { return nullptr; }
    KGraphicsScene *graphicsScene() override { return nullptr; }
    KManipulatorFactory *manipulatorFactory() override { return this; }
    void addNotificationAction(QAction *action) override { bar.addNotificationAction(action); }

    // Members are initialised in the order of their declaration, so this one makes the application
    // exist before the notification bar, a widget, is built. The value itself carries no meaning.
    bool app = (testsupport::widgetApp(), true);
    KImageClickContext clicks;
    KNotificationBar bar;
};

// Runs the page on a view. SetUp() of the base asks viewContext(), and as gtest calls it after
// construction, the override and m_view are ready by then.
class PageOnAView : public EnvironmentPage {
protected:
    IRealtimeViewContext *viewContext() override { return &m_view; }
    TestView m_view;
};

TEST_F(PageOnAView, TheViewOffersTheRepaintWhileTheMapHasUnpaintedChanges)
{
    KNotificationAction *offer = m_page->notificationAction();
    ASSERT_TRUE(offer);
    EXPECT_EQ(offer->text(), m_page->generateAction()->text());
    EXPECT_EQ(offer->priority(), 100);
    EXPECT_TRUE(offer->flags() & KNotificationAction::Highlighted);
    // Compares the two states with each other, whichever they are at the start: the offer is in
    // the bar exactly while the page's own button could be used.
    EXPECT_EQ(m_view.bar.shownActions().contains(offer), m_page->generateAction()->isEnabled());
    ASSERT_TRUE(m_page->mapEditor()->clickController());

    m_page->editHdri();
    // A new pin changes the map without painting it, which enables the generate action and brings
    // up the offer.
    QTest::mouseClick(buttonOf(m_page, m_page->mapEditor()->action(QStringLiteral("map.addPin"))), Qt::LeftButton);
    ASSERT_TRUE(m_page->generateAction()->isEnabled());
    EXPECT_EQ(m_view.bar.shownActions(), QList<QAction *>{offer});
    // The highlight mode the new pin switched on is the view's click mode.
    EXPECT_EQ(m_view.clicks.activeController(), m_page->mapEditor()->clickController());

    // The view's button runs the page's generate action.
    QSignalSpy generated(m_page->generateAction(), &QAction::triggered);
    // The bar has no window until here; its button has to be visible to be clicked.
    m_view.bar.show();
    // The click goes to the view's button, and the count is taken from the page's own action, so
    // the two are connected and not merely alike.
    QToolButton *button = m_view.bar.buttonFor(offer);
    ASSERT_TRUE(button);
    QTest::mouseClick(button, Qt::LeftButton);
    EXPECT_EQ(generated.count(), 1);

}

// The counterpart to the test on a view: with a null view context the page has neither a
// notification action nor a click controller.
TEST_F(EnvironmentPage, WithoutAViewThereIsNoOfferAndNoClickMode)
{
    EXPECT_EQ(m_page->notificationAction(), nullptr);
    EXPECT_EQ(m_page->mapEditor()->clickController(), nullptr);
}

} // namespace

namespace {

// The map editor's buttons and rows, clicked as a user does.
class MapEditor : public EnvironmentPage {
protected:
    hdri::KMapEditor *editor() { return m_page->mapEditor(); }
    QAction *act(const char *name) { return editor()->action(QLatin1String(name)); }
    // Clicks the button and does not trigger the action, so an action that is missing from the
    // page's buttons fails here by name.
    void press(const char *name)
    {
        for (QToolButton *b : m_page->findChildren<QToolButton *>())
            if (b->defaultAction() == act(name)) {
                QTest::mouseClick(b, Qt::LeftButton);
                return;
            }
        ADD_FAILURE() << "no button for " << name;
    }
    void clickRow(const QModelIndex &index)
    {
        // Scrolls the row into sight before its rectangle is taken, and clicks its middle, away
        // from the lock mark at the right end.
        QTreeView *tree = editor()->tree();
        ASSERT_TRUE(index.isValid());
        tree->scrollTo(index);
        QTest::mouseClick(tree->viewport(), Qt::LeftButton, Qt::NoModifier, tree->visualRect(index).center());
    }
    // Enabled states, in the order of kNames.
    std::string states()
    {
        // One digit per action, in the order of the list below: delete, up, down, circle, half,
        // add, lock. "1101111", for example, means that just moving down is disabled.
        std::string out;
        for (const char *name : {"map.deletePin", "map.pinUp", "map.pinDown", "map.setCircle", "map.toggleHalf",
                                 "map.addPin", "map.toggleLock"})
            out += act(name)->isEnabled() ? '1' : '0';
        return out;
    }
};

TEST_F(MapEditor, TheActionsFollowTheRowClicked)
{
    m_page->editHdri();
    hdri::KMapCtrl *map = m_manager->currentController()->mapCtrl();
    ASSERT_TRUE(map);
    EXPECT_TRUE(editor()->isEnabled());
    press("map.addPin");
    press("map.addPin");
    press("map.addGroup");
    // New elements are added at the end, so child 0 is the first pin and child 2 the group, which
    // the tree shows at the top.
    ASSERT_EQ(map->root()->childCount(), 3);
    auto *model = map->itemModel();
    // These pointers share the elements of the map, so a change made through a button is seen
    // through them without fetching them again.
    const hdri::ConstElementPtr first = map->root()->child(0), second = map->root()->child(1),
                                group = map->root()->child(2);

    // Rows list the last first: group, second pin, first pin, background.
    clickRow(model->indexOf(second));
    EXPECT_EQ(map->currentElement(), second);
    EXPECT_EQ(states(), "1111111") << "a middle pin moves both ways";
    EXPECT_TRUE(act("map.setCircle")->isChecked());
    clickRow(model->indexOf(first));
    EXPECT_EQ(states(), "1101111") << "the lowest pin moves up only";
    clickRow(model->indexOf(group));
    // From the left: delete yes, up no, down yes, circle and half no, add and lock yes.
    EXPECT_EQ(states(), "1010011") << "a group: no shape, the top moves down only";
    clickRow(model->backgroundIndex());
    EXPECT_EQ(states(), "0000011") << "the background stays";

    // A locked pin: its lock shows checked, nothing but lock and add.
    clickRow(model->indexOf(second));
    // Lock and half sit on the canvas's ribbon, which triggers them so.
    act("map.toggleLock")->trigger();
    EXPECT_TRUE(second->isLocked());
    EXPECT_TRUE(act("map.toggleLock")->isChecked());
    // The same pattern as for the background: with the lock set, the pin can be neither deleted,
    // moved nor reshaped.
    EXPECT_EQ(states(), "0000011");
    ASSERT_TRUE(m_stack.undo());
    EXPECT_FALSE(second->isLocked());

    // Half and shape go through the pin's controller, one step each.
    clickRow(model->indexOf(second));
    const int steps = m_stack.index();
    act("map.toggleHalf")->trigger();
    EXPECT_EQ(m_stack.index(), steps + 1);
    EXPECT_TRUE(act("map.toggleHalf")->isChecked());
    // Deletes the current element, the second pin, and leaves the first pin and the group.
    press("map.deletePin");
    EXPECT_EQ(map->root()->childCount(), 2);
}

// Answers the next file dialog with the path, as a user types it.
void answerFileDialog(const QString &path)
{
    // Called before the click that opens the dialog, and run later in the dialog's event loop. The
    // path is therefore captured by value: this function has long returned by then.
    QTimer::singleShot(0, [path] {
        auto *dialog = qobject_cast<QFileDialog *>(QApplication::activeModalWidget());
        if (!dialog) {
            ADD_FAILURE() << "no file dialog";
            return;
        }
        dialog->selectFile(path);
        // accept() is protected in QFileDialog, so it is called by name through the meta object.
        QMetaObject::invokeMethod(dialog, "accept");
    });
}

// Closes every message box that comes up and keeps its text.
struct BoxAnswerer {
    // Polls every ten milliseconds, because a message box blocks the code that opened it and the
    // timer still runs in the box's event loop. It looks for message boxes alone and leaves an
    // open file dialog to answerFileDialog().
    BoxAnswerer()
    {
        timer.setInterval(10);
        QObject::connect(&timer, &QTimer::timeout, [this] {
            if (auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget())) {
                texts << box->text();
                box->done(QMessageBox::Ok);
            }
        });
        timer.start();
    }
    // The timer is a member, so the connection whose lambda uses `this` ends together with the
    // object.
    QTimer timer;
    QStringList texts;
};

// The fixture's engine holds no image the controller could save, so every
// write ends in the failure message, which tells when it was tried.
// The background's row shows the background panel, a pin's row the pin's;
// a kind chosen in the background panel keeps that panel (it follows the new
// background itself) while the background's controller changes, also on undo.
TEST_F(MapEditor, TheCurrentRowShowsItsPanelAndTheBackgroundPanelOutlivesAKindSwitch)
{
    m_page->editHdri();
    hdri::KMapCtrl *map = m_manager->currentController()->mapCtrl();
    ASSERT_TRUE(map);
    press("map.addPin");
    clickRow(map->itemModel()->indexOf(map->root()->child(0)));
    EXPECT_TRUE(qobject_cast<hdri::PinProperties *>(editor()->propertiesWidget()));
    clickRow(map->itemModel()->backgroundIndex());
    // A QPointer turns null when the panel is deleted, so the later checks can tell a panel that
    // lived on from a new one in its place.
    QPointer<hdri::BackgroundProperties> panel = qobject_cast<hdri::BackgroundProperties *>(editor()->propertiesWidget());
    ASSERT_TRUE(panel);
    const int before = map->background()->kind();
    // Picks a kind the background does not have yet, so that the click changes something whatever
    // the map starts with.
    QRadioButton *other = before == hdri::KindGradient ? panel->colorButton() : panel->gradientButton();
    other->show();
    // Clicks near the left edge, where a radio button has its indicator. The middle of a wide
    // button can lie beyond its text, where a click does nothing.
    QTest::mouseClick(other, Qt::LeftButton, {}, QPoint(6, other->height() / 2));
    // Objects given up with deleteLater() are still alive until such events are delivered. Sending
    // them here makes a wrongly discarded panel really go before the pointer is checked.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    ASSERT_TRUE(panel);
    EXPECT_NE(map->background()->kind(), before);
    EXPECT_EQ(editor()->propertiesWidget(), panel.data());
    EXPECT_TRUE(other->isChecked());
    ASSERT_TRUE(m_stack.undo());
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    ASSERT_TRUE(panel);
    EXPECT_EQ(map->background()->kind(), before);
}

TEST_F(MapEditor, AnExportWaitsForThePaintingOfItsOwnEnvironment)
{
    QTemporaryDir dir;
    QToolButton *exportButton = nullptr;
    for (QToolButton *b : m_page->findChildren<QToolButton *>())
        if (b->defaultAction() == m_page->exportAction())
            exportButton = b;
    ASSERT_TRUE(exportButton);
    hdri::KEnvironmentCtrl *ctrl = m_manager->currentController();
    // The engine's painting, as it arrives.
    const auto painting = [&](EnvironmentId id) {
        // What the image holds does not matter here; the arrival of a painting for this id is what
        // the export waits for.
        hdri::EnvironmentImagePtr image = hdri::EnvironmentImage::create(8, 4);
        postPreview(id, image);
    };
    // Only the paintings posted here arrive.
    m_manager->setUpdateDelay(std::numeric_limits<int>::max());
    BoxAnswerer boxes;
    // The message names the file, so the text tells which of the two chosen files a write was
    // tried for.
    const QString failed = QStringLiteral("Export of image to %1 failed.");
    // A new pin leaves the map not painted in full: the write waits for the
    // next painting of this environment.
    press("map.addPin");
    // Lets queued work of the new pin run before the map's state is read.
    QCoreApplication::processEvents();
    ASSERT_TRUE(ctrl->environment()->map()->isDirty());
    const QString first = dir.filePath(QStringLiteral("first.hdr"));
    answerFileDialog(first);
    QTest::mouseClick(exportButton, Qt::LeftButton);
    // A second export before that painting replaces the first.
    const QString later = dir.filePath(QStringLiteral("later.exr"));
    answerFileDialog(later);
    QTest::mouseClick(exportButton, Qt::LeftButton);
    // Two exports were asked for and none was tried so far, since the map is still dirty.
    EXPECT_TRUE(boxes.texts.isEmpty()) << boxes.texts.join('|').toStdString();
    const EnvironmentId other = m_manager->createEnvironment();
    painting(other);
    EXPECT_TRUE(boxes.texts.isEmpty()) << "another environment's painting writes nothing";
    painting(ctrl->id());
    // One message, with the later name: the first request was replaced and not queued. The box
    // opens and closes within painting(), so the text is already there.
    EXPECT_EQ(boxes.texts, QStringList{failed.arg(later)});
    // Once: a later painting tries no more.
    painting(ctrl->id());
    EXPECT_EQ(boxes.texts.size(), 1);
}

// An .hdz map with an image pin whose name tries to leave the folder.
QByteArray hdzWithImagePin()
{
    // A header of 64 bytes, zero except for the signature at 0, the width at 16, the height at 20
    // and one byte each at 24 and 25. The numbers are copied in the byte order of the machine.
    const auto header = [](int32_t w, int32_t h, uint8_t mode, uint8_t sub) {
        QByteArray b(64, '\0');
        std::memcpy(b.data(), "hdzvyr\0\x02", 8);
        std::memcpy(b.data() + 16, &w, 4);
        std::memcpy(b.data() + 20, &h, 4);
        b[24] = char(mode);
        b[25] = char(sub);
        return b;
    };
    // A run of equal pixels, four bytes each. The 128 in the colours is cast, as it does not fit a
    // signed char.
    const auto flat = [](int count, const char rgbe[4]) { return QByteArray(rgbe, 4).repeated(count); };
    const char black[4] = {0, 0, 0, 0}, grey[4] = {1, 2, 3, char(128)}, blue[4] = {10, 20, 30, char(128)};
    const QByteArray xml = "<hdz><pins><pin><name>../../x/y</name><type>3</type>"
                           "<image width=\"4\" height=\"1\"/></pin></pins></hdz>";
    // The sizes have to agree with the header: 64 bytes, then 8 pixels for 4 x 2, then two runs of
    // 4, so 64 + 32 + 16 + 16 = 128 bytes before the length.
    QByteArray bytes = header(4, 2, 1, 2) + flat(8, black) + flat(4, grey) + flat(4, grey);
    const uint32_t length = uint32_t(xml.size());
    // The length in four bytes comes before the text, so a reader knows where the text ends. The
    // four blue pixels after it match the width 4 and height 1 that the text gives for the pin's
    // image.
    bytes += QByteArray(reinterpret_cast<const char *>(&length), 4) + xml + flat(4, blue);
    return bytes;
}

TEST_F(MapEditor, ExplodingAnHdzMapImportsItsPinsWithImagesInTheChosenFolder)
{
    // One level down in a folder of the test's own, so that a name climbing
    // out of the chosen folder lands where the test can look.
    QTemporaryDir top;
    const QDir dir(top.filePath(QStringLiteral("work")));
    ASSERT_TRUE(QDir().mkpath(dir.path()));
    const QString map = dir.filePath(QStringLiteral("map.hdz"));
    {
        QFile file(map);
        // The inner block closes the file at its end, so the whole map is on disk before it is
        // loaded.
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(hdzWithImagePin());
    }
    const QString folder = dir.filePath(QStringLiteral("images"));
    ASSERT_TRUE(QDir().mkpath(folder));
    // A file of the background's name is there already: it stays.
    {
        QFile taken(folder + QStringLiteral("/map.hdz"));
        ASSERT_TRUE(taken.open(QIODevice::WriteOnly));
        taken.write("mine");
    }
    hdri::KEnvironmentCtrl *ctrl = m_manager->currentController();
    // As long as the lighting environment is such a map, the page shows the extract action.
    ASSERT_TRUE(ctrl->setLightingEnvironment(map));
    EXPECT_TRUE(m_page->extractAction()->isVisible());
    QToolButton *extract = nullptr;
    for (QToolButton *b : m_page->findChildren<QToolButton *>())
        if (b->defaultAction() == m_page->extractAction())
            extract = b;
    ASSERT_TRUE(extract);
    BoxAnswerer boxes;
    answerFileDialog(folder);
    QTest::mouseClick(extract, Qt::LeftButton);
    hdri::KMapCtrl *mapCtrl = ctrl->mapCtrl();
    // The import has finished when the click returns. On failure the texts of the message boxes
    // tell why.
    ASSERT_EQ(mapCtrl->root()->childCount(), 1) << boxes.texts.join('|').toStdString();
    const QStringList written = QDir(folder).entryList(QDir::Files);
    // The pin's image, named after the map and the pin made safe.
    ASSERT_EQ(written.size(), 2) << written.join(',').toStdString();
    // Each pair of dots and each slash became one underscore: the name ../../x/y gives ____x_y,
    // put behind the map's name and a blank.
    EXPECT_TRUE(written.contains(QStringLiteral("map ____x_y.hdz"))) << written.join(',').toStdString();
    QFile taken(folder + QStringLiteral("/map.hdz"));
    ASSERT_TRUE(taken.open(QIODevice::ReadOnly));
    // The file that was there keeps its content, so it was neither replaced nor written to.
    EXPECT_EQ(taken.readAll(), QByteArray("mine"));
    // Nothing outside the folder.
    EXPECT_FALSE(QFileInfo::exists(dir.filePath(QStringLiteral("x"))));
    // Climbing two levels from the images folder would end here; one level would end in the folder
    // checked above.
    EXPECT_FALSE(QFileInfo::exists(top.filePath(QStringLiteral("x"))));
}

// The folder chosen for the pins' images is gone when they are written (the
// user removed it meanwhile): the error names the folder and nothing is
// imported.
TEST_F(MapEditor, AnExplodeWhoseImagesCannotBeWrittenSaysSoAndImportsNothing)
{
    QTemporaryDir dir;
    const QString map = dir.filePath(QStringLiteral("map.hdz"));
    {
        QFile file(map);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(hdzWithImagePin());
    }
    const QString folder = dir.filePath(QStringLiteral("images"));
    ASSERT_TRUE(QDir().mkpath(folder));
    hdri::KEnvironmentCtrl *ctrl = m_manager->currentController();
    ASSERT_TRUE(ctrl->setLightingEnvironment(map));
    QToolButton *extract = buttonOf(m_page, m_page->extractAction());
    ASSERT_TRUE(extract);
    const int commands = m_stack.count();
    BoxAnswerer boxes;
    // Answers the dialog as answerFileDialog() does, and then removes the folder before control
    // returns to the code that opened the dialog. That code gets a path that was valid when chosen
    // and is gone when it writes.
    QTimer::singleShot(0, [folder] {
        auto *dialog = qobject_cast<QFileDialog *>(QApplication::activeModalWidget());
        if (!dialog) {
            ADD_FAILURE() << "no file dialog";
            return;
        }
        dialog->selectFile(folder);
        QMetaObject::invokeMethod(dialog, "accept");
        QDir(folder).removeRecursively();
    });
    QTest::mouseClick(extract, Qt::LeftButton);
    // A single message for the whole action, not one for each image.
    ASSERT_EQ(boxes.texts.size(), 1);
    EXPECT_TRUE(boxes.texts.first().startsWith(QStringLiteral("The images of map.hdz could not be written to ") + folder))
        << boxes.texts.first().toStdString();
    EXPECT_EQ(ctrl->mapCtrl()->root()->childCount(), 0);
    // The environment is as it was: still the plain .hdz image under its old name, without pins
    // and without an undo step. The folder has not been made again either.
    EXPECT_TRUE(ctrl->isPlainImage());
    EXPECT_EQ(ctrl->mapFileName(), map);
    EXPECT_EQ(m_stack.count(), commands);
    EXPECT_FALSE(QFileInfo::exists(folder));
}

// A plain image needs no painting: the export writes it at once, in the
// format the chosen name asks for, and says nothing.
TEST_F(MapEditor, AnExportOfAPlainImageWritesItAtOnce)
{
    QTemporaryDir dir;
    const QString source = dir.filePath(QStringLiteral("sky.hdr"));
    {
        QFile file(source);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        // Four by two flat pixels, unencoded (too narrow for run lengths).
        QByteArray bytes("#?RADIANCE\nFORMAT=32-bit_rle_rgbe\n\n-Y 2 +X 4\n");
        const char grey[4] = {100, 110, 120, char(129)};
        // Four by two pixels make eight, four bytes each, to match the size line of the header.
        bytes += QByteArray(grey, 4).repeated(8);
        file.write(bytes);
    }
    hdri::KEnvironmentCtrl *ctrl = m_manager->currentController();
    ASSERT_TRUE(ctrl->setLightingEnvironment(source));
    ASSERT_TRUE(ctrl->isPlainImage());
    QToolButton *exportButton = buttonOf(m_page, m_page->exportAction());
    ASSERT_TRUE(exportButton);
    BoxAnswerer boxes;
    const QString target = dir.filePath(QStringLiteral("out.hdr"));
    answerFileDialog(target);
    QTest::mouseClick(exportButton, Qt::LeftButton);
    // Empty means that no failure was reported; success gives no message either.
    EXPECT_TRUE(boxes.texts.isEmpty()) << boxes.texts.join('|').toStdString();
    QFile written(target);
    ASSERT_TRUE(written.open(QIODevice::ReadOnly));
    const QByteArray bytes = written.readAll();
    EXPECT_TRUE(bytes.startsWith("#?")) << bytes.left(40).toStdString();
    // The size line of the source appears again in the written header, so the image kept its 4 x 2
    // pixels.
    EXPECT_TRUE(bytes.contains("-Y 2 +X 4")) << bytes.left(80).toStdString();
}

TEST_F(MapEditor, TheCanvasShowsThePinsAndMovesIntoItsOwnWindowAndBack)
{
    hdri::KMapCtrl *map = m_manager->currentController()->mapCtrl();
    press("map.addPin");
    ASSERT_EQ(map->root()->childCount(), 1);
    hdri::EnvironmentScene *scene = m_page->canvasScene();
    EXPECT_TRUE(scene->itemFor(map->root()->child(0)));
    hdri::EnvironmentView *view = m_page->canvasView();
    EXPECT_EQ(view->scene(), scene);
    // While docked, the canvas belongs to the page's window. The checks below follow this one view
    // object through the moves, so it is moved and not built anew.
    EXPECT_EQ(view->window(), m_page->window());

    QToolButton *canvasButton = nullptr;
    for (QToolButton *b : m_page->findChildren<QToolButton *>())
        if (b->defaultAction() == m_page->canvasAction())
            canvasButton = b;
    ASSERT_TRUE(canvasButton);
    QTest::mouseClick(canvasButton, Qt::LeftButton);
    hdri::EnvironmentViewWidget *window = m_page->canvasWindow();
    ASSERT_TRUE(window);
    EXPECT_EQ(view->window(), window);
    EXPECT_TRUE(m_page->canvasAction()->isChecked());
    // The tab with index 1 is in front once the canvas has moved out.
    EXPECT_EQ(m_page->tabs()->currentIndex(), 1);

    // The window's close button docks the canvas again.
    window->close();
    // Checked straight after close(), without running events: the page forgets the window and
    // takes the view back within the call.
    EXPECT_EQ(m_page->canvasWindow(), nullptr);
    EXPECT_EQ(view->window(), m_page->window());
    EXPECT_FALSE(m_page->canvasAction()->isChecked());
    EXPECT_EQ(view->scene(), scene);
    // And the button opens it again.
    QTest::mouseClick(canvasButton, Qt::LeftButton);
    ASSERT_TRUE(m_page->canvasWindow());
    // The button is checked while the window is open, so a second click docks the canvas, with the
    // same result as closing the window.
    QTest::mouseClick(canvasButton, Qt::LeftButton);
    EXPECT_EQ(m_page->canvasWindow(), nullptr);
    EXPECT_EQ(view->window(), m_page->window());
}

} // namespace

namespace {

TEST_F(MapEditor, TheTreesLockMarksAndMenuActOnTheirRow)
{
    m_page->editHdri();
    hdri::KMapCtrl *map = m_manager->currentController()->mapCtrl();
    press("map.addPin");
    press("map.addPin");
    ASSERT_EQ(map->root()->childCount(), 2);
    auto *model = map->itemModel();
    const hdri::ConstElementPtr first = map->root()->child(0), second = map->root()->child(1);
    QTreeView *tree = editor()->tree();

    const int steps = m_stack.index();
    // Clicks the mark of the first pin's row and then looks at both pins, since a mark that acted
    // on the current element could lock the other one.
    clickLockMark(tree, model->indexOf(first));
    EXPECT_TRUE(first->isLocked());
    EXPECT_FALSE(second->isLocked());
    EXPECT_EQ(m_stack.index(), steps + 1);

    // Works out the position at each use, as rows move when a pin is added or the tree scrolls.
    const auto at = [&](const hdri::ConstElementPtr &e) { return tree->visualRect(model->indexOf(e)).center(); };
    // The first pin is locked by now: unlocking and duplicating stay possible, the rest is shown
    // but disabled.
    EXPECT_EQ(menuAt(tree, at(first)), (QStringList{"Unlock", "Duplicate", "-Delete", "-Hide", "-Rename",
                                                    "-Set Highlight"}));
    EXPECT_EQ(menuAt(tree, at(second)),
              (QStringList{"Lock", "Duplicate", "Delete", "Hide", "Rename", "Set Highlight"}));
    // Used here for what it picks; the entries it returns were compared just before.
    menuAt(tree, at(second), QStringLiteral("Duplicate"));
    EXPECT_EQ(map->root()->childCount(), 3);
    // The background takes no highlight and no name.
    EXPECT_EQ(menuAt(tree, tree->visualRect(model->backgroundIndex()).center()).filter("Highlight").size(), 0);

    // With two rows selected there is no menu.
    clickRow(model->indexOf(second));
    tree->scrollTo(model->indexOf(first));
    // With Control held the click adds the first pin to the selection and does not replace the
    // second one.
    QTest::mouseClick(tree->viewport(), Qt::LeftButton, Qt::ControlModifier, at(first));
    ASSERT_TRUE(map->hasMultipleSelection());
    EXPECT_EQ(menuAt(tree, at(second)), QStringList{"<no menu>"});

    // The lock mark still acts on its own row with several rows selected, although the menu does
    // not open.
    clickLockMark(tree, model->indexOf(first));
    EXPECT_FALSE(first->isLocked());
}

TEST_F(MapEditor, TheToolbarHoldsThePagesButtonsAtTheStylesIconSize)
{
    m_page->editHdri();
    const char *order[] = {"map.addPin", "map.addGradientPin", "map.addImagePin", "map.addCopyPin"};
    QList<QAction *> expected;
    for (const char *name : order)
        expected << act(name);
    // Four actions of the map editor and five of the page, nine in the order the toolbar is to
    // show them.
    expected << m_page->extractAction() << m_page->generateAction() << m_page->canvasAction()
             << m_page->libraryAction() << m_page->exportAction();
    QToolBar *bar = editor()->findChild<QToolBar *>(QStringLiteral("EnvMapEditorToolBar"));
    ASSERT_TRUE(bar);
    QList<QAction *> shown;
    const int side = bar->style()->pixelMetric(QStyle::PM_ToolBarIconSize);
    // findChildren() goes through the buttons in child order, so the comparison at the end covers
    // the order as well as missing or doubled buttons.
    for (QToolButton *b : bar->findChildren<QToolButton *>()) {
        // Leaves out buttons without a default action, as a toolbar may have for itself, and those
        // of other actions.
        if (!b->defaultAction() || !expected.contains(b->defaultAction()))
            continue;
        shown << b->defaultAction();
        EXPECT_EQ(b->iconSize(), QSize(side, side)) << b->defaultAction()->text().toStdString();
    }
    EXPECT_EQ(shown, expected);
}

} // namespace
