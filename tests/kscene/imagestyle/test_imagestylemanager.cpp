// The image-style manager on the real style module of a running engine
// host (cube fixture): list model, current style, store records and the
// order of signals through create, edit, type change and delete, and back
// and forth through the undo stack. Also the style objects and the tone
// curve model they carry.
#include <gtest/gtest.h>

#include <QtCore/QEvent>
#include <QtCore/QMetaType>
#include <QtCore/QVariant>
#include <QtGui/QStandardItemModel>

#include <cmath>
#include <memory>

#include "kscene/engine/krtengine.h"
#include "kscene/imagestyle/imagestylemodule.h"
#include "kscene/imagestyle/kimagestyle.h"
#include "kscene/imagestyle/kimagestylecommands.h"
#include "kscene/imagestyle/kimagestylemanager.h"
#include "kscene/imagestyle/ktonecurve.h"
#include "rtapi/values/vyrcolorconv.h"
#include "support/qtapp.h"
#include "support/testsupport.h"
#include "vyrcore/kundostack.h"

using namespace vyr;
using namespace vyrImageStyle;

namespace {

// Runs the manager against the style module of a live engine host. An edit goes from the manager
// or a style object into the module's store, while a switch of the current style is only requested
// and takes effect in deliver(). Each manager signal is appended to m_log as text, so a test
// compares the order of signals as one string. The tests read the store through record() and the
// list through rows(), which shows whether the two sides agree.
class StyleManager : public testing::Test {
protected:
    void SetUp() override
    {
        // Qt needs an application object before events are sent or widgets created.
        testsupport::widgetApp();
        m_module = std::make_shared<ImageStyleModule>();
        const std::string scene = testsupport::fixturePath("scenes/cube.qsn");
        m_engine.setVersion(9, 0, 0);
        m_engine.setApplicationPath(testsupport::binaryDir() + "/test_imagestylemanager");
        m_engine.setSceneFile(scene);
        // The module has to be registered before init so that it takes part in the scene load and
        // setup below.
        m_engine.addModule(m_module);
        ASSERT_EQ(m_engine.init(), VYR_RT_SUCCESS);
        ASSERT_EQ(m_engine.loadScene(scene), VYR_RT_SUCCESS);
        ASSERT_EQ(m_engine.setupScene(), VYR_RT_SUCCESS);
        m_manager = std::make_unique<KImageStyleManager>();
        m_manager->setUndoStack(&m_stack);
        m_manager->setStyleApi(m_module);
        // The signals are connected before reload, and the log is cleared at the end of SetUp, so
        // that a test starts with an empty log whatever reload reported.
        QObject::connect(m_manager.get(), &IImageStyleManager::currentStyleChanged,
                         [this](ImageStyleId id) { m_log += "current " + std::to_string(id.value) + ";"; });
        QObject::connect(m_manager.get(), &IImageStyleManager::currentStyleModified,
                         [this] { m_log += "modified;"; });
        QObject::connect(m_manager.get(), &IImageStyleManager::imageStyleUserDeleted,
                         [this](ImageStyleId id) { m_log += "deleted " + std::to_string(id.value) + ";"; });
        QObject::connect(m_manager.get(), &IImageStyleManager::imageStyleTypeChange,
                         [this](ImageStyleId a, ImageStyleId b) {
                             m_log += "type " + std::to_string(a.value) + ">" + std::to_string(b.value) + ";";
                         });
        m_manager->reload();
        // Scene setup leaves the cube scene with exactly one style, so there is a current style to
        // fall back to when later ones are deleted.
        ASSERT_EQ(m_manager->styleCount(), 1);
        m_first = m_manager->currentStyle();
        ASSERT_TRUE(m_first);
        m_log.clear();
    }
    void TearDown() override
    {
        // The manager goes first: it works on the module, which belongs to the engine that is
        // about to shut down.
        m_manager.reset();
        m_engine.exit();
    }

