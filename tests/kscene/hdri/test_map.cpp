// Maps, groups and pins: tree edits and their reports, locks, clamps and
// falloff families, and the description of a map into a painter.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "kscene/hdri/brush.h"
#include "kscene/hdri/map.h"
#include "kscene/hdri/observer.h"
#include "kscene/hdri/painter.h"

using namespace vyr::hdri;

namespace {

// Turns the reports into text so that a test can compare their content and order in one step. The
// number is the element's kind; the tests below see 0 for a group, 1 for a pin, 2 for the map and
// 3 for a gradient brush.
struct Recorder : Observer {
    std::vector<std::string> events;
    void elementChanged(ConstElementPtr e) override { events.push_back("changed " + std::to_string(e->kind())); }
    void elementAdded(ConstDrawElementPtr e) override { events.push_back("added " + std::to_string(e->kind())); }
    void elementRemoved(ConstGroupPtr g, int index, ConstDrawElementPtr) override
    {
        // A null group stands for the replacement of the whole root, reported with index -1.
        events.push_back(std::string("removed ") + (g ? "group " : "null ") + std::to_string(index));
    }
    void backgroundReplaced(ConstBrushPtr) override { events.push_back("background"); }
};

// Goes through the stream operator, so the tests check the text that a log or message would show.
template <class T>
std::string printed(T value)
{
    std::ostringstream s;
    s << value;
    return s.str();
}

} // namespace

TEST(Map, NewMapAndBackgroundRules)
{
    MapPtr map = Map::create(nullptr);
    ASSERT_EQ(map->background()->kind(), KindColor);
    EXPECT_EQ(std::static_pointer_cast<BrushColor>(map->background())->color(), vyrColor(0.25f, 0.25f, 0.25f));
    EXPECT_TRUE(map->background()->isBackground());
    EXPECT_EQ(map->root()->childCount(), 0);
    EXPECT_TRUE(map->isDirty());
    EXPECT_TRUE(map->isModified());
    EXPECT_EQ(map->root()->map(), map);

    Recorder r;
    map->setObserver(&r);
    const BrushPtr before = map->background();
    // A copy brush and null are both refused as backgrounds. The old brush stays in place and the
    // observer hears nothing.
    map->setBackground(BrushCopy::create());
    map->setBackground(nullptr);
    EXPECT_EQ(map->background(), before);
    EXPECT_TRUE(r.events.empty());
    map->setBackground(BrushGradient::create());
    EXPECT_EQ(r.events, (std::vector<std::string>{"background", "changed 3"}));
    EXPECT_TRUE(map->background()->isBackground());

    r.events.clear();
    map->setRoot(Group::create());
    // Replacing the root is reported as a removal without a parent and then an addition, with no
    // change report after them.
    EXPECT_EQ(r.events, (std::vector<std::string>{"removed null -1", "added 0"}));
    // The map holds a plain pointer to the recorder, which is declared later and therefore
    // destroyed first. Clearing it keeps the map from calling a dead observer.
    map->setObserver(nullptr);
}

TEST(Map, GroupInsertMoveAndRemove)
{
    MapPtr map = Map::create(nullptr);
    Recorder r;
    map->setObserver(&r);
    GroupPtr a = Group::create(), b = Group::create();
    map->root()->append(a);
    map->root()->append(b);
    PinPtr p1 = Pin::createDefault(PinShape::Circle), p2 = Pin::createDefault(PinShape::Circle);
    a->append(p1);
    // Indices out of range are clamped: -5 becomes 0, so p2 lands before p1, and 99 further down
    // means the end, index 2.
    a->insert(-5, p2);
    EXPECT_EQ(a->child(0), p2);
    PinPtr p3 = Pin::createDefault(PinShape::Rectangle);
    a->insert(99, p3);
    EXPECT_EQ(a->child(2), p3);
    EXPECT_FALSE(a->child(3));
    EXPECT_FALSE(a->child(-1));
    // The group was already in the map, so appending the pin links the pin's brush to the map as
    // well.
    EXPECT_EQ(p1->brush()->map(), map);

    r.events.clear();
    a->insert(0, p1); // already a child: nothing
    EXPECT_TRUE(r.events.empty());
    b->append(p1); // moved: no report for the old parent
    EXPECT_EQ(a->childCount(), 2);
    EXPECT_EQ(p1->parent(), b);
    EXPECT_EQ(r.events, (std::vector<std::string>{"added 1", "changed 0"}));

    r.events.clear();
    // The pin now belongs to b. Asking its former parent to remove it fails without a report.
    EXPECT_FALSE(a->remove(p1));
    EXPECT_TRUE(r.events.empty());
    EXPECT_TRUE(p1->removeFromParent());
    EXPECT_EQ(r.events, (std::vector<std::string>{"removed group 0", "changed 0"}));
    EXPECT_FALSE(p1->parent());
    EXPECT_EQ(p1->map(), map); // removal keeps the map link
    // After the move, group a holds p2 and p3, so p3 has shifted from index 2 to 1.
    EXPECT_EQ(p3->indexInParent(), 1);
    map->setObserver(nullptr);
}

