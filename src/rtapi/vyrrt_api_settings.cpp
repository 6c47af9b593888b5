// Render settings by flag number.
#include "rtapi/vyrrt_api.h"
#include "rtapi/vyrrt_session.h"
#include "rtapi/vyrrt_settings_table.h"

namespace {

// The settings context needs a reference, so a scene without options gets a function-local static
// instead. That object is shared by all such calls and keeps what was last written to it, without
// reaching a scene.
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

bool vyrRT_api::settings_get(int32_t flag, void *value)
{
    // Checked before the context is built, because the context dereferences both pointers.
    if (!m_session || !m_options) {
        vyr_warning("API not initialized\n");
        return false;
    }
    if (!value)
        return false;
    vyrRT_settings_context context{*this,         *m_session,     *m_options, m_scene, sceneOptionsOf(m_scene),
                                   m_primary_ray, *m_settings_state};
    // The untyped pointer is read as a vyrRT_settings, so the caller must pass that type whatever
    // the flag is.
    return vyrRT_settings_read(context, flag, *static_cast<vyrRT_settings *>(value));
}

bool vyrRT_api::settings_set(int32_t flag, const void *value)
{
    if (!m_session || !m_options) {
        vyr_warning("API not initialized\n");
        return false;
    }
    if (!value)
        return false;
    vyrRT_settings_context context{*this,         *m_session,     *m_options, m_scene, sceneOptionsOf(m_scene),
                                   m_primary_ray, *m_settings_state};
    return vyrRT_settings_write(context, flag, *static_cast<const vyrRT_settings *>(value));
}
