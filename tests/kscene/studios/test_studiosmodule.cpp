// The studios module in a running engine host: chunks parsed, saved and
// loaded back, setup and the hierarchy, soft delete, the engine-side switch,
// imports and the metadata section.
#include <gtest/gtest.h>

#include <algorithm>
#include <sstream>

#include "kscene/engine/import/kimportoptions.h"
#include "kscene/engine/import/kimportsession.h"
#include "kscene/engine/import/kimportstep.h"
#include "kscene/hdri/environment.h"
#include "kscene/studios/studiomigration.h"
#include "studiofixture.h"
#include "vyrrender/scene/vyrscene.h"
#include "vyrrender/scene/vyrscenedb.h"
#include "vyrrender/render/vyrrenderers.h"

using namespace studios;
using namespace studiofixture;

namespace {

// Loads small generated scenes into an engine host and checks what the studios module makes of
// them at load, in use, at save, at migration and at import. The tests reach the module directly
// or push feedback events, which pump then hands to the engine's modules until the queue is dry.
// Studios are compared by their serialised bytes, and stored state is read back from the binary
// chunks and group flags of the scene itself. A scene has to be loaded and set up before a studio
// is created, so most tests begin with that pair of steps.
std::string studioBytes(const Studio &s)
{
    std::ostringstream out;
    s.write(out, nullptr);
    return out.str();
}

// Looks at the direct children of the root group and does not descend. Items that are no binary
// chunk give an invalid reference and are passed over. With nonEmptyOnly false, chunks whose
// payload has been cleared count as well, so a result of 0 means there is no such chunk at all.
int chunksOfType(vyrScene *scene, int32_t type, bool nonEmptyOnly)
{
    int n = 0;
    for (vyrGroup_item *item = scene->root->first_item; item; item = item->next) {
        KBinaryChunkRef chunk(item);
        if (chunk.isValid() && chunk.typeId() == type && (!nonEmptyOnly || !chunk.openStream().str().empty()))
            ++n;
    }
    return n;
}

// The id must name an existing group, since the result is dereferenced at once.
uint32_t groupFlags(vyrScene *scene, uint32_t id)
{
    return vyr_item_group(vyr_group_item_from_id(scene, id))->flags;
}

// Takes every event the modules pass on, in order.
struct Collected {
    std::vector<int32_t> types;
    std::vector<std::unique_ptr<vyrRT_feedback_event>> events;
};

// Pops until the queue is empty, so events that a module posts while it handles another one are
// collected in the same call. Each event goes to the modules in order until one consumes it, and
// is recorded whether or not it was consumed. Popping hands over ownership: the event lives as
// long as the returned Collected, and types[i] belongs to events[i].
Collected pump(KRTEngine &engine)
{
    Collected out;
    while (vyrRT_feedback_event *e = engine.api()->feedback_event_pop()) {
        for (const auto &module : engine.modules())
            if (module->handleEvent(e))
                break;
        out.types.push_back(e->type);
        out.events.emplace_back(e);
    }
    return out;
}

} // namespace

TEST(StudiosModule, ASceneWithoutStudiosGetsAnEmptyHierarchyAndNoChunk)
{
    Engine e;
    ASSERT_TRUE(e.load(sceneText()));
    ASSERT_TRUE(e.studios->isSetUp());
    ASSERT_NE(e.studios->hierarchyRoot(), nullptr);
    EXPECT_EQ(e.studios->hierarchyRoot()->folderName(), "root");
    EXPECT_EQ(e.studios->hierarchyRoot()->childCount(), 0);
    EXPECT_EQ(chunksOfType(e.scene(), StudiosModule::kId, false), 0) << "no empty chunk at every load";
    // Saving with nothing to store succeeds and still must not add a chunk for the empty
    // hierarchy.
    EXPECT_TRUE(e.studios->save());
    EXPECT_EQ(chunksOfType(e.scene(), StudiosModule::kId, false), 0);
}

