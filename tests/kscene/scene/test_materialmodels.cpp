// The project material model, its filter and the replace-material command
// over the real facade: rows that follow the scene's materials, coalescing
// timers, real sphere thumbnails, drag payloads, the filter's modes and sort
// order, and material drops with undo, redo and the linking question.
#include <gtest/gtest.h>

#include <QtTest/QAbstractItemModelTester>
#include <QtCore/QDataStream>
#include <QtCore/QMimeData>
#include <QtGui/QImage>
#include <QtTest/QSignalSpy>
#include <QtTest/QTest>

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "fakematerialmanager.h"
#include "kscene/materialgraph/core/imaterialmodel.h"
#include "kscene/scene/models/kkeyboardmodifiers.h"
#include "kscene/scene/models/kmaterialmodelfilter.h"
#include "kscene/scene/document/kmodelsetmanager.h"
#include "kscene/scene/nodes/kpartnode.h"
#include "kscene/scene/models/kprojectmaterialmodel.h"
#include "kscene/scene/commands/kreplacematerialcommand.h"
#include "rtapi/api/vyrrt_api.h"
#include "scenedoctest.h"
#include "vyrcore/kcolor.h"
#include "vyrcore/kmimetypes.h"
#include "vyrcore/ksettings.h"
#include "vyrcore/kundostack.h"
#include "vyrwidgets/dialogs/kdontshowagaindialog.h"

namespace {

using testsupport::MessageCapture;
using vyrMaterialGraph::IMaterialModel;

// An upper bound only: waits that use it end as soon as their condition holds, so a large value
// costs time just when a test fails.
constexpr int kWaitMs = 20000;
// This pause is spent in full each time. It gives an unwanted second rebuild or change the chance
// to show up before a count is checked, so cutting it weakens those checks without making them
// fail.
constexpr int kQuietMs = 150;

// Materials of the fixture scene.
constexpr int32_t kRed = 0, kPaint1 = 1, kPaint2 = 2, kBlue = 3, kMulti = 4, kGreen = 5, kSpare = 6, kPaint = 7;
// Parts: Set A (active) holds Red, Paint 1, Paint 2, a group with a hidden
// Blue part, and Multi; Set B (inactive, hidden) holds Red and Green.
constexpr int kRedPart = 11, kPaint1Part = 12, kPaint2Part = 13, kBluePart = 15, kMultiPart = 16, kBRedPart = 21,
              kBGreenPart = 22;

// The order is that of the material ids, so for this list the index equals the id: Red is 0 and
// Green is 5. Spare (6) and Paint (7) are missing because no part of the scene uses them at the
// start.
const QStringList kRowNames = {"Red", "Paint 1", "Paint 2", "Blue", "Multi", "Green"};

// Builds the scene from the constants above, so part and material ids in the text match those the
// tests compare with. Some numbers are still literals: the shader numbers, the group ids 10, 14
// and 20, the geometry id 100 and the sub-material list of Multi. These have to be changed by hand
// along with whatever refers to them.
std::string sceneText()
{
    std::string text = R"(//---tovrin:oss:010---
// Solvane Scene File - project material fixture
load "vyrrtopt.so" {
  "ext" 10,
  "meter_scale" 1.0,
}
image {
  width 64
  height 48
  samples 4
}
shader "rtrt_surface" 1 {
  base_color rgb(0.9, 0.1, 0.1)
  roughness 0.5
}
shader "rtrt_surface" 2 {
  base_color rgb(0.1, 0.1, 0.9)
  roughness 0.5
}
shader "rtrt_surface" 3 {
  base_color rgb(0.1, 0.9, 0.1)
  roughness 0.5
}
)";
    // One row per material block. The shader number ends up in the slot line, and the extra text
    // goes in unchanged ahead of it, so a non-empty one has to bring its own indentation and
    // closing newline.
    struct Material {
        const char *name;
        int32_t id;
        const char *extra;
        int shader;
    };
    // Multi names ids 0 and 3 as its sub-materials, which are Red and Blue; the thumbnail test
    // relies on these two having clearly different colours. Paint 1, Paint 2 and Paint share the
    // blue shader 2, so their spheres cannot be told apart by colour.
    const Material materials[] = {
        {"Red", kRed, "", 1},         {"Paint 1", kPaint1, "", 2}, {"Paint 2", kPaint2, "", 2},
        {"Blue", kBlue, "", 2},       {"Multi", kMulti, "  materials int[2](0, 3)\n  flags 0x800\n", 1},
        {"Green", kGreen, "", 3},     {"Spare", kSpare, "", 3},    {"Paint", kPaint, "  flags 0x10\n", 2},
    };
    // For Multi this writes the header, then the extra lines with the sub-material list and flags,
    // then "slot 0 @1" and "id 4". For Red the extra text is empty and the slot line follows the
    // header directly.
    for (const Material &m : materials)
        text += std::string("material \"") + m.name + "\" {\n" + m.extra + "  slot 0 @" + std::to_string(m.shader) +
                "\n  id " + std::to_string(m.id) + "\n}\n";
    // The quad stands at the top level, outside both model sets, and lends its mesh to the parts
    // through "geometry 100". It refers to material 0 itself, but the tests look only at the parts
    // that are built from it.
    text += R"(camera "active" {
  position vec(0, 0, 6)
  direction vec(0, 0, -1)
  up vec(0, 1, 0)
  fov 40.0
  "id" 50
}
object "Master Quad" hidden {
  id 100
  flags 0x8
  mesh {
    positions 4 (
      -1 -1 0
      1 -1 0
      1 1 0
      -1 1 0
    )
    triangles 2 (
      0 1 2
      0 2 3
    )
  }
  material_ref 0
}
)";
    // The flags text is glued directly behind the id number, so a caller that passes one has to
    // start it with a newline and indentation, as the Blue part does. With the default empty text
    // the block has no flags line.
    auto part = [](const char *name, int id, int material, const char *flags = "") {
        return std::string("  object \"") + name + "\" visible {\n    id " + std::to_string(id) + flags +
               "\n    geometry 100\n    material_ref " + std::to_string(material) + "\n  }\n";
    };
    // The brace opened here is closed only after Multi Part is appended. The nested group with id
    // 14 opens and closes in between, which puts the Blue part one level deeper than the other
    // parts of the set.
    text += "group \"Set A\" {\n  id 10\n  attribute \"model set\" \"A\"\n  flags 0x820000\n";
    text += part("Red Part", kRedPart, kRed) + part("Paint1 Part", kPaint1Part, kPaint1) +
            part("Paint2 Part", kPaint2Part, kPaint2);
    text += "  group \"Group\" {\n  id 14\n" + part("Blue Part", kBluePart, kBlue, "\n    flags 0x4000") + "  }\n";
    text += part("Multi Part", kMultiPart, kMulti) + "}\n";
    text += "group \"Set B\" {\n  id 20\n  attribute \"model set\" \"B\"\n  flags 0xA4000\n";
    text += part("B Red", kBRedPart, kRed) + part("B Green", kBGreenPart, kGreen) + "}\n";
    return text;
}

