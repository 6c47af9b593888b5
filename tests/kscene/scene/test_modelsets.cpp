// Model-set lookups, activation, switching and the frames that follow, on
// the scene-document fixture (sets A active, B and C inactive).
#include <gtest/gtest.h>

#include <QtTest/QSignalSpy>

#include <cstring>

#include "kscene/scene/nodes/kgroupnode.h"
#include "kscene/scene/document/kmodelsetmanager.h"
#include "kscene/scene/nodes/kmodelsetnode.h"
#include "kscene/scene/document/kselection.h"
#include "rtapi/api/vyrrt_api.h"
#include "vyrrender/render/vyrimagesampler.h"
#include "scenedoctest.h"
#include "vyrrender/pt/ptframeexchange.h"
#include "vyrrender/core/vyrrender.h"

namespace {

using namespace scenedoctest::ids;

// Fixture whose set-up builds the node tree and resolves the three sets by id, so each test starts
// with A active and B and C inactive. The raw pointers come from the tree made by that rebuild. A
// test that rebuilds again has to fetch the manager and the sets anew, as the frame test does.
class ModelSets : public scenedoctest::SceneDoc {
protected:
    void SetUp() override
    {
        SceneDoc::SetUp();
        m_manager->rebuild();
        ASSERT_NE(m_manager->root(), nullptr);
        sets = m_manager->modelSetManager();
        a = m_manager->modelSetById(vyr::ObjectId(kSetA));
        b = m_manager->modelSetById(vyr::ObjectId(kSetB));
        c = m_manager->modelSetById(vyr::ObjectId(kSetC));
        ASSERT_TRUE(a && b && c);
    }

    // Setting 54 once the render thread has taken every posted change.
    std::string activeSceneSet() const
    {
        m_api->events_flush(true);
        vyrRT_settings record{};
        EXPECT_TRUE(m_api->settings_get(54, &record));
        const char *name = vyrRT_settings_words::get<const char *>(record, 0);
        return name ? name : "<none>";
    }

    static QStringList names(const std::vector<KModelSetNode *> &list)
    {
        QStringList out;
        for (KModelSetNode *set : list)
            out << set->name();
        return out;
    }

    // Reads the group flags instead of isActive(), so it checks what was written for the engine.
    // KGF_ACTIVE alone isn't enough: ACTIVE together with HIDDEN or INACTIVE gives false.
    static bool engineActive(KModelSetNode *set)
    {
        const uint32_t flags = set->groupFlags();
        return (flags & KGF_ACTIVE) && !(flags & (KGF_INACTIVE | KGF_HIDDEN));
    }

    KModelSetManager *sets = nullptr;
    KModelSetNode *a = nullptr, *b = nullptr, *c = nullptr;
};

// The order of the model-set signals.
struct SignalLog {
    // The connections are tied to context, so they end with the log and the lambdas can't run on a
    // dead this. With emitter and log on one thread the slots run directly, and entries is
    // complete as soon as the tested call returns.
    explicit SignalLog(vyrScene_manager &manager)
    {
        QObject::connect(&manager, &vyrScene_manager::modelSetUpdated, &context,
                         [this](KModelSetNode *set) { entries << "updated " + set->name(); });
        QObject::connect(&manager, &vyrScene_manager::modelSetsActivated, &context,
                         [this] { entries << QStringLiteral("activated"); });
    }
    QObject context;
    QStringList entries;
};

} // namespace

TEST_F(ModelSets, ListsAndLookups)
{
    EXPECT_EQ(names(m_manager->modelSets()), (QStringList{"A", "B", "C"}));
    EXPECT_EQ(names(sets->activeModelSets()), QStringList{"A"});
    EXPECT_EQ(sets->modelSetNames(), (QStringList{"A", "B", "C"}));
    EXPECT_EQ(sets->modelSetByName("B"), b);
    // modelSetByName matches case, while hasModelSetNamed ignores it: "b" finds no set by lookup,
    // yet counts as a name in use.
    EXPECT_EQ(sets->modelSetByName("b"), nullptr);
    EXPECT_TRUE(sets->hasModelSetNamed("b"));
    EXPECT_FALSE(sets->hasModelSetNamed("D"));

    c->setAlwaysActive(true);
    // With false the always-active C is left out; the call with true further down lets it in.
    EXPECT_EQ(names(sets->usableModelSets(false)), (QStringList{"A", "B"}));
    EXPECT_EQ(names(sets->alwaysActiveModelSets()), QStringList{"C"});
    // An inactive set is usable; a soft-deleted one is in no list.
    b->setDeleted(true, false);
    EXPECT_EQ(names(sets->usableModelSets(true)), (QStringList{"A", "C"}));
    EXPECT_EQ(sets->modelSetByName("B"), nullptr);
}

