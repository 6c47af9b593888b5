// A file the user keeps, written beside its final name and moved over it
// only once it is complete, so a failed write never destroys the old file.
#pragma once

#include <cstdio>
#include <string>

class vyrTemp_file {
public:
    // Opens a fresh file in the folder of `path` with the stdio mode. Without
    // a mode only the temporary name is reserved, for writers that open
    // files by name themselves.
    explicit vyrTemp_file(const std::string &path, const char *mode = nullptr);
    // An uncommitted file is removed.
    ~vyrTemp_file();
    vyrTemp_file(const vyrTemp_file &) = delete;
    vyrTemp_file &operator=(const vyrTemp_file &) = delete;

    bool is_open() const { return m_file != nullptr; }
    FILE *file() const { return m_file; }
    const std::string &path() const { return m_path; }
    const std::string &temp_path() const { return m_temp; }
    // The C library's error number of the failed write, close or rename.
    int error() const { return m_error; }
    // With sync, commit puts the data on the disk before the rename and the
    // folder's new entry after it: a crash at any moment then leaves the old
    // file or the new one, whole.
    void set_sync(bool on) { m_sync = on; }

    // Closes the file (when open) and renames it over the final name. False
    // (the final name untouched, the temporary removed) when a write, the
    // close or the rename failed; `close_failed` then tells whether the data
    // never fully reached the file.
    bool commit(bool *close_failed = nullptr);
    // Closes and removes the temporary file.
    void discard();

    // Removes the temporary files of `path` that processes which no longer
    // run left behind (a writer killed before its commit); those of a
    // running process stay. Returns how many went.
    static int remove_stale(const std::string &path);

private:
    std::string m_path;
    std::string m_temp;
    FILE *m_file = nullptr;
    int m_error = 0;
    bool m_done = false;
    bool m_sync = false;
};