// A graph over the engine: a multi-material is a clone with flag 0x800 whose
// sub-material list it keeps; colours and commits are only recorded.
class FakeGraph : public IMaterialModel {
public:
    // The sub-material list is read through m_id, which the initializer list has already set. A
    // list of 0 and 3 makes Red the active sub-material, while a plain material counts as its own
    // active one.
    FakeGraph(vyrRT_api *api, vyr::MaterialId id) : m_api(api), m_id(id)
    {
        const std::vector<vyr::MaterialId> subs = subMaterialIds();
        m_active = subs.empty() ? id : subs.front();
    }

    vyr::MaterialId materialId() const override { return m_id; }
    // The answer comes from the engine's flag word on each call and is not cached, so a material
    // that the scene file flags is a multi-material from the start. An id the scene does not know
    // gives false.
    bool isMultiMaterial() const override { return material() && (material()->flags & VYR_MATERIAL_SUB); }
    // Turns the graph into a multi-material by moving it to a fresh clone. The material it started
    // with stays unflagged and becomes the first and active sub-material. Passing false, or
    // calling it on a multi-material, changes nothing.
    void setMultiMaterial(bool multi) override
    {
        if (!multi || isMultiMaterial())
            return;
        // The old id has to be kept before m_id changes. From the next line on, material()
        // resolves to the clone, so the flag and the new list land there and not on the original.
        const vyr::MaterialId root = m_id;
        m_id = vyr::MaterialId(int32_t(m_api->material_clone(uint32_t(root.value), 0)));
        material()->flags |= VYR_MATERIAL_SUB;
        material()->related = new std::vector<uint32_t>{uint32_t(root.value)};
        m_active = root;
    }
    // Returns a new vector built from the engine's list, so the result does not follow later
    // additions. It is empty for a plain material, which is what the constructor and
    // activateSubMaterial() rely on.
    std::vector<vyr::MaterialId> subMaterialIds() const override
    {
        std::vector<vyr::MaterialId> ids;
        if (isMultiMaterial() && material()->related)
            for (const uint32_t id : *material()->related)
                ids.push_back(vyr::MaterialId(int32_t(id)));
        return ids;
    }
    // Puts a clone of the source into the list, never the source itself. The returned node id is
    // the clone's position counted from 1: with one entry already there, the new one gets 2. A
    // failed clone or a plain material gives a default node id and leaves the list as it was.
    vyrMaterialGraph::NodeId addSubMaterialFrom(vyr::MaterialId source, int32_t) override
    {
        const uint32_t copy = m_api->material_clone(uint32_t(source.value), 0);
        if (copy == 0xFFFFFFFFu || !isMultiMaterial())
            return vyrMaterialGraph::NodeId();
        material()->related->push_back(copy);
        return vyrMaterialGraph::NodeId(int32_t(material()->related->size()));
    }
    // Refuses an id that is not in the list and then keeps the present choice. A plain material
    // has an empty list, so it refuses every id.
    bool activateSubMaterial(vyr::MaterialId sub) override
    {
        const std::vector<vyr::MaterialId> subs = subMaterialIds();
        if (std::find(subs.begin(), subs.end(), sub) == subs.end())
            return false;
        m_active = sub;
        return true;
    }
    // The multi-material check comes first because a plain material has to answer with its own id
    // whatever m_active holds.
    vyr::MaterialId activeSubMaterialId() const override { return isMultiMaterial() ? m_active : m_id; }
    bool setMaterialColor(const vyrColor &rgb, const QString &name) override
    {
        colors.push_back({name, rgb});
        return true;
    }
    // Only commits that ask for a build are counted; commit(false) leaves no trace in the counter.
    void commit(bool build) override { commits += build ? 1 : 0; }

    std::vector<std::pair<QString, vyrColor>> colors;
    int commits = 0;

private:
    // Looked up by id on each use instead of being stored, so it follows m_id when
    // setMultiMaterial() moves the graph to its clone. The result is null when the scene has no
    // such material.
    vyrMaterial *material() const { return vyr_material_get(m_api->scene_get(), uint32_t(m_id.value)); }

    vyrRT_api *m_api;
    vyr::MaterialId m_id;
    vyr::MaterialId m_active;
};

// The arguments of one copyMaterial() call as the caller passed them. In the replace command's
// calls rootSource is the material being replaced, and selection holds the bits for the modifiers:
// 1 for Alt, 2 for Control, 3 for both.
struct CopyCall {
    vyr::MaterialId source;
    uint32_t flags;
    vyr::MaterialId rootSource;
    int32_t selection;
};

// The shared fake plus the operations only the material models use.
class ModelMaterialManager : public scenedoctest::FakeMaterialManager {
public:
    explicit ModelMaterialManager(vyrRT_api *api) : FakeMaterialManager(api), m_api(api) {}

    // The call is recorded before it is passed on, so copyCalls shows what was asked for whatever
    // the shared fake returns. The ids of the copies themselves are read from its copies list.
    vyr::MaterialId copyMaterial(vyr::MaterialId source, uint32_t flags, vyr::MaterialId root, int32_t sel) override
    {
        copyCalls.push_back({source, flags, root, sel});
        return FakeMaterialManager::copyMaterial(source, flags, root, sel);
    }
    void setMaterialProvider(vyrMaterialGraph::IProjectMaterialModel *p) override { provider = p; }
    // These texts decide the order the filter test expects when sorting by type. Ids that are not
    // in the table, such as Multi and Spare, answer "Plain".
    QString materialTypeName(vyr::MaterialId id) const override
    {
        static const std::map<int32_t, QString> types = {
            {kRed, "Metal"}, {kPaint1, "Paint"}, {kPaint2, "Paint"}, {kBlue, "Metal"}, {kGreen, "Glass"}};
        const auto it = types.find(id.value);
        return it == types.end() ? QString("Plain") : it->second;
    }
    // Graphs are made on first request and kept under the id that was asked for. The key stays the
    // same when a graph turns into a multi-material: asking for Red afterwards gives the same
    // graph, whose materialId() is by then that of the clone. The object id is ignored. An invalid
    // id or switched-off graphs give null, which makes the sub-material path fail on purpose.
    IMaterialModel *graph(vyr::MaterialId id, vyr::ObjectId) override
    {
        if (!graphsEnabled || !id.isValid())
            return nullptr;
        std::unique_ptr<FakeGraph> &g = graphs[id.value];
        if (!g)
            g = std::make_unique<FakeGraph>(m_api, id);
        return g.get();
    }
    // Keeps only the material id. The thumbnail tests use this list to see that a finished sphere
    // has reached the manager, even for a material that has no row.
    void reloadTexture(const vyrMaterialGraph::TextureReload &record) override
    {
        reloads.push_back(record.materialId);
    }

    // The cast holds because graph() stores nothing but FakeGraph objects. The call creates the
    // graph if there is none yet, and it returns null while graphsEnabled is false.
    FakeGraph *graphOf(int32_t id) { return static_cast<FakeGraph *>(graph(vyr::MaterialId(id), vyr::ObjectId())); }

    vyrMaterialGraph::IProjectMaterialModel *provider = nullptr;
    std::vector<CopyCall> copyCalls;
    std::vector<vyr::MaterialId> reloads;
    std::map<int32_t, std::unique_ptr<FakeGraph>> graphs;
    bool graphsEnabled = true;

private:
    vyrRT_api *m_api;
};