TEST(StudiosModule, StudiosSaveAndLoadBackEqual)
{
    Engine e;
    ASSERT_TRUE(e.load(sceneText()));
    const int32_t env = e.environments->currentEnvironmentId().value;
    std::vector<int32_t> styles;
    e.styles->styleIds(styles);
    // The front of this list is used below, so an empty one has to stop the test here.
    ASSERT_FALSE(styles.empty());
    StudioPtr a = e.studios->createStudio();
    a->setName("A");
    a->setCamera(kCamera1);
    a->setEnvironment(env);
    a->setModelSets({kModelSetA, kModelSetC});
    a->setImageStyle(styles.front());
    a->setMultiMaterials({multiMaterialChoice(kPaint, kBlue)});
    StudioPtr b = e.studios->createStudio();
    b->setName("B");
    b->setCamera(kCamera2);
    e.studios->setActiveStudio(b->id());
    // The third studio is deleted before saving, so that the file shows what a soft delete leaves
    // behind for the next load.
    StudioPtr gone = e.studios->createStudio();
    gone->setName("gone");
    e.studios->deleteStudio(gone->id());
    const std::string path = e.dir.file("saved.qsn");
    ASSERT_TRUE(e.save(path));

    Engine back;
    ASSERT_TRUE(back.loadFile(path));
    const std::vector<StudioPtr> loaded = back.studios->studios();
    ASSERT_EQ(loaded.size(), 2u);
    EXPECT_EQ(back.studios->studio(gone->id()), nullptr) << "a deleted studio's chunk is saved empty";
    // Comparing the serialised form covers whatever a studio writes, without naming its parts one
    // by one. Studio a has its parts filled in, while b holds little more than a camera and so
    // covers the unset ones.
    for (const StudioPtr &original : {a, b}) {
        const StudioPtr s = back.studios->studio(original->id());
        ASSERT_TRUE(s);
        EXPECT_EQ(studioBytes(*s), studioBytes(*original)) << original->name();
    }
    EXPECT_EQ(back.studios->activeStudio(), b->id());
    StudioHierarchyItem *root = back.studios->hierarchyRoot();
    ASSERT_TRUE(root);
    ASSERT_EQ(root->childCount(), 2);
    // The hierarchy keeps the order in which the studios were created.
    EXPECT_EQ(root->child(0)->studioId(), a->id());
    EXPECT_EQ(root->child(1)->studioId(), b->id());
    // Cleared chunks would be counted here too, so the deleted studio's chunk must be gone from
    // the loaded scene, not merely empty.
    EXPECT_EQ(chunksOfType(back.scene(), StudiosModule::kId, false), 3) << "two studios and one hierarchy";
}

TEST(StudiosModule, AChunkThatDoesNotParseIsLoggedAndKept)
{
    Engine e;
    // The record stops right after its "name" key, with no value and no end. The length of 17
    // takes in the 16 characters and the literal's closing zero.
    const std::string foreign = std::string("{\x01\x73\x06studio\x73\x04name", 17);
    Studio newer(0);
    newer.setName("From a newer version");
    newer.setVersion(7);
    std::string unknownType = studioBytes(newer);
    // The new word has the same six letters in length, so the lengths stored in the record still
    // hold and the type name is the one thing that does not fit.
    unknownType.replace(4, 6, "studia");
    testsupport::MessageCapture messages;
    ASSERT_TRUE(e.load(sceneText(chunkText(5000, 900, foreign) + chunkText(5000, 901, unknownType) +
                                 chunkText(5000, 902, studioBytes(newer)))));
    const std::vector<std::string> texts = messages.texts();
    // The search text "studio 90" would match a message about 900, 901 or 902. A count of 2
    // therefore also shows that the newer record in 902 was read without complaint.
    EXPECT_EQ(std::count_if(texts.begin(), texts.end(),
                            [](const std::string &t) { return t.find("Failed loading studio 90") != std::string::npos; }),
              2);
    EXPECT_EQ(e.studios->unreadChunks(), (std::vector<uint32_t>{900, 901}));
    ASSERT_TRUE(e.studios->studio(902)) << "a newer version's record still reads";
    EXPECT_TRUE(e.studios->studio(902)->multiMaterials().empty());
    // Saving rewrites the chunks of known studios. The two that could not be read must keep their
    // exact bytes, or data this code does not understand would be lost.
    e.studios->save();
    EXPECT_EQ(KBinaryChunkRef(vyr_group_item_from_id(e.scene(), 900)).openStream().str(), foreign);
    EXPECT_EQ(KBinaryChunkRef(vyr_group_item_from_id(e.scene(), 901)).openStream().str(), unknownType);
}

