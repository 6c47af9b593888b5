// A running engine host with the environment, studios and image-style
// modules on a cube scene that has two cameras, three model sets (one
// always active) and a multi-material with two sub-materials.
#pragma once

#include <memory>
#include <sstream>
#include <string>

#include "kscene/engine/krtengine.h"
#include "kscene/engine/vyrbase64.h"
#include "kscene/hdri/files/environmentmodule.h"
#include "kscene/imagestyle/imagestylemodule.h"
#include "kscene/studios/studiosmodule.h"
#include "rtapi/api/vyrrt_api.h"
#include "support/testsupport.h"

namespace studiofixture {

// Ids of the fixture scene.
constexpr uint32_t kCamera1 = 13, kCamera2 = 14;
// The engine tests address scene items by these numbers, so each must match an id in the text that
// sceneText() builds: groups 20 to 22 here, materials 5 to 7 on the next line.
constexpr uint32_t kModelSetA = 20, kModelSetB = 21, kModelSetC = 22;
constexpr uint32_t kRed = 5, kBlue = 6, kPaint = 7;

// Builds the scene by editing the cube file as text: the shaders, materials, groups and second
// camera go in just before the "Product" group, and extra goes at the very end.
inline std::string sceneText(const std::string &extra = "")
{
    std::string text = testsupport::readFile(testsupport::fixturePath("scenes/cube.qsn"));
    const std::string added = R"(shader "rtrt_surface" 7 {
  base_color rgb(0.9, 0.05, 0.05)
}
shader "rtrt_surface" 8 {
  base_color rgb(0.05, 0.1, 0.9)
}
material "Red" {
  slot 0 @7
  id 5
}
material "Blue" {
  slot 0 @8
  id 6
}
material "Paint" {
  slot 0 @7
  flags 0x800
  id 7
  materials int[2](5, 6)
}
group "A" {
  id 20
  flags 0x820000
}
group "B" {
  id 21
  flags 0xA0000
}
group "C" {
  id 22
  flags 0x20100
}
camera "Camera 2" {
  position vec(-4, 1.5, 2)
  direction vec(0.8703882797784892, -0.21759706994462227, -0.43519413988924455)
  up vec(0, 1, 0)
  fov 50.0
  "id" 14
  nested {
    shader "rtrt_environment" 9 {
      color rgb(0.95, 0.75, 0.45)
      intensity 1.0
    }
  }
  "reflection map" @9
}
)";
    // The cube file must hold both search strings. A failed find gives npos, and insert or replace
    // then throws std::out_of_range.
    const size_t at = text.find("group \"Product\"");
    text.insert(at, added);
    // Only the first reference is redirected, to the "Paint" material with id 7. The added text
    // holds no material_ref, so the search cannot land in it.
    const std::string ref = "material_ref 0";
    text.replace(text.find(ref), ref.size(), "material_ref 7");
    return text + extra;
}

// A chunk line of the scene text.
inline std::string chunkText(int32_t type, uint32_t id, const std::string &bytes)
{
    // The size written is that of the raw bytes, not of their base64 form: "abc" is announced as 3
    // although its encoding takes four characters.
    std::ostringstream out;
    out << "chunk " << type << ' ' << bytes.size() << " \"" << vyr_base64_encode(bytes) << "\" {\n  id " << id
        << "\n}\n";
    return out.str();
}

class Engine {
public:
    // The environment and image-style modules come first because StudiosModule::create() takes
    // both.
    Engine()
    {
        environments = vyr::EnvironmentModule::create();
        styles = std::make_shared<vyr::ImageStyleModule>();
        // The aliasing constructor shares ownership with styles while pointing at its
        // ImageStyleApi side.
        studios = studios::StudiosModule::create(environments, std::shared_ptr<vyr::ImageStyleApi>(styles, styles.get()));
        engine.setVersion(9, 0, 0);
        engine.setApplicationPath(testsupport::binaryDir() + "/test_studios");
        engine.addModule(environments);
        engine.addModule(studios);
        engine.addModule(styles);
    }
    // Runs before any member is destroyed, so the modules still exist while the engine exits.
    ~Engine() { engine.exit(); }

    // Leaves the previous scene first, so one Engine can load several texts in turn. With setup
    // false, success means only that the scene was loaded.
    bool load(const std::string &text, bool setup = true)
    {
        engine.exit();
        // The counter rises before use, giving scene1.qsn, then scene2.qsn, so a reload never
        // overwrites an earlier file.
        const std::string path = dir.file("scene" + std::to_string(++loads) + ".qsn");
        testsupport::writeFile(path, text);
        engine.setSceneFile(path);
        if (engine.init() != VYR_RT_SUCCESS || engine.loadScene(path) != VYR_RT_SUCCESS)
            return false;
        return !setup || engine.setupScene() == VYR_RT_SUCCESS;
    }
    bool loadFile(const std::string &path)
    {
        engine.exit();
        engine.setSceneFile(path);
        return engine.init() == VYR_RT_SUCCESS && engine.loadScene(path) == VYR_RT_SUCCESS &&
               engine.setupScene() == VYR_RT_SUCCESS;
    }
    // False when the facade wrote nothing.
    bool save(const std::string &path)
    {
        if (engine.api()->render_begin() != 1)
            return false;
        // The save runs asynchronously. A wait that runs out counts as a failure, just like a save
        // that ends badly.
        const auto state = engine.saveSceneAsync(path, 0);
        return state->wait(20000) && state->succeeded();
    }

    vyrRT_api &api() { return *engine.api(); }
    vyrScene *scene() { return engine.scene(); }

    // Declared first and so destroyed last: the scene files outlast the engine that loaded them.
    testsupport::TempDir dir;
    int loads = 0;
    KRTEngine engine;
    std::shared_ptr<vyr::EnvironmentModule> environments;
    std::shared_ptr<vyr::ImageStyleModule> styles;
    std::shared_ptr<studios::StudiosModule> studios;
};

} // namespace studiofixture
