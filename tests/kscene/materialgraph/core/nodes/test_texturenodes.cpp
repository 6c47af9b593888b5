// The image texture, MatCap and tri-planar nodes on the fixture scene's graph: the
// texture map's engine shader follows what it feeds, and a file chosen for
// it fits the mapping, names the node and sets the normal-map mode, while
// the same file through the parameter does neither.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QTemporaryDir>
#include <QtGui/QImage>

#include "kscene/materialgraph/core/graph/kshaderedge.h"
#include "kscene/materialgraph/core/graph/labelstack.h"
#include "kscene/materialgraph/core/graph/shadereditholder.h"
#include "kscene/materialgraph/core/graphenginefixture.h"
#include "kscene/materialgraph/core/manager/shadereditcompare.h"
#include "kscene/materialgraph/core/nodes/nodechecks.h"
#include "kscene/materialgraph/core/nodes/textures/kmatcapnode.h"
#include "kscene/materialgraph/core/nodes/textures/ktexturemap.h"
#include "kscene/materialgraph/core/nodes/textures/ktexturemaptiled.h"
#include "kscene/materialgraph/core/nodes/textures/ktriplanar.h"
#include "kscene/materialgraph/core/qtmessages.h"
#include "rtapi/materials/vyrrt_edit_records.h"
#include "vyrcore/kimagecache.h"
#include "vyrwidgets/dialogs/kfiledialog.h"

using namespace vyrMaterialGraph;

namespace {

// Each test gets a fresh instance, so the files it writes and the nodes it makes are not seen by
// the next one. The fixture owns the image cache and the temporary folder, while `g` only points
// at graph 0 of the manager set up by the base class.
class TextureNodes : public materialgraphtest::GraphEngineFixture {
protected:
    void SetUp() override
    {
        GraphEngineFixture::SetUp();
        // A fatal failure in the base `SetUp` returns from that function alone. Without this check
        // the lines below would go on to use a manager that may not exist.
        if (HasFatalFailure())
            return;
        // The manager is handed a pointer to a member of this fixture, so the loan has to be ended
        // in `TearDown`.
        manager->setImageCache(&cache);
        g = graph(0);
        ASSERT_NE(g, nullptr);
        ASSERT_TRUE(dir.isValid());
    }
    // The tests check the returned pointer before they use it, so a type name that yields no node
    // of type `T` stops the test instead of crashing it.
    template <typename T> T *make(const char *typeName) { return materialgraphtest::makeNode<T>(g, typeName); }
    // A 200 x 100 image in the test folder.
    QString image(const char *name)
    {
        // The suffix picks the image format, as no format is passed to `save`. The 2:1 size
        // matters: the aspect checks below expect a height of 100 / 200 = 0.5 times the width.
        const QString path = dir.filePath(QString::fromLatin1(name));
        QImage img(200, 100, QImage::Format_RGB32);
        img.fill(Qt::red);
        EXPECT_TRUE(img.save(path));
        return path;
    }

    void TearDown() override
    {
        // `SetUp` can stop before there is a manager, hence the test. The pointer is withdrawn
        // before the base class tears down because the cache, a member of the derived class, is
        // destroyed before any member of the base.
        if (manager)
            manager->setImageCache(nullptr);
        GraphEngineFixture::TearDown();
    }

