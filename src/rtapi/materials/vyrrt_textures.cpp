/*
 * Finds the textures that shader networks use, and resolves, reloads or renames them. Reload and
 * rename go from the scene's materials and current camera to their shaders, then through
 * walkNetwork to each shader below, where textureNames asks the shader itself what it uses. The
 * collectors fill a list keyed by texture name, whose values resolve() then turns into file paths.
 * RenderHold keeps the renderer paused or locked for as long as it lives.
 */
#include "rtapi/materials/vyrrt_textures.h"

#include <cstring>
#include <functional>
#include <unordered_set>
#include <vector>

#include "rtapi/api/vyrrt_api.h"
#include "rtapi/api/vyrrt_session.h"
#include "vyrrender/render/vyrrenderers.h"
#include "vyrrender/scene/vyrscenedb.h"
#include "vyrrender/shaders/vyrshader.h"
#include "vyrrender/shaders/vyrshadercalls.h"
#include "vyrrender/shaders/vyrshaderinfo.h"
#include "vyrrender/shaders/vyrtype.h"

vyrRT_environment_settings *vyrRT_environment_settings_copy(const vyrRT_environment_settings &settings)
{
    auto *copy = static_cast<vyrRT_environment_settings *>(vyr_malloc(sizeof settings));
    // The memcpy leaves the copy sharing both strings with the source, so each is duplicated next;
    // otherwise freeing the copy would also free the source's text.
    std::memcpy(copy, &settings, sizeof settings);
    copy->first_text = vyr_string_dup(settings.first_text);
    copy->second_text = vyr_string_dup(settings.second_text);
    return copy;
}

void vyrRT_environment_settings_free(vyrRT_environment_settings *settings)
{
    if (!settings)
        return;
    vyr_free(settings->first_text);
    vyr_free(settings->second_text);
    vyr_free(settings);
}

