/*
 * Walks the text line by line and stops at the first line that is neither blank nor a comment,
 * reporting its number counted from 1; the scene is not touched.
 */
#include "vyrrender/vyrsceneparser.h"

#include <cstddef>

namespace {

bool isBlank(const std::string &line)
{
    return line.find_first_not_of(" \t\r") == std::string::npos;
}

// The slashes must be in the first two columns; an indented comment is rejected.
bool isComment(const std::string &line)
{
    return line.compare(0, 2, "//") == 0;
}

} // namespace

bool vyr_scene_parse_text(vyrScene *scene, const std::string &text, std::string &error)
{
    size_t start = 0;
    int number = 1;
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string::npos)
            end = text.size();
        const std::string line = text.substr(start, end - start);
        if (!isBlank(line) && !isComment(line)) {
            error = "unsupported scene body at line " + std::to_string(number);
            return false;
        }
        start = end + 1;
        ++number;
    }
    return true;
}