    // The engine delivers the switch the manager asked for, and tells it.
    void deliver()
    {
        // The order matters: the module makes the switch while the feedback events are processed,
        // and only then can the manager find the new current style when it gets its event.
        // sendEvent runs the handler before it returns, so the event can live on the stack.
        m_engine.processFeedbackEvents();
        QEvent e(QEvent::Type(10007));
        QCoreApplication::sendEvent(m_manager.get(), &e);
    }

    // Delivers what is pending first, so the text holds the immediate signals followed by those of
    // the switch. The log is emptied afterwards, so each expectation covers only what happened
    // since the last call.
    std::string takeLog()
    {
        deliver();
        std::string s = m_log;
        m_log.clear();
        return s;
    }

    // Reads the module's own copy by id. It also works for deleted styles, whose records stay in
    // the store with a mark.
    ImageStyleData record(ImageStyleId id)
    {
        ImageStyleData r;
        EXPECT_TRUE(m_module->style(id.value, &r));
        return r;
    }

    // The ids in list order, looked up through the model, so a wrong row or a stale item shows up
    // as well as a wrong count.
    std::vector<ImageStyleId> rows() const
    {
        std::vector<ImageStyleId> ids;
        for (int r = 0; r < m_manager->styleCount(); ++r)
            ids.push_back(m_manager->styleAt(m_manager->model()->index(r, 0))->id());
        return ids;
    }

    std::string s(ImageStyleId id) { return std::to_string(id.value); }

    KRTEngine m_engine;
    std::shared_ptr<ImageStyleModule> m_module;
    KUndoStack m_stack;
    std::unique_ptr<KImageStyleManager> m_manager;
    // Borrowed from the manager; valid until TearDown resets it.
    KImageStyle *m_first = nullptr;
    std::string m_log;
};

} // namespace