namespace vyrRT_textures {

namespace {

using ShaderVisit = std::function<void(vyrShader *)>;

bool isShaderList(int32_t type)
{
    return (type & VYR_TYPE_SHADER_LIST) == VYR_TYPE_SHADER_LIST || type == 0x800B;
}

bool isShaderLink(int32_t type) { return type == VYR_TYPE_SHADER || (type & VYR_TYPE_LINK) != 0; }

// Shaders that one parameter's slot links.
void linkedShaders(vyrShader *shader, int32_t index, int32_t type, std::vector<vyrShader *> &out)
{
    const void *slot = vyr_shader_parameter_slot(shader, index);
    if (!slot)
        return;
    // Lists are tested first, so a type that passes both tests is read as an array and not as a
    // single pointer. Null links may be pushed; walkNetwork drops them.
    if (isShaderList(type)) {
        vyrArray_value list;
        std::memcpy(&list, slot, sizeof list);
        for (uint32_t i = 0; list.data && i < list.count; ++i)
            out.push_back(static_cast<vyrShader **>(list.data)[i]);
    } else if (isShaderLink(type)) {
        vyrShader *linked;
        std::memcpy(&linked, slot, sizeof linked);
        out.push_back(linked);
    }
}

// Every shader of the network below `shader`, the deepest first, each once
// (shader networks may share nodes or loop).
void walkNetwork(vyrShader *shader, std::unordered_set<vyrShader *> &visited, const ShaderVisit &visit)
{
    // Marked before going down, so a loop in the network ends here. With A linking B and B linking
    // A, the walk from A enters B, finds A marked, visits B and then A.
    if (!shader || !visited.insert(shader).second)
        return;
    for (vyrShader *sub : shader->subshaders)
        walkNetwork(sub, visited, visit);
    std::vector<vyrShader *> linked;
    int32_t type = 0;
    for (int32_t i = 0; vyr_shader_parameter_data(shader, i, nullptr, &type, nullptr, nullptr, nullptr); ++i)
        linkedShaders(shader, i, type, linked);
    for (vyrShader *next : linked)
        walkNetwork(next, visited, visit);
    visit(shader);
}

std::vector<const char *> textureNames(vyrRay *ray, vyrShader *shader)
{
    // Asks twice: first for the count, then with an array of that many pointers to fill. A count
    // of zero or less, or of 4096 and up, gives an empty list and no second call.
    const int64_t count = vyr_call_info_shader(ray, shader, VYR_INFO_TEXTURE_COUNT, nullptr);
    std::vector<const char *> names(size_t(count > 0 && count < 4096 ? count : 0), nullptr);
    if (!names.empty())
        vyr_call_info_shader(ray, shader, VYR_INFO_TEXTURE_NAMES, names.data());
    return names;
}

void materialShaders(vyrScene *scene, vyrMaterial *material, const std::function<void(vyrShader *)> &use)
{
    if (!material)
        return;
    // A material without the sub flag or without a list of related ids stands for itself;
    // otherwise only its submaterials are used. Their own related lists are not followed, so this
    // goes one level down.
    if (!(material->flags & VYR_MATERIAL_SUB) || !material->related) {
        use(material->shader);
        use(material->geometry_shader);
        return;
    }
    for (uint32_t id : *material->related) {
        vyrMaterial *sub = vyr_material_get(scene, id);
        if (!sub) {
            vyr_critical("Unknown submaterial id #%u in material \"%s\"\n", id, material->name ? material->name : "");
            continue;
        }
        use(sub->shader);
        use(sub->geometry_shader);
    }
}

// The environment shaders and material shaders of the scene: objects of
// the hierarchy (deleted ones skipped) and the current camera.
void sceneShaders(vyrScene *scene, const std::function<void(vyrShader *)> &use, bool environments_told = false)
{
    std::function<void(const vyrGroup *)> walk = [&](const vyrGroup *group) {
        for (const vyrGroup_item *item = group->first_item; item; item = item->next) {
            if (item->kind == VYR_ITEM_GROUP && item->ref) {
                walk(static_cast<const vyrGroup *>(item->ref));
            } else if ((item->kind == VYR_ITEM_OBJECT || item->kind == VYR_ITEM_INSTANCE) && item->ref) {
                const auto *object = static_cast<const vyrObject *>(item->ref);
                if (object->flags & 0x8000)
                    continue;
                if (object->materials.empty())
                    materialShaders(scene, object->material, use);
                for (vyrMaterial *material : object->materials)
                    materialShaders(scene, material, use);
            }
        }
    };
    if (scene)
        walk(scene->root);
    (void)environments_told;
    if (vyrCamera *camera = vyr_camera_get(scene))
        use(camera->environment_shader);
}

std::string fileNameOf(const char *path)
{
    const std::string p = path ? path : "";
    // Both separators count on every platform: maps\wood/oak.png gives oak.png, a bare name comes
    // back whole, and a path ending in a separator gives an empty string.
    const size_t cut = p.find_last_of("/\\");
    return cut == std::string::npos ? p : p.substr(cut + 1);
}

} // namespace

RenderHold::RenderHold(vyrRT_api &api) : m_api(api)
{
    // A paused renderer needs only the lock. The state is read again under it, because rendering
    // may have resumed between the first test and the lock; in that case the lock is dropped and
    // the render paused as usual.
    if (m_api.is_paused()) {
        m_api.lock();
        m_locked = true;
        if (m_api.is_paused())
            return;
        m_api.unlock();
        m_locked = false;
    }
    m_api.pause_render(true, true);
}

RenderHold::~RenderHold()
{
    // Undoes just what the constructor did. Under the lock, a restart is only noted in the session
    // for the next batch, before unlocking; otherwise the pause is taken back first and the
    // refresh follows.
    if (m_locked) {
        if (m_restart && m_api.session())
            m_api.session()->restart_on_next_batch.store(true);
        m_api.unlock();
        return;
    }
    m_api.pause_render(false, false);
    if (m_restart)
        m_api.refresh_render(0);
}

void shader_collect(vyrRay *ray, vyrShader *shader, vyrRT_texture_list &textures)
{
    std::unordered_set<vyrShader *> visited;
    walkNetwork(shader, visited, [&](vyrShader *s) {
        // The name is stored as both key and value, so an entry that resolve() cannot find keeps
        // its name in place of a path.
        for (const char *name : textureNames(ray, s))
            if (name)
                textures.emplace(name, name);
    });
}

void material_collect(vyrScene *scene, vyrRay *ray, vyrMaterial *material, vyrRT_texture_list &textures)
{
    materialShaders(scene, material, [&](vyrShader *s) { shader_collect(ray, s, textures); });
}

void scene_collect(vyrRT_api &api, vyrRT_texture_list &textures)
{
    vyrScene *scene = api.scene_get();
    // Asks the api for each material's textures instead of walking its shaders here. Groups with
    // flag 0x800 are left out with all they hold.
    std::function<void(const vyrGroup *)> walk = [&](const vyrGroup *group) {
        for (const vyrGroup_item *item = group->first_item; item; item = item->next) {
            if (item->kind == VYR_ITEM_GROUP && item->ref) {
                if (!(static_cast<const vyrGroup *>(item->ref)->flags & 0x800))
                    walk(static_cast<const vyrGroup *>(item->ref));
            } else if ((item->kind == VYR_ITEM_OBJECT || item->kind == VYR_ITEM_INSTANCE) && item->ref) {
                const auto *object = static_cast<const vyrObject *>(item->ref);
                if (object->materials.empty() && object->material)
                    api.material_textures_get(object->material, textures);
                for (vyrMaterial *material : object->materials)
                    api.material_textures_get(material, textures);
            }
        }
    };
    if (scene)
        walk(scene->root);
    if (vyrCamera *camera = vyr_camera_get(scene))
        shader_collect(api.ray_get(), camera->environment_shader, textures);
}

void resolve(vyrRT_texture_list &textures)
{
    char path[4096];
    for (auto &entry : textures) {
        // Names starting with ':' may stay unresolved without a message, while others are logged.
        // Either way the entry stays in the list with its old value.
        if (vyr_fpath(entry.first.c_str(), path, sizeof path))
            entry.second = path;
        else if (entry.first.empty() || entry.first[0] != ':')
            vyr_critical("Could not find texture %s\n", entry.first.c_str());
    }
}

void reload(vyrScene *scene, vyrRay *ray, const char *path)
{
    // Only the file name is compared, so a/oak.png and b/oak.png are both hit by a reload of
    // either.
    const std::string wanted = fileNameOf(path);
    // Shared by all top shaders, while visited starts afresh for each, so a shader that several
    // materials use, or that has two matching names, is exited once.
    std::unordered_set<vyrShader *> exited;
    sceneShaders(scene, [&](vyrShader *top) {
        std::unordered_set<vyrShader *> visited;
        walkNetwork(top, visited, [&](vyrShader *s) {
            for (const char *name : textureNames(ray, s))
                if (name && fileNameOf(name) == wanted && exited.insert(s).second)
                    vyr_call_exit_shader(scene, s);
        });
    });
}

namespace {

// Replaces the name in the shader's text parameters; true when one changed.
bool renameIn(vyrRay *ray, vyrShader *shader, const char *from, const char *to)
{
    // A shader that does not report the texture is left alone, even if one of its text parameters
    // happens to hold the same string.
    bool uses = false;
    for (const char *name : textureNames(ray, shader))
        uses = uses || (name && std::strcmp(name, from) == 0);
    if (!uses)
        return false;
    bool replaced = false;
    int32_t type = 0;
    for (int32_t i = 0; vyr_shader_parameter_data(shader, i, nullptr, &type, nullptr, nullptr, nullptr); ++i) {
        void *slot = vyr_shader_parameter_slot(shader, i);
        char *text = nullptr;
        if (type != VYR_TYPE_STRING || !slot)
            continue;
        std::memcpy(&text, slot, sizeof text);
        if (!text || std::strcmp(text, from) != 0)
            continue;
        char *copy = vyr_string_dup(to);
        std::memcpy(slot, &copy, sizeof copy);
        vyr_free(text);
        replaced = true;
    }
    return replaced;
}

} // namespace

void rename(vyrScene *scene, vyrRay *ray, const char *from, const char *to, bool reinitialise)
{
    vyrCamera *camera = vyr_camera_get(scene);
    vyrShader *environment = camera ? camera->environment_shader : nullptr;
    // One set serves all top shaders, so a shader reached from several materials is handled once.
    std::unordered_set<vyrShader *> visited;
    sceneShaders(scene, [&](vyrShader *top) {
        walkNetwork(top, visited, [&](vyrShader *s) {
            if (!renameIn(ray, s, from, to) || !reinitialise)
                return;
            vyr_call_exit_shader(scene, s);
            if (s == environment)
                vyr_call_info_shader(ray, s, 744, nullptr);
        });
    });
}

vyrShader *camera_environment(vyrScene *scene, uint32_t camera_id)
{
    vyrCamera *camera = nullptr;
    // The id 0xFFFFFFFF selects the current camera. Any other id must lead to a camera item, and
    // each failure is logged and gives null.
    if (camera_id == 0xFFFFFFFFu) {
        camera = vyr_camera_get(scene);
        if (!camera) {
            vyr_critical("No camera available?\n");
            return nullptr;
        }
    } else {
        vyrGroup_item *item = vyr_group_item_from_id(scene, camera_id);
        if (!item) {
            vyr_critical("Invalid id [%u] specified for environment_settings_get\n", camera_id);
            return nullptr;
        }
        if (item->kind != VYR_ITEM_CAMERA || !item->ref) {
            vyr_critical("The id specified [%u] is not a camera\n", camera_id);
            return nullptr;
        }
        camera = static_cast<vyrCamera *>(item->ref);
    }
    if (!camera->environment_shader)
        vyr_critical("Missing environment in camera?\n");
    return camera->environment_shader;
}

} // namespace vyrRT_textures