// Answers the linking question instead of a user and counts the questions.
struct QuestionHook {
    // Any remembered answer is dropped first; otherwise the dialog could skip the question and the
    // count would depend on an earlier test.
    explicit QuestionHook(QMessageBox::StandardButton answer, bool dontShowAgain = false)
    {
        KDontShowAgainDialog::forget(QString::fromLatin1(KReplaceMaterialCommand::kDontShowKey));
        // The hook is one setting for the whole dialog class and captures this object. The object
        // must therefore stay where it is while dialogs can open, and the destructor has to take
        // the hook out again.
        KDontShowAgainDialog::setAnswerHook([this, answer, dontShowAgain](const KDontShowAgainDialog &dialog,
                                                                         bool &tick) {
            ++asked;
            text = dialog.text();
            title = dialog.windowTitle();
            tick = dontShowAgain;
            return answer;
        });
    }
    ~QuestionHook() { KDontShowAgainDialog::setAnswerHook({}); }

    int asked = 0;
    QString text;
    QString title;
};

// Replaces the source of keyboard modifiers for the lifetime of the object. The destructor clears
// the source instead of restoring an earlier one, so two of these must not be nested: the end of
// the inner one would also end the effect of the outer.
struct HeldModifiers {
    explicit HeldModifiers(Qt::KeyboardModifiers held)
    {
        KKeyboardModifiers::setSource([held] { return held; });
    }
    ~HeldModifiers() { KKeyboardModifiers::setSource({}); }
};

// Asks once and waits, bounded, until done.
bool askThenWait(const std::function<void()> &ask, const std::function<bool()> &done)
{
    ask();
    return QTest::qWaitFor(done, kWaitMs);
}

// dataChanged calls of the spy that start in the row.
int changesOfRow(const QSignalSpy &spy, int row)
{
    int n = 0;
    for (const QList<QVariant> &call : spy)
        n += call.at(0).toModelIndex().row() == row ? 1 : 0;
    return n;
}

// The text is written as a QString through QDataStream, which is not the same as its raw
// characters. It is not checked, so tests can also send "red" or an unknown id. The caller owns
// the result; drop() takes it over.
QMimeData *materialPayload(const QString &text)
{
    QByteArray bytes;
    QDataStream out(&bytes, QIODevice::WriteOnly);
    out << text;
    auto *data = new QMimeData;
    data->setData(KMimeTypes::MATERIAL, bytes);
    return data;
}

// Reads strings until the bytes run out, so the payload needs no count in front. Empty bytes give
// an empty list, which is the result expected for a drag without rows.
QStringList decodeIds(const QByteArray &bytes)
{
    QDataStream in(bytes);
    QStringList ids;
    while (!in.atEnd()) {
        QString id;
        in >> id;
        ids << id;
    }
    return ids;
}

// Goes through the top-level rows in the order the model presents them, so on the filter model the
// result shows both what is let through and how it is sorted.
QStringList columnTexts(const QAbstractItemModel &model, int column = 0)
{
    QStringList texts;
    for (int row = 0; row < model.rowCount(); ++row)
        texts << model.data(model.index(row, column)).toString();
    return texts;
}

// Runs the real engine, scene manager and material model, with only the material manager faked.
// The two undo stacks are kept apart on purpose: m_stack receives the model's replace commands,
// while m_materialStack belongs to the manager and takes the colour edits, so a test can tell
// which path a drop went.
class MaterialModels : public testing::Test {
protected:
    void SetUp() override
    {
        testsupport::widgetApp();
        // Settings go to a file in the test's temporary directory, so the remembered linking
        // answer neither comes from nor ends up in the user's own settings.
        KSettings::setFilePath(QString::fromStdString(m_dir.file("settings.ini")));
        const std::string scene = m_dir.file("materials.qsn");
        testsupport::writeFile(scene, sceneText());
        m_api.reset(vyr_rt_api_init());
        ASSERT_NO_FATAL_FAILURE(scenedoctest::startApi(*m_api, testsupport::binaryDir() + "/test_kscene_scene", scene));
        m_cameras = std::make_unique<KCameraManager>();
        m_manager = std::make_unique<vyrScene_manager>(m_cameras.get());
        m_manager->setRenderApi(m_api.get());
        m_materials = std::make_unique<ModelMaterialManager>(m_api.get());
        m_materials->stack = &m_materialStack;
        m_manager->setMaterialManager(m_materials.get());
        m_manager->rebuild();
        m_model = std::make_unique<KProjectMaterialModel>();
        // Both testers are attached before initialize(), while there are no rows, so they also
        // watch the first fill. In Fatal mode a broken model rule aborts the run at the signal
        // that shows it.
        m_tester = std::make_unique<QAbstractItemModelTester>(
            m_model.get(), QAbstractItemModelTester::FailureReportingMode::Fatal);
        m_filterTester = std::make_unique<QAbstractItemModelTester>(
            m_model->filterModel(), QAbstractItemModelTester::FailureReportingMode::Fatal);
        m_model->initialize(m_materials.get(), m_manager.get(), m_api.get(), &m_stack);
        ASSERT_TRUE(fill());
    }

    // The objects go in reverse order of use: the testers watch the models, the model works with
    // the managers and the managers with the engine. The null check covers a SetUp that stopped
    // before the engine existed.
    void TearDown() override
    {
        // Edits still posted to the engine are handled, not dropped.
        if (m_api)
            m_api->events_flush(true);
        m_filterTester.reset();
        m_tester.reset();
        m_model.reset();
        m_materials.reset();
        m_manager.reset();
        m_cameras.reset();
        m_api.reset();
    }

    // Asks for the rows and waits for the rebuild.
    bool fill()
    {
        // The wait counts only a reset that arrives after it has started. This works because
        // refreshModel() merely schedules the rebuild; a reset sent from inside the call would be
        // missed and the wait would time out.
        QSignalSpy reset(m_model.get(), &QAbstractItemModel::modelReset);
        m_model->refreshModel();
        return reset.wait(kWaitMs);
    }

    // Returns null for an id without a node and for a node that is not a part. The tests use the
    // result without a check, so they must pass part ids of the fixture scene.
    KPartNode *part(int id) const
    {
        KNode *node = m_manager->nodeForId(vyr::ObjectId(id));
        return node ? node->asPart() : nullptr;
    }

    // The material the engine's object carries once posted edits are done.
    int32_t engineMaterial(int objectId) const
    {
        // Material changes are posted to the engine, so without the flush this could still read
        // the material from before the edit.
        m_api->events_flush(true);
        vyrObject *object = vyr_object_from_id(m_api->scene_get(), uint32_t(objectId));
        // A missing object gives -2, which no material of the scene has. Returning 0 would make it
        // look like Red.
        return object ? KPartNode::materialOfObject(object).value : -2;
    }

    // Engine and node agree on every listed part's material.
    void expectMaterials(const std::vector<std::pair<int, int32_t>> &expected) const
    {
        for (const auto &[object, material] : expected) {
            EXPECT_EQ(engineMaterial(object), material) << "object " << object;
            EXPECT_EQ(part(object)->materialId().value, material) << "node " << object;
        }
    }

    // Rows move when the model is rebuilt, so an index has to be fetched again after fill(). Once
    // Paint 1 is gone, for example, Blue moves from row 3 to row 2.
    QModelIndex row(int32_t material) const { return m_model->index(m_model->rowOf(vyr::MaterialId(material)), 0); }