// Four undo steps in a row: create b, edit its exposure, change its type (which makes c) and
// delete c. The test then walks back through all of them and forward again, and checks signals,
// list and store after the steps. Styles a, b and c keep their ids throughout, which the commands
// depend on to find their records again.
TEST_F(StyleManager, CreateEditRetypeDeleteThenUndoAndRedoEverything)
{
    const ImageStyleId a = m_first->id();
    EXPECT_EQ(m_manager->model()->headerData(0, Qt::Horizontal).toString(), "Image Styles");

    auto *filmic = qobject_cast<KImageFilmicStyle *>(m_manager->createFilmicStyle());
    ASSERT_TRUE(filmic);
    const ImageStyleId b = filmic->id();
    EXPECT_EQ(takeLog(), "current " + s(b) + ";");
    EXPECT_EQ(rows(), (std::vector<ImageStyleId>{a, b}));
    EXPECT_EQ(m_module->currentStyle(), b.value);
    EXPECT_EQ(*record(b).name(), "Image Style 1");
    EXPECT_EQ(m_stack.undoText(), "Create 'Image Style 1' (Filmic)");

    // The value before the edits, kept because a single undo has to bring it back from 1.5.
    const float before = record(b).value(StyleExposure).f;
    for (float e : {0.5f, 1.0f, 1.5f})
        filmic->setExposure(e);
    // Each of the three edits reports twice when it is made, whereas undoing or redoing the merged
    // step reports once.
    EXPECT_EQ(takeLog(), "modified;modified;modified;modified;modified;modified;");
    EXPECT_EQ(record(b).value(StyleExposure).f, 1.5f);
    // One step for the creation and one for the three edits together.
    EXPECT_EQ(m_stack.count(), 2) << "the three edits merged";

    // A type change does not convert the style in place: it makes a new one with a new id in the
    // same row and marks the old record as deleted. Pointers to the old style no longer mean the
    // current one.
    m_manager->changeStyleType(filmic, 0);
    KImageStyle *basic = m_manager->currentStyle();
    ASSERT_TRUE(basic);
    const ImageStyleId c = basic->id();
    EXPECT_NE(c, b);
    EXPECT_EQ(basic->type(), 0);
    EXPECT_EQ(basic->name(), "Image Style 1");
    // The type signal comes before the current signal, so a listener can map the old id to the new
    // one before the switch arrives.
    EXPECT_EQ(takeLog(), "type " + s(b) + ">" + s(c) + ";current " + s(c) + ";");
    EXPECT_EQ(rows(), (std::vector<ImageStyleId>{a, c}));
    EXPECT_TRUE(record(b).deleted());
    EXPECT_EQ(record(c).type(), ImageStyleBasic);
    EXPECT_EQ(record(c).value(StyleExposure).f, 1.5f) << "shared parameters survive";
    EXPECT_EQ(m_stack.undoText(), "Changed 'Image Style 1' Type To Basic");

    EXPECT_TRUE(m_manager->userDeleteStyle(basic));
    // With the current style deleted, the manager falls back to the remaining one.
    EXPECT_EQ(takeLog(), "deleted " + s(c) + ";current " + s(a) + ";");
    EXPECT_EQ(rows(), (std::vector<ImageStyleId>{a}));
    EXPECT_TRUE(record(c).deleted());
    EXPECT_EQ(m_stack.count(), 4);

    // Back through every step.
    EXPECT_TRUE(m_stack.undo());
    // Undoing a deletion makes the style current again and reports nothing else; there is no
    // signal of its own for the return.
    EXPECT_EQ(takeLog(), "current " + s(c) + ";");
    EXPECT_EQ(rows(), (std::vector<ImageStyleId>{a, c}));
    EXPECT_FALSE(record(c).deleted());
    EXPECT_TRUE(m_stack.undo());
    // The undone type change reports the ids the other way round, and the deleted marks of the two
    // records swap.
    EXPECT_EQ(takeLog(), "type " + s(c) + ">" + s(b) + ";current " + s(b) + ";");
    EXPECT_EQ(rows(), (std::vector<ImageStyleId>{a, b}));
    EXPECT_TRUE(record(c).deleted());
    EXPECT_FALSE(record(b).deleted());
    EXPECT_TRUE(m_stack.undo());
    EXPECT_EQ(takeLog(), "modified;");
    // One undo takes back all three edits, in the store and in the style object. The filmic
    // pointer from the start is usable again because the undo brought back that very style.
    EXPECT_EQ(record(b).value(StyleExposure).f, before);
    EXPECT_EQ(filmic->exposure(), before);
    EXPECT_TRUE(m_stack.undo());
    // Undoing a creation looks like a deletion by the user to the listeners.
    EXPECT_EQ(takeLog(), "deleted " + s(b) + ";current " + s(a) + ";");
    EXPECT_EQ(rows(), (std::vector<ImageStyleId>{a}));
    EXPECT_TRUE(record(b).deleted());
    EXPECT_EQ(m_module->currentStyle(), a.value);

    // And forward again.
    EXPECT_TRUE(m_stack.redo());
    EXPECT_EQ(takeLog(), "current " + s(b) + ";");
    EXPECT_EQ(rows(), (std::vector<ImageStyleId>{a, b}));
    EXPECT_TRUE(m_stack.redo());
    EXPECT_EQ(takeLog(), "modified;");
    EXPECT_EQ(record(b).value(StyleExposure).f, 1.5f);
    EXPECT_TRUE(m_stack.redo());
    // Redo brings back c under its old id instead of making a third style, so the later delete
    // command still finds its target.
    EXPECT_EQ(takeLog(), "type " + s(b) + ">" + s(c) + ";current " + s(c) + ";");
    EXPECT_TRUE(m_stack.redo());
    EXPECT_EQ(takeLog(), "deleted " + s(c) + ";current " + s(a) + ";");
    EXPECT_EQ(rows(), (std::vector<ImageStyleId>{a}));
    // Same object, not just the same id: the first style was never rebuilt on the way.
    EXPECT_EQ(m_manager->currentStyle(), m_first);

    // Undoing the creation of the only listed style does nothing.
    m_stack.setIndex(0);
    // setIndex(0) takes back all four commands in one go, with no delivery between them, and the
    // first style is still listed.
    EXPECT_EQ(m_manager->styleCount(), 1);
    // The last style in the list cannot be deleted, so there is a current style as long as the
    // manager is filled.
    EXPECT_FALSE(m_manager->userDeleteStyle(m_first));
}

