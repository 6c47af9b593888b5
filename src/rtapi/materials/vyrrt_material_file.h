// Reading a material file: three header lines and a body in the scene
// text format holding shader definitions and material blocks.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

struct vyrScene;
struct vyrMaterial;

namespace vyrRT_material_file {

enum : int32_t {
    NOT_A_MATERIAL_FILE = 0,
    UNSUPPORTED_VERSION = -1,
    PARSE_FAILED = -2,
};

// Largest file read; anything longer is refused rather than read whole.
constexpr size_t kMaxSize = 64u << 20;

// The whole file; false when it cannot be read or is larger than kMaxSize.
bool load(const char *path, std::string &text);

// Version (1 to 8) from the file's first bytes, or one of the codes above.
int32_t version(const char *head, size_t size);

struct Result {
    int32_t version = NOT_A_MATERIAL_FILE;
    // The materials the body added to the scene, in file order.
    std::vector<vyrMaterial *> materials;
    // Those without a surface shader (also in the scene, left out above).
    std::vector<vyrMaterial *> bad;
    std::string error;
};

// Reads the text into the scene; on any failure the scene is as it was.
// `library`: the materials belong to the material library (flag 0x10).
Result read(vyrScene *scene, const std::string &text, bool library);

// Version written when the caller gives none.
constexpr int32_t kNewestVersion = 8;

struct SaveRequest {
    const char *path = nullptr;
    int32_t version = 0;
    // Per material; null (or a null entry) takes the material's own name.
    const char *const *names = nullptr;
    vyrMaterial *const *materials = nullptr;
    uint32_t count = 0;
    const void *icon = nullptr;
    int32_t icon_length = 0;
    const char *product_text = nullptr;
};

enum class SaveResult { SAVED, OPEN_FAILED, WRITE_FAILED };

// The three header lines for a version and a shader version (0x504: 5.4).
std::string header(int32_t version, uint32_t shader_version, const char *product_text);

// Writes the file beside its path and moves it over the path only when
// every write and the close succeeded.
SaveResult save(const SaveRequest &request);

} // namespace vyrRT_material_file