TEST(Map, LocksInherit)
{
    MapPtr map = Map::create(nullptr);
    GroupPtr g = Group::create();
    map->root()->append(g);
    PinPtr pin = Pin::createDefault(PinShape::Circle);
    g->append(pin);
    g->setLocked(true);
    // A pin's own flag is separate from the lock it inherits. Locking the group changes what
    // isLockedRecursive reports but does not write to the pin.
    EXPECT_FALSE(pin->isLocked());
    EXPECT_TRUE(pin->isLockedRecursive());
    EXPECT_FALSE(pin->brush()->isLockedRecursive()); // brushes read only their own and the map's
    // Unlocked before the recorder is attached, so this change does not appear among the events
    // compared below.
    g->setLocked(false);
    Recorder r;
    map->setObserver(&r);
    map->setLocked(true);
    // Locking the map is reported twice, for the root group first and then for the map itself.
    EXPECT_EQ(r.events, (std::vector<std::string>{"changed 0", "changed 2"}));
    EXPECT_TRUE(pin->isLockedRecursive());
    EXPECT_TRUE(pin->brush()->isLockedRecursive());
    map->setObserver(nullptr);
}

TEST(Map, ElementsKeepTheirLiveMap)
{
    MapPtr first = Map::create(nullptr);
    PinPtr pin = Pin::createDefault(PinShape::Circle);
    first->root()->append(pin);
    {
        MapPtr second = Map::create(nullptr);
        // A pin that belongs to a living map ignores the new one.
        pin->setMap(second);
        EXPECT_EQ(pin->map(), first);
        // The pin's link does not keep the map alive. Once the last owner lets go, the link is
        // empty and the same call succeeds.
        first.reset();
        pin->setMap(second);
        EXPECT_EQ(pin->map(), second);
    }
}

TEST(Pin, ClampsAndWraps)
{
    PinPtr pin = Pin::createDefault(PinShape::Circle);
    EXPECT_EQ(pin->name(), "Pin");
    EXPECT_EQ(pin->falloffType(), Falloff::RadialCosine);
    EXPECT_EQ(Pin::createDefault(PinShape::Rectangle)->falloffType(), Falloff::SquareOld);
    // Azimuth wraps and inclination clamps: 190 becomes 190 - 360 = -170, while 100 stops at 90.
    pin->setPosition(190, 100);
    EXPECT_FLOAT_EQ(pin->azimuth(), -170);
    EXPECT_FLOAT_EQ(pin->inclination(), 90);
    // The azimuth range includes -180 but not 180, so exactly 180 turns into -180. Rotation
    // follows the same rule further down, where 540 ends at -180.
    pin->setPosition(180, -95);
    EXPECT_FLOAT_EQ(pin->azimuth(), -180);
    EXPECT_FLOAT_EQ(pin->inclination(), -90);
    pin->setRadius(200);
    EXPECT_EQ(pin->radius(), 180);
    pin->setSize(-5, 120);
    EXPECT_EQ(pin->width(), 0);
    EXPECT_EQ(pin->height(), 90);
    pin->setCornerRadius(1.5f);
    EXPECT_EQ(pin->cornerRadius(), 1);
    // The falloff has a lower limit of 0.1, not 0.
    pin->setFalloff(-1);
    EXPECT_FLOAT_EQ(pin->falloff(), 0.1f);
    pin->setRotation(540);
    EXPECT_FLOAT_EQ(pin->rotation(), -180);
}