    // Takes ownership of the data and frees it on return, whether or not the drop was accepted.
    // Row and column -1 with the target as parent is how Qt reports a drop directly onto an item.
    bool drop(QMimeData *data, int32_t target)
    {
        std::unique_ptr<QMimeData> owned(data);
        return m_model->dropMimeData(data, Qt::CopyAction, -1, -1, row(target));
    }

    testsupport::TempDir m_dir;
    scenedoctest::ApiPtr m_api;
    std::unique_ptr<KCameraManager> m_cameras;
    std::unique_ptr<vyrScene_manager> m_manager;
    KUndoStack m_stack;
    KUndoStack m_materialStack;
    std::unique_ptr<ModelMaterialManager> m_materials;
    std::unique_ptr<KProjectMaterialModel> m_model;
    std::unique_ptr<QAbstractItemModelTester> m_tester;
    std::unique_ptr<QAbstractItemModelTester> m_filterTester;
};

// ---- rows

TEST_F(MaterialModels, RowsListTheMaterialsPartsUse)
{
    EXPECT_EQ(m_materials->provider, m_model.get());
    EXPECT_EQ(m_model->materialNames(), kRowNames) << "ascending ids, inactive sets included, unused left out";
    EXPECT_EQ(m_model->materialIds(), (QList<vyr::MaterialId>{vyr::MaterialId(0), vyr::MaterialId(1),
                                                              vyr::MaterialId(2), vyr::MaterialId(3),
                                                              vyr::MaterialId(4), vyr::MaterialId(5)}));
    EXPECT_EQ(m_model->headerData(0, Qt::Horizontal).toString(), "Name");
    // The section number alone picks the title; asking for the vertical orientation gives the same
    // texts.
    EXPECT_EQ(m_model->headerData(1, Qt::Vertical).toString(), "Type");
    EXPECT_FALSE(m_model->headerData(0, Qt::Horizontal, Qt::ToolTipRole).isValid());

    const QModelIndex multi = row(kMulti);
    // The type column does not simply repeat the manager's answer, which would be "Plain" for this
    // material.
    EXPECT_EQ(m_model->data(multi.siblingAtColumn(1)).toString(), "Multi-Material");
    EXPECT_TRUE(m_model->data(multi, KProjectMaterialModel::MultiMaterialRole).toBool());
    EXPECT_EQ(m_model->typeName(vyr::MaterialId(kPaint1)), "Paint");
    // Only materials with a row have a type name here. The manager itself would answer "Plain" for
    // Spare.
    EXPECT_TRUE(m_model->typeName(vyr::MaterialId(kSpare)).isNull());
    EXPECT_EQ(m_model->data(row(kGreen), KProjectMaterialModel::MaterialIdRole).toUInt(), uint(kGreen));
    // An index past the last row still gets an answer for the id role, namely the largest unsigned
    // value, so callers have to compare with that value and not just test whether the variant is
    // valid.
    const QModelIndex beyond = m_model->index(m_model->rowCount(), 0);
    EXPECT_EQ(m_model->data(beyond, KProjectMaterialModel::MaterialIdRole).toUInt(), 0xFFFFFFFFu);
    EXPECT_FALSE(m_model->data(beyond, KProjectMaterialModel::MultiMaterialRole).toBool());
    for (const int role : {int(Qt::EditRole), int(Qt::ToolTipRole), int(Qt::UserRole), 259})
        for (const int column : {0, 1})
            EXPECT_FALSE(m_model->data(multi.siblingAtColumn(column), role).isValid()) << role << "/" << column;

    EXPECT_EQ(m_model->findObjectWithMaterial(vyr::MaterialId(kPaint2)).value, kPaint2Part);
    EXPECT_EQ(m_model->findObjectWithMaterial(vyr::MaterialId(kGreen)).value, -1) << "only in an inactive set";
    // The trailing number is dropped before names are compared, so "Paint 7" is looked up as
    // "Paint" and finds both numbered rows although no material has that exact name. The material
    // called Paint is not in the result because it has no row.
    EXPECT_EQ(m_model->materialsWithBaseName("Paint 7"),
              (QList<vyr::MaterialId>{vyr::MaterialId(kPaint1), vyr::MaterialId(kPaint2)}));
    EXPECT_TRUE(m_model->containsMaterialName("Paint 2"));
    EXPECT_FALSE(m_model->containsMaterialName("paint 2"));
}

TEST_F(MaterialModels, RowsFollowMaterialChangesAndRenames)
{
    // Both signals write to one list, so the check further down also fixes their order: additions
    // are announced before deletions.
    QStringList events;
    QObject::connect(m_materials.get(), &vyrMaterialGraph::IMaterialManager::materialAdded,
                     [&](vyr::MaterialId id) { events << QString("added %1").arg(id.value); });
    QObject::connect(m_materials.get(), &vyrMaterialGraph::IMaterialManager::materialDeleted,
                     [&](vyr::MaterialId id) { events << QString("deleted %1").arg(id.value); });
    const vyr::MaterialId blue(kBlue);
    {
        QSignalSpy changed(m_model.get(), &QAbstractItemModel::dataChanged);
        ASSERT_TRUE(askThenWait([&] { m_model->thumbnail(blue, vyr::MaterialId()); },
                                [&] { return changesOfRow(changed, m_model->rowOf(blue)) > 0; }));
    }
    // The key is taken only after Blue's sphere has arrived; earlier it would be that of the
    // placeholder. An equal key after the rebuild shows that the same pixmap was carried over and
    // not rendered again.
    const qint64 blueThumbnail = m_model->thumbnail(blue, vyr::MaterialId()).cacheKey();

    // Paint 1's only part takes Spare: Paint 1 goes, Spare comes.
    ASSERT_TRUE(part(kPaint1Part)->setMaterial(vyr::MaterialId(kSpare)));
    ASSERT_TRUE(fill());
    EXPECT_EQ(m_model->materialNames(), (QStringList{"Red", "Paint 2", "Blue", "Multi", "Green", "Spare"}));
    EXPECT_EQ(events, (QStringList{"added 6", "deleted 1"}));
    EXPECT_EQ(m_model->thumbnail(blue, vyr::MaterialId()).cacheKey(), blueThumbnail)
        << "kept rows keep their thumbnails";

    // A rename through the manager reaches the row; the model's own rename
    // goes through the manager and refuses what it refuses.
    QSignalSpy changed(m_model.get(), &QAbstractItemModel::dataChanged);
    ASSERT_TRUE(m_materials->renameMaterial(vyr::MaterialId(kBlue), "Navy"));
    EXPECT_EQ(m_model->materialName(vyr::MaterialId(kBlue)), "Navy");
    EXPECT_EQ(changesOfRow(changed, m_model->rowOf(vyr::MaterialId(kBlue))), 1);
    EXPECT_TRUE(m_model->renameMaterial(vyr::MaterialId(kGreen), "Lime"));
    EXPECT_EQ(m_model->materialName(vyr::MaterialId(kGreen)), "Lime");
    EXPECT_FALSE(m_model->renameMaterial(vyr::MaterialId(kGreen), "Red")) << "taken";
    // Paint 1 still exists in the engine, but its row went with the rebuild, and the model renames
    // only what it lists.
    EXPECT_FALSE(m_model->renameMaterial(vyr::MaterialId(kPaint1), "Gone")) << "no row";
    EXPECT_TRUE(m_model->materialName(vyr::MaterialId(kPaint1)).isNull());
}

