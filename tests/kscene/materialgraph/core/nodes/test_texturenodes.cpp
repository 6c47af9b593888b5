// The image texture, MatCap and tri-planar nodes on the fixture scene's graph: the
// texture map's engine shader follows what it feeds, and a file chosen for
// it fits the mapping, names the node and sets the normal-map mode, while
// the same file through the parameter does neither.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include <QtCore/QTemporaryDir>
#include <QtGui/QImage>

#include "kscene/materialgraph/core/graph/kshaderedge.h"
#include "kscene/materialgraph/core/graph/labelstack.h"
#include "kscene/materialgraph/core/graph/shadereditholder.h"
#include "kscene/materialgraph/core/graphenginefixture.h"
#include "kscene/materialgraph/core/nodes/nodechecks.h"
#include "kscene/materialgraph/core/nodes/textures/kmatcapnode.h"
#include "kscene/materialgraph/core/nodes/textures/ktexturemap.h"
#include "kscene/materialgraph/core/nodes/textures/ktriplanar.h"
#include "kscene/materialgraph/core/qtmessages.h"
#include "vyrcore/kimagecache.h"

using namespace vyrMaterialGraph;

namespace {

class TextureNodes : public materialgraphtest::GraphEngineFixture {
protected:
    void SetUp() override
    {
        GraphEngineFixture::SetUp();
        if (HasFatalFailure())
            return;
        manager->setImageCache(&cache);
        g = graph(0);
        ASSERT_NE(g, nullptr);
        ASSERT_TRUE(dir.isValid());
    }
    template <typename T> T *make(const char *typeName) { return materialgraphtest::makeNode<T>(g, typeName); }
    // A 200 x 100 image in the test folder.
    QString image(const char *name)
    {
        const QString path = dir.filePath(QString::fromLatin1(name));
        QImage img(200, 100, QImage::Format_RGB32);
        img.fill(Qt::red);
        EXPECT_TRUE(img.save(path));
        return path;
    }

    void TearDown() override
    {
        if (manager)
            manager->setImageCache(nullptr);
        GraphEngineFixture::TearDown();
    }

