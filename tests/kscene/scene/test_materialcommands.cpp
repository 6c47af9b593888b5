// Material unlink and isolate commands, the scene's material queries and the
// model-set commands, checked against the engine's material assignments and
// flag words through the real facade.
#include <gtest/gtest.h>

#include <QtTest/QSignalSpy>

#include <algorithm>
#include <map>
#include <set>
#include <string>

#include "fakematerialmanager.h"
#include "kscene/scene/ishadercontext.h"
#include "kscene/scene/nodes/kgroupnode.h"
#include "kscene/scene/commands/kmaterialcommands.h"
#include "kscene/scene/commands/kmodelsetcommands.h"
#include "kscene/scene/document/kmodelsetmanager.h"
#include "kscene/scene/nodes/kmodelsetnode.h"
#include "kscene/scene/nodes/kpartnode.h"
#include "scenedoctest.h"
#include "vyrcore/kundostack.h"
#include "vyrrender/scene/vyrscene.h"

namespace {

using scenedoctest::FakeMaterialManager;

// Ids of the material fixture (tests/data/scenes/materialdoc.qsn).
enum : int {
    kSetA = 10,
    kSel = 11,
    kS1 = 12,
    kS2 = 13,
    kS3 = 14,
    kS4 = 15,
    kS5 = 16,
    kS6Locked = 17,
    kOutside = 18,
    kTrio = 20,
    kT1 = 21,
    kT2 = 22,
    kT3 = 23,
    kT4Locked = 24,
    kT5UnderDeleted = 26,
    kPaints = 30,
    kP1 = 31,
    kP2 = 32,
    kP3 = 33,
    kImports = 40,
    kLeatherPart = 41,
    kChromePart = 42,
    kFivefoldPart = 43,
    kRenamedPart = 44,
    kMappedPart = 45,
    kHiding = 50,
    kHiddenSub = 51,
    kH1 = 52,
    kBelow = 53,
    kH2 = 54,
    kVisible = 55,
    kBPart = 61,
    kBTwo = 62,
};

enum : int32_t { kPaintRed = 4, kPaintRedLibrary = 5, kOnlyB = 19 };

class MaterialDoc : public scenedoctest::SceneDoc {
protected:
    void SetUp() override
    {
        testsupport::widgetApp();
        m_exe = testsupport::binaryDir() + "/test_kscene_materialcommands";
        m_scene = testsupport::fixturePath("scenes/materialdoc.qsn");
        m_api.reset(vyr_rt_api_init());
        ASSERT_NO_FATAL_FAILURE(scenedoctest::startApi(*m_api, m_exe, m_scene));
        m_cameras = std::make_unique<KCameraManager>();
        m_manager = std::make_unique<vyrScene_manager>(m_cameras.get());
        m_manager->setRenderApi(m_api.get());
        materials = std::make_unique<FakeMaterialManager>(m_api.get());
        m_manager->setMaterialManager(materials.get());
        m_manager->rebuild();
        ASSERT_NE(m_manager->root(), nullptr);
    }

    void TearDown() override
    {
        stack.clear();
        if (m_manager)
            m_manager->setMaterialManager(nullptr);
        SceneDoc::TearDown();
        materials.reset();
    }

    // A fresh scene for the next case of a table.
    void restart()
    {
        TearDown();
        SetUp();
    }

    std::vector<KNode *> nodes(std::initializer_list<int> ids) const
    {
        std::vector<KNode *> out;
        for (int id : ids)
            out.push_back(node(id));
        return out;
    }

    // The material the engine renders the object with, once the render
    // thread has taken every posted assignment.
    std::string engineMaterial(int objectId) const
    {
        m_api->events_flush(true);
        const vyrObject *object = vyr_object_from_id(m_api->scene_get(), uint32_t(objectId));
        if (!object || !object->material)
            return "<none>";
        return object->material->name ? object->material->name : "";
    }

    std::map<int, std::string> engineMaterials(const std::vector<int> &ids) const
    {
        std::map<int, std::string> out;
        for (int id : ids)
            out[id] = engineMaterial(id);
        return out;
    }

    bool copiesStillExist() const
    {
        for (vyr::MaterialId copy : materials->copies)
            if (!vyr_material_get(m_api->scene_get(), uint32_t(copy.value)))
                return false;
        return true;
    }