TEST_F(MaterialModels, BurstsCoalesceIntoOneRebuildAndOneRefreshPerMaterial)
{
    QSignalSpy reset(m_model.get(), &QAbstractItemModel::modelReset);
    for (int i = 0; i < 5; ++i)
        m_model->refreshModel();
    ASSERT_TRUE(reset.wait(kWaitMs));
    QTest::qWait(kQuietMs);
    EXPECT_EQ(reset.count(), 1);

    // Refreshes span both columns; spheres that land meanwhile only the first.
    QSignalSpy changed(m_model.get(), &QAbstractItemModel::dataChanged);
    QSignalSpy managerChanged(m_materials.get(), &vyrMaterialGraph::IMaterialManager::materialDataChanged);
    auto refreshes = [&] {
        QModelIndexList rows;
        for (const QList<QVariant> &call : changed)
            if (call.at(1).toModelIndex().column() == 1)
                rows << call.at(0).toModelIndex();
        return rows;
    };
    // Five requests for three materials lead to two refreshes: Blue's three become one and Spare
    // has no row. They arrive in row order, Red before Blue, not in the order in which they were
    // asked for.
    for (const int32_t id : {kBlue, kRed, kBlue, kBlue, kSpare})
        m_model->refreshMaterial(vyr::MaterialId(id));
    ASSERT_TRUE(QTest::qWaitFor([&] { return refreshes().size() >= 2; }, kWaitMs));
    QTest::qWait(kQuietMs);
    EXPECT_EQ(refreshes(), (QModelIndexList{row(kRed), row(kBlue)})) << "one per listed material, none for Spare";
    ASSERT_EQ(managerChanged.count(), changed.count()) << "every change reaches the manager";
    QList<vyr::MaterialId> forwarded;
    for (const QList<QVariant> &call : managerChanged)
        forwarded << call.at(0).value<vyr::MaterialId>();
    // This only looks for the two ids, because spheres that arrive in the meantime are forwarded
    // as well and can add further entries for the same materials.
    EXPECT_TRUE(forwarded.contains(vyr::MaterialId(kRed)) && forwarded.contains(vyr::MaterialId(kBlue)));

    // Suspended, the model neither rebuilds nor renders.
    {
        // The suspension lasts as long as the handle lives, so the inner block is what ends it.
        // The refresh requested inside must not cause a reset while the handle is held.
        const KProjectMaterialModel::SuspendHandle held = m_model->suspend();
        EXPECT_TRUE(m_model->isSuspended());
        m_model->refreshModel();
        QTest::qWait(kQuietMs);
        EXPECT_EQ(reset.count(), 1);
    }
    EXPECT_FALSE(m_model->isSuspended());
}

// ---- thumbnails

TEST_F(MaterialModels, ThumbnailsAreRealSpheresOfTheMaterial)
{
    QSignalSpy changed(m_model.get(), &QAbstractItemModel::dataChanged);
    // Without a finished sphere the call returns a placeholder at once instead of waiting for the
    // render.
    const QPixmap placeholder = m_model->thumbnail(vyr::MaterialId(kRed), vyr::MaterialId());
    EXPECT_EQ(placeholder.size(), QSize(128, 128));
    // Showing a stale row asks for its sphere.
    EXPECT_FALSE(m_model->data(row(kRed), Qt::DecorationRole).value<QIcon>().isNull());
    ASSERT_TRUE(askThenWait([&] { m_model->data(row(kRed), Qt::DecorationRole); },
                            [&] { return changesOfRow(changed, row(kRed).row()) > 0; }));
    EXPECT_EQ(changed.at(0).at(1).toModelIndex(), row(kRed)) << "the name column only";

    const QImage image = m_model->thumbnail(vyr::MaterialId(kRed), vyr::MaterialId()).toImage();
    // The centre of the 128 pixel image lies on the sphere and the corner outside it, so one must
    // be opaque and the other transparent. Comparing red with twice the blue leaves room for
    // shading; Red's base colour is 0.9 against 0.1.
    const QRgb centre = image.pixel(64, 64);
    EXPECT_EQ(qAlpha(centre), 255);
    EXPECT_GT(qRed(centre), 2 * qBlue(centre));
    EXPECT_EQ(qAlpha(image.pixel(0, 0)), 0);
    EXPECT_NE(m_materials->reloads.end(),
              std::find(m_materials->reloads.begin(), m_materials->reloads.end(), vyr::MaterialId(kRed)));

    // A sphere of a material without a row still reaches the manager.
    changed.clear();
    // Spare has no row and so no dataChanged to wait for. The manager's reload list is the only
    // sign that its sphere is finished.
    ASSERT_TRUE(askThenWait([&] { m_model->thumbnail(vyr::MaterialId(kSpare), vyr::MaterialId()); },
                            [&] {
                                return std::count(m_materials->reloads.begin(), m_materials->reloads.end(),
                                                  vyr::MaterialId(kSpare)) > 0;
                            }));
    QTest::qWait(kQuietMs);
    EXPECT_EQ(changesOfRow(changed, row(kRed).row()), changed.count()) << "at most Red again, no other row";
}

TEST_F(MaterialModels, MultiMaterialShowsItsActiveSubMaterial)
{
    const vyr::MaterialId multi(kMulti), red(kRed), blue(kBlue);
    {
        QSignalSpy changed(m_model.get(), &QAbstractItemModel::dataChanged);
        // Two changes are awaited because each sub-material has its own sphere, and both have to
        // be there before the images are compared.
        ASSERT_TRUE(askThenWait([&] { m_model->thumbnail(multi, vyr::MaterialId()); },
                                [&] { return changesOfRow(changed, m_model->rowOf(multi)) >= 2; }));
    }
    // The second argument selects the sub-material whose sphere is wanted; an invalid id stands
    // for the active one.
    const QImage redSphere = m_model->thumbnail(multi, red).toImage();
    const QImage blueSphere = m_model->thumbnail(multi, blue).toImage();
    ASSERT_NE(redSphere, blueSphere);
    EXPECT_GT(qBlue(blueSphere.pixel(64, 64)), qRed(blueSphere.pixel(64, 64)));
    EXPECT_EQ(m_model->thumbnail(multi, vyr::MaterialId()).toImage(), redSphere) << "the active sub-material";

    QSignalSpy changed(m_model.get(), &QAbstractItemModel::dataChanged);
    // The signal is sent by hand, so the graph's own choice does not change. The row switches to
    // Blue at once because that sphere is already stored; Green is not a sub-material of Multi and
    // leaves the row alone.
    emit m_materials->materialActivated(multi, blue);
    EXPECT_EQ(changed.count(), 1);
    EXPECT_EQ(m_model->thumbnail(multi, vyr::MaterialId()).toImage(), blueSphere);
    emit m_materials->materialActivated(multi, vyr::MaterialId(kGreen));
    EXPECT_EQ(changed.count(), 1) << "no sphere of that sub-material";
}

// ---- drag and drop

