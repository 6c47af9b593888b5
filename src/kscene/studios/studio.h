// One studio: a named, saved combination of camera, model sets, lighting
// environment, image style and sub-material choices, each part optional.
// Plain data, shared by the studios module and the user interface.
#pragma once

#include <cstdint>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "kscene/studios/studioid.h"

class vyrRT_api;

namespace bop {
class Object;
}

namespace studios {

enum StudioFlag : uint32_t {
    StudioHasCamera = 0x001,
    StudioHasModelSets = 0x002,
    StudioHasEnvironment = 0x004,
    StudioActive = 0x008,
    StudioDeleted = 0x010,
    StudioHasMultiMaterials = 0x020,
    StudioHasThumbnail = 0x040,
    StudioRenderedThumbnail = 0x080,
    StudioHasImageStyle = 0x100,
    // Without any of these a studio is empty; the image style does not count.
    StudioContentMask = StudioHasCamera | StudioHasModelSets | StudioHasEnvironment | StudioHasMultiMaterials,
};

// Low 32 bits: the multi-material's id; high 32 bits: the chosen sub-material's.
using MultiMaterialChoice = uint64_t;
inline uint32_t parentMaterial(MultiMaterialChoice c) { return uint32_t(c); }
inline uint32_t subMaterial(MultiMaterialChoice c) { return uint32_t(c >> 32); }
inline MultiMaterialChoice multiMaterialChoice(uint32_t parent, uint32_t sub)
{
    return MultiMaterialChoice(parent) | (MultiMaterialChoice(sub) << 32);
}

class Studio;
using StudioPtr = std::shared_ptr<Studio>;

class Studio {
public:
    static constexpr int32_t kCurrentVersion = 1;

    explicit Studio(vyr::StudioId id);
    virtual ~Studio();

    vyr::StudioId id() const { return m_id; }
    uint32_t flags() const { return m_flags; }
    std::string name() const { return m_name; }
    int32_t camera() const { return m_camera; }
    std::vector<uint32_t> modelSets() const { return m_modelSets; }
    int32_t environment() const { return m_environment; }
    int32_t imageStyle() const { return m_imageStyle; }
    std::vector<MultiMaterialChoice> multiMaterials() const { return m_multiMaterials; }
    std::string thumbnailData() const { return m_thumbnail; }
    bool forceEnvironmentThumbnail() const { return m_forceEnvironmentThumbnail; }
    int32_t version() const { return m_version; }

    bool hasCamera() const { return m_flags & StudioHasCamera; }
    bool hasModelSets() const { return m_flags & StudioHasModelSets; }
    bool hasEnvironment() const { return m_flags & StudioHasEnvironment; }
    bool isDeleted() const { return m_flags & StudioDeleted; }
    bool hasMultiMaterials() const { return m_flags & StudioHasMultiMaterials; }
    bool hasThumbnail() const { return m_flags & StudioHasThumbnail; }
    bool hasImageStyle() const { return m_flags & StudioHasImageStyle; }
    bool isEmpty() const { return !(m_flags & StudioContentMask); }

    // The part setters keep their bit in step: set for a valid id or a
    // non-empty list, cleared otherwise.
    void setCamera(int32_t id);
    void setEnvironment(int32_t id);
    void setImageStyle(int32_t id);
    void setModelSets(std::vector<uint32_t> ids);
    void setMultiMaterials(std::vector<MultiMaterialChoice> choices);
    void setThumbnail(std::string bytes, bool rendered);

    void setName(std::string name) { m_name = std::move(name); }
    // The word as given; readers of stored studios keep it as stored.
    void setFlags(uint32_t flags) { m_flags = flags; }
    void setForceEnvironmentThumbnail(bool on) { m_forceEnvironmentThumbnail = on; }
    void setVersion(int32_t version) { m_version = version; }

    // Everything but the id, the force flag and the version; the flags
    // word whole, active and deleted bits included.
    void copyContentsFrom(const StudioPtr &other);

    // Appends the "studio" document. The render API names the materials
    // of the older, name-based multi-material list; without one that list
    // stays empty.
    bool write(std::ostream &out, vyrRT_api *api) const;
    // Fills a fresh record from a parsed document; false when it is no
    // "studio" document or has no name. The render API finds the materials
    // of version 0 documents by name.
    bool read(const bop::Object &object, vyrRT_api *api);

private:
    void writeMultiMaterialsByName(std::ostream &out, vyrRT_api *api) const;
    void writeMultiMaterialsById(std::ostream &out) const;
    void readMultiMaterialsByName(const bop::Object &object, vyrRT_api *api);
    void readMultiMaterialsById(const bop::Object &object);

    uint32_t m_flags = 0;
    std::string m_name;
    int32_t m_camera = -1;
    std::vector<uint32_t> m_modelSets;
    int32_t m_environment = -1;
    int32_t m_imageStyle = -1;
    vyr::StudioId m_id;
    std::vector<MultiMaterialChoice> m_multiMaterials;
    std::string m_thumbnail;
    bool m_forceEnvironmentThumbnail = false;
    int32_t m_version = kCurrentVersion;
};

} // namespace studios
