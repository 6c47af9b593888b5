// The environment document: defaults, setters and their change bits,
// image files, names and equality.
#include <gtest/gtest.h>

#include <functional>
#include <sstream>

#include "kscene/hdri/brush.h"
#include "kscene/hdri/environment.h"
#include "kscene/hdri/map.h"
#include "kscene/hdri/observer.h"

using namespace vyr::hdri;
using vyr::EnvironmentId;

namespace {

// Counts one callback, so the tests can tell whether a call notified at all and also whether it
// notified exactly once.
struct CountingObserver : Observer {
    int environment = 0;
    void environmentChanged() override { ++environment; }
};

// One row per setter. setDefault passes what the environment already holds, if need be in another
// form: a rotation of 360 wraps to the default 0. setOther must pass a real change. With bit -1
// the setter still notifies but leaves the change bits alone.
struct SetterCase {
    const char *name;
    int bit;             // -1: no change bit
    bool storedAgain;    // a repeat of the default still reports
    std::function<void(Environment &)> setDefault;
    std::function<void(Environment &)> setOther;
};

} // namespace

TEST(Environment, Defaults)
{
    EnvironmentPtr e = Environment::create();
    // A default id is the invalid one; it prints as "Invalid".
    EXPECT_EQ(e->id(), EnvironmentId());
    EXPECT_EQ(e->backgroundType(), BackgroundEnvironment);
    EXPECT_EQ(e->backgroundColor(), vyrColor(1, 1, 1));
    EXPECT_EQ(e->groundShadowColor(), vyrColor(0, 0, 0));
    EXPECT_TRUE(e->groundShadows());
    EXPECT_FALSE(e->groundOcclusionShadows() || e->groundReflection() || e->groundFlatten());
    EXPECT_EQ(e->mapSizeMeters(), 25);
    EXPECT_EQ(e->groundSizeMeters(), 1);
    EXPECT_EQ(e->mapGain(), 1);
    EXPECT_EQ(e->mapGamma(), 1);
    EXPECT_FALSE(e->map());
    EXPECT_FALSE(e->hasChanges());
    EXPECT_EQ(Environment::create(EnvironmentId(5))->id(), EnvironmentId(5));
}