TEST_F(MaterialModels, DragPayloadsCarryDecimalIds)
{
    struct Case {
        std::vector<int32_t> rows;
        const char *format;
        QStringList ids;
    };
    // A single row uses a different format from several rows, and an empty drag uses the one for
    // several. The ids keep the order in which the rows were given, 3 before 0, not the order of
    // the model.
    const Case cases[] = {
        {{kGreen}, KMimeTypes::INPROJECT_MATERIAL, {"5"}},
        {{kBlue, kRed}, KMimeTypes::MULTI_INPROJECT_MATERIAL, {"3", "0"}},
        {{}, KMimeTypes::MULTI_INPROJECT_MATERIAL, {}},
    };
    for (const Case &c : cases) {
        QModelIndexList indexes;
        // Both cells of a row are passed, as a row selection would do, yet each id may appear only
        // once in the payload.
        for (const int32_t id : c.rows)
            indexes << row(id) << row(id).siblingAtColumn(1);
        const std::unique_ptr<QMimeData> data(m_model->mimeData(indexes));
        ASSERT_TRUE(data->hasFormat(c.format)) << c.format;
        EXPECT_EQ(decodeIds(data->data(c.format)), c.ids) << c.format;
    }
    EXPECT_EQ(m_model->mimeTypes(), (QStringList{KMimeTypes::MATERIAL, "solvane/kcolor"}));
}

TEST_F(MaterialModels, ColourDropPaintsTheTargetInOneMacro)
{
    QByteArray bytes;
    QDataStream out(&bytes, QIODevice::WriteOnly);
    out << KColor("Crimson", vyrColor(0.8, 0.1, 0.2));
    auto *data = new QMimeData;
    data->setData("solvane/kcolor", bytes);
    // Only the format matters at this point, so the answer is yes even without a target. The drop
    // itself does need a target row, as the last drop in this test shows.
    EXPECT_TRUE(m_model->canDropMimeData(data, Qt::CopyAction, -1, -1, QModelIndex()));
    ASSERT_TRUE(drop(data, kBlue));
    const FakeGraph *graph = m_materials->graphOf(kBlue);
    ASSERT_EQ(graph->colors.size(), 1u);
    EXPECT_EQ(graph->colors[0].first, "Crimson");
    EXPECT_FLOAT_EQ(graph->colors[0].second.g, 0.1f);
    EXPECT_EQ(graph->commits, 1);
    EXPECT_FALSE(m_materialStack.isMacroOpen());

    auto *broken = new QMimeData;
    // The format is accepted but the two bytes are too short for a colour, so the refusal has to
    // come from decoding.
    broken->setData("solvane/kcolor", QByteArray("\x00\x00", 2));
    EXPECT_FALSE(drop(broken, kBlue)) << "not a colour";
    auto *text = new QMimeData;
    // The text would be a valid material id; it is refused because it arrives as plain text and
    // not in the material format.
    text->setText("6");
    EXPECT_FALSE(m_model->canDropMimeData(text, Qt::CopyAction, -1, -1, QModelIndex()));
    EXPECT_FALSE(drop(text, kBlue));
    const std::unique_ptr<QMimeData> material(materialPayload("6"));
    EXPECT_FALSE(m_model->dropMimeData(material.get(), Qt::CopyAction, -1, -1, QModelIndex())) << "no target row";
    EXPECT_EQ(graph->colors.size(), 1u);
    EXPECT_EQ(m_stack.count(), 0);
}

// ---- replace material

TEST_F(MaterialModels, PlainDropAssignsTheMaterialWithUndoAndRedo)
{
    // The answer is Yes so that a question asked by mistake would also link other parts and not
    // pass unnoticed.
    QuestionHook hook(QMessageBox::Yes);
    QSignalSpy refreshed(m_manager.get(), &vyrScene_manager::refreshMaterials);
    ASSERT_TRUE(drop(materialPayload("6"), kRed));
    EXPECT_EQ(hook.asked, 0) << "one assignment: nothing to link";
    ASSERT_EQ(m_stack.count(), 1);
    EXPECT_EQ(m_stack.undoText(), "Replace Material");
    EXPECT_EQ(m_stack.command(0)->id(), 9);
    EXPECT_TRUE(m_materials->copyCalls.empty());
    // The part in the inactive set follows too.
    expectMaterials({{kRedPart, kSpare}, {kBRedPart, kSpare}, {kPaint1Part, kPaint1}});
    EXPECT_EQ(refreshed.count(), 1);
    // Geometry shaders run for the material that was just assigned, which is Spare after the drop
    // and Red after the undo.
    EXPECT_EQ(m_materials->geometryShaderRuns.back(), vyr::MaterialId(kSpare));

    ASSERT_TRUE(m_stack.undo());
    expectMaterials({{kRedPart, kRed}, {kBRedPart, kRed}});
    EXPECT_EQ(m_materials->geometryShaderRuns.back(), vyr::MaterialId(kRed));
    ASSERT_TRUE(m_stack.redo());
    expectMaterials({{kRedPart, kSpare}, {kBRedPart, kSpare}});
    EXPECT_EQ(refreshed.count(), 3);
}

TEST_F(MaterialModels, DropThatNoPartTakesIsNotKept)
{
    struct Case {
        const char *name;
        QString payload;
        Qt::KeyboardModifiers held;
        bool graphs;
    };
    // The first two payloads name no usable material. The third names a valid one, but Shift takes
    // the sub-material path, which needs a graph, and graphs are switched off for that case.
    const Case cases[] = {
        {"payload not a number", "red", Qt::NoModifier, true},
        {"unknown material", "77", Qt::NoModifier, true},
        {"sub-material without a graph", "6", Qt::ShiftModifier, false},
    };
    for (const Case &c : cases) {
        HeldModifiers held(c.held);
        m_materials->graphsEnabled = c.graphs;
        QSignalSpy refreshed(m_manager.get(), &vyrScene_manager::refreshMaterials);
        EXPECT_FALSE(drop(materialPayload(c.payload), kRed)) << c.name;
        EXPECT_EQ(m_stack.count(), 0) << c.name;
        EXPECT_EQ(refreshed.count(), 0) << c.name;
        expectMaterials({{kRedPart, kRed}, {kBRedPart, kRed}});
    }
}