    std::unique_ptr<FakeMaterialManager> materials;
    KUndoStack stack;
};

std::vector<int> keysOf(const std::map<int, std::string> &m)
{
    std::vector<int> keys;
    for (const auto &entry : m)
        keys.push_back(entry.first);
    return keys;
}

// ---- isolate

struct IsolateCase {
    const char *name;
    std::vector<int> selection;
    size_t copies;
    // Engine material of each watched part after redo.
    std::map<int, std::string> after;
};

TEST_F(MaterialDoc, IsolateCopiesOnlyWhatTheSelectionSharesWithTheRest)
{
    const IsolateCase cases[] = {
        // Shared with an outside part and with a part of the inactive set B;
        // Solo is used nowhere else and Deleted Only only by a deleted part.
        // The locked part takes its copy too.
        {"group",
         {kSel},
         2,
         {{kS1, "Shared copy"},
          {kS2, "Shared copy"},
          {kS6Locked, "Shared copy"},
          {kS3, "Solo"},
          {kS4, "Inactive Only copy"},
          {kS5, "Deleted Only"},
          {kOutside, "Shared"},
          {kBPart, "Inactive Only"}}},
        // Two selected parts share M with the locked part and the outside part.
        {"two parts",
         {kS1, kS2},
         1,
         {{kS1, "Shared copy"}, {kS2, "Shared copy"}, {kS6Locked, "Shared"}, {kOutside, "Shared"}}},
    };
    for (const IsolateCase &c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_NO_FATAL_FAILURE(restart());
        const std::map<int, std::string> before = engineMaterials(keysOf(c.after));
        std::vector<KNode *> selection;
        for (int id : c.selection)
            selection.push_back(node(id));

        auto *command = new KMakeMaterialsUniqueCommand(selection);
        EXPECT_EQ(command->id(), 12);
        EXPECT_EQ(command->text(), "Isolate Materials to Selection");
        // The copies are made at construction, once each.
        EXPECT_EQ(materials->copies.size(), c.copies);
        ASSERT_TRUE(stack.push(command));
        EXPECT_EQ(engineMaterials(keysOf(c.after)), c.after);

        ASSERT_TRUE(stack.undo());
        EXPECT_EQ(engineMaterials(keysOf(c.after)), before);
        EXPECT_TRUE(copiesStillExist());

        ASSERT_TRUE(stack.redo());
        EXPECT_EQ(engineMaterials(keysOf(c.after)), c.after);
        EXPECT_EQ(materials->copies.size(), c.copies);
    }
}

TEST_F(MaterialDoc, IsolatingWhatNothingElseUsesIsNotKept)
{
    EXPECT_FALSE(stack.push(new KMakeMaterialsUniqueCommand(nodes({kS3}))));
    EXPECT_EQ(stack.count(), 0);
    EXPECT_TRUE(materials->copies.empty());
    EXPECT_EQ(engineMaterial(kS3), "Solo");
}

// ---- unlink

struct UnlinkCase {
    const char *name;
    std::vector<int> given;
    bool individually;
    size_t copies;
    // Parts with the same letter share one new copy, different letters have
    // different copies; '=' keeps its material.
    std::map<int, char> pattern;
};

TEST_F(MaterialDoc, UnlinkGivesPartsTheirOwnCopies)
{
    const UnlinkCase cases[] = {
        // The locked part and the part below the deleted group are left alone.
        {"shared within a group", {kTrio}, false, 1, {{kT1, 'a'}, {kT2, 'a'}, {kT3, 'a'}, {kT4Locked, '='}, {kT5UnderDeleted, '='}}},
        // The locked part gets a copy made, but it is not assigned.
        {"individually", {kTrio}, true, 4, {{kT1, 'a'}, {kT2, 'b'}, {kT3, 'c'}, {kT4Locked, '='}, {kT5UnderDeleted, '='}}},
        {"one copy per given node", {kT1, kT2}, false, 2, {{kT1, 'a'}, {kT2, 'b'}, {kT3, '='}}},
    };
    for (const UnlinkCase &c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_NO_FATAL_FAILURE(restart());
        std::vector<int> watched;
        for (const auto &entry : c.pattern)
            watched.push_back(entry.first);
        const std::map<int, std::string> before = engineMaterials(watched);
        std::vector<KNode *> given;
        for (int id : c.given)
            given.push_back(node(id));

        auto *command = new KNodeUnlinkMaterialCommand(given, c.individually);
        EXPECT_EQ(command->id(), 9);
        EXPECT_EQ(command->text(), "Unlink Material");
        EXPECT_TRUE(materials->copies.empty()) << "copies are made by the first redo";
        ASSERT_TRUE(stack.push(command));
        EXPECT_EQ(materials->copies.size(), c.copies);

        const std::map<int, std::string> after = engineMaterials(watched);
        std::map<char, std::string> byLetter;
        std::set<std::string> distinct;
        for (const auto &entry : c.pattern) {
            const std::string &now = after.at(entry.first);
            if (entry.second == '=') {
                EXPECT_EQ(now, before.at(entry.first)) << entry.first;
                continue;
            }
            EXPECT_NE(now, before.at(entry.first)) << entry.first;
            const auto known = byLetter.emplace(entry.second, now);
            EXPECT_EQ(known.first->second, now) << entry.first;
            distinct.insert(now);
        }
        EXPECT_EQ(distinct.size(), byLetter.size());

        ASSERT_TRUE(stack.undo());
        EXPECT_EQ(engineMaterials(watched), before);
        EXPECT_TRUE(copiesStillExist());

        // Redo re-applies the same copies.
        ASSERT_TRUE(stack.redo());
        EXPECT_EQ(engineMaterials(watched), after);
        EXPECT_EQ(materials->copies.size(), c.copies);
    }
}

// Answers each part with a copy of its material through the material manager.
struct CopyingShaderContext : IShaderContext {
    explicit CopyingShaderContext(FakeMaterialManager &manager) : materials(manager) {}
    vyr::MaterialId uniqueMaterial(vyr::MaterialId material, int flags) override
    {
        asked.push_back(flags);
        return materials.copyMaterialDefault(material, uint32_t(flags));
    }
    FakeMaterialManager &materials;
    std::vector<int> asked;
};

TEST_F(MaterialDoc, UniqueMaterialsComeFromTheShaderContext)
{
    const std::map<int, std::string> before = engineMaterials({kT1, kT2, kT3});
    {
        testsupport::MessageCapture log;
        node(kTrio)->assignUniqueMaterials();
        EXPECT_TRUE(log.contains("No IShaderContext interface installed!"));
        EXPECT_EQ(engineMaterials({kT1, kT2, kT3}), before);
    }
    CopyingShaderContext context(*materials);
    m_manager->setShaderContext(&context);
    node(kTrio)->assignUniqueMaterials();
    m_manager->setShaderContext(nullptr);
    ASSERT_FALSE(context.asked.empty());
    EXPECT_TRUE(std::all_of(context.asked.begin(), context.asked.end(), [](int f) { return f == 32; }));
    std::set<std::string> now;
    for (int id : {kT1, kT2, kT3}) {
        EXPECT_NE(engineMaterial(id), before.at(id)) << id;
        now.insert(engineMaterial(id));
    }
    EXPECT_EQ(now.size(), 3u) << "each part has a material of its own";
}

TEST_F(MaterialDoc, CommandsWhoseEveryPartRefusesReportFailure)
{
    // Only a locked part: its copy is made but never assigned.
    EXPECT_FALSE(stack.push(new KNodeUnlinkMaterialCommand(nodes({kT4Locked}), false)));
    EXPECT_EQ(materials->copies.size(), 1u);

    // Without a material manager every copy fails and every part refuses it.
    m_manager->setMaterialManager(nullptr);
    EXPECT_FALSE(stack.push(new KNodeUnlinkMaterialCommand(nodes({kTrio}), true)));
    EXPECT_FALSE(stack.push(new KMakeMaterialsUniqueCommand(nodes({kSel}))));
    EXPECT_EQ(stack.count(), 0);
    EXPECT_EQ(engineMaterials({kT1, kT2, kS1, kS4}),
              (std::map<int, std::string>{{kT1, "Trio"}, {kT2, "Trio"}, {kS1, "Shared"}, {kS4, "Inactive Only"}}));
}

TEST_F(MaterialDoc, EmptyNodeListsHaveNoSceneManager)
{
    const std::vector<KNode *> none;
    KNodeUnlinkMaterialCommand unlink(none, false);
    KMakeMaterialsUniqueCommand isolate(none);
    KModelSetActivateCommand activate(std::vector<KModelSetNode *>(), nullptr);
    KModelSetDeleteCommand remove(nullptr);
    KUndoCommand *commands[] = {&unlink, &isolate, &activate, &remove};
    for (KUndoCommand *command : commands) {
        SCOPED_TRACE(command->text().toStdString());
        EXPECT_FALSE(command->redo());
        EXPECT_FALSE(command->undo());
    }
    EXPECT_TRUE(materials->copies.empty());
}

// ---- collection helpers

TEST_F(MaterialDoc, CollectedPartsAndMaterialsAreSortedAndUnique)
{
    // Given twice, and once more through its group.
    const std::vector<KNode *> parts = collectPartNodes(nodes({kS1, kSel, kS1}));
    EXPECT_EQ(parts.size(), 6u);
    EXPECT_TRUE(std::is_sorted(parts.begin(), parts.end()));
    EXPECT_EQ(std::count(parts.begin(), parts.end(), node(kS1)), 1);

    EXPECT_EQ(collectMaterialIds(nodes({kSel, kS1})), (std::vector<int32_t>{0, 1, 2, 3}));
    // The deleted group's part is neither a part nor a user of its material.
    EXPECT_EQ(collectPartNodes(nodes({kTrio})).size(), 4u);
}

// ---- material queries

TEST_F(MaterialDoc, QueriesFindAMaterialWhoseNameLooksLikeAPattern)
{
    const std::vector<KNode *> parts = m_manager->get_nodes_with_materials({vyr::MaterialId(kPaintRed)}, 0);
    EXPECT_EQ(parts, nodes({kP1, kP2, kP3}));
    // A group whose parts all use the material comes before them.
    const std::vector<KNode *> withGroups =
        m_manager->get_nodes_with_materials({vyr::MaterialId(kPaintRed)}, vyrScene_manager::IncludeGroups);
    EXPECT_EQ(withGroups, nodes({kPaints, kP1, kP2, kP3}));

    QMultiMap<QString, QString> mapping;
    mapping.insert("kept", "entry");
    m_manager->get_material_to_part_mapping(mapping);
    QStringList paintParts = mapping.values("Paint (red)");
    paintParts.sort();
    EXPECT_EQ(paintParts, (QStringList{"P1", "P2", "P3"}));
    EXPECT_TRUE(mapping.contains("kept"));

    EXPECT_TRUE(m_manager->isFlaggedMaterial(vyr::MaterialId(kPaintRed)));
    EXPECT_FALSE(m_manager->isFlaggedMaterial(vyr::MaterialId(kPaintRedLibrary)));
    EXPECT_FALSE(m_manager->isFlaggedMaterial(vyr::MaterialId(999)));
    EXPECT_FALSE(m_manager->isFlaggedMaterial(vyr::MaterialId()));
}

TEST_F(MaterialDoc, InactiveModelSetsCountOnlyWhenAsked)
{
    const auto inUse = [&](bool includeInactive, const std::vector<KNode *> &from) {
        return m_manager->get_materials_in_use(includeInactive, from).values();
    };
    const std::vector<vyr::MaterialId> active = inUse(false, {});
    EXPECT_TRUE(std::is_sorted(active.begin(), active.end()));
    EXPECT_EQ(std::count(active.begin(), active.end(), vyr::MaterialId(kOnlyB)), 0);
    EXPECT_EQ(std::count(active.begin(), active.end(), vyr::MaterialId(kPaintRed)), 1);
    const std::vector<vyr::MaterialId> all = inUse(true, {});
    EXPECT_EQ(std::count(all.begin(), all.end(), vyr::MaterialId(kOnlyB)), 1);
    EXPECT_EQ(inUse(false, nodes({kPaints})), (std::vector<vyr::MaterialId>{vyr::MaterialId(kPaintRed)}));

    const std::set<vyr::MaterialId> onlyB{vyr::MaterialId(kOnlyB)};
    EXPECT_TRUE(m_manager->get_nodes_with_materials(onlyB, 0).empty());
    EXPECT_EQ(m_manager->get_nodes_with_materials(onlyB, vyrScene_manager::IncludeInactiveModelSets), nodes({kBTwo}));
}

TEST_F(MaterialDoc, PostImportReappliesLibraryAndMappedMaterials)
{
    // A part changed after import maps from the name it came with.
    EXPECT_EQ(m_manager->getMaterialMapping({}), (std::map<std::string, std::string>{{"Original", "Renamed Later"}}));
    EXPECT_EQ(m_manager->getMaterialMapping(nodes({kPaints})), (std::map<std::string, std::string>{}));

    // "Paint red" would match "Paint (red)" read as a pattern.
    QStringList library{"Paint red", "paint (RED)", "leather", "chrome", "p", "q", "renamed later"};
    const std::map<std::string, std::string> mapped{{"Mapped From", "Mapped To"}};
    QSignalSpy refreshed(m_manager.get(), &vyrScene_manager::refreshMaterials);
    m_manager->applyMaterialsPostImport(nodes({kPaints, kImports}), library, mapped);

    const std::map<int, std::string> expected{
        // One copy for the three parts of one name.
        {kP1, "paint (RED) copy"},
        {kP2, "paint (RED) copy"},
        {kP3, "paint (RED) copy"},
        // Three ':' search the first field, four the second, five nothing more.
        {kLeatherPart, "leather copy"},
        {kChromePart, "chrome copy"},
        {kFivefoldPart, "p:q:r:s:t:u"},
        {kRenamedPart, "Renamed Later"},
        {kMappedPart, "Mapped To"},
    };
    EXPECT_EQ(engineMaterials(keysOf(expected)), expected);
    EXPECT_EQ(materials->copies.size(), 3u);
    EXPECT_EQ(refreshed.count(), 1);
}

TEST_F(MaterialDoc, PostImportWithoutLibraryMatchChangesNothing)
{
    QStringList library{"unrelated"};
    QSignalSpy refreshed(m_manager.get(), &vyrScene_manager::refreshMaterials);
    m_manager->applyMaterialsPostImport(nodes({kPaints}), library, {});
    EXPECT_EQ(refreshed.count(), 0);
    EXPECT_EQ(engineMaterial(kP1), "Paint (red)");
    EXPECT_TRUE(materials->copies.empty());
}

TEST_F(MaterialDoc, LockingHiddenObjectsLocksTheHiddenSubtreeOnly)
{
    const std::vector<int> locked{kHiddenSub, kH1, kBelow, kH2};
    const std::vector<int> free{kHiding, kVisible, kSetA};
    // Only the sub-group itself is hidden, not what lies below it.
    node(kHiddenSub)->hide(false, false);
    ASSERT_TRUE(node(kHiddenSub)->isHidden());
    ASSERT_FALSE(node(kH1)->isHidden());
    for (int id : locked)
        ASSERT_FALSE(node(id)->isLocked()) << id;
    m_manager->lockHiddenObjects(nodes({kHiding}));
    for (int id : locked)
        EXPECT_TRUE(node(id)->isLocked()) << id;
    for (int id : free)
        EXPECT_FALSE(node(id)->isLocked()) << id;
    // The lock is the engine's flag word.
    EXPECT_TRUE(static_cast<KGroupNode *>(node(kBelow))->groupFlags() & KGF_LOCKED);
    EXPECT_TRUE(vyr_object_from_id(m_api->scene_get(), kH2)->flags & KOF_LOCKED);
    EXPECT_FALSE(vyr_object_from_id(m_api->scene_get(), kVisible)->flags & KOF_LOCKED);
}

TEST_F(MaterialDoc, GeometryShadersGoToTheMaterialManager)
{
    m_manager->executeGeometryShaders(vyr::MaterialId(kPaintRed));
    m_manager->executeAllGeometryShaders();
    EXPECT_EQ(materials->geometryShaderRuns, (std::vector<vyr::MaterialId>{vyr::MaterialId(kPaintRed)}));
    EXPECT_EQ(materials->allGeometryShaderRuns, 1);
    m_manager->setMaterialManager(nullptr);
    m_manager->executeAllGeometryShaders();
    EXPECT_EQ(materials->allGeometryShaderRuns, 1);
}

// ---- model-set commands (scene-document fixture: A active, B and C inactive)

enum : int { kDocSetA = 10, kDocSetB = 20, kDocSetC = 30 };

class ModelSetCommands : public scenedoctest::SceneDoc {
protected:
    void SetUp() override
    {
        SceneDoc::SetUp();
        m_manager->rebuild();
        ASSERT_NE(m_manager->root(), nullptr);
    }