TEST(StudiosModule, HierarchiesMergeAndMissingStudiosJoinTheRoot)
{
    Engine e;
    // Studio 910 is listed in the first hierarchy, 911 in the second and 912 in neither. The
    // merged root must hold all three in that order: the first tree's items, then the second's,
    // then the studio no tree lists.
    StudioHierarchy first(0, nullptr), second(0, nullptr);
    StudioHierarchyItem::createStudioItem(910, first.root());
    StudioHierarchyItem::createStudioItem(911, second.root());
    auto bytes = [](const StudioHierarchy &h) {
        std::ostringstream out;
        h.write(out);
        return out.str();
    };
    // The same bytes go into three chunks. A studio takes its id from the chunk it is stored in,
    // so one record serves for 910, 911 and 912.
    Studio s(0);
    s.setName("s");
    std::string text;
    for (uint32_t id : {910u, 911u, 912u})
        text += chunkText(5000, id, studioBytes(s));
    ASSERT_TRUE(e.load(sceneText(text + chunkText(5000, 920, bytes(first)) + chunkText(5000, 921, bytes(second)))));
    ASSERT_EQ(e.studios->hierarchies().size(), 1u);
    StudioHierarchyItem *root = e.studios->hierarchyRoot();
    ASSERT_EQ(root->childCount(), 3);
    EXPECT_EQ(root->child(0)->studioId(), 910);
    EXPECT_EQ(root->child(1)->studioId(), 911);
    EXPECT_EQ(root->child(2)->studioId(), 912);
    // After the merge the second hierarchy's chunk stays in the scene with its payload cleared, so
    // its contents cannot be merged in again at the next load.
    EXPECT_TRUE(KBinaryChunkRef(vyr_group_item_from_id(e.scene(), 921)).openStream().str().empty());
}

TEST(StudiosModule, SoftDeleteRestoreAndActive)
{
    Engine e;
    ASSERT_TRUE(e.load(sceneText()));
    StudioPtr s = e.studios->createStudio();
    s->setCamera(kCamera1);
    e.studios->setActiveStudio(s->id());
    EXPECT_EQ(e.studios->activeStudio(), s->id());
    EXPECT_TRUE(s->flags() & StudioActive);
    // Deleting the active studio ends it, and takes it out of the id list and the camera lookup.
    // The object stays reachable by id and its hierarchy item is hidden, not removed, which is
    // what lets restoreStudio bring it back.
    e.studios->deleteStudio(s->id());
    EXPECT_EQ(e.studios->activeStudio(), -1);
    EXPECT_TRUE(e.studios->studioIds().empty());
    EXPECT_EQ(e.studios->studio(s->id()), s);
    EXPECT_TRUE(e.studios->studiosUsingCamera(kCamera1).empty());
    EXPECT_TRUE(e.studios->hierarchyRoot()->findStudio(s->id())->isHidden());
    e.studios->restoreStudio(s->id());
    EXPECT_FALSE(e.studios->hierarchyRoot()->findStudio(s->id())->isHidden());
    EXPECT_EQ(e.studios->studiosUsingCamera(kCamera1).size(), 1u);
    e.studios->setActiveStudio(s->id());
    // An id that names no studio is not ignored: it ends the active studio, so the id falls back
    // to -1 and the old studio loses its StudioActive flag.
    e.studios->setActiveStudio(4242);
    EXPECT_EQ(e.studios->activeStudio(), -1);
    EXPECT_FALSE(s->flags() & StudioActive);
    // A second object with an id already in use must not replace the first, because others may
    // hold a pointer to the one registered.
    auto twin = std::make_shared<Studio>(s->id());
    e.studios->addStudio(twin);
    EXPECT_EQ(e.studios->studio(s->id()), s) << "the first studio of an id stays";
}