TEST(Environment, SettersSetTheirBitAndNotify)
{
    const SetterCase cases[] = {
        {"gain", 1, true, [](Environment &e) { e.setMapGain(1); }, [](Environment &e) { e.setMapGain(2); }},
        {"gamma", 2, true, [](Environment &e) { e.setMapGamma(1); }, [](Environment &e) { e.setMapGamma(2); }},
        {"size", 3, true, [](Environment &e) { e.setMapSizeMeters(25); }, [](Environment &e) { e.setMapSizeMeters(3); }},
        {"height", 4, true, [](Environment &e) { e.setMapHeight(0); }, [](Environment &e) { e.setMapHeight(3); }},
        {"rotation", 5, false, [](Environment &e) { e.setMapRotation(360); }, [](Environment &e) { e.setMapRotation(3); }},
        {"shadowColor", 6, true, [](Environment &e) { e.setGroundShadowColor({0, 0, 0}); },
         [](Environment &e) { e.setGroundShadowColor({1, 0, 0}); }},
        {"shadows", 7, false, [](Environment &e) { e.setGroundShadows(true); }, [](Environment &e) { e.setGroundShadows(false); }},
        {"occlusion", 8, false, [](Environment &e) { e.setGroundOcclusionShadows(false); },
         [](Environment &e) { e.setGroundOcclusionShadows(true); }},
        {"reflection", 9, false, [](Environment &e) { e.setGroundReflection(false); },
         [](Environment &e) { e.setGroundReflection(true); }},
        {"flatten", 10, false, [](Environment &e) { e.setGroundFlatten(false); }, [](Environment &e) { e.setGroundFlatten(true); }},
        {"groundSize", 11, false, [](Environment &e) { e.setGroundSizeMeters(1); },
         [](Environment &e) { e.setGroundSizeMeters(2); }},
        {"backgroundType", 12, false, [](Environment &e) { e.setBackgroundType(BackgroundEnvironment); },
         [](Environment &e) { e.setBackgroundType(BackgroundBackplate); }},
        {"backgroundColor", 13, true, [](Environment &e) { e.setBackgroundColor({1, 1, 1}); },
         [](Environment &e) { e.setBackgroundColor({0, 1, 1}); }},
        {"backplateName", 14, false, [](Environment &e) { e.setBackplateName(""); },
         [](Environment &e) { e.setBackplateName("b.png"); }},
        {"backplateAdjust", 15, false, [](Environment &e) { e.setBackplateAdjust(false); },
         [](Environment &e) { e.setBackplateAdjust(true); }},
        {"mapName", 0, true, [](Environment &e) { e.setMapName(""); }, [](Environment &e) { e.setMapName("m.hdr"); }},
        {"name", -1, false, [](Environment &e) { e.setName(""); }, [](Environment &e) { e.setName("Studio"); }},
        {"locked", -1, false, [](Environment &e) { e.setLocked(false); }, [](Environment &e) { e.setLocked(true); }},
        {"deleted", -1, false, [](Environment &e) { e.setDeleted(false); }, [](Environment &e) { e.setDeleted(true); }},
    };
    for (const SetterCase &c : cases) {
        SCOPED_TRACE(c.name);
        // A new environment for each row keeps the defaults valid and stops one setter's bits from
        // leaking into the next row.
        EnvironmentPtr e = Environment::create();
        CountingObserver observer;
        e->setObserver(&observer);
        c.setDefault(*e);
        // A setter that stores again reports the repeated default, giving counts of 1 and then 2.
        // One that compares first stays silent, giving 0 and then 1.
        EXPECT_EQ(observer.environment, c.storedAgain ? 1 : 0);
        EXPECT_EQ(e->hasChanges(), c.storedAgain);
        // Without this, the bit set by the repeated default would still be there and setOther
        // could pass without setting it.
        e->clearChanges();
        c.setOther(*e);
        EXPECT_EQ(observer.environment, c.storedAgain ? 2 : 1);
        if (c.bit >= 0) {
            EXPECT_TRUE(e->testChange(c.bit));
            // Together with the line above, this shows that the setter marks its own bit and no
            // other.
            EXPECT_EQ(e->changes().count(), 1u);
        } else {
            EXPECT_FALSE(e->hasChanges());
        }
        // The observer is declared after the environment and so is destroyed first; detaching it
        // keeps the environment from holding a pointer to a dead object.
        e->setObserver(nullptr);
    }
}

TEST(Environment, RotationWraps)
{
    EnvironmentPtr e = Environment::create();
    // Results lie from 0 up to but not including 360: -30 + 360 = 330 and 725 - 2 * 360 = 5. The
    // last row is used again below as the stored value.
    const std::pair<float, float> cases[] = {{360, 0}, {-30, 330}, {725, 5}, {-90, 270}, {359.5f, 359.5f}};
    for (const auto &c : cases) {
        e->setMapRotation(c.first);
        EXPECT_FLOAT_EQ(e->mapRotation(), c.second) << c.first;
    }
    CountingObserver observer;
    e->setObserver(&observer);
    e->clearChanges();
    // Repeats the rotation left by the loop, so nothing may be reported or marked.
    e->setMapRotation(359.5f);
    EXPECT_EQ(observer.environment, 0);
    EXPECT_FALSE(e->hasChanges());
    e->setObserver(nullptr);

    e->setMapRotation(90);
    const vyrMatrix m = e->rotationMatrix();
    const vyrVector x = m.transform_dir(vyrVector(1, 0, 0));
    // A quarter turn takes the x axis onto the z axis and leaves y at 0, so the rotation is about
    // y. The absolute value leaves the direction of the turn open.
    EXPECT_NEAR(std::fabs(x.z), 1.0, 1e-9);
    EXPECT_NEAR(x.y, 0.0, 1e-9);
}

