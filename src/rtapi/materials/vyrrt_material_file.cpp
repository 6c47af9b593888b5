/*
 * Saves materials to a text file with a three-line header and reads such files back into a scene.
 * A save writes header, optional icon and materials through one scene writer into a temporary
 * file, which is committed only if the writer reports no failure. A read expects text already in
 * memory, as load delivers it; it checks the version line, parses the text into the scene and
 * tells the new materials from the old by comparing the scene's material list before and after.
 */
#include "rtapi/materials/vyrrt_material_file.h"

#include <cstdio>
#include <cstring>
#include <fstream>
#include <unordered_set>

#include "rtapi/materials/vyrrt_materials.h"
#include "vyrrender/core/vyrrender.h"
#include "vyrrender/scenefile/vyrsceneapifile.h"
#include "vyrrender/scenefile/vyrsceneparser.h"
#include "vyrrender/scenefile/vyrscenewriter.h"
#include "vyrrender/core/vyrtempfile.h"

namespace vyrRT_material_file {

namespace {

constexpr char kStart[] = "//--vyr:mat:";
// One byte more than the version line, so a head that passes this check can be compared over all
// 15 characters without running past its end.
constexpr size_t kMinimum = 16;
constexpr size_t kVersionLine = 15;
constexpr uint32_t kLibraryFlag = 0x10;
constexpr uint32_t kVersionShift = 24;

struct VersionLine {
    const char *line;
    int32_t version;
};

// 0 reads as 1 and 5 as 6, as the files of those versions were written.
constexpr VersionLine kVersions[] = {
    {"//--vyr:mat:1--", 1}, {"//--vyr:mat:0--", 1}, {"//--vyr:mat:2--", 2}, {"//--vyr:mat:3--", 3},
    {"//--vyr:mat:4--", 4}, {"//--vyr:mat:5--", 6}, {"//--vyr:mat:6--", 6}, {"//--vyr:mat:7--", 7},
    {"//--vyr:mat:8--", 8},
};

// Below this version the icon is a block of the file, not of a material.
constexpr int32_t kMaterialIconVersion = 5;
// The library's shaders carry no version of their own; files state 5.0.
constexpr uint32_t kShaderVersion = 0x500;

void writeBody(vyrScene_api *w, const SaveRequest &r, int32_t version)
{
    w->text(header(version, kShaderVersion, r.product_text).c_str());
    const bool iconInFile = version < kMaterialIconVersion;
    if (r.icon && r.icon_length > 0) {
        // Below version 5 the icon follows the header as a data block. From 5 on it is stored in
        // the first material, which alters the caller's object and has to happen before the loop
        // writes that material.
        const auto *bytes = static_cast<const uint8_t *>(r.icon);
        if (iconInFile)
            w->data(bytes, size_t(r.icon_length));
        else if (r.count > 0 && r.materials[0])
            r.materials[0]->icon.assign(bytes, bytes + r.icon_length);
    }
    vyrShader_output_map shared;
    vyr_begin_shared_shader_output(w, &shared);
    for (uint32_t i = 0; i < r.count; ++i)
        if (const vyrMaterial *material = r.materials[i])
            vyr_scene_write_material(w, material, false, r.names ? r.names[i] : nullptr, !iconInFile);
    vyr_end_shared_shader_output(w);
    w->finish();
}

} // namespace

std::string header(int32_t version, uint32_t shader_version, const char *product_text)
{
    char lines[256];
    // Version 8 with shader version 0x504 gives "//--vyr:mat:8--" and "//--vyr:shader:5:4--". The
    // product text is appended outside the fixed buffer, so its length cannot truncate the header.
    std::snprintf(lines, sizeof lines, "//--vyr:mat:%d--\n//--vyr:shader:%d:%d--\n", int(version),
                  int((shader_version >> 8) & 0xFF), int(shader_version & 0xFF));
    return std::string(lines) + "// Solvane material file - " + (product_text ? product_text : "") + "\n";
}

SaveResult save(const SaveRequest &r)
{
    const int32_t version = r.version > 0 ? r.version : kNewestVersion;
    if (!r.path || !*r.path || (r.count > 0 && !r.materials))
        return SaveResult::OPEN_FAILED;
    vyrTemp_file file(r.path, "wb+");
    if (!file.is_open())
        return SaveResult::OPEN_FAILED;
    vyrScene_api *writer = vyr_scene_api_file2(file.file());
    writeBody(writer, r, version);
    // The state is read before release, since the writer must not be used afterwards; the file is
    // committed or discarded only once the writer is gone.
    const bool failed = writer->failed();
    writer->release();
    if (failed) {
        file.discard();
        return SaveResult::WRITE_FAILED;
    }
    return file.commit() ? SaveResult::SAVED : SaveResult::WRITE_FAILED;
}

bool load(const char *path, std::string &text)
{
    std::ifstream in(path, std::ios::binary | std::ios::ate);
    if (!in)
        return false;
    // The stream was opened at its end, so this position is the file size.
    const std::streamoff size = in.tellg();
    if (size < 0 || uint64_t(size) > kMaxSize)
        return false;
    text.resize(size_t(size));
    in.seekg(0);
    return bool(in.read(&text[0], size));
}

int32_t version(const char *head, size_t size)
{
    if (!head || size < kMinimum || std::memcmp(head, kStart, sizeof kStart - 1) != 0)
        return NOT_A_MATERIAL_FILE;
    // Whatever follows the 15 characters is ignored, so LF and CR LF files both match. The right
    // start with an unlisted number, such as 9, falls through to UNSUPPORTED_VERSION.
    for (const VersionLine &v : kVersions)
        if (std::memcmp(head, v.line, kVersionLine) == 0)
            return v.version;
    return UNSUPPORTED_VERSION;
}

Result read(vyrScene *scene, const std::string &text, bool library)
{
    Result result;
    result.version = version(text.data(), text.size());
    if (result.version <= 0 || !scene)
        return result;
    // Taken before parsing, because afterwards nothing else here separates the file's materials
    // from those already in the scene.
    std::unordered_set<const vyrMaterial *> before;
    for (const vyrMaterial *material : vyr_in_project_materials(scene))
        before.insert(material);
    if (!vyr_scene_parse_text(scene, text, result.error)) {
        result.version = PARSE_FAILED;
        return result;
    }
    for (vyrMaterial *material : vyr_in_project_materials(scene)) {
        if (before.count(material))
            continue;
        if (!material->shader) {
            result.bad.push_back(material);
            continue;
        }
        material->flags = library ? material->flags | kLibraryFlag : material->flags & ~kLibraryFlag;
        // The low 24 bits stay and the top byte becomes the version: a library file marked 5 reads
        // as 6, so flags of 0 end as 0x06000010.
        material->flags = (material->flags & ((1u << kVersionShift) - 1)) | (uint32_t(result.version) << kVersionShift);
        result.materials.push_back(material);
    }
    return result;
}

} // namespace vyrRT_material_file
