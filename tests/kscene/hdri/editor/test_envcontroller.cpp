// The environment controller: every setting as a state command (which kinds
// merge, equal values, locks, no stack, a command outliving the list), the
// lock, the backplate, the display image and the document's reports.
#include <QtTest/QSignalSpy>

#include <cmath>
#include <functional>
#include <limits>

#include "editorfixture.h"
#include "kscene/hdri/editor/commands/commandids.h"
#include "vyrcore/kcolor.h"
#include "vyrcore/kimagecache.h"
#include "vyrwidgets/dialogs/kmessagebox.h"

using namespace editortest;

namespace {

// One row of the table that drives the test of all settings. The test calls set with 0 and then 1,
// reads the environment back after each call, and takes from merges how many steps to expect and
// what a single undo restores.
struct Setting {
    const char *name;
    KCommandId id;
    // True when a second push of the same kind folds into the step before it, false when each push
    // stays a step of its own.
    bool merges;
    // Sets the first or the second of two values that differ from the
    // default and from each other.
    std::function<void(KEnvironmentCtrl &, int)> set;
    // The value read back as text, to see undo and redo.
    std::function<std::string(const Environment &)> read;
};

// std::to_string writes six decimals, so values are compared as rounded text. The values in the
// table lie much further apart than that.
std::string text(float v) { return std::to_string(v); }
std::string text(const vyrColor &c) { return text(c.r) + "," + text(c.g) + "," + text(c.b); }

// Built on the first call and kept for the rest of the run. A new setting needs just a row here,
// as the test loops over whatever the table holds.
const std::vector<Setting> &settings()
{
    // A switch has two values, so its first call must give the opposite of the default, or the
    // test's check for a change would fail, and its second call returns to the default. Ground
    // shadows start on, hence i == 1; occlusion starts off, hence i == 0. The backplate row reads
    // the background type too, because setting a backplate changes both.
    static const std::vector<Setting> table = {
        {"brightness", CmdEnvironmentBrightness, true, [](KEnvironmentCtrl &c, int i) { c.setGain(1.5f + i); },
         [](const Environment &e) { return text(e.mapGain()); }},
        {"contrast", CmdEnvironmentContrast, true, [](KEnvironmentCtrl &c, int i) { c.setGamma(0.5f + i); },
         [](const Environment &e) { return text(e.mapGamma()); }},
        {"rotation", CmdEnvironmentRotation, true, [](KEnvironmentCtrl &c, int i) { c.setRotation(30.f + i); },
         [](const Environment &e) { return text(e.mapRotation()); }},
        {"height", CmdEnvironmentHeight, true, [](KEnvironmentCtrl &c, int i) { c.setHeight(2.f + i); },
         [](const Environment &e) { return text(e.mapHeight()); }},
        {"size", CmdEnvironmentSize, true, [](KEnvironmentCtrl &c, int i) { c.setSize(40.f + i); },
         [](const Environment &e) { return text(e.mapSizeMeters()); }},
        {"ground shadows", CmdGroundShadows, true, [](KEnvironmentCtrl &c, int i) { c.setGroundShadows(i == 1); },
         [](const Environment &e) { return std::to_string(e.groundShadows()); }},
        {"occlusion", CmdOcclusionGroundShadows, true,
         [](KEnvironmentCtrl &c, int i) { c.setOcclusionShadows(i == 0); },
         [](const Environment &e) { return std::to_string(e.groundOcclusionShadows()); }},
        {"shadow colour", CmdGroundShadowColor, true,
         [](KEnvironmentCtrl &c, int i) { c.setGroundShadowColor(KColor(vyrColor(0.2f * (i + 1), 0, 0))); },
         [](const Environment &e) { return text(e.groundShadowColor()); }},
        {"reflections", CmdGroundReflections, true, [](KEnvironmentCtrl &c, int i) { c.setGroundReflection(i == 0); },
         [](const Environment &e) { return std::to_string(e.groundReflection()); }},
        {"flatten", CmdFlattenGround, true, [](KEnvironmentCtrl &c, int i) { c.setGroundFlatten(i == 0); },
         [](const Environment &e) { return std::to_string(e.groundFlatten()); }},
        {"ground size", CmdGroundSize, true, [](KEnvironmentCtrl &c, int i) { c.setGroundSize(3.f + i); },
         [](const Environment &e) { return text(e.groundSizeMeters()); }},
        {"background", CmdBackground, false,
         [](KEnvironmentCtrl &c, int i) { c.setBackgroundType(i == 0 ? BackgroundColor : BackgroundEnvironment); },
         [](const Environment &e) { return std::to_string(int(e.backgroundType())); }},
        {"background colour", CmdBackgroundColor, true,
         [](KEnvironmentCtrl &c, int i) { c.setBackgroundColor(KColor(vyrColor(0, 0.3f * (i + 1), 0))); },
         [](const Environment &e) { return text(e.backgroundColor()); }},
        {"backplate", CmdBackplate, false,
         [](KEnvironmentCtrl &c, int i) { c.setBackplate(i == 0 ? "plate.jpg" : "other.jpg"); },
         [](const Environment &e) { return e.backplateName() + "/" + std::to_string(int(e.backgroundType())); }},
        {"adjust", CmdAdjustBrightness, true, [](KEnvironmentCtrl &c, int i) { c.setBackplateAdjust(i == 0); },
         [](const Environment &e) { return std::to_string(e.backplateAdjust()); }},
        {"name", CmdEnvironmentName, false,
         [](KEnvironmentCtrl &c, int i) { c.setName(i == 0 ? "Hall" : "Studio"); },
         [](const Environment &e) { return e.name(); }},
        {"lock", CmdEnvironmentLocked, false, [](KEnvironmentCtrl &c, int i) { c.setLocked(i == 0); },
         [](const Environment &e) { return std::to_string(e.isLocked()); }},
    };
    return table;
}

class EnvController : public Document {};

} // namespace

