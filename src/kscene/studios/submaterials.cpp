#include "kscene/studios/submaterials.h"

#include <algorithm>

#include "rtapi/api/vyrrt_api.h"
#include "vyrrender/scene/vyrscene.h"
#include "vyrrender/scene/vyrscenedb.h"

namespace studios {

namespace {

// The render thread swaps a multi-material's shader when it selects.
class ApiLock {
public:
    explicit ApiLock(vyrRT_api *api) : m_api(api) { m_api->lock(); }
    ~ApiLock() { m_api->unlock(); }
    ApiLock(const ApiLock &) = delete;
    ApiLock &operator=(const ApiLock &) = delete;

private:
    vyrRT_api *m_api;
};

vyrMaterial *multiMaterial(vyrScene *scene, uint32_t id)
{
    vyrMaterial *m = scene ? vyr_material_get(scene, id) : nullptr;
    return m && (m->flags & VYR_MATERIAL_SUB) && m->related ? m : nullptr;
}

} // namespace

bool isMultiMaterial(vyrRT_api *api, uint32_t materialId)
{
    if (!api)
        return false;
    ApiLock lock(api);
    return multiMaterial(api->scene_get(), materialId) != nullptr;
}

int64_t activeSubMaterial(vyrRT_api *api, uint32_t materialId)
{
    if (!api)
        return -1;
    ApiLock lock(api);
    vyrScene *scene = api->scene_get();
    const vyrMaterial *parent = multiMaterial(scene, materialId);
    if (!parent)
        return -1;
    for (uint32_t id : *parent->related)
        if (const vyrMaterial *sub = vyr_material_get(scene, id); sub && sub->shader == parent->shader)
            return id;
    return -1;
}

int32_t subMaterialIndex(vyrRT_api *api, uint32_t materialId, uint32_t subId)
{
    if (!api)
        return -1;
    ApiLock lock(api);
    const vyrMaterial *parent = multiMaterial(api->scene_get(), materialId);
    if (!parent)
        return -1;
    const auto at = std::find(parent->related->begin(), parent->related->end(), subId);
    return at == parent->related->end() ? -1 : int32_t(at - parent->related->begin());
}

bool selectSubMaterial(vyrRT_api *api, uint32_t materialId, uint32_t subId)
{
    const int32_t index = subMaterialIndex(api, materialId, subId);
    return index >= 0 && api->material_select(materialId, uint32_t(index));
}

} // namespace studios