TEST_F(MaterialModels, LinkingQuestionAndItsRememberedAnswer)
{
    const QString group = KReplaceMaterialCommand::kSettingsGroup;
    const QString key = KReplaceMaterialCommand::kLinkSettingKey;
    struct Case {
        const char *name;
        QVariant stored; // invalid: absent
        QMessageBox::StandardButton answer;
        bool linked;
        QVariant storedAfter;
    };
    // The setting follows the answer with one exception: a No with nothing stored before leaves
    // the key absent. A No over a stored Yes does overwrite it with false.
    const Case cases[] = {
        {"yes, first time", QVariant(), QMessageBox::Yes, true, true},
        {"yes, remembered", true, QMessageBox::Yes, true, true},
        {"no, remembered yes", true, QMessageBox::No, false, false},
        {"no, never asked", QVariant(), QMessageBox::No, false, QVariant()},
    };
    for (const Case &c : cases) {
        KSettings settings(group);
        settings.remove(key);
        if (c.stored.isValid())
            settings.setValue(key, c.stored, QString());
        // Building the hook forgets the remembered answer, so the question is asked in every
        // round, even when the setting already says yes.
        QuestionHook hook(c.answer);
        // The flagged "Paint" dropped onto Red: Paint 1 and Paint 2 share its base name.
        ASSERT_TRUE(drop(materialPayload(QString::number(kPaint)), kRed)) << c.name;
        EXPECT_EQ(hook.asked, 1) << c.name;
        EXPECT_EQ(hook.text, "A material with the same name is already in use. Do you want to link these materials?");
        EXPECT_EQ(hook.title, "Link Duplicate Materials?");
        EXPECT_EQ(settings.contains(key), c.storedAfter.isValid()) << c.name;
        if (c.storedAfter.isValid()) {
            EXPECT_EQ(settings.value(key, false).toBool(), c.storedAfter.toBool()) << c.name;
        }

        // Paint is copied although no modifier is held, while the unflagged Spare of the plain
        // drop is assigned as it is. The parts must therefore show the id of the copy, not Paint's
        // own.
        const int32_t copy = m_materials->copies.back().value;
        // All rounds run in one scene and each adds a copy, so only the start of the name is
        // checked.
        EXPECT_TRUE(QString(vyr_material_get(m_api->scene_get(), uint32_t(copy))->name).startsWith("Paint copy"));
        const CopyCall &call = m_materials->copyCalls.back();
        EXPECT_EQ(call.source, vyr::MaterialId(kPaint));
        EXPECT_EQ(call.flags, 32u);
        EXPECT_EQ(call.rootSource, vyr::MaterialId(kRed));
        EXPECT_EQ(call.selection, 0);
        expectMaterials({{kRedPart, copy},
                         {kBRedPart, copy},
                         {kPaint1Part, c.linked ? copy : kPaint1},
                         {kPaint2Part, c.linked ? copy : kPaint2}});
        // Each node gets back its own material.
        ASSERT_TRUE(m_stack.undo()) << c.name;
        expectMaterials({{kRedPart, kRed}, {kBRedPart, kRed}, {kPaint1Part, kPaint1}, {kPaint2Part, kPaint2}});
        // Emptied so that the next round's undo can only act on its own command.
        m_stack.clear();
    }
}

TEST_F(MaterialModels, OnlyTheRememberedLinkingAnswerIsKeptUnasked)
{
    const QString dontShowKey = KReplaceMaterialCommand::kDontShowKey;
    KSettings(KReplaceMaterialCommand::kSettingsGroup).remove(KReplaceMaterialCommand::kLinkSettingKey);
    QuestionHook hook(QMessageBox::Yes, true);
    const QString paint = QString::number(kPaint);
    // Yes differs from the remembered answer (none yet, so No): ticking the
    // box does not silence the question, but Yes is remembered as the setting.
    ASSERT_TRUE(drop(materialPayload(paint), kRed));
    EXPECT_EQ(KDontShowAgainDialog::rememberedAnswer(dontShowKey), int(QMessageBox::NoButton));
    ASSERT_TRUE(m_stack.undo());
    // By now the setting holds Yes from the first drop, so the answer agrees with it and the
    // ticked box takes effect.
    ASSERT_TRUE(drop(materialPayload(paint), kRed));
    EXPECT_EQ(hook.asked, 2);
    EXPECT_EQ(KDontShowAgainDialog::rememberedAnswer(dontShowKey), int(QMessageBox::Yes));
    ASSERT_TRUE(m_stack.undo());
    // Now the question stays away and the answer links.
    ASSERT_TRUE(drop(materialPayload(paint), kMulti));
    EXPECT_EQ(hook.asked, 2);
    const int32_t copy = m_materials->copies.back().value;
    // The undo before this drop gave Paint 1 and Paint 2 back to their parts. Both count as
    // duplicates again and take the copy together with Multi's part, without a question.
    expectMaterials({{kMultiPart, copy}, {kPaint1Part, copy}, {kPaint2Part, copy}});
}

TEST_F(MaterialModels, SameNamedTargetIsAssignedOnce)
{
    QuestionHook hook(QMessageBox::Yes);
    // The target, Paint 1, shares its base name with the dropped Paint and would qualify both as
    // target and as duplicate. It must be listed once, in first place, with Paint 2 as the only
    // duplicate. The command is not pushed, so the test owns it.
    std::unique_ptr<KReplaceMaterialCommand> command(KReplaceMaterialCommand::createForDrop(
        vyr::MaterialId(kPaint1), vyr::MaterialId(kPaint), m_manager.get(), m_materials.get(), m_model.get()));
    ASSERT_EQ(command->assignments().size(), 2u);
    EXPECT_EQ(command->assignments()[0]->materialId, vyr::MaterialId(kPaint1));
    EXPECT_EQ(command->assignments()[1]->materialId, vyr::MaterialId(kPaint2));
    EXPECT_EQ(command->assignments()[1]->objectIds, (std::vector<vyr::ObjectId>{vyr::ObjectId(kPaint2Part)}));
    EXPECT_TRUE(command->hasDuplicates());
    command->keepTargetOnly();
    EXPECT_FALSE(command->hasDuplicates());
    // With the duplicates gone there is nothing to link, so the call answers false without opening
    // the dialog.
    EXPECT_FALSE(command->askLinkDuplicates(nullptr));
    EXPECT_EQ(hook.asked, 0);
}

TEST_F(MaterialModels, ModifiersChooseCopyCarryBitsAndPath)
{
    struct Case {
        Qt::KeyboardModifiers held;
        bool silent;
        bool copies;
        uint32_t flags;
        int32_t carry;
    };
    // Alt contributes 1 and Control 2 to the carry value, so both together give 3. Either of them
    // forces a copy, with flag 32 for a drop and 1024 for the silent form. Without a modifier the
    // source itself is used.
    const Case cases[] = {
        {Qt::NoModifier, false, false, 0, 0},
        {Qt::AltModifier, false, true, 32, 1},
        {Qt::ControlModifier, false, true, 32, 2},
        {Qt::AltModifier | Qt::ControlModifier, false, true, 32, 3},
        {Qt::NoModifier, true, false, 0, 0},
        // Shift is ignored by the silent form.
        {Qt::ShiftModifier | Qt::ControlModifier, true, true, 1024, 2},
    };
    for (const Case &c : cases) {
        HeldModifiers held(c.held);
        m_materials->copyCalls.clear();
        const vyr::MaterialId target(kBlue), source(kSpare);
        std::unique_ptr<KReplaceMaterialCommand> command(
            c.silent ? KReplaceMaterialCommand::createSilent(target, source, m_manager.get(), m_materials.get())
                     : KReplaceMaterialCommand::createForDrop(target, source, m_manager.get(), m_materials.get(),
                                                              m_model.get()));
        const std::string name = std::to_string(int(c.held)) + (c.silent ? " silent" : "");
        EXPECT_EQ(command->isSilent(), c.silent) << name;
        // The copy already exists at this point, although the command has not run: it is made
        // during construction, not by redo.
        ASSERT_EQ(m_materials->copyCalls.size(), c.copies ? 1u : 0u) << name;
        if (!c.copies) {
            EXPECT_EQ(command->newMaterial(), source) << name;
            continue;
        }
        EXPECT_EQ(command->newMaterial(), m_materials->copies.back()) << name;
        EXPECT_EQ(m_materials->copyCalls[0].flags, c.flags) << name;
        EXPECT_EQ(m_materials->copyCalls[0].rootSource, target) << name;
        EXPECT_EQ(m_materials->copyCalls[0].selection, c.carry) << name;
    }

    // The silent form tells nobody.
    HeldModifiers none(Qt::NoModifier);
    QSignalSpy refreshed(m_manager.get(), &vyrScene_manager::refreshMaterials);
    std::unique_ptr<KReplaceMaterialCommand> silent(KReplaceMaterialCommand::createSilent(
        vyr::MaterialId(kBlue), vyr::MaterialId(kSpare), m_manager.get(), m_materials.get()));
    ASSERT_TRUE(silent->redo());
    expectMaterials({{kBluePart, kSpare}});
    ASSERT_TRUE(silent->undo());
    expectMaterials({{kBluePart, kBlue}});
    EXPECT_EQ(refreshed.count(), 0);
    EXPECT_TRUE(m_materials->geometryShaderRuns.empty());
}