// Follows one style through lock, copy, delete and rename, then tries the lookups with arguments
// that match nothing, and finally uses the undo stack after the manager has been emptied.
TEST_F(StyleManager, LockedStylesRenamesDuplicatesAndLookups)
{
    KImageStyle *second = m_manager->createBasicStyle();
    ASSERT_TRUE(second);
    const QModelIndex index = m_manager->indexOf(second);
    ASSERT_EQ(index.row(), 1);

    second->setLocked(true);
    EXPECT_TRUE(record(second->id()).locked());
    // The item carries the lock under Qt::UserRole and is no longer editable, so the view can show
    // the lock and refuses renaming.
    EXPECT_EQ(index.data(Qt::UserRole).toBool(), true);
    EXPECT_FALSE(m_manager->model()->itemFromIndex(index)->isEditable());
    EXPECT_EQ(m_stack.undoText(), "Lock image style: '" + second->name() + "'");
    KImageStyle *copy = m_manager->duplicateCurrentStyle();
    ASSERT_TRUE(copy);
    EXPECT_TRUE(copy->isLocked()) << "a copy of a locked style is locked";
    EXPECT_EQ(copy->name(), "Image Style 2");
    EXPECT_EQ(m_stack.undoText(), "Create 'Image Style 2' from 'Image Style 1'");
    // The first undo removes the copy, the second takes back the lock. The redo after that applies
    // the lock again but not the copy.
    EXPECT_TRUE(m_stack.undo());
    EXPECT_TRUE(m_stack.undo());
    EXPECT_FALSE(second->isLocked());
    EXPECT_FALSE(record(second->id()).locked());
    EXPECT_TRUE(m_stack.redo());
    EXPECT_TRUE(second->isLocked());
    // A locked style is deleted all the same (with a warning).
    EXPECT_TRUE(m_manager->userDeleteStyle(second));
    EXPECT_EQ(m_manager->styleCount(), 1);
    // Locking a style does not get in the way of bringing it back after a deletion.
    EXPECT_TRUE(m_stack.undo());
    EXPECT_EQ(m_manager->styleCount(), 2);

    // Renaming through the model is one undo step and reaches the store.
    m_manager->model()->item(1)->setText("Night");
    // Editing the item's text is what a view does after in-place editing; the change travels from
    // the item to the style object and on to the store.
    EXPECT_EQ(second->name(), "Night");
    EXPECT_EQ(*record(second->id()).name(), "Night");
    EXPECT_EQ(m_stack.undoText(), "Image Style Rename ('Image Style 1' to 'Night')");
    EXPECT_TRUE(m_stack.undo());
    EXPECT_EQ(second->name(), "Image Style 1");
    // The undo has to write the item's text as well, and that must not count as another rename by
    // the user.
    EXPECT_EQ(m_manager->model()->item(1)->text(), "Image Style 1");
    EXPECT_EQ(*record(second->id()).name(), "Image Style 1");
    // Without an undo stack the store hears of the rename all the same.
    m_manager->setUndoStack(nullptr);
    m_manager->model()->item(1)->setText("Day");
    EXPECT_EQ(*record(second->id()).name(), "Day");

    EXPECT_EQ(m_manager->styleById(second->id()), second);
    EXPECT_EQ(m_manager->styleById(ImageStyleId(12345)), nullptr);
    EXPECT_EQ(m_manager->styleAt(QModelIndex()), nullptr);
    QStandardItemModel other(3, 1);
    // The index is valid in its own model, and row 0 exists in the manager's list too. Only a
    // check of the model keeps it from giving the first style.
    EXPECT_EQ(m_manager->styleAt(other.index(0, 0)), nullptr);
    EXPECT_FALSE(m_manager->indexOf(nullptr).isValid());

    // After clear every command does nothing.
    m_manager->setUndoStack(&m_stack);
    // The stack outlives the styles its commands refer to, so each command has to look up its
    // style and do nothing when there is none.
    m_manager->clear();
    EXPECT_EQ(m_manager->styleCount(), 0);
    EXPECT_EQ(m_manager->currentStyle(), nullptr);
    ASSERT_TRUE(m_stack.canRedo());
    EXPECT_FALSE(m_stack.redo()) << "the rename's style is gone";
    // The loop ends only because a command that finds no style still leaves the undo side of the
    // stack.
    while (m_stack.canUndo())
        m_stack.undo();
    EXPECT_EQ(m_manager->styleCount(), 0);
}

