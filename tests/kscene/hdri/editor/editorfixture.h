// Fixtures of the environment editor's tests: a document environment with
// its controller and an undo stack, and the cube fixture's running engine
// host with the environment module and manager for what needs the engine.
#pragma once

#include <gtest/gtest.h>

#include <QtCore/QCoreApplication>

#include <memory>
#include <string>
#include <vector>

#include "kscene/engine/krtengine.h"
#include "kscene/hdri/brush.h"
#include "kscene/hdri/editor/controllers/kelementctrl.h"
#include "kscene/hdri/editor/controllers/kenvironmentctrl.h"
#include "kscene/hdri/editor/controllers/kmapctrl.h"
#include "kscene/hdri/element.h"
#include "kscene/hdri/environment.h"
#include "kscene/hdri/files/environmentmodule.h"
#include "kscene/hdri/map.h"
#include "kscene/hdri/ui/kenvmanager.h"
#include "rtapi/api/vyrrt_api.h"
#include "support/qtapp.h"
#include "support/testsupport.h"
#include "vyrcore/krtengineeventhandler.h"
#include "vyrcore/kundostack.h"

namespace editortest {

using namespace vyr;
using namespace vyr::hdri;

// An environment of its own (no engine) whose map has a colour background
// and an empty root, edited through its controller on an undo stack.
class Document : public testing::Test {
protected:
    void SetUp() override
    {
        testsupport::widgetApp();
        env = Environment::create(EnvironmentId(1));
        env->setMap(Map::create(nullptr));
        ctrl = std::make_unique<KEnvironmentCtrl>(env, nullptr);
        ctrl->setUndoStack(&stack);
        map = ctrl->mapCtrl();
    }
    void TearDown() override
    {
        ctrl.reset();
        stack.clear();
    }

    // A pin with a colour brush, appended to the group without undo.
    PinPtr pinIn(const GroupPtr &group, const std::string &name)
    {
        const PinPtr pin = Pin::create(BrushColor::create(1, 1, 1), PinShape::Circle);
        pin->setName(name);
        group->append(pin);
        return pin;
    }
    GroupPtr groupIn(const GroupPtr &group, const std::string &name)
    {
        const GroupPtr g = Group::create();
        g->setName(name);
        group->append(g);
        return g;
    }
    // The names of a group's children in document order.
    static std::vector<std::string> names(const Group &group)
    {
        std::vector<std::string> out;
        for (const DrawElementPtr &child : group)
            out.push_back(child->name());
        return out;
    }

    KUndoStack stack;
    EnvironmentPtr env;
    std::unique_ptr<KEnvironmentCtrl> ctrl;
    KMapCtrl *map = nullptr;
};

// The cube fixture in a running engine host with the environment module
// and its manager, wired as the viewer wires them.
class Engine : public testing::Test {
protected:
    void SetUp() override
    {
        testsupport::widgetApp();
        module = EnvironmentModule::create();
        const std::string scene = testsupport::fixturePath("scenes/cube.qsn");
        engine.setVersion(9, 0, 0);
        engine.setApplicationPath(testsupport::binaryDir() + "/test_hdri_editor");
        engine.setSceneFile(scene);
        engine.addModule(module);
        ASSERT_EQ(engine.init(), VYR_RT_SUCCESS);
        ASSERT_EQ(engine.loadScene(scene), VYR_RT_SUCCESS);
        ASSERT_EQ(engine.setupScene(), VYR_RT_SUCCESS);
        manager.reset(createEnvManager());
        engine.setEventHandler(new KRTEngineEventHandler(manager.get()));
        manager->setUndoStack(&stack);
        manager->setEnvironmentApi(module);
        manager->reload();
        answer();
    }
    void TearDown() override
    {
        manager->shutdown();
        manager.reset();
        stack.clear();
        engine.exit();
    }
    // Runs what the engine was asked and delivers its answers.
    void answer()
    {
        engine.api()->events_flush(true);
        engine.processFeedbackEvents();
        QCoreApplication::sendPostedEvents(manager.get());
    }
    EnvironmentId currentId() { return module->currentEnvironmentId(); }
    KEnvironmentCtrl *current() { return manager->controller(currentId()); }

    testsupport::TempDir dir;
    KUndoStack stack;
    KRTEngine engine;
    std::shared_ptr<EnvironmentModule> module;
    std::unique_ptr<KEnvManager> manager;
};

} // namespace editortest
