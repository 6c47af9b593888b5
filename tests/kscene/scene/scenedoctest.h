// A started facade with the scene-document fixture loaded and set up, a
// camera manager and a scene manager over it.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include <QtCore/QStringList>

#include "kscene/scene/document/kcameramanager.h"
#include "kscene/scene/document/vyrscenemanager.h"
#include "rtapi/api/vyrrt_api.h"
#include "rtapi/settings/vyrrt_settings.h"
#include "support/qtapp.h"
#include "support/testsupport.h"

namespace scenedoctest {

constexpr int32_t kMajor = 9;

// Item ids of the fixture (tests/data/scenes/scenedoc.qsn).
namespace ids {
enum : int {
    kSetA = 10,
    kBody = 11,
    kPanel = 12,
    kWheels = 13,
    kWheelsNode = 14, // the part group answers with its first sub-part's id
    kWheelR = 15,
    kHolder = 16,
    kBolt = 17,
    kSetB = 20,
    kBPart = 21,
    kSetC = 30,
    kCPart = 31,
    kStudio = 40,
    kStand = 41,
    kLampHolder = 42,
    kLamp = 43,
    kCamera1 = 44,
    kSpin = 60,
    kFade = 61,
    kSwitch = 62,
};
} // namespace ids

struct ApiExit {
    void operator()(vyrRT_api *api) const { vyr_rt_api_exit(api); }
};
using ApiPtr = std::unique_ptr<vyrRT_api, ApiExit>;

inline vyrRT_init_record record(const std::string &exe, const char *scene)
{
    vyrRT_init_record r;
    r.scene_file = scene;
    r.executable_path = exe.c_str();
    r.major_version = kMajor;
    return r;
}

// Starts the facade over the scene file, loads and sets it up; call under
// ASSERT_NO_FATAL_FAILURE.
inline void startApi(vyrRT_api &api, const std::string &exe, const std::string &scene)
{
    api.set_version(kMajor, 0, 0);
    ASSERT_EQ(api.init(record(exe, scene.c_str())), VYR_RT_SUCCESS);
    ASSERT_EQ(api.scene_load(scene.c_str()), VYR_RT_SUCCESS);
    ASSERT_EQ(api.setup(false), VYR_RT_SUCCESS);
}

// Collects the Qt debug lines written while it lives.
class DebugCapture {
public:
    DebugCapture() { s_lines = &m_lines; m_previous = qInstallMessageHandler(&DebugCapture::handle); }
    ~DebugCapture()
    {
        qInstallMessageHandler(m_previous);
        s_lines = nullptr;
    }
    const QStringList &lines() const { return m_lines; }

private:
    static void handle(QtMsgType type, const QMessageLogContext &, const QString &text)
    {
        if (type == QtDebugMsg && s_lines)
            s_lines->append(text);
    }

    static inline QStringList *s_lines = nullptr;
    QStringList m_lines;
    QtMessageHandler m_previous = nullptr;
};

class SceneDoc : public testing::Test {
protected:
    void SetUp() override
    {
        testsupport::widgetApp();
        m_exe = testsupport::binaryDir() + "/test_kscene_scene";
        m_scene = testsupport::fixturePath("scenes/scenedoc.qsn");
        m_api.reset(vyr_rt_api_init());
        ASSERT_NO_FATAL_FAILURE(startApi(*m_api, m_exe, m_scene));
        m_cameras = std::make_unique<KCameraManager>();
        m_manager = std::make_unique<vyrScene_manager>(m_cameras.get());
        m_manager->setRenderApi(m_api.get());
    }

    void TearDown() override
    {
        m_manager.reset();
        m_cameras.reset();
        m_api.reset();
    }

    KNode *node(int id) const { return m_manager->nodeForId(vyr::ObjectId(id)); }

    bool holdSetting() const
    {
        vyrRT_settings record{};
        EXPECT_TRUE(m_api->settings_get(76, &record));
        return vyrRT_settings_words::getBool(record, 0);
    }

    std::string m_exe;
    std::string m_scene;
    ApiPtr m_api;
    std::unique_ptr<KCameraManager> m_cameras;
    std::unique_ptr<vyrScene_manager> m_manager;
};

} // namespace scenedoctest
