// The scene report written beside a saved image: scene and resolution,
// render quality, lighting, camera, every engine module's part, the visible
// hierarchy with its materials, and each material's user metadata.
#pragma once

#include <map>
#include <string>

#include "kscene/engine/kmetadatawriter.h"
#include "rtapi/api/vyrrt_render_options.h"

class KRTEngine;
struct vyrMaterial;

namespace metadata {

// For a screenshot of the real-time view; kind as createMetadataWriter.
// False when there is no writer for the kind, the file cannot be written or
// the writer refuses the report; a sidecar already there is then kept.
bool writeScreenshotMetadata(const std::string &path, int kind, KRTEngine &engine);
// For a final render: "xmp" after the last dot picks the XMP writer, any
// other extension the text writer; false for a path without a dot.
bool writeRenderMetadata(const std::string &path, KRTEngine &engine);

class MetadataReport {
public:
    MetadataReport(KRTEngine &engine, KMetaDataWriter &writer) : m_engine(engine), m_writer(writer) {}

    void writeGeneralSection(bool render);
    void writeRenderQualitySection(bool render);
    void writeLightingSection();
    void writeCameraSection();
    void writeModuleSections();
    void writeHierarchySection();

    // The user entries of a material's metadata, by key; the graph's own
    // keys ("__name", "__pos", ...) are left out.
    std::map<std::string, std::string> materialMetadata(const vyrMaterial *material) const;

    struct CameraSummary {
        std::string type;
        float inclination = 0.f;
        float azimuth = 0.f;
        float distance = 0.f;
        vyrVector lookAt;
    };
    // From a view position, direction and target, as the Camera section
    // gives them.
    static CameraSummary summarize(const vyrVector &position, const vyrVector &direction, const vyrVector &target,
                                   bool panorama);

private:
    bool renderOptions(vyrRT_render_options &options) const;
    void writeMaterialDetails(vyrMaterial *material);
    std::string sceneName() const;

    KRTEngine &m_engine;
    KMetaDataWriter &m_writer;
};

} // namespace metadata