// A histogram is handed to the style with the given id. Setting the same one twice reports twice,
// since the pointer is not compared, and an unknown id is dropped: two signals from three calls.
TEST_F(StyleManager, HistogramsAndEngineSwitches)
{
    KImageStyle *second = m_manager->createFilmicStyle();
    int seen = 0;
    QObject::connect(second, &KImageStyle::histogramChanged, [&](KImageStyle *) { ++seen; });
    auto h = std::make_shared<Histogram>();
    m_manager->setHistogram(second->id(), h);
    m_manager->setHistogram(second->id(), h);
    m_manager->setHistogram(ImageStyleId(999), h);
    EXPECT_EQ(seen, 2);
    EXPECT_EQ(second->histogram(), h);
    // Delivers the switch still pending from createFilmicStyle, so that the next delivery holds
    // only the one made on the module.
    deliver();
    // A switch made on the engine side alone is followed.
    m_module->setCurrentStyle(m_first->id().value);
    // Drops the entries of the creation; the expectation below is about the engine's switch alone.
    m_log.clear();
    deliver();
    EXPECT_EQ(m_manager->currentStyle(), m_first);
    EXPECT_EQ(m_log, "current " + s(m_first->id()) + ";");
    EXPECT_EQ(m_manager->createRealtimeView(nullptr), nullptr);

    // The id travels by name through queued signals; a default one is none.
    const int type = QMetaType::type("vyr::ImageStyleId");
    // The lookup by name must give the same type as the C++ type; a queued connection relies on
    // that name.
    ASSERT_EQ(type, qMetaTypeId<ImageStyleId>());
    EXPECT_EQ(QMetaType::sizeOf(type), 4);
    // A QVariant built without data holds a default-constructed id, and -1 stands for no style.
    EXPECT_EQ(QVariant(type, nullptr).value<ImageStyleId>().value, -1);
    ImageStyleId queued;
    // A queued slot gets a copy of the id stored in an event, which Qt can only make for a
    // registered type. The lambda runs in processEvents below, so queued holds the default until
    // then.
    QObject::connect(m_manager.get(), &IImageStyleManager::currentStyleChanged, m_manager.get(),
                     [&](ImageStyleId id) { queued = id; }, Qt::QueuedConnection);
    m_manager->switchToStyle(second);
    QCoreApplication::processEvents();
    EXPECT_EQ(queued, second->id());
}