// Two pushes of one kind: merging kinds leave one step whose undo restores
// the value from before the first and whose redo sets the second; the
// others leave two. Ids and the undo of each step match the table.
TEST_F(EnvController, EverySettingIsOneUndoableCommandOfItsKind)
{
    // A locked environment refuses the other settings. Should this call leave a step, the clear at
    // the top of the loop drops it.
    ctrl->setLocked(false);
    for (const Setting &s : settings()) {
        SCOPED_TRACE(s.name);
        // A lock toggled twice would end unlocked; the others start fresh.
        stack.clear();
        const std::string before = s.read(*env);
        s.set(*ctrl, 0);
        const std::string first = s.read(*env);
        EXPECT_NE(first, before) << "the push applied the change";
        s.set(*ctrl, 1);
        const std::string second = s.read(*env);
        // Stops the test on a wrong count, because the lines below index into the stack and step
        // through it.
        ASSERT_EQ(stack.count(), s.merges ? 1 : 2);
        EXPECT_EQ(stack.command(0)->id(), s.id);
        // The value is already the second one, so neither a new step nor a merge may come of this
        // call.
        s.set(*ctrl, 1);
        EXPECT_EQ(stack.count(), s.merges ? 1 : 2) << "an equal value builds no command";
        // Contrast goes from its default to 0.5 and then 1.5 in one merged step, so this undo
        // returns to the default. The name goes to Hall and then Studio in two steps, so it
        // returns to Hall.
        stack.undo();
        EXPECT_EQ(s.read(*env), s.merges ? before : first);
        stack.redo();
        EXPECT_EQ(s.read(*env), second);
        // Undoes whatever is left, one step or two, so that the next row meets the defaults again.
        // Without it a colour background would still be set when the backplate row begins.
        stack.setIndex(0);
        EXPECT_EQ(s.read(*env), before);
    }
}

