// The environment module in a running engine host on the cube fixture:
// the default environment, chunks saved and parsed back, faulty chunks and
// the switch event.
#include <gtest/gtest.h>

#include <memory>
#include <sstream>

#include "kscene/engine/kfileset.h"
#include "kscene/engine/krtengine.h"
#include "kscene/hdri/brush.h"
#include "kscene/hdri/element.h"
#include "kscene/hdri/environmentimageloader.h"
#include "kscene/hdri/environmentmodule.h"
#include "kscene/hdri/map.h"
#include "rtapi/vyrrt_api.h"
#include "support/testsupport.h"

using namespace vyr;

namespace {

class EnvironmentEngine : public testing::Test {
protected:
    void SetUp() override
    {
        m_module = EnvironmentModule::create();
        const std::string scene = testsupport::fixturePath("scenes/cube.qsn");
        m_engine.setVersion(9, 0, 0);
        m_engine.setApplicationPath(testsupport::binaryDir() + "/test_hdri_files");
        m_engine.setSceneFile(scene);
        m_engine.addModule(m_module);
        ASSERT_EQ(m_engine.init(), VYR_RT_SUCCESS);
        ASSERT_EQ(m_engine.loadScene(scene), VYR_RT_SUCCESS);
        ASSERT_EQ(m_engine.setupScene(), VYR_RT_SUCCESS);
    }
    void TearDown() override { m_engine.exit(); }

    std::shared_ptr<EnvironmentModule> reader()
    {
        auto module = EnvironmentModule::create();
        m_engine.addModule(module);
        EXPECT_TRUE(module->init());
        return module;
    }

    KRTEngine m_engine;
    std::shared_ptr<EnvironmentModule> m_module;
};

} // namespace

TEST_F(EnvironmentEngine, DefaultEnvironmentSavesAndParsesBackEqual)
{
    const std::vector<EnvironmentId> ids = m_module->environmentIds();
    ASSERT_EQ(ids.size(), 1u);
    EXPECT_EQ(m_module->currentEnvironmentId(), ids[0]);
    hdri::EnvironmentPtr env = m_module->environment(ids[0]);
    hdri::MapPtr map = hdri::Map::create(m_module);
    map->setBackground(hdri::BrushSky::create());
    map->root()->append(hdri::Pin::create(hdri::BrushColor::create(5, 5, 5), hdri::PinShape::Circle));
    env->setMap(map);
    env->setMapRotation(45);
    hdri::EnvironmentPtr second = m_module->createEnvironment();
    ASSERT_TRUE(second);
    second->setName("Second");
    ASSERT_TRUE(m_module->save());

    auto back = reader();
    for (EnvironmentId id : {ids[0], second->id()})
        ASSERT_TRUE(back->parseChunk(m_module->findChunk(uint32_t(id.value))));
    EXPECT_EQ(back->currentEnvironmentId(), ids[0]);
    ASSERT_TRUE(back->environment(ids[0]));
    EXPECT_TRUE(*back->environment(ids[0]) == *env);
    EXPECT_EQ(back->environment(second->id())->name(), "Second");
    back->shutdown();
}

TEST_F(EnvironmentEngine, FaultyChunksKeepWhatTheyCan)
{
    hdri::EnvironmentPtr env = m_module->createEnvironment();
    KBinaryChunkRef chunk = m_module->findChunk(uint32_t(env->id().value));
    ASSERT_TRUE(chunk.write(std::string("\x01garbage", 8)));
    testsupport::MessageCapture messages;
    auto back = reader();
    EXPECT_FALSE(back->readEnvironmentChunk(chunk, true));
    EXPECT_TRUE(messages.contains("Failed parsing environment data for id"));
    EXPECT_EQ(chunk.openStream().str(), std::string("\x01garbage", 8)) << "bytes kept for the next save";

    // A pin without brush: kept with the default brush.
    hdri::MapPtr map = hdri::Map::create(m_module);
    map->root()->append(hdri::Pin::create(hdri::BrushImage::create("a.hdr"), hdri::PinShape::Circle));
    env->setMap(map);
    m_module->save();
    std::string bytes = m_module->findChunk(uint32_t(env->id().value)).openStream().str();
    const size_t at = bytes.find("filename");
    ASSERT_NE(at, std::string::npos);
    bytes[at] = 'X';
    chunk.write(bytes);
    const hdri::EnvironmentPtr read = back->readEnvironmentChunk(chunk, false);
    ASSERT_TRUE(read);
    ASSERT_EQ(read->map()->root()->childCount(), 1);
    back->shutdown();
}

