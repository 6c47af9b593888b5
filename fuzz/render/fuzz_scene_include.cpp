// #include over real files: the bytes are cut at NUL bytes into a scene
// file and the files beside it, in a folder that also holds a pipe, a
// folder, and links out of it. A parse never waits, never takes the file
// outside the folder, and a refusal names its file and line.
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

#include "vyrrender/scene/vyrscenedb.h"
#include "vyrrender/scenefile/vyrsceneparser.h"
#include "scratchfolder.h"

namespace fs = std::filesystem;

namespace {

// The scene's folder inside a scratch folder, made once per process.
struct Tree {
    fs::path root, folder;

    Tree()
    {
        root = makeScratchFolder("vyr-fuzz-include");
        folder = root / "scene";
        fs::create_directories(folder / "sub");
        fs::create_directory(folder / "dir.ext");
        std::ofstream(root / "outside.ext") << "group \"outside\" {\n}\n";
        fs::create_symlink(root / "outside.ext", folder / "out.ext");
        fs::create_directory_symlink(root, folder / "up");
        fs::create_symlink("/dev/zero", folder / "zero.ext");
        if (mkfifo((folder / "pipe.ext").c_str(), 0600) != 0)
            std::abort();
    }
    ~Tree()
    {
        std::error_code ec;
        fs::remove_all(root, ec);
    }
};

const char *const kFiles[] = {"main.qsn", "a.ext", "sub/b.ext", "sub/c.ext"};

bool holdsOutside(const vyrGroup *group, int depth)
{
    if (!group || depth > 64)
        return false;
    if (group->name && std::string(group->name) == "outside")
        return true;
    for (const vyrGroup_item *item = group->first_item; item; item = item->next)
        if (item->kind == VYR_ITEM_GROUP && holdsOutside(static_cast<const vyrGroup *>(item->ref), depth + 1))
            return true;
    return false;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static Tree tree;
    const std::string bytes(reinterpret_cast<const char *>(data), size);
    size_t start = 0;
    for (const char *name : kFiles) {
        const size_t end = std::min(bytes.find('\0', start), bytes.size());
        const size_t from = std::min(start, bytes.size());
        writeScratchFile((tree.folder / name).string(), bytes.data() + from, end - from);
        start = end + 1;
    }
    vyrScene *scene = vyr_scene_new();
    std::string error;
    if (vyr_scene_parse_file(scene, (tree.folder / "main.qsn").c_str(), error)) {
        if (holdsOutside(scene->root, 0))
            __builtin_trap();
    } else if (error.find("line ") == std::string::npos || error.size() > 1024 || !vyr_error_get(scene)) {
        __builtin_trap();
    }
    vyr_scene_delete(scene);
    return 0;
}