TEST_F(ModelSets, UniqueNames)
{
    a->setName("Set 1");
    b->setName("Set 2");
    c->setName("Other");
    EXPECT_EQ(sets->uniqueModelSetName("Set"), "Set 3");
    // "SET 1" doesn't block "Set 1", since this search compares with case, and "Set 2" is free
    // again too. The lowest free number wins, so the answer drops from 3 to 1.
    a->setName("SET 1");
    b->setName("Else");
    EXPECT_EQ(sets->uniqueModelSetName("Set"), "Set 1");
}

TEST_F(ModelSets, SwitchSkipsAlwaysActiveSetsAndWraps)
{
    sets->setAlwaysActive({c}, true);
    EXPECT_EQ(names(sets->activeModelSets()), (QStringList{"A", "C"}));
    // Something must be selected first, or the check for an empty selection after the switch would
    // pass without proving anything.
    m_manager->selection()->selectNode(m_manager->nodeForId(vyr::ObjectId(kPanel)), false);

    EXPECT_EQ(sets->switchModelSet(true), "B");
    EXPECT_EQ(names(sets->activeModelSets()), (QStringList{"B", "C"}));
    EXPECT_TRUE(engineActive(b));
    EXPECT_FALSE(engineActive(a));
    EXPECT_TRUE(a->groupFlags() & KGF_INACTIVE);
    // The setting holds "Set B", not the node name "B" that switchModelSet returns.
    EXPECT_EQ(activeSceneSet(), "Set B");
    EXPECT_TRUE(m_manager->selection()->nodes().empty());

    EXPECT_EQ(sets->switchModelSet(true), "A");
    EXPECT_EQ(names(sets->activeModelSets()), (QStringList{"A", "C"}));
    EXPECT_EQ(activeSceneSet(), "Set A");

    // A is the first ordinary set, so stepping back wraps to the last one, B. C is always active
    // and is never a stop in either direction.
    EXPECT_EQ(sets->switchModelSet(false), "B");
    EXPECT_EQ(sets->switchModelSet(false), "A");
}

TEST_F(ModelSets, SwitchWithOneOrdinarySetReactivatesIt)
{
    sets->setAlwaysActive({b, c}, true);
    // Created after setAlwaysActive so that signals from that call don't end up in the log.
    SignalLog log(*m_manager);
    EXPECT_EQ(sets->switchModelSet(true), "A");
    EXPECT_TRUE(log.entries.isEmpty()) << log.entries.join(", ").toStdString();
    // Now no ordinary set is left to switch to, and the result is an empty string.
    sets->setAlwaysActive({a}, true);
    EXPECT_EQ(sets->switchModelSet(true), "");
}

TEST_F(ModelSets, ActivationSignalsAndSetting)
{
    SignalLog log(*m_manager);
    // The null entry is skipped. A goes off and B comes on, each with its own update, and a single
    // "activated" closes the whole change.
    sets->activateModelSets({b, nullptr});
    EXPECT_EQ(log.entries, (QStringList{"updated A", "updated B", "activated"}));
    EXPECT_EQ(activeSceneSet(), "Set B");

    // The same sets again: nothing changes, nothing is told, 54 stays.
    sets->setActiveSceneSetName("sentinel");
    log.entries.clear();
    sets->activateModelSets({b});
    EXPECT_TRUE(log.entries.isEmpty());
    EXPECT_EQ(activeSceneSet(), "sentinel");

    // Only deactivations clear the active scene-set name.
    sets->setAlwaysActive({c}, true);
    log.entries.clear();
    // An empty list turns off B but not C, which is always active. C doesn't change, so it gets no
    // update.
    sets->activateModelSets({});
    EXPECT_EQ(log.entries, (QStringList{"updated B", "activated"}));
    EXPECT_EQ(names(sets->activeModelSets()), QStringList{"C"});
    EXPECT_EQ(activeSceneSet(), "<none>");
}

TEST_F(ModelSets, InactiveSetWithoutTheInactiveFlagIsGivenIt)
{
    // A is already the only active set, so the missing flag on C is the sole difference. That
    // alone must count as a change and send both signals.
    c->clearGroupFlags(KGF_INACTIVE);
    SignalLog log(*m_manager);
    sets->activateModelSets({a});
    EXPECT_EQ(log.entries, (QStringList{"updated C", "activated"}));
    EXPECT_TRUE(c->groupFlags() & KGF_INACTIVE);
}

