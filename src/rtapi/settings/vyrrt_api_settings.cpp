// Render settings by flag number.
#include "rtapi/api/vyrrt_api.h"
#include "rtapi/api/vyrrt_session.h"
#include "rtapi/settings/vyrrt_settings_table.h"

namespace {

// A scene without options gets one function-static record, so the settings context can hold a
// reference in every case. What is written there stays for later calls but belongs to no scene.
vyrScene_options &sceneOptionsOf(vyrScene *scene)
{
    static vyrScene_options unused;
    vyrScene_options *so = vyr_scene_options(scene);
    return so ? *so : unused;
}

} // namespace

std::shared_ptr<vyrRT_settings_state> vyrRT_api::settings_state_new()
{
    return std::make_shared<vyrRT_settings_state>();
}

bool vyrRT_api::settings_access(int32_t flag, void *value, bool write)
{
    // Both pointers are dereferenced for the context below, so this test has to come first.
    if (!m_session || !m_options) {
        vyr_warning("API not initialized\n");
        return false;
    }
    if (!value)
        return false;
    // The context holds the api, session, options and scene together, so the read and write
    // functions need only the flag and the record.
    vyrRT_settings_context context{*this,         *m_session,     *m_options, m_scene, sceneOptionsOf(m_scene),
                                   m_primary_ray, *m_settings_state};
    auto &record = *static_cast<vyrRT_settings *>(value);
    return write ? vyrRT_settings_write(context, flag, record) : vyrRT_settings_read(context, flag, record);
}

bool vyrRT_api::settings_get(int32_t flag, void *value)
{
    return settings_access(flag, value, false);
}

bool vyrRT_api::settings_set(int32_t flag, const void *value)
{
    // The write only reads the record.
    return settings_access(flag, const_cast<void *>(value), true);
}