TEST_F(EnvironmentEngine, SwitchEventsServeTheEnvironment)
{
    hdri::EnvironmentPtr other = m_module->createEnvironment();
    EXPECT_FALSE(m_module->setCurrentEnvironment(EnvironmentId(999999)));
    EnvironmentSwitchEvent unknown{EnvironmentId(999999)};
    EXPECT_TRUE(m_module->handleEvent(&unknown));
    EXPECT_NE(m_module->currentEnvironmentId(), other->id());
    EnvironmentSwitchEvent known{other->id()};
    EXPECT_TRUE(m_module->handleEvent(&known));
    EXPECT_EQ(m_module->currentEnvironmentId(), other->id());
    EXPECT_EQ(m_module->loader()->imageName(), other->mapName());
    ASSERT_TRUE(m_module->save());
    auto back = reader();
    back->parseChunk(m_module->findChunk(uint32_t(other->id().value)));
    EXPECT_EQ(back->currentEnvironmentId(), other->id());
    back->shutdown();
}

TEST_F(EnvironmentEngine, FullImageAndPreviewRequests)
{
    hdri::EnvironmentPtr env = m_module->environment(m_module->currentEnvironmentId());
    ASSERT_TRUE(env);
    EXPECT_FALSE(m_module->fullImage(EnvironmentId(999999)));
    EXPECT_FALSE(m_module->queuePaint(EnvironmentId(999999)));
    hdri::MapPtr map = hdri::Map::create(m_module);
    map->setBackground(hdri::BrushColor::create(0.5f, 0.5f, 0.5f));
    map->setSize(64, 32);
    env->setMap(map);
    const hdri::EnvironmentImagePtr image = m_module->fullImage(env->id());
    ASSERT_TRUE(image);
    EXPECT_EQ(image->width(), 64);
    EXPECT_EQ(image->at(3, 3), vyrColor(0.5f, 0.5f, 0.5f));
    EXPECT_TRUE(m_module->queuePaint(env->id()));
}

TEST(EnvironmentModuleMath, RotationFromMatrix)
{
    double identity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    EXPECT_FLOAT_EQ(EnvironmentModule::rotationFromMatrix(identity), 0);
    double turned[16] = {0, 0, 1, 0, 0, 1, 0, 0, -1, 0, 0, 0, 0, 0, 0, 1};
    EXPECT_FLOAT_EQ(EnvironmentModule::rotationFromMatrix(turned), 270);
}

TEST_F(EnvironmentEngine, CameraSettingsAndFiles)
{
    hdri::EnvironmentPtr env = m_module->environment(m_module->currentEnvironmentId());
    env->setMapName("hall.hdr");
    env->setMapGain(2);
    env->setMapRotation(90);
    ASSERT_EQ(m_module->updateEngine(), env->id());
    m_engine.api()->events_flush(true);
    hdri::EnvironmentPtr copy = m_module->createEnvironment();
    ASSERT_TRUE(m_module->applyCameraEnvironment(*copy, 0xFFFFFFFFu));
    {
        EXPECT_EQ(copy->mapName(), "hall.hdr");
        EXPECT_FLOAT_EQ(copy->mapGain(), 2);
        EXPECT_NEAR(copy->mapRotation(), 90, 1e-3);
    }
    KFileSet files;
    m_module->collectFiles(files);
    EXPECT_FALSE(m_module->saveEnvironment(EnvironmentId(999999), testing::TempDir() + "x.zlf", nullptr, 0));
    EXPECT_TRUE(m_module->saveEnvironment(env->id(), testing::TempDir() + "env.zlf", "0", 1));
}