TEST_F(EnvController, MergingFollowsTheObjectAndTheStack)
{
    // A worked example.
    ctrl->setGain(1.5f);
    ctrl->setGain(2.0f);
    ASSERT_EQ(stack.count(), 1);
    EXPECT_EQ(stack.undoText(), "Environment Brightness");
    // The merged step remembers the gain from before the first call, so the undo goes from 2.0 to
    // 1.0 and skips 1.5.
    stack.undo();
    EXPECT_FLOAT_EQ(env->mapGain(), 1.0f);
    stack.redo();
    EXPECT_FLOAT_EQ(env->mapGain(), 2.0f);

    // Another environment's brightness is a step of its own.
    const EnvironmentPtr other = Environment::create(EnvironmentId(2));
    // Two controllers share one stack here, so steps with the same id but different environments
    // end up next to each other.
    KEnvironmentCtrl second(other, nullptr);
    second.setUndoStack(&stack);
    second.setGain(3.0f);
    // The top step now belongs to the other environment, so this gain cannot join the earlier one
    // further down: one step, one for the other environment and this one make three.
    ctrl->setGain(2.5f);
    EXPECT_EQ(stack.count(), 3);

    // Without a stack the push applies at once and nothing stays.
    KEnvironmentCtrl free(Environment::create(EnvironmentId(3)), nullptr);
    free.setGain(4.0f);
    EXPECT_FLOAT_EQ(free.environment()->mapGain(), 4.0f);
    EXPECT_EQ(stack.count(), 3);
}

TEST_F(EnvController, RefusedEditsBuildNoCommand)
{
    // Numbers that are not finite would spread into every painting.
    const float nan = std::numeric_limits<float>::quiet_NaN(), inf = std::numeric_limits<float>::infinity();
    ctrl->setGain(nan);
    ctrl->setRotation(inf);
    // One channel that is not finite is enough to refuse the whole colour.
    ctrl->setGroundShadowColor(KColor(vyrColor(nan, 0, 0)));
    EXPECT_EQ(stack.count(), 0);
    EXPECT_FLOAT_EQ(env->mapGain(), 1.0f);
    // A backplate background needs a backplate.
    {
        testsupport::MessageCapture messages;
        ctrl->setBackgroundType(BackgroundBackplate);
    }
    EXPECT_EQ(env->backgroundType(), BackgroundEnvironment);
    EXPECT_EQ(stack.count(), 0);

    // Locked: nothing changes, but the lock itself is the way out.
    ctrl->setLocked(true);
    ASSERT_EQ(stack.count(), 1);
    ctrl->setGain(1.5f);
    ctrl->setName("Locked");
    // The gain is still the default and the count is still 1, so both edits were refused before a
    // command was built.
    EXPECT_FLOAT_EQ(env->mapGain(), 1.0f);
    EXPECT_EQ(stack.count(), 1);
    ctrl->setLocked(false);
    EXPECT_FALSE(env->isLocked());
    // Locking and unlocking do not merge, so the unlock is a second step.
    EXPECT_EQ(stack.count(), 2);
    EXPECT_EQ(stack.undoText(), "Environment Locked");

    // Without a stack the lock changes and leaves no step.
    ctrl->setUndoStack(nullptr);
    ctrl->setLocked(true);
    EXPECT_TRUE(env->isLocked());
    // The controller no longer knows the stack, which keeps its two steps while the lock changes
    // directly.
    EXPECT_EQ(stack.count(), 2);
}

TEST_F(EnvController, ACommandKeepsItsEnvironment)
{
    ctrl->setGain(2.0f);
    // Watches the environment without keeping it alive, so that expired() tells when the last
    // owner has gone.
    const std::weak_ptr<Environment> watched = env;
    // Both the controller and the fixture's own pointer must go, or the environment would live on
    // through them and prove nothing about the command.
    ctrl.reset();
    env.reset();
    ASSERT_FALSE(watched.expired()) << "the step holds it";
    // Works with the controller already destroyed, so the command may reach the environment but
    // must not need its controller.
    stack.undo();
    EXPECT_FLOAT_EQ(watched.lock()->mapGain(), 1.0f);
    // Dropping the step drops the last reference, so the command is not part of a cycle that would
    // keep the environment forever.
    stack.clear();
    EXPECT_TRUE(watched.expired());
}

