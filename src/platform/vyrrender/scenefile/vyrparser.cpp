/*
 * Keeps the parser a program installed in the scene's repository of named pointers and falls back
 * to one static vyrParser, whose parse hands the file to vyr_scene_parse_file. An installed parser
 * is only pointed to, so its owner must keep it alive while it stays installed.
 */
#include "vyrrender/scenefile/vyrparser.h"

#include "vyrrender/core/vyrrender.h"
#include "vyrrender/scenefile/vyrsceneparser.h"

namespace {

constexpr const char *kParserEntry = "vyrParser";

vyrParser &ownParser()
{
    static vyrParser parser;
    return parser;
}

} // namespace

bool vyrParser::parse(vyrScene *scene, const char *path, std::string &error)
{
    return vyr_scene_parse_file(scene, path, error);
}

vyrParser *vyr_get_parser(vyrScene *scene)
{
    vyrRepository *entry = vyr_repository_open(scene, kParserEntry);
    auto *installed = static_cast<vyrParser *>(vyr_repository_get_pointer(entry));
    vyr_repository_close(entry);
    return installed ? installed : (scene ? &ownParser() : nullptr);
}

void vyr_set_parser(vyrScene *scene, vyrParser *parser)
{
    vyrRepository *entry = vyr_repository_open(scene, kParserEntry);
    // The built-in parser is stored as null, so setting back what vyr_get_parser returned leaves
    // the entry as if nothing had been installed.
    vyr_repository_set_pointer(entry, parser == &ownParser() ? nullptr : parser);
    vyr_repository_close(entry);
}
