// The texture-name mapping of a save, a link and an import: the names the
// mapping renames are written (or read) under their new names, once.
#include <gtest/gtest.h>

#include <string>

#include "facadetest.h"
#include "rtapi/scene/vyrrt_scene_write.h"
#include "vyrrender/scenefile/vyrscenebuilder.h"

namespace {

using namespace facadetest;
using testsupport::MessageCapture;
using testsupport::readFile;

constexpr uint32_t kWaitMs = 10000;

// Two objects reach one texture each through their own material and shader, so a mapping that
// renames only wood.png leaves stone.png as the control. The tests match these names as literal
// strings, so a change here has to be carried into their expected lists.
const char *kTextured = R"(shader "vyr_advanced" 1 {
  diffuse_map "wood.png"
}
shader "vyr_advanced" 2 {
  diffuse_map "stone.png"
}
material "Wood" {
  slot 0 @1
  id 0
}
material "Stone" {
  slot 0 @2
  id 1
}
object "Board" visible {
  id 20
  mesh {
    positions 3 ( 0 0 0  1 0 0  0 1 0 )
    triangles 1 ( 0 1 2 )
  }
  material_ref 0
}
object "Slab" visible {
  id 21
  mesh {
    positions 3 ( 0 0 1  1 0 1  0 1 1 )
    triangles 1 ( 0 1 2 )
  }
  material_ref 1
}
)";

// Returns the keys of the texture list in the order the list yields them. The tests compare that
// vector as it stands, so order matters: stone.png is expected before wood.png although the scene
// text names wood.png first.
std::vector<std::string> textureNames(vyrRT_api &api)
{
    MessageCapture quiet; // the files themselves need not exist
    vyrRT_texture_list textures;
    api.textures_get(textures);
    std::vector<std::string> names;
    for (const auto &entry : textures)
        names.push_back(entry.first);
    return names;
}

// SetUp writes the scene to a temporary directory and loads it into m_api, the source that the
// save and link tests work on. The import test reads the same file from disk instead. Each test
// copies m_mapping, since the setter takes a pointer to a mutable mapping and the fixture's own is
// const.
class TextureNames : public testing::Test {
protected:
    void SetUp() override
    {
        m_scene = m_dir.file("textured.qsn");
        testsupport::writeFile(m_scene, kSceneHeader + kTextured);
        m_api = load(m_scene);
        ASSERT_TRUE(m_api);
    }

    // Gives a null pointer when init or loading fails, so callers assert on the result before
    // using it. A failed init short-circuits the condition and the scene is not loaded at all.
    ApiPtr load(const std::string &path)
    {
        ApiPtr api = newApi();
        if (api->init(record(m_exe, path.c_str())) != VYR_RT_SUCCESS || api->scene_load(path.c_str()) != VYR_RT_SUCCESS)
            return nullptr;
        return api;
    }

    // Members are destroyed in reverse order, so m_api goes before the directory that holds its
    // scene file.
    testsupport::TempDir m_dir;
    const std::string m_exe = executablePath();
    std::string m_scene;
    ApiPtr m_api;
    // A chain: a name is mapped once, never on through a second entry.
    const vyrRT_texture_name_mapping m_mapping{{"wood.png", "maps/oak.png"}, {"maps/oak.png", "wrong.png"}};
};

TEST_F(TextureNames, SaveWritesTheMappedNamesAndKeepsTheLiveScene)
{
    vyrRT_texture_name_mapping mapping = m_mapping;
    m_api->texture_name_mapping_set(&mapping);
    const std::string saved = m_dir.file("saved.qsn");
    m_api->scene_save(saved.c_str(), 0, nullptr);
    // scene_save only places the request; its outcome comes from the wait. The file must not be
    // read before SAVED is returned, and the local mapping stays alive until then.
    ASSERT_EQ(m_api->scene_save_wait(kWaitMs), vyrRT_scene_write::SAVED);
    const std::string text = readFile(saved);
    EXPECT_NE(text.find("\"maps/oak.png\""), std::string::npos) << text;
    // Searched without quotes, so the old name would also be found at the end of a longer path.
    // Had the chain been followed, wood.png would have gone through maps/oak.png to wrong.png.
    EXPECT_EQ(text.find("wood.png"), std::string::npos);
    EXPECT_EQ(text.find("wrong.png"), std::string::npos);
    EXPECT_NE(text.find("\"stone.png\""), std::string::npos) << "a name without an entry stays";
    EXPECT_EQ(textureNames(*m_api), (std::vector<std::string>{"stone.png", "wood.png"}));

    ApiPtr reloaded = load(saved);
    ASSERT_TRUE(reloaded);
    EXPECT_EQ(textureNames(*reloaded), (std::vector<std::string>{"maps/oak.png", "stone.png"}));

    // The request took the mapping: the next save writes the names as they are.
    const std::string again = m_dir.file("again.qsn");
    m_api->scene_save(again.c_str(), 0, nullptr);
    ASSERT_EQ(m_api->scene_save_wait(kWaitMs), vyrRT_scene_write::SAVED);
    EXPECT_NE(readFile(again).find("\"wood.png\""), std::string::npos);
}

TEST_F(TextureNames, LinkMapsTheNamesOnceIntoTheOtherScene)
{
    ApiPtr target = newApi();
    ASSERT_EQ(target->init(record(m_exe)), VYR_RT_SUCCESS);
    // The builder fills the target's scene while the request itself is made on m_api, the source.
    // The target is initialised without loading a scene, so the names it lists afterwards come
    // from the link.
    vyrScene_builder builder(target->scene_get());
    vyrRT_texture_name_mapping mapping = m_mapping;
    m_api->texture_name_mapping_set(&mapping);
    m_api->scene_link(&builder);
    // A link is waited for through the same call as a save. The builder keeps its own error state,
    // which is why it is checked separately before the textures are read.
    ASSERT_EQ(m_api->scene_save_wait(kWaitMs), vyrRT_scene_write::SAVED);
    ASSERT_FALSE(builder.failed()) << builder.error();
    EXPECT_EQ(textureNames(*target), (std::vector<std::string>{"maps/oak.png", "stone.png"}));
}

TEST_F(TextureNames, ImportReadsTheMappedNamesAndRemovesTheMappingAfterwards)
{
    ApiPtr cube = load(testsupport::fixturePath("scenes/cube.qsn"));
    ASSERT_TRUE(cube);
    vyrRT_texture_name_mapping mapping = m_mapping;
    cube->texture_name_mapping_set(&mapping);
    // The mapping is set on the importing API, here the cube's, and applies to the file being
    // read. The exact list expected next also requires that the cube scene brings no texture names
    // of its own.
    ASSERT_EQ(cube->scene_import(m_scene.c_str()), VYR_RT_SUCCESS);
    EXPECT_EQ(textureNames(*cube), (std::vector<std::string>{"maps/oak.png", "stone.png"}));

    // Nothing of the mapping stays behind in the library for later parses.
    cube->texture_name_mapping_set(nullptr);
    // A fresh API parses the same file without a mapping. If the import had left one in state
    // shared between APIs, maps/oak.png would turn up here in place of wood.png.
    ApiPtr plain = load(m_scene);
    ASSERT_TRUE(plain);
    EXPECT_EQ(textureNames(*plain), (std::vector<std::string>{"stone.png", "wood.png"}));
}

} // namespace