TEST(Environment, MarksAndInteractiveChanges)
{
    EnvironmentPtr e = Environment::create();
    CountingObserver observer;
    e->setObserver(&observer);
    // Marks the change without calling the observer. The four calls further down notify once each,
    // which makes the count 4.
    e->markInteractiveChange();
    EXPECT_EQ(observer.environment, 0);
    EXPECT_TRUE(e->isInteractiveChange());
    e->markMapChanged();
    e->markBackplateChanged();
    e->requestRepaint();
    e->requestFullUpdate();
    EXPECT_EQ(observer.environment, 4);
    // The five calls above have together set these bits.
    for (int bit : {17, 18, 19, 20, 21})
        EXPECT_TRUE(e->testChange(bit)) << bit;
    e->clearChanges();
    EXPECT_FALSE(e->isInteractiveChange());
    e->markAllChanged();
    // Marking everything does not mean every bit: 17 are set, and bit 16 is not among them.
    EXPECT_EQ(e->changes().count(), 17u);
    EXPECT_FALSE(e->testChange(16));
    // 22 is the first index past the valid bits. It must throw for reading and for writing, not
    // touch memory beyond them.
    EXPECT_THROW(e->testChange(22), std::out_of_range);
    EXPECT_THROW(e->setChange(22, true), std::out_of_range);

    // The map's interactive flag counts too and is cleared with the bits.
    e->clearChanges();
    MapPtr map = Map::create(nullptr);
    e->setMap(map);
    map->root()->markInteractiveChange(); // root attached: marks the map
    EXPECT_TRUE(e->isInteractiveChange());
    // Clearing the environment also resets the map's own interactive flag; otherwise
    // isInteractiveChange() would stay true.
    e->clearChanges();
    EXPECT_FALSE(map->isInteractive());
    e->setObserver(nullptr);
}

TEST(Environment, MapLinksAndPaintNeeds)
{
    EnvironmentPtr e = Environment::create(EnvironmentId(3));
    CountingObserver observer;
    // The observer is set before the map, so the check below shows that setMap() hands it on to
    // the map.
    e->setObserver(&observer);
    MapPtr map = Map::create(nullptr);
    e->setMap(map);
    EXPECT_TRUE(e->testChange(ChangeMap));
    EXPECT_EQ(map->observer(), &observer);
    EXPECT_EQ(map->environment(), e);
    EXPECT_TRUE(e->needsPaint());
    // The lock reaches down from the environment to the map and on to its root group.
    e->setLocked(true);
    EXPECT_TRUE(map->isLocked());
    EXPECT_TRUE(map->root()->isLockedRecursive());

    // A plain image needs no painting.
    map->setBackgroundImage("sky.hdr");
    EXPECT_EQ(e->mapName(), "sky.hdr");
    EXPECT_TRUE(map->isPlainImage());
    EXPECT_FALSE(e->needsPaint());
    // The name travels both ways: the map's background image sets the environment's map name, and
    // here the map name changes the file of the background brush. The cast relies on the image
    // background set above.
    e->setMapName("other.hdr");
    EXPECT_EQ(std::static_pointer_cast<BrushImage>(map->background())->filename(), "other.hdr");
    e->setObserver(nullptr);

}