TEST(StudiosModule, SwitchEventAppliesEveryPartAndPostsItsEvents)
{
    Engine e;
    ASSERT_TRUE(e.load(sceneText()));
    // The environment and the style are new ones, so the switch has something to change.
    const int32_t second = e.environments->createEnvironment()->id().value;
    const int32_t style = e.styles->createStyle(2);
    StudioPtr s = e.studios->createStudio();
    s->setEnvironment(second);
    s->setCamera(kCamera2);
    s->setModelSets({kModelSetB});
    // Three choices for one multi-material: blue is one of its sub-materials, kCamera1 is an id
    // that is not in its list, and 0xFFFFFFFF is -1 as an unsigned number. The first alone may
    // produce a sub-material event.
    s->setMultiMaterials({multiMaterialChoice(kPaint, kBlue), multiMaterialChoice(kPaint, kCamera1),
                          multiMaterialChoice(kPaint, 0xFFFFFFFFu)});
    s->setImageStyle(style);
    // Drains what the setup above posted, so that the counts below belong to the studio switch
    // alone.
    pump(e.engine);

    // Allocated on the heap because the queue hands it on to pump, whose result deletes it.
    vyr::StudioSwitchEvent *event = new vyr::StudioSwitchEvent(s->id());
    e.api().feedback_event_push(event);
    Collected c = pump(e.engine);
    // At least the studio event itself and one event each for sub-material, environment and style.
    ASSERT_GE(c.types.size(), 4u);
    EXPECT_EQ(c.types[0], vyr::StudioSwitchEvent::kType);
    EXPECT_EQ(static_cast<vyr::StudioSwitchEvent *>(c.events[0].get())->changed, 1);
    EXPECT_EQ(std::count(c.types.begin(), c.types.end(), vyr::SubMaterialSwitchEvent::kType), 1)
        << "a sub-material not in the list and an id of -1 are skipped";
    const auto env = std::find(c.types.begin(), c.types.end(), vyr::EnvironmentSwitchEvent::kType);
    const auto sty = std::find(c.types.begin(), c.types.end(), vyr::ImageStyleSwitchEvent::kType);
    ASSERT_NE(env, c.types.end());
    ASSERT_NE(sty, c.types.end());
    // The environment switch has to come before the style switch in the queue.
    EXPECT_LT(env, sty);
    // The events posted by the studio switch were popped in the same pump, so the parts are in
    // place by now and need no second round.
    EXPECT_EQ(e.environments->currentEnvironmentId().value, second);
    EXPECT_EQ(e.styles->currentStyle(), style);
    EXPECT_EQ(e.studios->activeStudio(), s->id());
    EXPECT_EQ(s->multiMaterials().size(), 3u) << "the stored choices stay as stored";

    const uint32_t a = groupFlags(e.scene(), kModelSetA), b = groupFlags(e.scene(), kModelSetB),
                   cc = groupFlags(e.scene(), kModelSetC);
    // The studio lists set B alone. A is therefore made inactive and hidden, B active and visible,
    // while C keeps its always-active flag although the studio does not name it.
    EXPECT_EQ(a & (GroupActive | GroupInactive | GroupHidden), uint32_t(GroupInactive | GroupHidden));
    EXPECT_EQ(b & (GroupActive | GroupInactive | GroupHidden), uint32_t(GroupActive));
    EXPECT_TRUE(cc & GroupAlwaysActive);

    // The same studio again: nothing differs, nothing is marked changed.
    e.api().feedback_event_push(new vyr::StudioSwitchEvent(s->id()));
    c = pump(e.engine);
    ASSERT_GE(c.types.size(), 1u);
    EXPECT_EQ(std::count(c.types.begin(), c.types.end(), vyr::EnvironmentSwitchEvent::kType), 0);
}

TEST(StudiosModule, SwitchEventsThatAreNotConsumedOrChangeNothing)
{
    Engine e;
    ASSERT_TRUE(e.load(sceneText()));
    StudioPtr s = e.studios->createStudio();
    // Three ids that behave differently: -1 is not consumed and is left to others, an unknown id
    // is consumed but changes nothing, and a known one is carried out. The events can live on the
    // stack because handleEvent is called directly and no queue takes them over.
    vyr::StudioSwitchEvent none(-1), unknown(4242), other(s->id());
    vyr::SubMaterialSwitchEvent sub(kPaint, 0);
    EXPECT_FALSE(e.studios->handleEvent(&none));
    EXPECT_FALSE(e.studios->handleEvent(&sub));
    EXPECT_TRUE(e.studios->handleEvent(&unknown));
    EXPECT_EQ(unknown.changed, 0);
    // Sets the flag without going through setCamera, so the studio claims a camera while its id is
    // still -1.
    s->setFlags(StudioHasCamera); // camera -1 as read from a file
    EXPECT_TRUE(e.studios->handleEvent(&other));
    EXPECT_EQ(other.changed, 0) << "a part of id -1 is skipped";
    // The studio becomes active even though none of its parts changed anything, and its flags are
    // left as they were.
    EXPECT_EQ(e.studios->activeStudio(), s->id());
    EXPECT_EQ(s->flags() & StudioHasCamera, uint32_t(StudioHasCamera));
    e.studios->deleteStudio(s->id());
    // A deleted studio is still found by its id, yet a switch to it must not make it active again.
    // The event is consumed all the same.
    vyr::StudioSwitchEvent deleted(s->id());
    EXPECT_TRUE(e.studios->handleEvent(&deleted));
    EXPECT_EQ(e.studios->activeStudio(), -1);
}

