// Imports into a loaded scene over the real facade and render library: the
// classification of file names, the saved render settings, the failure path
// of the session, the add and update modes of the import step; and the
// surface sampling that plug-ins bracket their shading with.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "kscene/engine/import/kimportformat.h"
#include "kscene/engine/import/kimportrendersettings.h"
#include "kscene/engine/import/kimportsession.h"
#include "kscene/engine/import/kimportstep.h"
#include "kscene/engine/import/kimportupdater.h"
#include "kscene/engine/krtengine.h"
#include "rtapi/api/vyrrt_api.h"
#include "rtapi/settings/vyrrt_settings.h"
#include "rtapi/api/vyrrt_utility.h"
#include "support/testsupport.h"
#include "vyrrender/scene/vyrimportmerge.h"
#include "vyrrender/scene/vyrmeshobject.h"
#include "vyrrender/scenefile/vyrparser.h"
#include "vyrrender/scene/vyrscenedb.h"

namespace words = vyrRT_settings_words;

namespace {

// ------------------------------------------------------- classification

std::set<int> setFlags(const KImportFormatFlags &flags)
{
    // Keeps the indices of the flags that are set, so a failed comparison prints the flag numbers
    // instead of a row of zeros and ones.
    std::set<int> out;
    for (size_t i = 0; i < flags.size(); ++i)
        if (flags[i])
            out.insert(int(i));
    return out;
}

// The flags that the CAD formats below have in common. The cgr case takes only 40, 34 and 35 of
// them and so spells its set out.
const std::set<int> kCadRule = {40, 31, 38, 34, 35};

std::set<int> with(std::set<int> a, const std::set<int> &b)
{
    a.insert(b.begin(), b.end());
    return a;
}

TEST(ImportFormat, ExtensionsSetTheirFlags)
{
    struct Case {
        const char *name;
        std::set<int> flags;
        bool known;
    };
    // The names cover the parsing of the extension: case is ignored, a trailing number is skipped
    // ("a.prt.3" counts as prt), a name without a dot is taken as the extension itself, and "a.7"
    // or "ends." leave nothing to classify.
    const Case cases[] = {
        {"model.STP", with({30, 17}, kCadRule), true},
        {"part.cgr", {30, 22, 40, 34, 35}, true},
        {"a.prt.3", with({30, 16}, kCadRule), true},
        {"a.7", {}, false},
        {"step", with({30, 17}, kCadRule), true},
        {"a.edz", {28}, true},
        {"scene.qsn", {9, 37}, true},
        {"x.fbx", {37, 39, 40, 4}, true},
        {"x.sld", with({30, 20, 36}, kCadRule), true},
        {"x.rvt", with({29, 30}, kCadRule), true},
        {"x.unknown", {}, false},
        {"ends.", {}, false},
    };
    for (const Case &c : cases) {
        KImportFormatFlags flags;
        // Filled with ones so that flags left over from an earlier call would show, also for the
        // names that are not known.
        flags.fill(1);
        EXPECT_EQ(vyr_classify_import_file(c.name, flags), c.known) << c.name;
        EXPECT_EQ(setFlags(flags), c.flags) << c.name;
    }
}

TEST(ImportFormat, AsmAndPrtSniffTheUgcSignature)
{
    testsupport::TempDir dir;
    // The signature has to be there in full: "#UG" is one character short and counts as absent.
    testsupport::writeFile(dir.file("ugc.asm"), "#UGC and more");
    testsupport::writeFile(dir.file("short.asm"), "#UG");
    testsupport::writeFile(dir.file("other.prt"), "ISO-10303");
    struct Case {
        std::string name;
        int last;
    };
    const Case cases[] = {
        {dir.file("ugc.asm"), 16},
        {dir.file("short.asm"), 26},
        {dir.file("missing.asm"), 26},
        {dir.file("other.prt"), 27},
    };
    for (const Case &c : cases) {
        KImportFormatFlags flags;
        // Classification succeeds for a missing file too; it then falls back to the class of a
        // file without the signature.
        ASSERT_TRUE(vyr_classify_import_file(c.name, flags));
        std::set<int> expected = with({30, c.last}, kCadRule);
        // Flag 36 goes with 26 only, the asm files without the signature; a prt without it gets 27
        // and no 36.
        if (c.last == 26)
            expected.insert(36);
        EXPECT_EQ(setFlags(flags), expected) << c.name;
    }
    EXPECT_TRUE(vyr_sniff_ugc(dir.file("ugc.asm")));
    EXPECT_FALSE(vyr_sniff_ugc(dir.file("short.asm")));
}

TEST(ImportNames, NumberedCopiesAndMaterialTexts)
{
    struct Case {
        const char *live, *imported;
        bool match;
    };
    // Only the live name may carry a copy number, and it needs the space, the '#' and a number:
    // "Bolt #3" matches an imported "Bolt", but not the other way round.
    const Case names[] = {
        {"Bolt #3", "Bolt", true}, {"Bolt", "Bolt #3", false}, {"Bolt", "Bolt", true},
        {"Bolt #", "Bolt", false}, {"Bolt#3", "Bolt", false},  {"Bolts", "Bolt", false},
    };
    for (const Case &c : names)
        EXPECT_EQ(KImportUpdater::nameMatches(c.live, c.imported), c.match) << c.live << " / " << c.imported;

    // This live text has four ':', so "Body:" is dropped before the comparison. With one part
    // fewer, the texts have to agree as they stand.
    EXPECT_TRUE(KImportUpdater::materialTextMatches("Body:Paint:Red:Gloss:Metal", "Paint:Red:Gloss:Metal", "Body"));
    // Three ':' keep the prefix.
    EXPECT_FALSE(KImportUpdater::materialTextMatches("Body:Paint:Red:Gloss", "Paint:Red:Gloss", "Body"));
    EXPECT_TRUE(KImportUpdater::materialTextMatches("Body:Paint:Red:Gloss", "Body:Paint:Red:Gloss", "Body"));
}

TEST(ImportNames, StatusNames)
{
    // 5 has no name of its own and shows the fallback.
    const std::pair<int, const char *> cases[] = {{0, "OK"},           {4, "RECEIVESCENE_FAILED"},
                                                  {6, "NO_LINK_READER"}, {7, "EMPTY_IMPORT"},
                                                  {8, "PARSE_FAILURE"}, {5, "UNKNOWN ERROR"}};
    for (const auto &[code, name] : cases)
        EXPECT_STREQ(KImportSession::statusName(code), name);
}

// --------------------------------------------------------- the engine

std::string header()
{
    return "//---tovrin:oss:010---\n// Solvane Scene File - Solvane [64 bit] v9.0.0\n";
}

// Every item below the group, depth first, as "id:kind".
void describe(const vyrGroup *group, std::ostringstream &out)
{
    // Follows the sibling links, so the order of the items is part of the text. Groups without a
    // ref are listed but not entered. A comparison of two texts thus finds added, removed, moved
    // and renumbered items, but no change inside an object.
    for (const vyrGroup_item *item = group->first_item; item; item = item->next) {
        out << item->id << ':' << item->kind << ' ';
        if (item->kind == VYR_ITEM_GROUP && item->ref) {
            out << "{ ";
            describe(static_cast<const vyrGroup *>(item->ref), out);
            out << "} ";
        }
    }
}

std::string describe(const vyrGroup *group)
{
    std::ostringstream out;
    describe(group, out);
    return out.str();
}

// What a setting reads, with its pointers followed: comparable across reads.
std::string settingText(vyrRT_api &api, int32_t flag)
{
    vyrRT_settings record{};
    // A refusal is a value like the others: a setting refused both before and after an import
    // compares equal.
    if (!api.settings_get(flag, &record))
        return "refused";
    std::ostringstream out;
    // The listed flags hold pointers. Their raw bytes would differ once a buffer is reallocated
    // although the content is the same, so the content is printed instead.
    switch (flag) {
    case 31:
        if (const auto *m = words::get<const vyrMatrix *>(record, 0))
            for (double v : m->m)
                out << v << ',';
        break;
    case 32:
    case 37:
    case 54:
        if (const char *text = words::get<const char *>(record, 0))
            out << text;
        break;
    case 49: {
        const auto *names = words::get<const char *const *>(record, 0);
        // The count is in word 2 of the record, the array in word 0; a null array prints nothing
        // whatever the count says.
        for (uint64_t i = 0; names && i < words::get<uint64_t>(record, 2); ++i)
            out << names[i] << ';';
        break;
    }
    default:
        // Prints the whole record byte by byte. It was zeroed above, so bytes that the call leaves
        // alone compare equal.
        out << testing::PrintToString(
            std::vector<uint8_t>(reinterpret_cast<uint8_t *>(&record), reinterpret_cast<uint8_t *>(&record + 1)));
    }
    return out.str();
}

std::vector<std::string> allSettings(vyrRT_api &api)
{
    std::vector<std::string> out;
    for (int32_t flag : KImportRenderSettings::savedFlags())
        out.push_back(std::to_string(flag) + "=" + settingText(api, flag));
    out.push_back("40=" + settingText(api, 40));
    return out;
}

void setText(vyrRT_api &api, int32_t flag, const char *text)
{
    vyrRT_settings record{};
    // The record carries only the pointer, so the text must live at least until settings_set()
    // returns.
    words::put<const char *>(record, 0, text);
    api.settings_set(flag, &record);
}

void setMatrix(vyrRT_api &api, const vyrMatrix &m)
{
    vyrRT_settings record{};
    words::put<const vyrMatrix *>(record, 0, &m);
    api.settings_set(31, &record);
}

// The array belongs to the parameter and is gone on return. Tests read the names back later, so
// they rely on the facade copying them during the call.
void setNames(vyrRT_api &api, std::vector<const char *> names)
{
    vyrRT_settings record{};
    words::put<const char *const *>(record, 0, names.data());
    words::put<uint64_t>(record, 2, names.size());
    api.settings_set(49, &record);
}

void setBool(vyrRT_api &api, int32_t flag, bool on)
{
    vyrRT_settings record{};
    *words::at(record, 0) = on ? 1 : 0;
    api.settings_set(flag, &record);
}

// Changes settings the way a parse of the imported options might, then
// refuses the file.
class SettingsChangingParser : public vyrParser {
public:
    // Holds a reference to the API, which has to outlive the parser.
    explicit SettingsChangingParser(vyrRT_api &api) : m_api(api) {}
    // The changes are made before the refusal, so only a restore by the session can undo them.
    // They cover a matrix, two texts, a name list and a plain flag, each stored differently.
    bool parse(vyrScene *, const char *, std::string &error) override
    {
        vyrMatrix moved;
        moved.translate(9, 9, 9);
        setMatrix(m_api, moved);
        setText(m_api, 32, "changed.hdz");
        setText(m_api, 37, "changed vr");
        setNames(m_api, {"changed"});
        setBool(m_api, 28, true);
        error = "refused";
        return false;
    }

private:
    vyrRT_api &m_api;
};

// Records the import hooks and what the session holds after the import.
class HookModule : public KRTModule {
public:
    int32_t id() const override { return 1; }
    const char *name() const override { return "environment"; }
    bool preImport(KImportSession &) override
    {
        ++pre;
        return true;
    }
    bool postImport(KImportSession &session) override
    {
        // Keeps the type ids and not the items, so a test can read them whatever becomes of the
        // chunks later.
        for (vyrGroup_item *item : session.importedChunks())
            chunkTypes.push_back(static_cast<vyrBinary_chunk *>(item->ref)->type_id);
        return true;
    }