TEST_F(EnvController, TheLockQuestionUnlocksOnYes)
{
    // False means the edit may go on, true that the environment is still locked and the caller has
    // to stop.
    EXPECT_FALSE(ctrl->checkLocked(nullptr));
    ctrl->setLocked(true);
    std::vector<KMessageBox::Request> asked;
    QMessageBox::StandardButton answer = QMessageBox::No;
    // The hook takes answer by reference, so changing the variable further down changes the next
    // reply without setting a new hook.
    KMessageBox::setAnswerHook([&](const KMessageBox::Request &r) {
        asked.push_back(r);
        return answer;
    });
    EXPECT_TRUE(ctrl->checkLocked(nullptr));
    EXPECT_TRUE(env->isLocked());
    answer = QMessageBox::Yes;
    EXPECT_FALSE(ctrl->checkLocked(nullptr));
    EXPECT_FALSE(env->isLocked());
    // The hook refers to locals of this test and is not tied to an object, so it has to be taken
    // out before they go. It comes before the assertion below, which could leave the test early.
    KMessageBox::setAnswerHook({});
    ASSERT_EQ(asked.size(), 2u);
    EXPECT_EQ(asked[0].title, "Environment Locked");
    EXPECT_EQ(asked[0].text,
              "This environment (Environment) is locked and cannot be changed. Would you like to unlock?");
    // No is the default button, so accepting the box without choosing leaves the lock on.
    EXPECT_EQ(asked[0].defaultButton, QMessageBox::No);
}

TEST_F(EnvController, TheBackplateSwitchesTheBackgroundAndClearsBackToTheEnvironment)
{
    QSignalSpy plates(ctrl.get(), &KEnvironmentCtrl::backplateChanged);
    testsupport::TempDir dir;
    const QString file = QString::fromStdString(dir.file("plate.png"));
    QImage picture(300, 150, QImage::Format_RGB32);
    picture.fill(Qt::red);
    ASSERT_TRUE(picture.save(file));
    KImageCache cache;
    // The controller gets a plain pointer to a local cache, which is why the last line of the test
    // takes it away again before the cache is destroyed.
    ctrl->setImageCache(&cache);

    ctrl->setBackplate(file);
    EXPECT_EQ(env->backgroundType(), BackgroundBackplate);
    ASSERT_EQ(plates.count(), 1);
    // The second argument of the signal is the size of the picture in pixels, not that of the
    // thumbnail.
    EXPECT_EQ(plates.at(0).at(1).toSize(), QSize(300, 150));
    EXPECT_EQ(ctrl->backplateSize(), QSize(300, 150));
    // The picture is 300 wide, so it has to be scaled down to fit.
    EXPECT_LE(ctrl->backplateThumbnail().width(), 224);
    EXPECT_FALSE(ctrl->backplateThumbnail().isNull());
    ctrl->setBackplate(file);
    EXPECT_EQ(stack.count(), 1) << "already shown";

    ctrl->setBackgroundType(BackgroundColor);
    // The name is unchanged but the background shows a colour, so this call is a real change:
    // plate, colour and plate again make three steps.
    ctrl->setBackplate(file);
    EXPECT_EQ(env->backgroundType(), BackgroundBackplate) << "the same file shows again";
    EXPECT_EQ(stack.count(), 3);

    // A null string takes the name away and also leaves the backplate background, which could not
    // stand without a plate.
    ctrl->setBackplate(QString());
    EXPECT_EQ(env->backplateName(), "");
    EXPECT_EQ(env->backgroundType(), BackgroundEnvironment);
    // Both signals come from the two calls that showed the plate.
    EXPECT_EQ(plates.count(), 2) << "clearing tells nothing";
    ctrl->setImageCache(nullptr);
}

