// The environment manager over a running engine host with the environment
// module on the cube fixture, as the viewer runs it.
#pragma once

#include <gtest/gtest.h>

#include <QtCore/QCoreApplication>

#include <memory>

#include "kscene/engine/krtengine.h"
#include "kscene/hdri/files/environmentmodule.h"
#include "kscene/hdri/map.h"
#include "kscene/hdri/ui/kenvmanager.h"
#include "rtapi/api/vyrrt_api.h"
#include "support/qtapp.h"
#include "support/testsupport.h"
#include "vyrcore/krtengineeventhandler.h"
#include "vyrwidgets/dialogs/kmessagebox.h"

namespace envtest {

using namespace vyr;
using vyr::hdri::KEnvManager;

class EnvManager : public testing::Test {
protected:
    void SetUp() override
    {
        testsupport::widgetApp();
        m_module = EnvironmentModule::create();
        const std::string scene = testsupport::fixturePath("scenes/cube.qsn");
        m_engine.setVersion(9, 0, 0);
        m_engine.setApplicationPath(testsupport::binaryDir() + "/test_hdri_ui");
        m_engine.setSceneFile(scene);
        m_engine.addModule(m_module);
        ASSERT_EQ(m_engine.init(), VYR_RT_SUCCESS);
        ASSERT_EQ(m_engine.loadScene(scene), VYR_RT_SUCCESS);
        ASSERT_EQ(m_engine.setupScene(), VYR_RT_SUCCESS);
        m_manager.reset(hdri::createEnvManager());
        m_engine.setEventHandler(new KRTEngineEventHandler(m_manager.get()));
        m_manager->setEnvironmentApi(m_module);
        m_manager->reload();
        answer();
    }
    void TearDown() override
    {
        KMessageBox::setAnswerHook({});
        m_manager->shutdown();
        m_manager.reset();
        m_engine.exit();
    }

    // Hands the engine's feedback events to the manager as the viewer does.
    void pump()
    {
        m_engine.processFeedbackEvents();
        QCoreApplication::sendPostedEvents(m_manager.get());
    }
    // Runs what the engine was asked (the renderer is not running, so the
    // flush does it here) and delivers its answers.
    void answer()
    {
        m_engine.api()->events_flush(true);
        pump();
    }
    hdri::EnvironmentPtr env(EnvironmentId id) { return m_module->environment(id); }
    hdri::EnvironmentPtr current() { return env(m_module->currentEnvironmentId()); }
    std::string nameOf(EnvironmentId id) { return env(id) ? env(id)->name() : std::string("<none>"); }
    void postPreview(EnvironmentId id, hdri::EnvironmentImagePtr image)
    {
        answer();
        m_module->postEvent(new EnvironmentImageEvent(id, std::move(image)));
        pump();
    }

    testsupport::TempDir m_dir;
    KRTEngine m_engine;
    std::shared_ptr<EnvironmentModule> m_module;
    std::unique_ptr<KEnvManager> m_manager;
};

} // namespace envtest