    int pre = 0;
    std::vector<int32_t> chunkTypes;
};

class Import : public testing::Test {
protected:
    // The module is added before init(), and the live scene is loaded last. One test calls this
    // again by hand after dropping the engine.
    void SetUp() override
    {
        m_engine = std::make_unique<KRTEngine>();
        m_engine->setVersion(9, 0, 0);
        m_engine->setApplicationPath(testsupport::binaryDir() + "/test_kengine");
        m_hooks = std::make_shared<HookModule>();
        m_engine->addModule(m_hooks);
        ASSERT_EQ(m_engine->init(), VYR_RT_SUCCESS);
        ASSERT_EQ(m_engine->loadScene(testsupport::fixturePath("scenes/import_live.qsn")), VYR_RT_SUCCESS);
    }

    vyrRT_api &api() { return *m_engine->api(); }
    vyrScene *scene() { return m_engine->scene(); }
    // Looks the item up by id on each call, which gives null once the item is gone; tests use that
    // to check removals.
    vyrGroup_item *item(uint32_t id) { return vyr_group_item_from_id(scene(), id); }
    vyrGroup *root() { return scene()->root; }

    // Runs one import as the environment import does.
    int32_t run(const std::string &file, bool updateMode = false, bool engineStep = false,
                const std::function<void(KImportOptions &)> &adjust = {})
    {
        // Starts from default options, so nothing carries over from an earlier run. The adjustment
        // comes first and the fields below are set after it, so it cannot change those.
        m_options = KImportOptions();
        if (adjust)
            adjust(m_options);
        m_options.file_name = file;
        m_options.restore_render_settings = true;
        m_options.adjust_camera_look_at = false;
        m_options.adjust_environment = false;
        m_options.update_mode = updateMode;
        // Kept in a member because the tests read the new items, the chunks and the id map after
        // the import. The next run replaces it, and what was taken from the old session goes with
        // it.
        m_session = std::make_unique<KImportSession>(*m_engine, nullptr, m_options);
        KImportUpdateStep step;
        std::unique_ptr<KImportStep> hooks = m_engine->createImportStep();
        // Without this step the module hooks are not called. When it is wanted, it is added ahead
        // of the update step.
        if (engineStep)
            m_session->addStep(hooks.get());
        // The session is given the address of a local, so the step serves this one run and no
        // later one.
        m_session->addStep(&step);
        m_session->setFlag(true);
        m_session->run(file.c_str(), nullptr);
        return m_session->status();
    }

