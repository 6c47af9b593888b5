// The configurator module in the engine host: its chunk, lazy load, the
// save rules, the empty chunk of an emptied configuration and the active
// configuration of the metadata.
#include "configuratortest.h"

#include <QtTest/QSignalSpy>

using namespace configuratortest;

namespace {

// Adds to the shared document fixture a way to read the bytes that the scene holds for the
// module's chunk.
class ConfiguratorModule : public ConfiguratorDoc {
protected:
    // Looks the chunk up again on each call, so a test sees what the scene holds now and not an
    // earlier handle. The module must have a chunk id by then.
    std::string chunkBytes() { return m_module->findChunk(m_module->chunkId()).openStream().str(); }
};

// Depth first, one line for each group, indented by two spaces per level: a group at depth 2
// starts with four spaces.
QStringList flatten(const QList<MetaDataGroup> &groups, int depth = 0)
{
    QStringList lines;
    for (const MetaDataGroup &g : groups) {
        lines << QString(depth * 2, QLatin1Char(' ')) + g.key + QLatin1Char(' ') + g.value;
        lines << flatten(g.children, depth + 1);
    }
    return lines;
}

} // namespace

TEST_F(ConfiguratorModule, ASceneWithoutChunkGetsOneWhenSavedWithProducts)
{
    // Stays attached for the whole test and aborts on a broken model rule, so the later calls
    // without an expectation are checked too.
    QAbstractItemModelTester tester(m_model.get(), QAbstractItemModelTester::FailureReportingMode::Fatal);
    // Must exist before setup(), which emits the signal the next lines count.
    QSignalSpy has(m_model.get(), &Model::hasConfiguration);
    EXPECT_TRUE(m_module->setup());
    ASSERT_EQ(has.count(), 1);
    EXPECT_FALSE(has.at(0).at(0).toBool());
    m_module->loadFromScene();
    EXPECT_EQ(m_model->root()->childCount(), 0);
    EXPECT_TRUE(m_module->activeConfiguration().isEmpty());

    buildLamp();
    EXPECT_TRUE(m_module->save());
    ASSERT_NE(m_module->chunkId(), 0xFFFFFFFFu);
    const std::string saved = chunkBytes();
    EXPECT_EQ(saved.substr(0, 4), std::string("\x7B\x01\x73\x0C", 4));

    // Lazily: parsed, kept until loaded, saving in between leaves the bytes.
    m_model->clear();
    ASSERT_TRUE(m_module->parseChunk(m_module->findChunk(m_module->chunkId())));
    EXPECT_TRUE(m_module->hasConfiguration());
    // The model is empty here while the parsed document waits. Writing the model out now would
    // lose the stored configuration.
    EXPECT_TRUE(m_module->save());
    EXPECT_EQ(chunkBytes(), saved);
    QSignalSpy loaded(m_model.get(), &Model::modelLoaded);
    m_module->loadFromScene();
    EXPECT_EQ(loaded.count(), 1);
    // Loading uses up the held document, so from here on a save goes by the model.
    EXPECT_FALSE(m_module->hasDocument());
    ASSERT_EQ(m_model->root()->childCount(), 1);
    EXPECT_EQ(m_model->listeningDepth(), 1);
    // The loaded model answers the views in every mode.
    for (uint8_t mode : {uint8_t(1), uint8_t(2), uint8_t(0)}) {
        m_model->layoutSettings().configMode = mode;
        m_model->reset();
        m_model->materialsUpdated();
    }
    EXPECT_EQ(m_model->root()->products().first()->allMaterialGroups().size(), 1);

    // The last product going empties the chunk at once.
    m_model->removeItem(m_model->root()->products().first());
    // Read before the next save(), which shows that the removal itself emptied the chunk.
    EXPECT_TRUE(chunkBytes().empty());
    EXPECT_TRUE(m_module->save());
    EXPECT_TRUE(chunkBytes().empty());
}

TEST_F(ConfiguratorModule, TheActiveConfigurationOfTheMetadata)
{
    Product *lamp = buildLamp();
    EXPECT_EQ(flatten(m_module->activeConfiguration()), QStringList({"ActiveConfiguration Configuration"}));
    // Until an option is active the metadata has only its top line; activating the first Shade
    // option brings in the product with its materials and components.
    m_model->activateProductOption(lamp->allComponentGroups().first()->options()[0]);
    EXPECT_EQ(flatten(m_module->activeConfiguration()), QStringList({"ActiveConfiguration Configuration",
                                                                      "  Product Lamp",
                                                                      "    MaterialGroup Body",
                                                                      "      Material Red",
                                                                      "    ComponentGroup Shade",
                                                                      "      Component A",
                                                                      "        MaterialGroup Trim",
                                                                      "          Material Blue"}));
}

// The scene opens without the configuration, and the chunk keeps its bytes.
TEST_F(ConfiguratorModule, AChunkThatDoesNotParseLeavesNoConfigurationAndKeepsItsBytes)
{
    buildLamp();
    m_module->save();
    KBinaryChunkRef chunk = m_module->findChunk(m_module->chunkId());
    // Differs from the start of a saved chunk in its fourth byte only, and ends there.
    const std::string damaged("\x7B\x01\x73\xFF", 4);
    ASSERT_TRUE(chunk.write(damaged));
    m_model->clear();
    testsupport::MessageCapture messages;
    // True although the bytes are unusable: the failure shows in the message and in
    // hasConfiguration().
    EXPECT_TRUE(m_module->parseChunk(chunk));
    EXPECT_EQ(messages.count(VYR_MSG_CRITICAL, "Failed loading the configurator chunk"), 1);
    EXPECT_FALSE(m_module->hasConfiguration());
    // With nothing loaded, save() must not put an empty configuration over the damaged bytes.
    EXPECT_TRUE(m_module->save());
    EXPECT_EQ(m_module->findChunk(m_module->chunkId()).openStream().str(), damaged);
    m_module->shutdown();
    EXPECT_EQ(m_model->root()->childCount(), 0);
}