TEST(StudiosModule, ModelSetIdsListTopLevelSetsThatAreNotDeleted)
{
    Engine e;
    ASSERT_TRUE(e.load(sceneText()));
    // Marks the set deleted in the scene itself, which must be enough to drop it from the list.
    vyr_item_group(vyr_group_item_from_id(e.scene(), kModelSetB))->flags |= GroupDeleted;
    const std::vector<uint32_t> all = modelSetIds(&e.api(), false);
    EXPECT_EQ(std::count(all.begin(), all.end(), kModelSetB), 0);
    EXPECT_EQ(std::count(all.begin(), all.end(), kModelSetA), 1);
    const std::vector<uint32_t> active = modelSetIds(&e.api(), true);
    EXPECT_EQ(std::count(active.begin(), active.end(), kModelSetC), 1) << "always active counts";
}

TEST(StudiosModule, MetadataSectionNamesTheActiveStudiosParts)
{
    Engine e;
    ASSERT_TRUE(e.load(sceneText()));
    auto section = e.studios->metadataSection();
    // With no active studio the section shrinks to a single entry that reads "None".
    ASSERT_EQ(section.size(), 1u);
    EXPECT_EQ(section[0].values, std::vector<std::string>{"None"});
    StudioPtr s = e.studios->createStudio();
    s->setName("Warm");
    s->setCamera(kCamera2);
    // The id 4242 names no set. It is left out of the values, which gives "A", "C" in the studio's
    // own order and no gap between them.
    s->setModelSets({kModelSetA, 4242, kModelSetC});
    e.studios->setActiveStudio(s->id());
    section = e.studios->metadataSection();
    ASSERT_EQ(section.size(), 5u);
    EXPECT_EQ(section[0].values, std::vector<std::string>{"Warm"});
    EXPECT_EQ(section[1].key, "Camera");
    EXPECT_EQ(section[1].values, std::vector<std::string>{"Camera 2"});
    // A part the studio does not hold keeps its entry and reads "None", so the section has five
    // entries whichever parts are set.
    EXPECT_EQ(section[2].values, std::vector<std::string>{"None"});
    EXPECT_EQ(section[3].values, (std::vector<std::string>{"A", "C"}));
    EXPECT_EQ(section[4].values, std::vector<std::string>{"None"});
}

TEST(StudioMigration, ViewsetsAndSceneSetsBecomeStudiosOnce)
{
    Engine e;
    // Loads without setting the scene up. The old camera flag and set attributes can then be
    // planted before setupScene runs the migration.
    ASSERT_TRUE(e.load(sceneText(), false));
    vyrCamera *c2 = vyr_camera_get(e.scene(), "Camera 2");
    ASSERT_TRUE(c2);
    c2->flags |= kViewsetCameraFlag;
    auto setCamera = [&](uint32_t id, const char *camera) {
        vyr_item_group(vyr_group_item_from_id(e.scene(), id))->attributes.push_back({kSceneSetCameraAttribute, camera});
    };
    setCamera(kModelSetA, "Camera 2");
    setCamera(kModelSetB, "Camera 2");
    setCamera(kModelSetC, "Camera 1");
    // This set names a camera that does not exist; the migration must log that and carry on with
    // the rest.
    setCamera(10, "No such camera");
    testsupport::MessageCapture messages;
    ASSERT_EQ(e.engine.setupScene(), VYR_RT_SUCCESS);
    EXPECT_TRUE(e.studios->migratedOnLoad());
    const std::vector<StudioPtr> made = e.studios->studios();
    ASSERT_EQ(made.size(), 4u);
    // Marks that no environment has been seen yet. It is -2 because -1 already stands for an unset
    // part.
    int32_t env = -2;
    int withEnvironment = 0;
    // The first environment found becomes the one the others must share. Three of the four studios
    // have one, and a studio named C, whose set points to Camera 1, must have none.
    for (const StudioPtr &s : made) {
        if (s->hasEnvironment()) {
            ++withEnvironment;
            if (env == -2)
                env = s->environment();
            EXPECT_EQ(s->environment(), env) << "one environment per camera";
        }
        if (s->name() == "C") {
            EXPECT_FALSE(s->hasEnvironment());
        }
    }
    EXPECT_EQ(withEnvironment, 3);
    // The flag is cleared once the camera has been converted. A second run therefore finds nothing
    // left to do and returns false.
    EXPECT_FALSE(c2->flags & kViewsetCameraFlag);
    const std::vector<std::string> texts = messages.texts();
    EXPECT_TRUE(std::any_of(texts.begin(), texts.end(), [](const std::string &t) {
        return t.find("Failed finding camera 'No such camera'") != std::string::npos;
    }));
    StudioMigration again(*e.studios, &e.api(), e.environments);
    EXPECT_FALSE(again.run());
    EXPECT_TRUE(isReservedCameraName(nullptr));
    EXPECT_TRUE(isReservedCameraName("last_active"));
}