    std::string write(const std::string &name, const std::string &text)
    {
        const std::string path = m_dir.file(name);
        testsupport::writeFile(path, text);
        return path;
    }

    testsupport::TempDir m_dir;
    std::unique_ptr<KRTEngine> m_engine;
    std::shared_ptr<HookModule> m_hooks;
    KImportOptions m_options;
    // Declared last and so destroyed first, while the engine it was built on still exists.
    std::unique_ptr<KImportSession> m_session;
};

// ------------------------------------------------------------- settings

TEST_F(Import, SavedSettingsOwnCopiesOfWhatTheyPointAt)
{
    vyrMatrix placed;
    placed.translate(1, 2, 3);
    setMatrix(api(), placed);
    setText(api(), 32, "studio.hdz");
    setText(api(), 37, "vr data");
    setNames(api(), {"beauty", "mask"});
    // Taken as text with the pointers followed, so the comparison at the end is about content and
    // not addresses.
    const std::vector<std::string> before = allSettings(api());

    KImportRenderSettings saved;
    saved.save(api());
    EXPECT_EQ(saved.entries().size(), 31u);
    // Longer texts than before, so that the facade's buffers are replaced.
    setMatrix(api(), vyrMatrix(2.0));
    setText(api(), 32, "a much longer environment file name than before.hdz");
    setText(api(), 37, "a much longer text for the vr data than it had");
    setNames(api(), {"one", "two", "three"});
    // Had save() kept the facade's pointers, this would put back the longer texts or read released
    // memory.
    saved.restore(api());
    EXPECT_EQ(allSettings(api()), before);
}

// ------------------------------------------------------------ failures

TEST_F(Import, FailedImportsPutEverythingBack)
{
    vyrCamera *camera = static_cast<vyrCamera *>(item(30)->ref);
    // Sets bits on the live camera so that a failed import which resets or forgets its flags is
    // noticed.
    camera->flags |= 0x60;
    const size_t cameras = vyr_camera_list(scene()).size();
    setText(api(), 32, "studio.hdz");
    setNames(api(), {"beauty"});
    const std::string tree = describe(root());
    const std::vector<std::string> settings = allSettings(api());
    const uint32_t cameraFlags = camera->flags;
    const std::string full = testsupport::readFile(testsupport::fixturePath("scenes/import_add.qsn"));

    struct Case {
        std::string name;
        std::string file;
        int32_t status;
        bool settingsParser;
    };
    // Status 8 covers files that cannot be read or parsed; 7 is for a file that parses but brings
    // no items. The last case uses the parser above to change settings and then refuse.
    const Case cases[] = {
        {"missing file", m_dir.file("missing.qsn"), 8, false},
        {"truncated", write("truncated.qsn", full.substr(0, full.size() / 2)), 8, false},
        {"garbage", write("garbage.qsn", header() + "}} @@ \x01\x02 group {"), 8, false},
        {"no signature", write("nosig.qsn", "not a scene at all"), 8, false},
        {"empty, not native", write("empty.zzz", header() + "options { }\n"), 7, false},
        {"parse changes settings", write("changing.qsn", header()), 8, true},
    };
    // The cases share one engine, so what a failed import left behind would also show in the cases
    // after it.
    for (const Case &c : cases) {
        SettingsChangingParser changing(api());
        if (c.settingsParser)
            vyr_set_parser(scene(), &changing);
        testsupport::MessageCapture messages;
        EXPECT_EQ(run(c.file), c.status) << c.name;
        // Takes the parser out again before it goes out of scope at the end of the round.
        vyr_set_parser(scene(), nullptr);
        EXPECT_EQ(describe(root()), tree) << c.name;
        EXPECT_EQ(allSettings(api()), settings) << c.name;
        ASSERT_EQ(vyr_camera_list(scene()).size(), cameras) << c.name;
        EXPECT_EQ(camera->flags, cameraFlags) << c.name;
        // Zero because run() was not asked for the engine step, not because the import failed.
        EXPECT_EQ(m_hooks->pre, 0) << c.name;
        EXPECT_TRUE(m_session->importedChunks().empty()) << c.name;
    }
}

// An imported scene's includes are bounded as an opened one's: a fan-out
// fails the import, names the limit and changes nothing; a wide scene within
// the limit is taken.
TEST_F(Import, IncludesThatFanOutFailTheImportNamingTheLimit)
{
    // The scene includes the first of a chain whose files each include the
    // next `times` times.
    auto chain = [&](const std::string &stem, int files, int times) {
        // Each file but the last holds `times` includes of its successor, so the expansion
        // multiplies at every step while the files on disk stay few.
        for (int i = 1; i < files; ++i) {
            std::string text;
            for (int k = 0; k < times; ++k)
                text += "#include \"" + stem + std::to_string(i + 1) + ".ext\"\n";
            write(stem + std::to_string(i) + ".ext", text);
        }
        write(stem + std::to_string(files) + ".ext", "group \"leaf\" {\n}\n");
        return write(stem + ".qsn", header() + "#include \"" + stem + "1.ext\"\n");
    };
    const std::string tree = describe(root());
    {
        testsupport::MessageCapture messages;
        EXPECT_EQ(run(chain("fan", 12, 64)), 8);
        EXPECT_EQ(describe(root()), tree);
        // Said once, after the scene file's name.
        EXPECT_EQ(messages.count(VYR_MSG_ERROR, "the scene's includes expand to more than the limit of 1024 files"), 1)
            << messages.all();
        EXPECT_EQ(messages.count(VYR_MSG_ERROR, "fan.qsn: fan11.ext, line 39: "), 1) << messages.all();
    }
    // 1 + 31 + 31 * 31 = 993 files, just under the limit of 1024.
    EXPECT_EQ(run(chain("wide", 3, 31)), 0);
    EXPECT_NE(describe(root()), tree);
}

TEST_F(Import, EngineStepRunsModuleHooksAndAFailureSkipsTheAfterHooks)
{
    EXPECT_EQ(run(m_dir.file("missing.qsn"), false, true), 8);
    // The hook before the import runs even though the file is missing; the one after it does not,
    // so no chunk type is recorded.
    EXPECT_EQ(m_hooks->pre, 1);
    EXPECT_TRUE(m_hooks->chunkTypes.empty());
    EXPECT_EQ(run(testsupport::fixturePath("scenes/import_add.qsn"), false, true), 0);
    // The count goes on from the failed run, as both imports use the same module object.
    EXPECT_EQ(m_hooks->pre, 2);
    EXPECT_EQ(m_hooks->chunkTypes, std::vector<int32_t>{1});
}

// ------------------------------------------------------------- add mode

TEST_F(Import, AddModeTakesModelSetsChunksAndCameras)
{
    // The length of the description, not a number of items; it serves only to show that the tree
    // grew.
    const size_t liveItems = describe(root()).size();
    const size_t cameras = vyr_camera_list(scene()).size();
    ASSERT_EQ(run(testsupport::fixturePath("scenes/import_add.qsn")), 0);
    ASSERT_GT(describe(root()).size(), liveItems);

    // The chunk of type 1 is the session's and sits after the live items.
    ASSERT_EQ(m_session->importedChunks().size(), 1u);
    vyrGroup_item *chunkItem = *m_session->importedChunks().begin();
    const auto *chunk = static_cast<vyrBinary_chunk *>(chunkItem->ref);
    EXPECT_EQ(chunk->type_id, 1);
    EXPECT_EQ(chunk->size, 4u);
    EXPECT_EQ(chunkItem->parent, root());

    // "Product" matched the live model set: its Nut went in beside the Body.
    vyrGroup *product = static_cast<vyrGroup *>(item(10)->ref);
    vyrGroup_item *nut = nullptr;
    for (vyrGroup_item *i = product->first_item; i; i = i->next)
        if (i->kind == VYR_ITEM_INSTANCE && std::strcmp(static_cast<vyrObject *>(i->ref)->name, "Nut") == 0)
            nut = i;
    ASSERT_NE(nut, nullptr);
    EXPECT_TRUE(m_session->newItems().count(nut));

    // "Accessories" was cloned into the root; its items are new, it is not.
    vyrGroup_item *accessories = nullptr;
    vyrGroup_item *camera = nullptr;
    for (vyrGroup_item *i = root()->first_item; i; i = i->next) {
        if (i->kind == VYR_ITEM_GROUP && std::strcmp(static_cast<vyrGroup *>(i->ref)->name, "Accessories") == 0)
            accessories = i;
        if (i->kind == VYR_ITEM_CAMERA && std::strcmp(static_cast<vyrCamera *>(i->ref)->name, "Rig camera") == 0)
            camera = i;
    }
    ASSERT_NE(accessories, nullptr);
    EXPECT_FALSE(m_session->newItems().count(accessories));
    vyrGroup_item *washer = static_cast<vyrGroup *>(accessories->ref)->first_item;
    ASSERT_NE(washer, nullptr);
    EXPECT_TRUE(m_session->newItems().count(washer));

    // Both clones use the one source, which stayed when the import went.
    vyrObject *source = static_cast<vyrObject *>(nut->ref)->instance_source();
    ASSERT_NE(source, nullptr);
    EXPECT_EQ(source, static_cast<vyrObject *>(washer->ref)->instance_source());
    // One reference for the Nut and one for the Washer; the imported items no longer count.
    EXPECT_EQ(source->ref_count, 2u);
    EXPECT_EQ(source->parent, root());

    // The camera left its group: the group's placement taken off its frame,
    // identity as its placement.
    ASSERT_NE(camera, nullptr);
    EXPECT_TRUE(m_session->newItems().count(camera));
    const auto *view = static_cast<vyrCamera *>(camera->ref);
    EXPECT_DOUBLE_EQ(view->position.y, -5.0);
    EXPECT_TRUE(view->transform.is_identity());
    EXPECT_EQ(vyr_camera_list(scene()).size(), cameras + 1);

    // The ids of the clones are in the map: Nut, Accessories, Washer and the
    // Rig group its camera left; and the file's Product names the live one
    // it joined.
    EXPECT_EQ(m_session->itemIdMap().size(), 5u);
    bool mapped = false;
    // The map leads from the file's id to the scene's, so the Nut, whose imported id is not known
    // here, is sought among the values.
    for (const auto &[from, to] : m_session->itemIdMap())
        mapped = mapped || to == nut->id;
    EXPECT_TRUE(mapped);

    // The file's Product (10) collided with the live one and was given a new
    // id by the parse; the Rig's 52 was free and kept.
    const uint32_t productId = vyr_group_item_id_remapped(scene(), 10);
    // 0xFFFFFFFF is the answer for an id that the parse left alone, as for 52 below.
    EXPECT_NE(productId, 0xFFFFFFFFu);
    EXPECT_NE(productId, 10u);
    // The map is keyed by the id after the parse and not by the one in the file. So 10 became
    // productId in the parse, and productId leads back to the live 10.
    const auto joined = m_session->itemIdMap().find(productId);
    ASSERT_NE(joined, m_session->itemIdMap().end());
    EXPECT_EQ(joined->second, 10u);
    EXPECT_EQ(vyr_group_item_id_remapped(scene(), 52), 0xFFFFFFFFu);
}

// Names of the items of a group, in list order.
std::vector<std::string> namesIn(const vyrGroup *group)
{
    // Looks at one level only and leaves out groups, cameras and chunks, so the result is the
    // direct objects and instances.
    std::vector<std::string> names;
    for (const vyrGroup_item *i = group->first_item; i; i = i->next)
        if ((i->kind == VYR_ITEM_INSTANCE || i->kind == VYR_ITEM_OBJECT) && i->ref)
            names.emplace_back(static_cast<const vyrObject *>(i->ref)->name);
    return names;
}

TEST_F(Import, AddModeWithoutNamesFillsTheModelSetsToUpdate)
{
    const std::string source = "object \"Src\" hidden { id 90 mesh { positions 3 ( 0 0 0 1 0 0 0 1 0 ) "
                               "triangles 1 ( 0 1 2 ) } }\n";
    const std::string live = write("live.qsn", header() + source +
                                                   "group \"A\" { id 70 flags 0x20000 }\n"
                                                   "group \"B\" { id 71 flags 0x20000 }\n");
    ASSERT_EQ(m_engine->loadScene(live), VYR_RT_SUCCESS);
    // A second load adds to the scene: A and B join the live model.
    const std::string file = write("more.zzz", header() + source +
                                                   "object \"Loose\" visible { id 91 geometry 90 }\n"
                                                   "group \"Other\" { id 92 flags 0x20000\n"
                                                   "  object \"Inner\" visible { id 93 geometry 90 } }\n");
    const uint32_t a = item(70)->id, b = item(71)->id;
    // Without name matching, the listed ids decide where things go. Loose stands in no model set
    // and lands in both A and B. Inner comes from the file's only model set and lands in the first
    // one listed.
    ASSERT_EQ(run(file, false, false,
                  [&](KImportOptions &o) {
                      o.match_by_name = false;
                      o.update_item_ids = {a, b};
                  }),
              0);
    EXPECT_EQ(namesIn(static_cast<vyrGroup *>(item(a)->ref)), (std::vector<std::string>{"Loose", "Inner"}));
    EXPECT_EQ(namesIn(static_cast<vyrGroup *>(item(b)->ref)), std::vector<std::string>{"Loose"});
}

// ---------------------------------------------------------- update mode

std::string updateFile(testsupport::TempDir &dir, uint32_t productFlags)
{
    // Rewrites the first "flags 0x20000" of the fixture, which must contain it: otherwise find()
    // gives npos and replace() throws. The new value is written in decimal, so 0x20000 becomes
    // 131072.
    std::string text = testsupport::readFile(testsupport::fixturePath("scenes/import_update.qsn"));
    const std::string from = "flags 0x20000";
    text.replace(text.find(from), from.size(), "flags " + std::to_string(productFlags));
    const std::string path = dir.file("update.qsn");
    testsupport::writeFile(path, text);
    return path;
}

TEST_F(Import, UpdateModeMatchesByNameAndRemovesByFlags)
{
    struct Case {
        uint32_t productFlags;
        bool extraSurvives;
    };
    // The two runs differ only in bit 0x8000 of the imported Product. With it, live item 12, which
    // has no match in the file, is removed; without it the item stays.
    const Case cases[] = {{0x20000, true}, {0x20000 | 0x8000, false}};
    for (const Case &c : cases) {
        // The end of each round drops the engine, so the second case starts from a freshly loaded
        // scene and not from the first one's result.
        if (!m_engine)
            SetUp();
        vyrCamera *camera = static_cast<vyrCamera *>(item(30)->ref);
        const size_t cameras = vyr_camera_list(scene()).size();
        ASSERT_EQ(run(updateFile(m_dir, c.productFlags), true), 0);

        // "Bolt #3" took the imported Bolt's mesh and kept its id and place.
        vyrGroup_item *bolt = item(21);
        ASSERT_NE(bolt, nullptr);
        EXPECT_EQ(bolt->parent, static_cast<vyrGroup *>(item(11)->ref));
        vyrTrimesh mesh;
        auto *source = static_cast<vyrObject *>(bolt->ref)->instance_source();
        ASSERT_NE(source, nullptr);
        // The mesh is read through the source, since the bolt is an instance. Four vertices are
        // the imported shape.
        ASSERT_TRUE(static_cast<vyrMesh_interface *>(source->query_interface(2))->get_mesh(&mesh));
        EXPECT_EQ(mesh.vertex_count, 4u);

        // The imported Body asks for unmatched instances to go (0x400).
        EXPECT_EQ(item(22), nullptr);
        EXPECT_EQ(item(12) != nullptr, c.extraSurvives);

        // The camera and the animation were updated in place.
        EXPECT_EQ(item(30)->ref, camera);
        EXPECT_EQ(vyr_camera_list(scene()).size(), cameras);
        EXPECT_DOUBLE_EQ(camera->position.x, 7.0);
        EXPECT_FLOAT_EQ(camera->fov, 30.f);
        vyrGroup_item *spin = item(23);
        ASSERT_NE(spin, nullptr);
        const auto *speed = static_cast<vyrAnimation *>(spin->ref)->parameters.find("speed");
        ASSERT_NE(speed, nullptr);
        // The parameter's slot points at the stored value, which is read here as a 32 bit integer.
        EXPECT_EQ(*static_cast<int32_t *>(speed->slot), 2);

        // The file's material 0 was the live one's id: the parse moved it.
        EXPECT_NE(vyr_material_id_remapped(scene(), 0), 0xFFFFFFFFu);

        // Chunks go to the front of the root and are not the session's.
        ASSERT_EQ(root()->first_item->kind, VYR_ITEM_BINARY_CHUNK);
        EXPECT_TRUE(m_session->importedChunks().empty());
        // The session goes before the engine, the same order in which the fixture destroys them.
        m_session.reset();
        m_engine.reset();
    }
}

TEST_F(Import, RemovingUnusedObjectsGoesOnPastAnEmptyInstance)
{
    // A source whose instances went, behind an instance without an object.
    vyrGroup_item *orphan = item(25);
    ASSERT_NE(orphan, nullptr);
    // Marked as a source by hand, with no instance using it, so the update has a reason to remove
    // it.
    static_cast<vyrObject *>(orphan->ref)->flags |= VYR_OBJECT_SOURCE;
    auto *empty = new vyrGroup_item;
    empty->kind = VYR_ITEM_INSTANCE;
    // Registers the item with the scene only; the lines below link it into the tree.
    vyr_scene_add_item(scene(), empty);
    // Put at the front of the root, so a walk over the items meets the empty instance before the
    // orphan. A walk that stopped or failed there would leave item 25 in place.
    empty->next = root()->first_item;
    empty->parent = root();
    root()->first_item = empty;

    ASSERT_EQ(run(updateFile(m_dir, 0x20000), true), 0);
    // The empty item is only marked as removed and its memory remains, which is why the pointer
    // can still be read here.
    EXPECT_EQ(empty->kind, VYR_ITEM_REMOVED);
    EXPECT_EQ(item(25), nullptr);
    // The live source that Pin still uses stays.
    EXPECT_NE(item(20), nullptr);
}

} // namespace