// The style objects work without engine and manager. Setters compare and signal, pullParameters
// goes from the record to the fields and pushParameters the other way, and the filmic style keeps
// a curve model in step with its own curve.
TEST(ImageStyleObjects, SettersPullPushAndTheToneCurveModel)
{
    testsupport::widgetApp();
    KImageFilmicStyle style("Look", ImageStyleId(7));
    int modified = 0, renamed = 0;
    QObject::connect(&style, &KImageStyle::styleModified, [&](KImageStyle *) { ++modified; });
    QObject::connect(&style, &KImageStyle::imageStyleRenamed, [&](KImageStyle *, QString old) {
        EXPECT_EQ(old, "Look");
        ++renamed;
    });
    style.setExposure(0.0f);
    EXPECT_EQ(modified, 0) << "same value";
    // NaN differs from itself, so the comparison in the setter lets both calls through.
    style.setExposure(NAN);
    style.setExposure(NAN);
    EXPECT_EQ(modified, 2) << "NaN always counts as a change";
    // Renaming to the same name is silent; only the second call reports, and it passes the old
    // name along.
    style.setName("Look");
    style.setName("Dusk");
    EXPECT_EQ(renamed, 1);

    ImageStyleData r(ImageStyleFilmic);
    r.setName(std::string("Other"));
    r.setFloat(StyleCurveMidtone, -3.0f);
    r.setFloat(StyleCurveHighlight, -3.0f);
    style.setStyleData(r);
    // The style keeps its own name: the one in the record is replaced when the data is set.
    EXPECT_EQ(*style.styleData().name(), "Dusk");
    modified = 0;
    style.pullParameters();
    // A pull changes many fields but reports once.
    EXPECT_EQ(modified, 1);
    // Both keys hold -3. The midtone is limited to -1, while the highlight may go that low.
    EXPECT_EQ(style.curveMidtone(), -1.0f);
    EXPECT_EQ(style.curveHighlight(), -3.0f);
    EXPECT_EQ(style.bloomRadius(), 0.0f) << "an absent key pulls its none value";
    EXPECT_EQ(style.toneCurveModel()->toneCurve(), style.toneCurve());
    style.setFrontplatePath("plate.png");
    style.pushParameters();
    EXPECT_EQ(*style.styleData().value(StyleFrontplatePath).string, "plate.png");

    // A curve widget's edit reaches the style once.
    modified = 0;
    KToneCurve *model = style.toneCurveModel();
    model->setPoint(2, QPointF(99, model->point(2).y() + 0.05));
    EXPECT_EQ(modified, 1);
    EXPECT_EQ(style.toneCurve(), model->toneCurve());

    KToneCurve zero;
    // The control points of the default curve all lie on the line y = x, so the same table serves
    // both coordinates.
    const double d[] = {0.2673, 0.4950, 0.7607, 1.0, 1.3015};
    for (int i = 0; i < 5; ++i) {
        EXPECT_NEAR(zero.point(i).x(), d[i], 1e-3);
        EXPECT_NEAR(zero.point(i).y(), d[i], 1e-3);
    }
    EXPECT_EQ(zero.point(5), QPointF(0, 0));
    int changed = 0;
    QObject::connect(&zero, &KCurveModel::changed, [&] { ++changed; });
    // An equal curve is refused without a signal; the count of 1 below comes from setPoint alone.
    EXPECT_FALSE(zero.setToneCurve(ToneCurve()));
    zero.setPoint(1, zero.point(1));
    EXPECT_EQ(changed, 1) << "setPoint always reports";
    const QPainterPath path = zero.path(QRectF(0, 0, 1, 1));
    // The path has 512 points at i / 512 of the width, so the last one is at 511 / 512 and not at
    // the right edge.
    EXPECT_EQ(path.elementCount(), 512);
    EXPECT_NEAR(path.elementAt(511).x, 511.0 / 512.0, 1e-9);
    ToneCurve steep;
    steep.setHighlight(1.0f);
    zero.setToneCurve(steep);
    // Past the white the curve is a straight line. A highlight of 1 makes it rise by 2 over a
    // distance of 1, twice the slope of the default curve.
    EXPECT_NEAR(zero.evaluate(3.0) - zero.evaluate(2.0), 2.0, 1e-5);
}