TEST(StudiosModule, AnImportedScenesStudiosFollowItsRemappedIds)
{
    // The imported file's environment and style chunks, studio and model
    // set all carry ids the live scene already uses.
    Engine source;
    ASSERT_TRUE(source.load(sceneText()));
    const int32_t env = source.environments->currentEnvironmentId().value;
    std::vector<int32_t> styles;
    source.styles->styleIds(styles);
    StudioPtr s = source.studios->createStudio();
    s->setName("Imported");
    s->setEnvironment(env);
    s->setImageStyle(styles.front());
    s->setModelSets({kModelSetA});
    s->setCamera(kCamera2);
    const std::string file = source.dir.file("imported.qsn");
    ASSERT_TRUE(source.save(file));

    Engine e;
    // The live scene is loaded from the very file that is imported next, so each id in the import
    // meets its own twin.
    ASSERT_TRUE(e.loadFile(file));
    const size_t envsBefore = e.environments->environmentIds().size();
    KImportOptions options;
    options.file_name = file;
    options.restore_render_settings = true;
    options.adjust_environment = false;
    options.adjust_camera_look_at = false;
    KImportSession session(e.engine, nullptr, options);
    // The session is given plain pointers to both steps. They stay owned here and must live until
    // run has returned.
    std::unique_ptr<KImportStep> hooks = e.engine.createImportStep();
    KImportUpdateStep step;
    session.addStep(hooks.get());
    session.addStep(&step);
    session.run(file.c_str(), nullptr);
    ASSERT_EQ(session.status(), KImportSession::kOk);

    const std::vector<StudioPtr> all = e.studios->studios();
    ASSERT_EQ(all.size(), 2u);
    StudioPtr imported;
    // The studio that was there keeps its id, so the one with a different id is the import.
    for (const StudioPtr &x : all)
        if (x->id() != s->id())
            imported = x;
    ASSERT_TRUE(imported) << "the imported studio has an id of its own";
    // One environment was added, so the studio must point to that copy and not to the live one
    // whose id it carried in the file.
    ASSERT_EQ(e.environments->environmentIds().size(), envsBefore + 1);
    EXPECT_NE(imported->environment(), env);
    EXPECT_TRUE(e.environments->environment(vyr::EnvironmentId(imported->environment())))
        << "the studio names the imported environment";
    std::vector<int32_t> stylesAfter;
    e.styles->styleIds(stylesAfter);
    EXPECT_NE(std::find(stylesAfter.begin(), stylesAfter.end(), imported->imageStyle()), stylesAfter.end())
        << "the studio names a style of the merged scene";
    // Present in the merged scene but not under the file's id, so the reference was remapped and
    // not just left to match the live style by chance.
    EXPECT_NE(imported->imageStyle(), styles.front());
    ASSERT_EQ(imported->modelSets().size(), 1u);
    const vyrGroup *set = vyr_item_group(vyr_group_item_from_id(e.scene(), imported->modelSets()[0]));
    ASSERT_TRUE(set);
    EXPECT_STREQ(set->name, "A");
    // Unlike the environment and the style, a model set is merged with the live set of the same
    // name, so here the remapped id equals the old one.
    EXPECT_EQ(imported->modelSets()[0], kModelSetA) << "the imported set joined the live one of its name";
    ASSERT_EQ(e.studios->hierarchies().size(), 1u);
    EXPECT_TRUE(e.studios->hierarchyRoot()->findStudio(imported->id()));
    // The imported hierarchy is merged into the live one: one tree remains, with both studios
    // under its root.
    EXPECT_EQ(e.studios->hierarchyRoot()->childCount(), 2);
}