TEST(Pin, FalloffFamiliesFollowTheShape)
{
    PinPtr pin = Pin::createDefault(PinShape::Rectangle);
    const std::pair<Falloff, Falloff> toCircle[] = {
        {Falloff::SquareRect, Falloff::RadialCosine},
        {Falloff::SquareGauss, Falloff::RadialLinear},
        {Falloff::SquareOld, Falloff::RadialEdge},
    };
    for (const auto &c : toCircle) {
        // The pin goes back to a rectangle before each pair, because a circle refuses the square
        // falloffs and the assertion on the next line would fail.
        pin->setShape(PinShape::Rectangle);
        ASSERT_TRUE(pin->setFalloffType(c.first));
        pin->setShape(PinShape::Circle);
        EXPECT_EQ(pin->falloffType(), c.second);
    }
    // The pin is a circle at this point, so a square falloff is refused. None belongs to both
    // shapes and survives the change of shape.
    EXPECT_FALSE(pin->setFalloffType(Falloff::SquareGauss));
    EXPECT_FALSE(pin->setFalloffType(Falloff::Outline));
    EXPECT_TRUE(pin->setFalloffType(Falloff::None));
    pin->setShape(PinShape::Rectangle);
    EXPECT_EQ(pin->falloffType(), Falloff::None);
    ASSERT_TRUE(pin->setFalloffType(Falloff::SquareRect));
    // Changing to a circle and back must return to the first falloff: SquareRect becomes
    // RadialCosine and then SquareRect again.
    pin->setShape(PinShape::Circle);
    pin->setShape(PinShape::Rectangle);
    EXPECT_EQ(pin->falloffType(), Falloff::SquareRect);

    EXPECT_EQ(normalizeFalloff(21), Falloff::RadialCosine);
    EXPECT_EQ(normalizeFalloff(256), Falloff::Outline);
    EXPECT_EQ(toRadialFalloff(Falloff::Outline), Falloff::RadialCosine);
    EXPECT_EQ(toSquareFalloff(Falloff::Outline), Falloff::SquareOld);
    EXPECT_TRUE(isOutlineFalloff(Falloff::Outline));
    EXPECT_EQ(printed(Falloff::SquareGauss2), "Square Guass");
    EXPECT_EQ(printed(Falloff(99)), "Unknown");
    EXPECT_EQ(printed(PinShape::Circle), "Circle");
    EXPECT_EQ(printed(PinShape(5)), "Unknown");
}

TEST(Pin, RecordsCloneAndEquality)
{
    PinPtr pin = Pin::createDefault(PinShape::Rectangle);
    pin->setSize(40, 20);
    pin->setCornerRadius(0.5f);
    const PinRectangle r = pin->rectangleShape();
    // The record is in radians while the pin is set in degrees. A corner radius of 0.5 on a 40 x
    // 20 pin gives 0.5 * 20 = 10 degrees.
    EXPECT_FLOAT_EQ(r.cornerRadius, 10 * 3.14159265f / 180);
    EXPECT_FLOAT_EQ(r.width, 40 * 3.14159265f / 180);

    GroupPtr g = Group::create();
    g->append(pin);
    MapPtr map = Map::create(nullptr);
    map->root()->append(g);
    // Cloning a group copies the pins and their brushes too, so editing the copy cannot alter the
    // original. The copy belongs to no map, even though the source does.
    ElementPtr copy = Element::clone(*g);
    ASSERT_TRUE(copy);
    GroupPtr cg = std::static_pointer_cast<Group>(copy);
    ASSERT_EQ(cg->childCount(), 1);
    PinPtr cp = std::static_pointer_cast<Pin>(cg->child(0));
    EXPECT_NE(cp, pin);
    EXPECT_NE(cp->brush(), pin->brush());
    EXPECT_FALSE(cg->map());
    EXPECT_FALSE(cp->brush()->map());
    EXPECT_TRUE(cg->equals(*g));
    cp->setRadius(10); // a rectangle ignores its radius
    EXPECT_TRUE(cg->equals(*g));
    cp->setSize(41, 20);
    EXPECT_FALSE(cg->equals(*g));
}