TEST(Environment, CollectsAndRenamesImageFiles)
{
    EnvironmentPtr e = Environment::create();
    e->setBackgroundType(BackgroundBackplate);
    std::vector<std::string> files;
    e->collectImageFiles(files);
    // Without a map the list holds the map name and then the backplate name, and empty names are
    // listed too.
    EXPECT_EQ(files, (std::vector<std::string>{"", ""}));

    MapPtr map = Map::create(nullptr);
    GroupPtr outer = Group::create(), inner = Group::create();
    // The inner group is disabled on purpose: its files must still be collected and renamed.
    inner->setEnabled(false);
    map->root()->append(outer);
    outer->append(Pin::create(BrushImage::create("a.exr"), PinShape::Circle));
    outer->append(inner);
    inner->append(Pin::create(BrushImage::create("b.exr"), PinShape::Rectangle));
    inner->append(Pin::createDefault(PinShape::Circle));
    e->setMap(map);
    e->setBackplateName("plate.png");
    files.clear();
    e->collectImageFiles(files);
    // Files come in tree order with the backplate last. The default pin in the inner group adds no
    // entry.
    EXPECT_EQ(files, (std::vector<std::string>{"a.exr", "b.exr", "plate.png"}));

    CountingObserver observer;
    e->setObserver(&observer);
    // Renaming reaches a pin two groups deep and the backplate, yet the observer is not called,
    // unlike with setBackplateName().
    e->renameImageFile("b.exr", "c.exr");
    e->renameImageFile("plate.png", "p2.png");
    EXPECT_EQ(observer.environment, 0);
    files.clear();
    e->collectImageFiles(files);
    EXPECT_EQ(files, (std::vector<std::string>{"a.exr", "c.exr", "p2.png"}));
    e->setObserver(nullptr);
}

TEST(Environment, CopySettingsAndEquality)
{
    EnvironmentPtr a = Environment::create(EnvironmentId(1)), b = Environment::create(EnvironmentId(1));
    a->setMapGain(3);
    a->setGroundReflection(true);
    a->setMapName("x.hdr");
    a->setName("A");
    // b gets the name by itself, so the comparison below does not depend on whether copySettings()
    // takes it over.
    b->setName("A");
    b->copySettings(*a);
    EXPECT_EQ(b->mapGain(), 3);
    EXPECT_EQ(b->mapName(), "x.hdr");
    // Copying does not mark the gain as changed, although its value went from 1 to 3.
    EXPECT_FALSE(b->testChange(ChangeMapGain));
    EXPECT_TRUE(*a == *b);
    // The deleted flag is no part of equality.
    b->setDeleted(true);
    EXPECT_TRUE(*a == *b);
    // Occlusion only counts with ground shadows on.
    b->setGroundShadows(false);
    a->setGroundShadows(false);
    b->setGroundOcclusionShadows(true);
    EXPECT_TRUE(*a == *b);
    b->setGroundShadows(true);
    EXPECT_FALSE(*a == *b);

    // No map equals a map that is only its image file.
    EnvironmentPtr c = Environment::create(), d = Environment::create();
    c->setMapName("sky.hdr");
    MapPtr map = Map::create(nullptr);
    map->setBackgroundImage("sky.hdr");
    d->setMap(map);
    EXPECT_TRUE(*c == *d);
    // Even an empty group makes the map more than its image file, so the two environments differ.
    map->root()->append(Group::create());
    EXPECT_FALSE(*c == *d);
}

TEST(Environment, ImageNamesAndPrinting)
{
    // The name is a colon, the id without padding, and the ending. Parsing needs the leading colon
    // but not the ending: in ":  4x" the spaces are skipped and the number stops at x.
    EXPECT_EQ(environmentImageName(EnvironmentId(12)), ":12.dhdr");
    EXPECT_EQ(environmentImageName(EnvironmentId(7)), ":7.dhdr");
    EXPECT_EQ(environmentIdFromImageName(":12.dhdr"), EnvironmentId(12));
    EXPECT_EQ(environmentIdFromImageName(":  4x"), EnvironmentId(4));
    // Digits without the colon give the invalid id, so an ordinary file name is not taken for an
    // environment.
    EXPECT_EQ(environmentIdFromImageName("12.dhdr"), EnvironmentId());
    EXPECT_EQ(environmentIdFromImageName(""), EnvironmentId());
    // No digit after the colon is no id rather than an exception.
    EXPECT_EQ(environmentIdFromImageName(":x"), EnvironmentId());
    std::ostringstream s;
    s << EnvironmentId() << EnvironmentId(3);
    EXPECT_EQ(s.str(), "EnvironmentId(Invalid)EnvironmentId(3)");
}