TEST_F(ModelSets, DeletedSetsAreNotActivated)
{
    b->setDeleted(true, false);
    sets->activateModelSets({b});
    EXPECT_FALSE(b->isActive());
    // The request still replaces the active sets: A goes off although the deleted B can't take its
    // place.
    EXPECT_TRUE(sets->activeModelSets().empty());
}

TEST_F(ModelSets, EmptySceneDoesNothing)
{
    // This manager gets the render API but no rebuild, so the calls below run without any model
    // sets.
    vyrScene_manager empty(nullptr);
    empty.setRenderApi(m_api.get());
    KModelSetManager *none = empty.modelSetManager();
    QSignalSpy activated(&empty, &vyrScene_manager::modelSetsActivated);
    none->activateModelSets({});
    EXPECT_EQ(none->switchModelSet(true), "");
    EXPECT_TRUE(none->modelSetNames().isEmpty());
    EXPECT_EQ(none->modelSetByName("A"), nullptr);
    EXPECT_EQ(activated.count(), 0);
}

TEST_F(ModelSets, FrameShowsOnlyTheActiveSet)
{
    // A is red, B green and C blue, all on the same quad facing the camera;
    // "Camera 1" brings the environment that lights them. As in the viewer,
    // the render loop starts held and the rebuild after the load lets it go.
    ASSERT_TRUE(m_api->camera_use(44));
    vyrRT_settings hold{};
    vyrRT_settings_words::put<int32_t>(hold, 0, 1);
    ASSERT_TRUE(m_api->settings_set(76, &hold));
    ASSERT_EQ(m_api->render_begin(), 1);
    m_api->realtime_sampler()->set_resolution(16, 16);
    m_manager->rebuild();
    sets = m_manager->modelSetManager();
    EXPECT_FALSE(holdSetting());

    // The centre pixel's channel that stands out, once a frame shows it.
    auto waitFor = [&](int channel) {
        const double limit = vyr_get_time() + 30.0;
        // Kept outside the loop so that the failure message shows the last pixel read, or zeros if
        // no frame arrived.
        float rgb[3] = {0, 0, 0};
        while (vyr_get_time() < limit) {
            vyr::pt::FloatFrame frame;
            // No frame yet, or one without samples, means wait and ask again until the deadline.
            if (!m_api->realtime_frame_take2(true, &frame, nullptr) || frame.info.samples < 1) {
                vyr_sleep(1);
                continue;
            }
            // Four floats per pixel, row by row: at 16 x 16 this is (8 * 16 + 8) * 4 = 544.
            const size_t centre = (size_t(frame.height / 2) * size_t(frame.width) + size_t(frame.width / 2)) * 4;
            for (int i = 0; i < 3; ++i)
                rgb[i] = frame.rgba[centre + size_t(i)];
            const int other1 = (channel + 1) % 3, other2 = (channel + 2) % 3;
            // The channel must be more than twice each of the others, so a black pixel fails (0 >
            // 0 is false). A frame still showing the previous set fails as well, and the loop
            // takes the next one.
            if (rgb[channel] > 2.f * rgb[other1] && rgb[channel] > 2.f * rgb[other2])
                return true;
        }
        ADD_FAILURE() << "channel " << channel << " never stood out: " << rgb[0] << " " << rgb[1] << " " << rgb[2];
        return false;
    };
    EXPECT_TRUE(waitFor(0));
    EXPECT_EQ(sets->switchModelSet(true), "B");
    EXPECT_TRUE(waitFor(1));
    // C is looked up by id again because the member c dates from before this test's own rebuild.
    sets->activateModelSets({m_manager->modelSetById(vyr::ObjectId(kSetC))});
    EXPECT_TRUE(waitFor(2));

    // Asking for the sets already active touches no hierarchy: a paused
    // render stays paused.
    m_api->pause_render(true, true);
    sets->activateModelSets({m_manager->modelSetById(vyr::ObjectId(kSetC))});
    // Lets the render thread take anything the activation posted before the pause state is read;
    // otherwise a late restart could go unnoticed.
    m_api->events_flush(true);
    bool paused = false, finished = false;
    m_api->pause_state_get(&paused, &finished);
    EXPECT_TRUE(paused);
    m_api->pause_render(false, true);
    m_api->render_stop();
}