namespace {
// A painter that records what a map describes into it.
struct Calls : Painter {
    // The overrides count a call and then pass it on to Painter, so size, background and painting
    // behave as usual while the test watches.
    int resets = 0, backgrounds = 0, pins = 0;
    void reset() override
    {
        ++resets;
        Painter::reset();
    }
    bool setBackground(const Brush *brush) override
    {
        ++backgrounds;
        return Painter::setBackground(brush);
    }
    bool addCircle(const PinCircle &pin, const Brush *brush) override
    {
        ++pins;
        return Painter::addCircle(pin, brush);
    }
    bool addRectangle(const PinRectangle &pin, const Brush *brush) override
    {
        ++pins;
        return Painter::addRectangle(pin, brush);
    }
};
} // namespace

TEST(Map, PreparesPainters)
{
    MapPtr map = Map::create(nullptr);
    // Of the three pins added here, one is in a disabled group and one is disabled itself. Just
    // the rectangle is left for the painter to count.
    GroupPtr off = Group::create();
    off->setEnabled(false);
    off->append(Pin::createDefault(PinShape::Circle));
    map->root()->append(off);
    map->root()->append(Pin::createDefault(PinShape::Rectangle));
    PinPtr disabled = Pin::createDefault(PinShape::Circle);
    disabled->setEnabled(false);
    map->root()->append(disabled);

    Calls painter;
    painter.setOptions({0, 1});
    // With true the map is prepared as a preview, 1024 x 512 in place of 4000 x 2000. The map
    // stays dirty afterwards because the full image is still to be made.
    map->preparePainter(painter, true);
    EXPECT_EQ(painter.width(), 1024);
    EXPECT_EQ(painter.height(), 512);
    EXPECT_EQ(painter.pins, 1);
    EXPECT_EQ(painter.backgrounds, 1);
    EXPECT_TRUE(map->isDirty());
    // The background must really have been painted, since that is the condition for leaving it out
    // of the next preparation.
    ASSERT_TRUE(painter.paint());
    // Unchanged background, already painted: not handed over again.
    map->preparePainter(painter, true);
    EXPECT_EQ(painter.backgrounds, 1);
    map->preparePainter(painter, false);
    EXPECT_FALSE(map->isDirty());
    EXPECT_EQ(painter.width(), 4000);
    EXPECT_EQ(painter.height(), 2000);
    // The full size differs from the preview, so the background is handed over again although the
    // brush is the same.
    EXPECT_EQ(painter.backgrounds, 2);

    map->setSize(640, 320);
    map->preparePainter(painter, true);
    // A map smaller than the preview size is not enlarged.
    EXPECT_EQ(painter.width(), 640);
    EXPECT_EQ(painter.height(), 320);

    // An image background whose file cannot be read falls back to 4000 x 2000.
    map->setBackgroundImage("/nonexistent/sky.exr");
    map->preparePainter(painter, false);
    EXPECT_EQ(painter.width(), 4000);
    EXPECT_EQ(painter.height(), 2000);
    // One reset for each of the five preparePainter calls above, including the one that skipped
    // the background.
    EXPECT_EQ(painter.resets, 5);

    // A disabled group draws nothing and succeeds; a sky pin fails.
    Calls fresh;
    EXPECT_TRUE(off->draw(fresh));
    EXPECT_EQ(fresh.pins, 0);
    PinPtr skyPin = Pin::create(BrushSky::create(), PinShape::Circle);
    EXPECT_FALSE(skyPin->draw(fresh));
}

TEST(Map, CloneAndSizeClamp)
{
    MapPtr map = Map::create(nullptr);
    map->root()->append(Pin::createDefault(PinShape::Circle));
    map->setLocked(true);
    MapPtr copy = map->clone();
    // The copy compares equal although it is unlocked and the source is locked, so the lock takes
    // no part in equality.
    EXPECT_TRUE(copy->equals(*map));
    EXPECT_FALSE(copy->isModified());
    EXPECT_FALSE(copy->isLocked());
    EXPECT_NE(copy->root(), map->root());
    map->setSize(1 << 20, -3);
    // The width 1 << 20 = 1048576 is cut to the maximum and the height -3 is raised to 0.
    EXPECT_EQ(map->size(), std::make_pair(kMaxMapWidth, 0));
}