TEST_F(EnvController, TheDisplayImageIsCappedSampledAndRootEncoded)
{
    EXPECT_TRUE(ctrl->image().isNull());
    QSignalSpy images(ctrl.get(), &KEnvironmentCtrl::imageChanged);
    const struct {
        int w, h;
        // The sizes fit a cap on each side by itself, 1024 wide and 512 high: 3000 x 100 keeps its
        // 100 rows and becomes 1024 x 100, so the proportions are not kept.
        QSize shown;
    } sizes[] = {{2048, 1024, {1024, 512}}, {512, 256, {512, 256}}, {3000, 100, {1024, 100}}};
    for (const auto &s : sizes) {
        EnvironmentImagePtr painted = EnvironmentImage::create(s.w, s.h);
        // Blue is negative in the left half and NaN in the right, so one pixel near each edge
        // covers both cases.
        for (int y = 0; y < s.h; ++y)
            for (int x = 0; x < s.w; ++x)
                painted->at(x, y) = vyrColor(1.0f, 0.25f, x < s.w / 2 ? -1.f : std::nanf(""));
        ctrl->setPaintedImage(painted);
        const QImage shown = ctrl->image();
        EXPECT_EQ(shown.size(), s.shown);
        const QRgb p = shown.pixel(1, 1), q = shown.pixel(shown.width() - 1, 1);
        EXPECT_EQ(qRed(p), 255);
        // The square root of 0.25 is 0.5, and 0.5 * 255 = 127.5 is cut down to 127, not rounded
        // up.
        EXPECT_EQ(qGreen(p), 127);
        EXPECT_EQ(qBlue(p), 0) << "negative shows black";
        EXPECT_EQ(qBlue(q), 0) << "NaN shows black";
    }
    EXPECT_EQ(images.count(), 3);
    // Nearest samples: shown column x reads source column
    // floor((W - 1) * x / w), so the last shown column reads 2045, not 2047.
    EnvironmentImagePtr ramp = EnvironmentImage::create(2048, 2);
    // A single source column is lit, so red in the last shown column proves which one was read. A
    // scale that averaged or took column 2047 would not give 255.
    for (int x = 0; x < 2048; ++x)
        ramp->at(x, 0) = ramp->at(x, 1) = vyrColor(x == 2045 ? 1.f : 0.f, 0, 0);
    ctrl->setPaintedImage(ramp);
    EXPECT_EQ(qRed(ctrl->image().pixel(1023, 0)), 255) << "floor(2047 * 1023 / 1024) = 2045";
    // Two calls return the same QImage data, so the conversion runs once for each painted image
    // and not on each read.
    EXPECT_EQ(ctrl->image().cacheKey(), ctrl->image().cacheKey()) << "built once";
}

// A changed group reports every element below it first, nested groups
// through their own elements, and then itself; then one change.
TEST_F(EnvController, AChangedGroupReportsItsPinsThenItself)
{
    const GroupPtr group = groupIn(env->map()->root(), "G");
    pinIn(group, "A");
    const GroupPtr inner = groupIn(group, "Inner");
    pinIn(inner, "B");
    pinIn(inner, "C");
    std::vector<std::string> reported;
    QObject::connect(map, &KMapCtrl::elementChanged, [&](const ConstElementPtr &e) {
        // The kind is checked before the static cast, which would be undefined for any other
        // element. Such an element shows up as a question mark and fails the comparison.
        reported.push_back(e->kind() == 0 || e->kind() == 1 ? static_cast<const DrawElement &>(*e).name() : "?");
    });
    QSignalSpy changes(ctrl.get(), &KEnvironmentCtrl::changed);
    group->setEnabled(false);
    // Inner is missing on purpose: its pins B and C are reported in its place, and the one group
    // in the list is the one that changed.
    EXPECT_EQ(reported, (std::vector<std::string>{"A", "B", "C", "G"}));
    ASSERT_EQ(changes.count(), 1);
    // The argument marks an interactive change. Enabling a group is not one, dragging the rotation
    // below is.
    EXPECT_FALSE(changes.at(0).at(0).toBool());

    // A setting of the environment reports its interactive mark.
    changes.clear();
    ctrl->setRotationInteractive(12);
    ASSERT_EQ(changes.count(), 1);
    EXPECT_TRUE(changes.at(0).at(0).toBool());
    ctrl->rotateBy(3);
    EXPECT_FLOAT_EQ(env->mapRotation(), 15);
    // The interactive 12 and the 3 added to it merge into one step at 15. The group was disabled
    // on the element itself, which made no step.
    EXPECT_EQ(stack.count(), 1) << "one rotation step";
    // A factor of 0 is refused and a factor of 1 changes nothing, so the gain is still 1 when the
    // factor 2 makes it 2.
    ctrl->scaleGain(0);
    ctrl->scaleGain(1);
    EXPECT_EQ(stack.count(), 1);
    ctrl->scaleGain(2);
    EXPECT_FLOAT_EQ(env->mapGain(), 2);
}