    KImageCache cache;
    KShaderGraph *g = nullptr;
    QTemporaryDir dir;
};

// The map has one parameter set but two engine shaders, and the choice between them is made in
// `pushParameters` from the edges present at that moment. Adding or deleting an edge therefore
// needs a push before its effect can be seen.
TEST_F(TextureNodes, AnRgbaInputSwitchesTheEngineShaderAndBack)
{
    auto *map = make<KTextureMap>("__texture");
    KShaderNode *convert = make<KShaderNode>("edgeshader_rgba_rgb");
    ASSERT_TRUE(map && convert);
    EXPECT_EQ(map->editHolder()->definitionName(), QStringLiteral("texture2_rgb"));
    // The map becomes the source for the converter's `input`, which takes RGBA. This edge is what
    // the next push reacts to.
    KShaderEdge *edge = g->createEdge(map, convert, QStringLiteral("input"), nullptr, -1);
    ASSERT_NE(edge, nullptr);
    // Nothing changes before the push.
    EXPECT_FALSE(map->isRgba());
    map->pushParameters();
    EXPECT_TRUE(map->isRgba());
    EXPECT_EQ(map->editHolder()->definitionName(), QStringLiteral("texture2_rgba"));

    // A node read back from the RGBA shader knows it.
    map->pullParameters();
    EXPECT_TRUE(map->isRgba());

    // With its only RGBA consumer gone, the map has to fall back to the RGB shader. The flag and
    // the definition name are checked together because they must agree.
    g->deleteEdge(edge->id());
    map->pushParameters();
    EXPECT_FALSE(map->isRgba());
    EXPECT_EQ(map->editHolder()->definitionName(), QStringLiteral("texture2_rgb"));
}

TEST_F(TextureNodes, AChosenNormalMapFitsNamesAndSetsTheMode)
{
    // The file name does the work here: "wood_normal" is what turns the bump mode to 1 and what
    // the node is called afterwards.
    const QString file = image("wood_normal.png");
    auto *map = make<KTextureMap>("__texture");
    ASSERT_NE(map, nullptr);
    // The name is emptied first, so the one found later can only have come from the file.
    ASSERT_TRUE(map->setName(QString()));
    // The lock is switched off so that finding it on again shows that `setTextureFile` set it.
    map->mapping2d().setLockAspect(false);
    ASSERT_TRUE(map->setTextureFile(file));
    EXPECT_EQ(map->textureFile(), file);
    EXPECT_EQ(map->bumpMode(), 1);
    EXPECT_TRUE(map->mapping2d().lockAspect());
    EXPECT_EQ(map->name(), QStringLiteral("wood_normal"));
    // The image is 200 x 100, so with the aspect locked the height is half of whatever width the
    // mapping has.
    EXPECT_FLOAT_EQ(map->mapping2d().height(), map->mapping2d().width() * 0.5f);
    EXPECT_EQ(map->caption(), QStringLiteral("wood_normal.png"));

    // Through the parameter: the file only.
    auto *other = make<KTextureMap>("__texture");
    ASSERT_NE(other, nullptr);
    ASSERT_TRUE(other->setName(QStringLiteral("Keep")));
    // Writing the parameter's value goes around `setTextureFile`, so the name and the bump mode
    // stay as they were even though this file names a normal map.
    other->parameter(QStringLiteral("texture"))->value()->setString(file);
    EXPECT_EQ(other->textureFile(), file);
    EXPECT_EQ(other->bumpMode(), 0);
    EXPECT_EQ(other->name(), QStringLiteral("Keep"));

    // The engine gets the file and the mode at the push.
    map->pushParameters();
    EXPECT_EQ(map->engineString("texture"), file);
    EXPECT_EQ(map->engineInt("bump_mode"), 1);
}

TEST_F(TextureNodes, MissingFilesAreRefusedAndLogged)
{
    auto *map = make<KTextureMap>("__texture");
    auto *matcap = make<KMatCapNode>("matcap");
    ASSERT_TRUE(map && matcap);
    const QString missing = dir.filePath(QStringLiteral("none.png"));
    // The recorder has to exist before the calls whose messages it is asked about.
    materialgraphtest::QtMessages messages;
    // A refused file leaves the node without a texture, and the caller learns of it from the
    // return value as well as from the log.
    EXPECT_FALSE(map->setTextureFile(missing));
    EXPECT_TRUE(map->textureFile().isEmpty());
    EXPECT_TRUE(messages.contains(QStringLiteral("Cannot find texture map ")));
    EXPECT_FALSE(matcap->setMatcapFile(missing));
    // An empty path is refused like a missing file; it is not a way to clear the capture.
    EXPECT_FALSE(matcap->setMatcapFile(QString()));
    EXPECT_TRUE(messages.contains(QStringLiteral("Failed to find texture ")));
    EXPECT_TRUE(matcap->matcapFile().isEmpty());

    const QString capture = image("chrome.png");
    // As with the texture map, the name is emptied so that the base name of the accepted file can
    // take its place.
    ASSERT_TRUE(matcap->setName(QString()));
    EXPECT_TRUE(matcap->setMatcapFile(capture));
    EXPECT_EQ(matcap->name(), QStringLiteral("chrome"));
    EXPECT_EQ(matcap->caption(), QStringLiteral("chrome.png"));
    matcap->pushParameters();
    EXPECT_EQ(matcap->engineString("matcap"), capture);
}

// A tri-planar file goes to x alone until y and z have theirs; each axis's
// height follows its image's aspect, and the engine gets all three.
TEST_F(TextureNodes, ATriPlanarsFilesGoToTheirAxesAndSizeThem)
{
    auto *tri = make<KTriPlanar>("triplanar");
    ASSERT_NE(tri, nullptr);
    // The fixture's unit cube: every size starts at its largest edge.
    for (int axis = 0; axis < 3; ++axis) {
        EXPECT_FLOAT_EQ(tri->width(axis), 1.f) << axis;
        EXPECT_FLOAT_EQ(tri->height(axis), 1.f) << axis;
    }
    EXPECT_DOUBLE_EQ(tri->textureAspect(1), 1.0) << "no image yet";
    // An empty path is refused for a single axis too; removing a file is the job of
    // `clearTexture`.
    EXPECT_FALSE(tri->setTextureFile(2, QString()));

    const QString first = image("first.png");
    // Without an axis argument the file lands on x only, because y and z are still empty at this
    // point.
    ASSERT_TRUE(tri->setTextureFile(first));
    EXPECT_EQ(tri->textureFile(0), first);
    EXPECT_TRUE(tri->textureFile(1).isEmpty());
    EXPECT_TRUE(tri->textureFile(2).isEmpty());
    // Axis -1 stands for no particular axis, and the two getters treat it differently:
    // `textureFile` answers with the file of x, while `textureAspect` answers 1.0 and not the 0.5
    // of x.
    EXPECT_EQ(tri->textureFile(-1), first);
    EXPECT_DOUBLE_EQ(tri->textureAspect(0), 0.5);
    EXPECT_DOUBLE_EQ(tri->textureAspect(-1), 1.0);

    // 200 x 100 at width 0.5: height 0.25.
    tri->parameter(QStringLiteral("uScaleY"))->value()->setFloat(0.5f);
    const QString normal = image("stone_Normal.png");
    ASSERT_TRUE(tri->setTextureFile(1, normal));
    EXPECT_FLOAT_EQ(tri->height(1), 0.25f);
    // The normal-map switch is kept per axis, so the name "stone_Normal" affects y and leaves x
    // alone.
    EXPECT_TRUE(tri->isNormalMap(1));
    EXPECT_FALSE(tri->isNormalMap(0));
    // This gives z its file, so all three axes are filled when the next file comes without an
    // axis.
    ASSERT_TRUE(tri->setTextureFile(2, first));

    const QString second = image("second.png");
    // With y and z both filled, the same one-argument call now replaces the file on all three
    // axes, whereas the first call changed x alone.
    ASSERT_TRUE(tri->setTextureFile(second));
    for (int axis = 0; axis < 3; ++axis)
        EXPECT_EQ(tri->textureFile(axis), second) << axis;
    // Clearing removes the file and nothing else. The switch set by "stone_Normal" has also
    // outlived the change to "second.png", and the last image size is still reported.
    tri->clearTexture(1);
    EXPECT_TRUE(tri->textureFile(1).isEmpty());
    EXPECT_TRUE(tri->isNormalMap(1)) << "the switch stays";
    EXPECT_EQ(tri->imageSize(1), QSize(200, 100));

    tri->pushParameters();
    EXPECT_EQ(tri->engineString("textureX"), second);
    // A cleared axis must reach the engine as an empty text, or the engine would go on showing the
    // file it was given before.
    EXPECT_TRUE(tri->engineString("textureY").isEmpty());
    EXPECT_EQ(tri->engineString("textureZ"), second);

    // A second tri-planar syncs the sizes, not the files.
    auto *other = make<KTriPlanar>("triplanar");
    ASSERT_NE(other, nullptr);
    // The height of 0.25 can only have come from `tri`, as a new node starts at 1. A node of
    // another type is refused, as the last line of the test shows.
    EXPECT_TRUE(other->syncFrom(tri));
    EXPECT_FLOAT_EQ(other->height(1), 0.25f);
    EXPECT_TRUE(other->textureFile(0).isEmpty());
    EXPECT_FALSE(other->syncFrom(make<KTextureMap>("__texture")));
}

// The files of a tiled texture's folder, made in a folder of their own.
QStringList makeFiles(const QString &folder, const std::vector<const char *> &names)
{
    // The paths come back in the order of `names`, so callers can take the first one as the file
    // the user chose.
    QStringList out;
    EXPECT_TRUE(QDir().mkpath(folder));
    for (const char *name : names) {
        const QString path = folder + QLatin1Char('/') + QString::fromLatin1(name);
        // The images can be tiny because the tests look only at names and paths. PNG is passed to
        // `save` as the format, so the suffix does not choose the writer; the branch below is for
        // a save that fails.
        QImage img(4, 4, QImage::Format_RGB32);
        img.fill(Qt::blue);
        // Only the names count: a file whose suffix Qt does not write stays empty.
        if (!img.save(path, "PNG")) {
            // Opening for writing creates the file, so the name is present in the folder even
            // without image data.
            QFile f(path);
            EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        }
        out << path;
    }
    return out;
}

using TileRows = std::vector<std::tuple<std::string, int, int>>;

// The node's tiles as (file name, u, v).
TileRows tilesOf(const KTextureMapTiled &node)
{
    // The folder is dropped from each path, which lets the expected rows be written as constants
    // although the temporary folder differs from run to run.
    TileRows out;
    for (const KTextureMapTiled::Tile &t : node.tiles())
        out.emplace_back(QFileInfo(t.file).fileName().toStdString(), t.u, t.v);
    return out;
}

// The engine's three arrays of the node's own edit, as (file name, u, v).
TileRows engineTiles(const KShaderNode &node)
{
    // This reads the arrays of the node's edit and not its tile list, so `pushParameters` has to
    // come first for the two to match.
    TileRows out;
    const vyrShader_edit_parm *f = node.editHolder()->find("textures");
    const vyrShader_edit_parm *u = node.editHolder()->find("tileu");
    const vyrShader_edit_parm *v = node.editHolder()->find("tilev");
    // The arrays are parallel: element i of each describes tile i. If one is missing or the
    // lengths differ, the result is empty, so a comparison with expected tiles fails and the loop
    // cannot read past a shorter array.
    if (!f || !u || !v || f->block_count() != u->block_count() || f->block_count() != v->block_count())
        return out;
    for (uint32_t i = 0; i < f->block_count(); ++i) {
        // A null text is turned into a visible word, since building a `std::string` from a null
        // pointer is not allowed.
        const char *text = static_cast<char *const *>(f->block())[i];
        out.emplace_back(text ? QFileInfo(QString::fromUtf8(text)).fileName().toStdString() : std::string("(null)"),
                         static_cast<const int32_t *>(u->block())[i], static_cast<const int32_t *>(v->block())[i]);
    }
    return out;
}

// The file chosen and its folder's other files make the tiles, by either
// naming scheme; the engine gets them as three parallel arrays.
TEST_F(TextureNodes, ATiledTextureTakesItsSetFromTheChosenFilesFolder)
{
    // In the expected tiles, u runs fastest and v slowest. For tile numbers, u is the remainder
    // and v the quotient of (number - 1001) / 10: 1010 gives 9, so u 9 and v 0, while 1011 gives
    // 10, so u 0 and v 1. The number 0999 lies below the first tile and is dropped, and
    // "stone_u1_v1.png" is left out because its base name differs from the chosen "wood".
    struct Case {
        const char *folder;
        std::vector<const char *> files; // the first is chosen
        TileRows tiles;
        const char *base;
        bool normal;
    } cases[] = {
        {"uv", {"wood_u1_v1.png", "wood_u2_v1.png", "wood_u1_v2.png", "stone_u1_v1.png"},
         {{"wood_u1_v1.png", 0, 0}, {"wood_u2_v1.png", 1, 0}, {"wood_u1_v2.png", 0, 1}}, "wood", false},
        {"uv0", {"wood_u0_v0.png", "wood_u1_v0.png"}, {{"wood_u0_v0.png", 0, 0}, {"wood_u1_v0.png", 1, 0}}, "wood", false},
        {"udim", {"rock.1001.exr", "rock.1011.exr", "rock.1002.exr", "rock.1010.exr", "rock.0999.exr"},
         {{"rock.1001.exr", 0, 0}, {"rock.1002.exr", 1, 0}, {"rock.1010.exr", 9, 0}, {"rock.1011.exr", 0, 1}}, "rock",
         false},
        {"lone", {"decal.png"}, {{"decal.png", 0, 0}}, "decal", false},
        {"normal", {"Wood_Normal.1001.png", "Wood_Normal.1002.png"},
         {{"Wood_Normal.1001.png", 0, 0}, {"Wood_Normal.1002.png", 1, 0}}, "Wood_Normal", true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.folder);
        // Each case has its own folder because the node looks through the whole folder of the
        // chosen file; in a shared one the two "wood" sets would mix.
        const QStringList files = makeFiles(dir.filePath(QString::fromLatin1(c.folder)), c.files);
        auto *tiled = make<KTextureMapTiled>("vyr_tiled_texturemap");
        ASSERT_NE(tiled, nullptr);
        EXPECT_TRUE(tiled->tiles().isEmpty());
        EXPECT_TRUE(tiled->textureFile().isEmpty());
        // Only one file is passed in. The other tiles in the expected rows have to be found by the
        // node itself.
        ASSERT_TRUE(tiled->setTextureFile(files.first()));
        EXPECT_EQ(tilesOf(*tiled), c.tiles);
        EXPECT_EQ(tiled->caption(), QString::fromLatin1(c.base));
        EXPECT_EQ(tiled->normalMap(), c.normal);
        // The node reports the file of its first tile as its texture file.
        EXPECT_EQ(QFileInfo(tiled->textureFile()).fileName().toStdString(), std::get<0>(c.tiles.front()));

        // The engine arrays are compared only after the push, which is what fills them from the
        // tile list.
        tiled->pushParameters();
        EXPECT_EQ(engineTiles(*tiled), c.tiles);
        EXPECT_TRUE(tiled->engineBool("clamp"));
        EXPECT_EQ(tiled->engineBool("normal_map"), c.normal);

        // A clone owns copies of the texts and compares by them.
        std::unique_ptr<vyrShader_edit> copy(tiled->shaderEdit()->clone(true));
        EXPECT_TRUE(shaderEditsEqual(copy.get(), tiled->shaderEdit()));
        // The entry is looked up by name in the clone's own list, so that the text changed below
        // belongs to the clone and not to the node.
        vyrShader_edit_parm *texts = nullptr;
        for (vyrShader_edit_parm &p : copy->parms)
            if (std::string(p.name) == "textures")
                texts = &p;
        ASSERT_NE(texts, nullptr);
        // The two texts have different addresses. If the clone shared them, changing or freeing
        // one edit would damage the other.
        EXPECT_NE(static_cast<char **>(texts->block())[0],
                  static_cast<char *const *>(tiled->editHolder()->find("textures")->block())[0]);
        // Changing a single text has to make the edits unequal, which shows that the comparison
        // reads the contents of the array as well as its length.
        ASSERT_TRUE(setTextElement(*texts, 0, "elsewhere.png"));
        EXPECT_FALSE(shaderEditsEqual(copy.get(), tiled->shaderEdit()));
        // The valid indices end at `block_count() - 1`. An index one past that is refused, and the
        // array does not grow.
        EXPECT_FALSE(setTextElement(*texts, texts->block_count(), "beyond.png"));
    }
    // A new node is used for the refusals: an empty path, a file that does not exist and an empty
    // list each return false.
    auto *tiled = make<KTextureMapTiled>("vyr_tiled_texturemap");
    ASSERT_NE(tiled, nullptr);
    EXPECT_FALSE(tiled->setTextureFile(QString()));
    EXPECT_FALSE(tiled->setTextureFile(dir.filePath(QStringLiteral("missing.1001.png"))));
    EXPECT_FALSE(tiled->setTiles({}));
    EXPECT_TRUE(KTextureMapTiled::siblingFiles(dir.filePath(QStringLiteral("missing.png"))).isEmpty());
}

// Browsing renames only an unnamed node; a cancelled dialog keeps the tiles.
// The tiles go back on undo and come back from the engine after a commit.
TEST_F(TextureNodes, ATiledTextureBrowsesUndoesAndReadsBack)
{
    const QStringList files =
        makeFiles(dir.filePath(QStringLiteral("set")), {"brick_u1_v1.png", "brick_u2_v1.png", "brick_u1_v2.png"});
    QString answer = files.first();
    // The hook captures `answer` by reference, so assigning to the string later changes what the
    // next dialog returns.
    KFileDialog::setAnswerHook([&answer](const KFileDialog::Request &) { return answer; });
    // The hook is static and would outlive this test with a reference to a dead local. The guard
    // clears it on every way out, including the early return of a failed `ASSERT`, and as it is
    // declared after `answer` it is destroyed first.
    struct Unhook {
        ~Unhook() { KFileDialog::setAnswerHook({}); }
    } unhook;

    auto *named = make<KTextureMapTiled>("vyr_tiled_texturemap");
    auto *unnamed = make<KTextureMapTiled>("vyr_tiled_texturemap");
    ASSERT_TRUE(named && unnamed);
    ASSERT_TRUE(named->setName(QStringLiteral("Keep")));
    ASSERT_TRUE(unnamed->setName(QString()));
    EXPECT_TRUE(named->browseTextureFile());
    EXPECT_TRUE(unnamed->browseTextureFile());
    EXPECT_EQ(named->name(), QStringLiteral("Keep"));
    EXPECT_EQ(unnamed->name(), QStringLiteral("brick"));
    EXPECT_EQ(named->tiles().size(), 3);
    // The dialog answers with one file, yet three come back, so browsing completes the set from
    // the folder just as `setTextureFile` does.
    EXPECT_EQ(named->browseTiles(nullptr).size(), 3);
    // An empty answer plays the part of a cancelled dialog.
    answer.clear();
    EXPECT_FALSE(named->browseTextureFile());
    EXPECT_EQ(named->tiles().size(), 3);

    // The checkpoint has to be taken before the tiles change, since it restores the state of the
    // moment it was made. The unique pointer owns it.
    std::unique_ptr<KShaderNode::Checkpoint> before(named->makeCheckpoint());
    const QStringList lone = makeFiles(dir.filePath(QStringLiteral("lone")), {"tag.png"});
    ASSERT_TRUE(named->setTiles(lone));
    ASSERT_EQ(named->tiles().size(), 1);
    before->restore();
    EXPECT_EQ(named->tiles().size(), 3);
    EXPECT_EQ(named->caption(), QStringLiteral("brick"));

    // On the cube's colour, through a commit, into a new manager's graph.
    KShaderNode *surface = g->surfaceNode();
    ASSERT_NE(surface, nullptr);
    // The parameter's name is kept because it is also the key to the same input in the reloaded
    // graph.
    const ShaderParameterPtr colour = surface->colorParameter();
    ASSERT_NE(colour, nullptr);
    ASSERT_TRUE(g->connect(named->id(), surface->id(), colour->name(), -1).isValid());
    // The new manager builds its graph from what the engine holds, so the commit has to be made
    // and settled before that manager is created.
    ASSERT_TRUE(g->commitGraph(true));
    settle();
    std::unique_ptr<KMaterialManager> again = makeManager();
    KShaderGraph *reloaded = again->graphOf(vyr::MaterialId(0));
    ASSERT_NE(reloaded, nullptr);
    // The cast gives null if the node came back as another type. The pointer belongs to the graph
    // of `again` and is good only while that manager lives.
    auto *back = dynamic_cast<KTextureMapTiled *>(reloaded->surfaceNode()->inputNode(colour->name()));
    ASSERT_NE(back, nullptr);
    const TileRows want = {{"brick_u1_v1.png", 0, 0}, {"brick_u2_v1.png", 1, 0}, {"brick_u1_v2.png", 0, 1}};
    EXPECT_EQ(tilesOf(*back), want);
    EXPECT_EQ(back->caption(), QStringLiteral("brick"));
    EXPECT_EQ(back->textureFile(), files.first());
}

// Tile lists that grow, shrink and change their files, pushed and committed
// over and over: every replaced or dropped text is freed (the leak checker
// runs this), and the engine always holds the last list.
TEST_F(TextureNodes, ReplacingTilesOverAndOverKeepsTheEngineArraysExact)
{
    const QStringList a = makeFiles(dir.filePath(QStringLiteral("a")), {"moss_u1_v1.png", "moss_u2_v1.png", "moss_u1_v2.png"});
    const QStringList b = makeFiles(dir.filePath(QStringLiteral("b")), {"slab.png"});
    const QStringList c = makeFiles(dir.filePath(QStringLiteral("c")),
                                    {"tile.1001.png", "tile.1002.png", "tile.1003.png", "tile.1004.png", "tile.1011.png"});
    auto *tiled = make<KTextureMapTiled>("vyr_tiled_texturemap");
    ASSERT_NE(tiled, nullptr);
    KShaderNode *surface = g->surfaceNode();
    ASSERT_TRUE(surface && surface->colorParameter());
    // The node hangs on the surface's colour so that the commits include it and the reloaded graph
    // can reach it through the same input.
    ASSERT_TRUE(g->connect(tiled->id(), surface->id(), surface->colorParameter()->name(), -1).isValid());
    // The lengths run 3, 1, 5, 3, 5, 1 and then start again, so the arrays both grow and shrink,
    // by small and large steps.
    const QStringList *sets[] = {&a, &b, &c, &a, &c, &b};
    for (int round = 0; round < 60; ++round) {
        const QStringList &set = *sets[round % 6];
        ASSERT_TRUE(tiled->setTextureFile(set.first()));
        tiled->pushParameters();
        // A second push of the same list keeps every text it holds.
        const vyrShader_edit_parm *files = tiled->editHolder()->find("textures");
        ASSERT_NE(files, nullptr);
        // The vector copies the pointers and not the texts. Equal pointers after the second push
        // mean that no text was freed and allocated again.
        std::vector<const char *> held(static_cast<char *const *>(files->block()),
                                       static_cast<char *const *>(files->block()) + files->block_count());
        tiled->pushParameters();
        EXPECT_EQ(std::vector<const char *>(static_cast<char *const *>(files->block()),
                                            static_cast<char *const *>(files->block()) + files->block_count()),
                  held);
        ASSERT_EQ(engineTiles(*tiled).size(), size_t(tiled->tiles().size()));
        // Commits fall on rounds 0, 5, 10 and so on. As 5 and 6 share no factor, rounds 0 to 25
        // commit the positions 0, 5, 4, 3, 2 and 1, so each place in the cycle is committed in
        // turn.
        if (round % 5 == 0) {
            ASSERT_TRUE(g->commitGraph(true));
            settle();
        }
    }
    // The last commit in the loop is at round 55, so rounds 56 to 59 still have to be sent. Round
    // 59 uses position 59 % 6 = 5, which is `b`, and that is why one tile named "slab" is expected
    // below.
    ASSERT_TRUE(g->commitGraph(true));
    settle();
    std::unique_ptr<KMaterialManager> again = makeManager();
    auto *back = dynamic_cast<KTextureMapTiled *>(
        again->graphOf(vyr::MaterialId(0))->surfaceNode()->inputNode(surface->colorParameter()->name()));
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(back->tiles().size(), 1);
    EXPECT_EQ(back->caption(), QStringLiteral("slab"));
}

// Every engine-backed parameter a node declares, and every entry it pushes
// by name, is in its engine shader with a value of the same kind.
TEST_F(TextureNodes, EveryEntryANodeUsesIsInItsEngineDefinition)
{
    // `byName` holds the entries that are used by name, each with the type code expected for it.
    // An empty list leaves only the parameters the node declares to be checked.
    struct Case {
        const char *type;
        bool rgba;
        std::vector<std::pair<const char *, int32_t>> byName;
    } cases[] = {
        {"__texture", false, {{"texture", 10}, {"bump_mode", 6}}},
        {"__texture", true, {{"texture", 10}, {"bump_mode", 6}}},
        {"matcap", false, {}},
        {"triplanar", false, {}},
        {"vyr_tiled_texturemap", false, {{"textures", 0x800A}, {"tileu", 0x8006}, {"tilev", 0x8006}, {"clamp", 7}}},
        {"vyr_granite", false, {}},
        {"vyr_worley", false, {}},
        {"vyr_scratches_worley", false, {}},
        {"vyr_spots", false, {}},
        {"vyr_wood2", false, {}},
        {"vyr_camouflage", false, {}},
        // The entries its page edits by name.
        {"vyr_brushed_solid", false,
         {{"limit_radius", 7}, {"radius", 3}, {"radius_falloff", 3}, {"angular_noise", 3}, {"distortion_noise", 3},
          {"distortion_noise_scale", 3}, {"crossover", 3}}},
        {"vyr_leather_tex", false, {}},
        {"vyr_wood", false, {}},
        {"vyr_marble", false, {}},
        {"vyr_noise", false, {}},
        {"vyr_fractal_noise", false, {}},
        {"vyr_color_gradient", false,
         {{"shift", 3}, {"scale", 3}, {"angle", 3}, {"invert", 7}, {"repeat", 7}, {"gradient_type", 6},
          {"stop_colors", 0x8002}, {"stop_location", 0x8003}, {"stop_slope_left", 0x8003},
          {"stop_slope_right", 0x8003}}},
        {"vyr_brushed2", false, {}},
        {"vyr_weave2", false, {}},
        {"vyr_mesh", false, {}},
        {"mapping2d", false, {}},
        {"vyr_plastic", false, {}},
        // The auxiliary shaders a surface makes, by the entries it reads.
        {"vyr_bumpmap", false, {{"bumpmap", 0x10000}, {"shader", 11}, {"bump_scale", 3}}},
        {"vyr_advanced", false, {{"diffuse", 1}, {"opacity_mode", 6}, {"use_diffuse_map_alpha", 6}}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.type) + (c.rgba ? " rgba" : ""));
        KShaderNode *node = make<KShaderNode>(c.type);
        ASSERT_NE(node, nullptr);
        // The RGBA shader cannot be asked for directly: the map needs an RGBA consumer and a push,
        // as in the first test. The definition name is checked so that the entries are not
        // compared with the RGB shader by mistake.
        if (c.rgba) {
            KShaderNode *convert = make<KShaderNode>("edgeshader_rgba_rgb");
            ASSERT_NE(g->createEdge(node, convert, QStringLiteral("input"), nullptr, -1), nullptr);
            node->pushParameters();
            ASSERT_EQ(node->editHolder()->definitionName(), QStringLiteral("texture2_rgba"));
        }
        // A fatal failure inside the helper ends only the helper. The wrapper ends the test as
        // well, while the trace above names the type that failed.
        ASSERT_NO_FATAL_FAILURE(materialgraphtest::expectEngineEntries(node, c.byName, true));
    }
    // The edge mask's first three entries are colour, opacity and mode.
    vyrShader_edit *edit = g->createShaderEdit(g->createEngineShader(QStringLiteral("vyr_edge_mask")));
    ASSERT_NE(edit, nullptr);
    ASSERT_GE(edit->count, 3);
    EXPECT_EQ(ShaderParameter::valueKind(edit->parms[0].type), 2);
    // Only this one bit is tested, so the other bits of the type may have any value.
    EXPECT_EQ(edit->parms[1].type & 0x10000, 0x10000);
    EXPECT_EQ(edit->parms[2].type, 6);
    // The edit was made by hand and has no node to hold it, so the test releases it, after the
    // last look at its entries.
    releaseShaderEdit(api.get(), edit);
}

} // namespace
