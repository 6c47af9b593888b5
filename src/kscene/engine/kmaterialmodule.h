// The materials module: no phase of its own; it offers material queries on
// the engine's scene. All run on the caller's thread without the scene lock.
#pragma once

#include <string>
#include <vector>

#include "kscene/engine/krtmodule.h"

struct vyrShader;
struct vyrShader_edit;

namespace vyr {

class RtMaterialApi {
public:
    virtual ~RtMaterialApi() = default;
    // The sub-material ids of a multi-material (empty otherwise) and, when
    // asked, the index of the active one (-1 when none is); a plain
    // material leaves `active` as it was.
    virtual std::vector<int32_t> subMaterials(int32_t materialId, int32_t *active = nullptr) const = 0;
    virtual vyrShader_edit *materialEditGet(int32_t materialId) const = 0;
    virtual void materialEditFree(vyrShader_edit *edit) const = 0;
    // -1 when no material has the name.
    virtual int32_t findMaterial(const std::string &name) const = 0;
    virtual std::string shaderName(const vyrShader *shader) const = 0;
    virtual bool shaderInfo(vyrShader *shader, void *buffer) const = 0;
    virtual std::string resolvePath(const char *fileName) const = 0;
};

class KMaterialModule : public KRTModule, public RtMaterialApi {
public:
    static constexpr int32_t kId = 2;

    int32_t id() const override { return kId; }
    const char *name() const override { return "materials"; }

    std::vector<int32_t> subMaterials(int32_t materialId, int32_t *active = nullptr) const override;
    vyrShader_edit *materialEditGet(int32_t materialId) const override;
    void materialEditFree(vyrShader_edit *edit) const override;
    int32_t findMaterial(const std::string &name) const override;
    std::string shaderName(const vyrShader *shader) const override;
    bool shaderInfo(vyrShader *shader, void *buffer) const override;
    std::string resolvePath(const char *fileName) const override;
};

} // namespace vyr