// ------------------------------------------------------ surface sampling

namespace {

TEST(SurfaceSampling, StateIsPerApiObjectAndANestedBeginIsRefused)
{
    // Two engines at once, so state shared between API objects would show.
    std::unique_ptr<KRTEngine> engines[2];
    for (auto &engine : engines) {
        engine = std::make_unique<KRTEngine>();
        engine->setVersion(9, 0, 0);
        engine->setApplicationPath(testsupport::binaryDir() + "/test_kengine");
        ASSERT_EQ(engine->init(), VYR_RT_SUCCESS);
        ASSERT_EQ(engine->loadScene(testsupport::fixturePath("scenes/cube.qsn")), VYR_RT_SUCCESS);
    }
    vyrScene_options &first = *vyr_scene_options(engines[0]->scene());
    vyrScene_options &second = *vyr_scene_options(engines[1]->scene());
    // Different depths, so that a value restored to the wrong scene is noticed.
    first.trace_depth = 5;
    second.trace_depth = 7;

    ASSERT_NE(vyrRT_utility::begin_surface_sampling(engines[0]->api()), nullptr);
    ASSERT_NE(vyrRT_utility::begin_surface_sampling(engines[1]->api()), nullptr);
    {
        testsupport::MessageCapture messages;
        // The second begin comes while the first is still open. Had it been taken, it would have
        // saved the depth of 0 set by the first, and the end would bring back 0 in place of 5.
        EXPECT_EQ(vyrRT_utility::begin_surface_sampling(engines[0]->api()), nullptr);
        EXPECT_TRUE(messages.contains("already begun"));
    }
    // Sampling runs with a trace depth of 0, and the refused begin left that as it was.
    EXPECT_EQ(first.trace_depth, 0);
    // Ending the second engine's sampling first must leave the first one's saved depth alone; each
    // end gives back its own scene's value.
    vyrRT_utility::end_surface_sampling(engines[1]->api());
    vyrRT_utility::end_surface_sampling(engines[0]->api());
    EXPECT_EQ(first.trace_depth, 5);
    EXPECT_EQ(second.trace_depth, 7);
    // Ended: a new begin is taken again.
    EXPECT_NE(vyrRT_utility::begin_surface_sampling(engines[0]->api()), nullptr);
    vyrRT_utility::end_surface_sampling(engines[0]->api());
    EXPECT_EQ(first.trace_depth, 5);
}

} // namespace