    KModelSetNode *set(int id) const { return m_manager->modelSetById(vyr::ObjectId(id)); }

    // The sets whose engine flag word says active, and the active set's
    // name in the render settings.
    std::string engineState() const
    {
        m_api->events_flush(true);
        std::string active;
        for (KModelSetNode *s : m_manager->modelSets()) {
            const uint32_t flags = s->groupFlags();
            if ((flags & KGF_ACTIVE) && !(flags & (KGF_INACTIVE | KGF_HIDDEN | KGF_DELETED)))
                active += s->name().toStdString();
        }
        vyrRT_settings record{};
        EXPECT_TRUE(m_api->settings_get(54, &record));
        // The engine names a set by its group, "Set X".
        const char *name = vyrRT_settings_words::get<const char *>(record, 0);
        return active + "/" + (name ? std::string(name).substr(4) : "-");
    }

    KUndoStack stack;
};

TEST_F(ModelSetCommands, DeletingKeepsASetActiveAndUndoRestoresOnlyTheSet)
{
    ASSERT_EQ(engineState(), "A/A");
    struct Step {
        const char *action;
        int set;
        std::string state;
    };
    const Step steps[] = {
        // The only active set goes: the first usable set takes over.
        {"delete", kDocSetA, "B/B"},
        {"delete", kDocSetB, "C/C"},
        // The last set goes: none is active and the name is cleared.
        {"delete", kDocSetC, "/-"},
        // The restored set is named again, although no activation runs.
        {"undo", kDocSetC, "C/C"},
        // The replacement chosen by redo stays active beside the restored set.
        {"undo", kDocSetB, "BC/C"},
        {"undo", kDocSetA, "ABC/C"},
        {"redo", kDocSetA, "BC/C"},
    };
    for (const Step &step : steps) {
        SCOPED_TRACE(std::string(step.action) + " " + std::to_string(step.set));
        if (std::string(step.action) == "delete") {
            auto *command = new KModelSetDeleteCommand(set(step.set));
            EXPECT_EQ(command->id(), 35);
            EXPECT_EQ(command->text(), "Model set delete");
            ASSERT_TRUE(stack.push(command));
            EXPECT_TRUE(set(step.set)->KNode::isDeleted());
        } else if (std::string(step.action) == "undo") {
            ASSERT_TRUE(stack.undo());
            EXPECT_FALSE(set(step.set)->KNode::isDeleted());
        } else {
            ASSERT_TRUE(stack.redo());
        }
        EXPECT_EQ(engineState(), step.state);
    }
}

TEST_F(ModelSetCommands, DeletingAnInactiveSetKeepsTheActiveOnes)
{
    ASSERT_TRUE(stack.push(new KModelSetDeleteCommand(set(kDocSetB))));
    EXPECT_EQ(engineState(), "A/A");
    EXPECT_EQ(m_manager->modelSetManager()->usableModelSets(true).size(), 2u);
    ASSERT_TRUE(stack.undo());
    EXPECT_EQ(engineState(), "A/A");
    EXPECT_FALSE(set(kDocSetB)->isActive());
    EXPECT_EQ(m_manager->modelSetManager()->usableModelSets(true).size(), 3u);
}

TEST_F(ModelSetCommands, ActivationUndoesToTheSetsActiveAtConstruction)
{
    auto *toB = new KModelSetActivateCommand({set(kDocSetB)}, m_manager.get());
    EXPECT_EQ(toB->id(), 37);
    EXPECT_EQ(toB->text(), "Model set activate");
    // Switched after the command was built, before it is pushed.
    m_manager->modelSetManager()->activateModelSets({set(kDocSetC)});
    ASSERT_TRUE(stack.push(toB));
    EXPECT_EQ(engineState(), "B/B");
    ASSERT_TRUE(stack.undo());
    EXPECT_EQ(engineState(), "A/A");
}

TEST_F(ModelSetCommands, ActivationSurvivesRebuildsAndSkipsMissingSets)
{
    // A set node of an item the scene does not have.
    vyrGroup_item ghostItem;
    ghostItem.id = 999;
    KModelSetNode ghost(nullptr, &ghostItem, nullptr);

    ASSERT_TRUE(stack.push(new KModelSetActivateCommand({&ghost, set(kDocSetC)}, m_manager.get())));
    EXPECT_EQ(engineState(), "C/C");

    // New node objects under the same ids.
    m_manager->rebuild();
    ASSERT_TRUE(stack.undo());
    EXPECT_EQ(engineState(), "A/A");
    ASSERT_TRUE(stack.redo());
    EXPECT_EQ(engineState(), "C/C");

    // No nodes at all: nothing is touched.
    m_manager->clear();
    EXPECT_FALSE(stack.undo());
    KModelSetActivateCommand onlyGhost({&ghost}, m_manager.get());
    EXPECT_FALSE(onlyGhost.redo());
    m_manager->rebuild();
    EXPECT_EQ(engineState(), "C/C");
}

} // namespace
