// A started facade with a fixture scene (the cube by default) loaded and set
// up, the document's camera manager, scene manager, undo stack and camera
// context over it, and a settings file of the test's own.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "kscene/camera/kcameracommandcontroller.h"
#include "kscene/camera/kcameracontext.h"
#include "kscene/scene/document/kcameramanager.h"
#include "kscene/scene/nodes/kcameranode.h"
#include "kscene/scene/document/vyrscenemanager.h"
#include "rtapi/api/vyrrt_api.h"
#include "support/qtapp.h"
#include "support/rtapistart.h"
#include "support/testsupport.h"
#include "vyrcore/ksettings.h"
#include "vyrcore/kundostack.h"
#include "vyrrender/core/vyrrender.h"

namespace cameratest {

using ApiPtr = testsupport::ApiPtr;

inline void setUi(const char *key, const QVariant &value)
{
    KSettings(QStringLiteral("ui")).setValue(QLatin1String(key), value, QString());
}

class CameraDoc : public testing::Test {
protected:
    virtual std::string sceneName() const { return "scenes/cube.qsn"; }

    void SetUp() override
    {
        testsupport::widgetApp();
        KSettings::setFilePath(QString::fromStdString(m_dir.file("settings.ini")));
        m_exe = testsupport::binaryDir() + "/test_kscene_camera";
        m_scene = testsupport::fixturePath(sceneName());
        m_api.reset(vyr_rt_api_init());
        ASSERT_NO_FATAL_FAILURE(testsupport::startApi(*m_api, m_exe, m_scene));
        m_cameras = std::make_unique<KCameraManager>();
        m_manager = std::make_unique<vyrScene_manager>(m_cameras.get());
        m_manager->setRenderApi(m_api.get());
        m_manager->rebuild();
        m_stack = std::make_unique<KUndoStack>();
        m_context = std::make_unique<KCameraContext>();
        m_context->setEngine(m_api.get());
        m_context->setCameraManager(m_cameras.get());
        m_context->setSceneManager(m_manager.get());
        m_context->setUndoStack(m_stack.get());
        m_context->initFromScene();
        m_controller = std::make_unique<KCameraCommandController>(m_context.get(), m_stack.get());
        flush();
    }

    void TearDown() override
    {
        if (m_rendering)
            m_api->render_stop();
        m_controller.reset();
        m_context.reset();
        m_stack.reset();
        m_manager.reset();
        m_cameras.reset();
        m_api.reset();
    }

    void flush() { m_api->events_flush(true); }

    // Starts the render thread and waits (a minute at most) until it runs:
    // resolution changes need a running renderer.
    void startRendering()
    {
        ASSERT_EQ(m_api->render_begin(), 1);
        m_rendering = true;
        const double limit = vyr_get_time() + 60.0;
        while (!m_api->renderer_running() && vyr_get_time() < limit)
            vyr_sleep(1);
        ASSERT_TRUE(m_api->renderer_running());
    }

    // The engine's current camera as the facade reads it.
    vyrRT_camera engineCamera()
    {
        flush();
        vyrRT_camera r;
        EXPECT_TRUE(m_api->camera_get_active(&r));
        return r;
    }

    KCameraNode *camera1() const { return m_cameras->cameraByName("Camera 1"); }

    testsupport::TempDir m_dir;
    bool m_rendering = false;
    std::string m_exe;
    std::string m_scene;
    ApiPtr m_api;
    std::unique_ptr<KCameraManager> m_cameras;
    std::unique_ptr<vyrScene_manager> m_manager;
    std::unique_ptr<KUndoStack> m_stack;
    std::unique_ptr<KCameraContext> m_context;
    std::unique_ptr<KCameraCommandController> m_controller;
};

inline vyrVector vec(const KFloat3 &v) { return {v[0], v[1], v[2]}; }

} // namespace cameratest

namespace cameratest {

// The Qt debug lines written while it lives.
class DebugLines {
public:
    DebugLines() { s_lines = &lines; m_previous = qInstallMessageHandler(&DebugLines::handle); }
    ~DebugLines()
    {
        qInstallMessageHandler(m_previous);
        s_lines = nullptr;
    }
    QStringList lines;

private:
    static void handle(QtMsgType type, const QMessageLogContext &, const QString &text)
    {
        if (type == QtDebugMsg && s_lines)
            s_lines->append(text);
    }
    static inline QStringList *s_lines = nullptr;
    QtMessageHandler m_previous = nullptr;
};

} // namespace cameratest