    KImageCache cache;
    KShaderGraph *g = nullptr;
    QTemporaryDir dir;
};

TEST_F(TextureNodes, AnRgbaInputSwitchesTheEngineShaderAndBack)
{
    auto *map = make<KTextureMap>("__texture");
    KShaderNode *convert = make<KShaderNode>("edgeshader_rgba_rgb");
    ASSERT_TRUE(map && convert);
    EXPECT_EQ(map->editHolder()->definitionName(), QStringLiteral("texture2_rgb"));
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

    g->deleteEdge(edge->id());
    map->pushParameters();
    EXPECT_FALSE(map->isRgba());
    EXPECT_EQ(map->editHolder()->definitionName(), QStringLiteral("texture2_rgb"));
}

TEST_F(TextureNodes, AChosenNormalMapFitsNamesAndSetsTheMode)
{
    const QString file = image("wood_normal.png");
    auto *map = make<KTextureMap>("__texture");
    ASSERT_NE(map, nullptr);
    ASSERT_TRUE(map->setName(QString()));
    map->mapping2d().setLockAspect(false);
    ASSERT_TRUE(map->setTextureFile(file));
    EXPECT_EQ(map->textureFile(), file);
    EXPECT_EQ(map->bumpMode(), 1);
    EXPECT_TRUE(map->mapping2d().lockAspect());
    EXPECT_EQ(map->name(), QStringLiteral("wood_normal"));
    EXPECT_FLOAT_EQ(map->mapping2d().height(), map->mapping2d().width() * 0.5f);
    EXPECT_EQ(map->caption(), QStringLiteral("wood_normal.png"));

    // Through the parameter: the file only.
    auto *other = make<KTextureMap>("__texture");
    ASSERT_NE(other, nullptr);
    ASSERT_TRUE(other->setName(QStringLiteral("Keep")));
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
    materialgraphtest::QtMessages messages;
    EXPECT_FALSE(map->setTextureFile(missing));
    EXPECT_TRUE(map->textureFile().isEmpty());
    EXPECT_TRUE(messages.contains(QStringLiteral("Cannot find texture map ")));
    EXPECT_FALSE(matcap->setMatcapFile(missing));
    EXPECT_FALSE(matcap->setMatcapFile(QString()));
    EXPECT_TRUE(messages.contains(QStringLiteral("Failed to find texture ")));
    EXPECT_TRUE(matcap->matcapFile().isEmpty());

    const QString capture = image("chrome.png");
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
    EXPECT_FALSE(tri->setTextureFile(2, QString()));

    const QString first = image("first.png");
    ASSERT_TRUE(tri->setTextureFile(first));
    EXPECT_EQ(tri->textureFile(0), first);
    EXPECT_TRUE(tri->textureFile(1).isEmpty());
    EXPECT_TRUE(tri->textureFile(2).isEmpty());
    EXPECT_EQ(tri->textureFile(-1), first);
    EXPECT_DOUBLE_EQ(tri->textureAspect(0), 0.5);
    EXPECT_DOUBLE_EQ(tri->textureAspect(-1), 1.0);

    // 200 x 100 at width 0.5: height 0.25.
    tri->parameter(QStringLiteral("uScaleY"))->value()->setFloat(0.5f);
    const QString normal = image("stone_Normal.png");
    ASSERT_TRUE(tri->setTextureFile(1, normal));
    EXPECT_FLOAT_EQ(tri->height(1), 0.25f);
    EXPECT_TRUE(tri->isNormalMap(1));
    EXPECT_FALSE(tri->isNormalMap(0));
    ASSERT_TRUE(tri->setTextureFile(2, first));

    const QString second = image("second.png");
    ASSERT_TRUE(tri->setTextureFile(second));
    for (int axis = 0; axis < 3; ++axis)
        EXPECT_EQ(tri->textureFile(axis), second) << axis;
    tri->clearTexture(1);
    EXPECT_TRUE(tri->textureFile(1).isEmpty());
    EXPECT_TRUE(tri->isNormalMap(1)) << "the switch stays";
    EXPECT_EQ(tri->imageSize(1), QSize(200, 100));

    tri->pushParameters();
    EXPECT_EQ(tri->engineString("textureX"), second);
    EXPECT_TRUE(tri->engineString("textureY").isEmpty());
    EXPECT_EQ(tri->engineString("textureZ"), second);

    // A second tri-planar syncs the sizes, not the files.
    auto *other = make<KTriPlanar>("triplanar");
    ASSERT_NE(other, nullptr);
    EXPECT_TRUE(other->syncFrom(tri));
    EXPECT_FLOAT_EQ(other->height(1), 0.25f);
    EXPECT_TRUE(other->textureFile(0).isEmpty());
    EXPECT_FALSE(other->syncFrom(make<KTextureMap>("__texture")));
}

// Every engine-backed parameter a node declares, and every entry it pushes
// by name, is in its engine shader with a value of the same kind.
TEST_F(TextureNodes, EveryEntryANodeUsesIsInItsEngineDefinition)
{
    struct Case {
        const char *type;
        bool rgba;
        std::vector<std::pair<const char *, int32_t>> byName;
    } cases[] = {
        {"__texture", false, {{"texture", 10}, {"bump_mode", 6}}},
        {"__texture", true, {{"texture", 10}, {"bump_mode", 6}}},
        {"matcap", false, {}},
        {"triplanar", false, {}},
        {"vyr_granite", false, {}},
        {"vyr_worley", false, {}},
        {"vyr_scratches_worley", false, {}},
        {"vyr_spots", false, {}},
        {"vyr_wood2", false, {}},
        {"vyr_camouflage", false, {}},
        {"vyr_brushed_solid", false, {}},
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
        if (c.rgba) {
            KShaderNode *convert = make<KShaderNode>("edgeshader_rgba_rgb");
            ASSERT_NE(g->createEdge(node, convert, QStringLiteral("input"), nullptr, -1), nullptr);
            node->pushParameters();
            ASSERT_EQ(node->editHolder()->definitionName(), QStringLiteral("texture2_rgba"));
        }
        ASSERT_NO_FATAL_FAILURE(materialgraphtest::expectEngineEntries(node, c.byName, true));
    }
    // The edge mask's first three entries are colour, opacity and mode.
    vyrShader_edit *edit = g->createShaderEdit(g->createEngineShader(QStringLiteral("vyr_edge_mask")));
    ASSERT_NE(edit, nullptr);
    ASSERT_GE(edit->count, 3);
    EXPECT_EQ(ShaderParameter::valueKind(edit->parms[0].type), 2);
    EXPECT_EQ(edit->parms[1].type & 0x10000, 0x10000);
    EXPECT_EQ(edit->parms[2].type, 6);
    releaseShaderEdit(api.get(), edit);
}

} // namespace
