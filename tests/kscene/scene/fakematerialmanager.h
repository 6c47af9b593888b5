// A material manager for tests that makes its copies and renames through
// the real facade and counts what it was asked to do.
#pragma once

#include <cstring>
#include <vector>

#include "kscene/materialgraph/core/imaterialmanager.h"
#include "rtapi/api/vyrrt_api.h"
#include "rtapi/materials/vyrrt_materials.h"
#include "vyrrender/scene/vyrscene.h"

namespace scenedoctest {

// Facade calls take unsigned ids while MaterialId is signed, so ids are cast on the way in and
// out. The facade pointer is borrowed and must outlive this object.
class FakeMaterialManager : public vyrMaterialGraph::IMaterialManager {
public:
    explicit FakeMaterialManager(vyrRT_api *api) : m_api(api) {}

    // The last two arguments are ignored. A failed clone returns 0xFFFFFFFF, which skips the
    // lookup and gives an invalid id; copies grows only on success.
    vyr::MaterialId copyMaterial(vyr::MaterialId source, uint32_t flags, vyr::MaterialId, int32_t) override
    {
        const uint32_t id = m_api->material_clone(uint32_t(source.value), flags);
        vyrMaterial *copy = id == 0xFFFFFFFFu ? nullptr : vyr_material_get(m_api->scene_get(), id);
        if (!copy)
            return vyr::MaterialId();
        // Sets the requested bits on the copy whether or not the clone already did.
        copy->flags |= flags;
        copies.push_back(vyr::MaterialId(int32_t(id)));
        return copies.back();
    }
    vyr::MaterialId copyMaterialDefault(vyr::MaterialId source, uint32_t flags) override
    {
        return copyMaterial(source, flags, vyr::MaterialId(), 0);
    }
    // An unknown material and one without a name both give a null string.
    QString materialName(vyr::MaterialId id) const override
    {
        const vyrMaterial *material = find(id);
        return material && material->name ? QString::fromUtf8(material->name) : QString();
    }
    std::vector<vyr::MaterialId> subMaterials(vyr::MaterialId id) const override
    {
        std::vector<vyr::MaterialId> ids;
        const vyrMaterial *material = find(id);
        // Without both the flag and the list the result stays empty.
        if (material && (material->flags & VYR_MATERIAL_SUB) && material->related)
            for (uint32_t sub : *material->related)
                ids.push_back(vyr::MaterialId(int32_t(sub)));
        return ids;
    }
    // The name is trimmed before the checks, so " Chrome " is tested as "Chrome" and blanks alone
    // are refused. The material's own name counts as taken as well, so renaming to the current
    // name returns false.
    bool renameMaterial(vyr::MaterialId id, const QString &name) override
    {
        vyrMaterial *material = find(id);
        const QByteArray utf8 = name.trimmed().toUtf8();
        if (!material || utf8.isEmpty() || nameTaken(utf8.constData()))
            return false;
        m_api->material_rename(uint32_t(id.value), utf8.constData());
        vyr_material_rename(material, utf8.constData());
        emit materialRenamed(id, name);
        return true;
    }
    // Invalid ids return before they are recorded, so the list holds just the runs passed on to
    // the facade.
    void executeGeometryShaders(vyr::MaterialId id) override
    {
        if (!id.isValid())
            return;
        geometryShaderRuns.push_back(id);
        m_api->execute_geometry_shaders(uint32_t(id.value));
    }
    void executeAllGeometryShaders() override
    {
        ++allGeometryShaderRuns;
        // 0xFFFFFFFF stands for all materials here, not for a single id.
        m_api->execute_geometry_shaders(0xFFFFFFFFu);
    }
    KUndoStack *undoStack() const override { return stack; }

    // What the tests read and set.
    std::vector<vyr::MaterialId> copies;
    std::vector<vyr::MaterialId> geometryShaderRuns;
    int allGeometryShaderRuns = 0;
    KUndoStack *stack = nullptr;

private:
    // The validity check comes before the cast, which would turn a negative id into a large
    // unsigned one.
    vyrMaterial *find(vyr::MaterialId id) const
    {
        return id.isValid() ? vyr_material_get(m_api->scene_get(), uint32_t(id.value)) : nullptr;
    }
    bool nameTaken(const char *name) const
    {
        // Unnamed materials are skipped because strcmp must not get a null pointer. The comparison
        // is case-sensitive.
        for (const vyrMaterial *m : vyr_in_project_materials(m_api->scene_get()))
            if (m->name && std::strcmp(m->name, name) == 0)
                return true;
        return false;
    }

    vyrRT_api *m_api;
};

} // namespace scenedoctest
