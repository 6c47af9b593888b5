// A file the user keeps, written beside its final name and moved over it
// only once it is complete, so a failed write never destroys the old file.
#pragma once

#include <cstdio>
#include <string>

class vyrRT_temp_file {
public:
    // Opens a fresh file in the folder of `path` with the stdio mode.
    vyrRT_temp_file(const std::string &path, const char *mode);
    // An uncommitted file is removed.
    ~vyrRT_temp_file();
    vyrRT_temp_file(const vyrRT_temp_file &) = delete;
    vyrRT_temp_file &operator=(const vyrRT_temp_file &) = delete;

    bool is_open() const { return m_file != nullptr; }
    FILE *file() const { return m_file; }
    const std::string &path() const { return m_path; }

    // Closes the file and renames it over the final name. False (the final
    // name untouched, the temporary removed) when a write, the close or the
    // rename failed; `close_failed` then tells whether the data never fully
    // reached the file.
    bool commit(bool *close_failed = nullptr);
    // Closes and removes the temporary file.
    void discard();

private:
    std::string m_path;
    std::string m_temp;
    FILE *m_file = nullptr;
};