TEST_F(MaterialModels, ShiftDropAddsASubMaterialThatUndoLeavesInPlace)
{
    HeldModifiers held(Qt::ShiftModifier);
    ASSERT_TRUE(drop(materialPayload(QString::number(kSpare)), kRed));
    // The graph is still found under Red's id although it now stands for the new multi-material.
    const FakeGraph *graph = m_materials->graphOf(kRed);
    const vyr::MaterialId multi = graph->materialId();
    ASSERT_NE(multi, vyr::MaterialId(kRed)) << "the target became a new multi-material";
    const std::vector<vyr::MaterialId> subs = graph->subMaterialIds();
    ASSERT_EQ(subs.size(), 2u);
    EXPECT_EQ(subs[0], vyr::MaterialId(kRed));
    EXPECT_EQ(graph->activeSubMaterialId(), subs[1]) << "the one new sub-material is active";
    expectMaterials({{kRedPart, multi.value}, {kBRedPart, multi.value}});

    // Undo only gives the parts their old material back. The multi-material and its added
    // sub-material stay in the engine, and the graph kept under Red still lists both entries.
    ASSERT_TRUE(m_stack.undo());
    expectMaterials({{kRedPart, kRed}, {kBRedPart, kRed}});
    EXPECT_NE(vyr_material_get(m_api->scene_get(), uint32_t(multi.value)), nullptr);
    EXPECT_NE(vyr_material_get(m_api->scene_get(), uint32_t(subs[1].value)), nullptr);
    EXPECT_EQ(m_materials->graphOf(kRed)->subMaterialIds().size(), 2u);
}

TEST_F(MaterialModels, CreateMultiMaterialFoldsTheListIntoTheFirst)
{
    EXPECT_EQ(m_model->createMultiMaterial({}), vyr::MaterialId());
    // An invalid first entry makes the whole call fail, even though a usable material follows it.
    EXPECT_EQ(m_model->createMultiMaterial({vyr::MaterialId(), vyr::MaterialId(kRed)}), vyr::MaterialId());
    const vyr::MaterialId multi = m_model->createMultiMaterial({vyr::MaterialId(kRed), vyr::MaterialId(kGreen)});
    ASSERT_TRUE(multi.isValid());
    const FakeGraph *graph = m_materials->graphOf(kRed);
    EXPECT_EQ(graph->materialId(), multi);
    ASSERT_EQ(graph->subMaterialIds().size(), 2u);
    EXPECT_EQ(graph->subMaterialIds()[0], vyr::MaterialId(kRed));
    // The first material goes in as itself and the ones after it as copies, so Green's own
    // material stays out of the list.
    EXPECT_TRUE(QString(vyr_material_get(m_api->scene_get(), uint32_t(graph->subMaterialIds()[1].value))->name)
                    .startsWith("Green copy"));
}

// ---- filter

TEST_F(MaterialModels, FilterModesPickTheMaterialsOfTheirParts)
{
    KMaterialModelFilter *filter = m_model->filterModel();
    // Sorting by name is set first so that the expected lists do not depend on the row order of
    // the source.
    filter->sort(0);
    struct Case {
        int mode;
        QStringList names;
    };
    // Green is used only in the inactive set and drops out at mode 1. Blue's only part is hidden,
    // so it drops out at mode 2. Mode 3 leaves the one multi-material, and a mode the filter does
    // not know, 7, shows nothing.
    const Case cases[] = {
        {0, {"Blue", "Green", "Multi", "Paint 1", "Paint 2", "Red"}},
        // Hidden parts count; the hidden, inactive set does not.
        {1, {"Blue", "Multi", "Paint 1", "Paint 2", "Red"}},
        {2, {"Multi", "Paint 1", "Paint 2", "Red"}},
        {3, {"Multi"}},
        {7, {}},
    };
    for (const Case &c : cases) {
        QSignalSpy changed(filter, &KMaterialModelFilter::filterChanged);
        filter->setMode(c.mode);
        EXPECT_EQ(filter->mode(), c.mode);
        EXPECT_EQ(changed.count(), 1) << c.mode;
        EXPECT_EQ(columnTexts(*filter), c.names) << c.mode;
    }

    // A re-initialized source re-applies the current mode.
    filter->setMode(3);
    m_model->initialize(m_materials.get(), m_manager.get(), m_api.get(), &m_stack);
    EXPECT_EQ(filter->mode(), 3);
    EXPECT_EQ(columnTexts(*filter), QStringList{"Multi"});

    // Type order groups by the type text, then names.
    filter->setMode(0);
    filter->sort(1);
    // The type texts sort as Glass, Metal, Multi-Material, Paint. Within Metal the names decide,
    // so Blue comes before Red.
    EXPECT_EQ(columnTexts(*filter), (QStringList{"Green", "Blue", "Red", "Multi", "Paint 1", "Paint 2"}));
    EXPECT_EQ(filter->materialIdAt(filter->index(0, 0)), vyr::MaterialId(kGreen));
    EXPECT_EQ(filter->materialIdAt(QModelIndex()), vyr::MaterialId());
}

TEST_F(MaterialModels, FilterFollowsVisibilityOnTheNextTurn)
{
    KMaterialModelFilter *filter = m_model->filterModel();
    filter->sort(0);
    filter->setMode(2);
    part(kPaint2Part)->hide(false, true);
    // The signal is sent three times in a row to show that the filter does not react inside the
    // emit. The rows are compared straight afterwards, before the event loop has run.
    for (int i = 0; i < 3; ++i)
        emit m_manager->visibilityUpdated();
    EXPECT_EQ(columnTexts(*filter), (QStringList{"Multi", "Paint 1", "Paint 2", "Red"})) << "not before the turn";
    // Paint 2 leaves because its only part is now hidden, which takes the four rows down to three.
    ASSERT_TRUE(QTest::qWaitFor([&] { return filter->rowCount() == 3; }, kWaitMs));
    EXPECT_EQ(columnTexts(*filter), (QStringList{"Multi", "Paint 1", "Red"}));

    // Mode 1 still lists the hidden part's material.
    filter->setMode(1);
    EXPECT_TRUE(columnTexts(*filter).contains("Paint 2"));
}

TEST_F(MaterialModels, ModeOneWithoutActiveSetFallsBackToAll)
{
    KMaterialModelFilter *filter = m_model->filterModel();
    // An empty list switches off every model set, which leaves mode 1 without parts to select
    // from.
    m_manager->modelSetManager()->activateModelSets({});
    ASSERT_TRUE(m_manager->modelSetManager()->activeModelSets().empty());
    QSignalSpy changed(filter, &KMaterialModelFilter::filterChanged);
    filter->setMode(1);
    EXPECT_EQ(filter->mode(), 0);
    EXPECT_EQ(changed.count(), 2) << "the inner fallback and the outer call";
    EXPECT_EQ(filter->rowCount(), kRowNames.size());

}

} // namespace
