// A file the user keeps, written beside its final name and moved over it
// only once it is complete, so a failed write never destroys the old file.
// The temporary is created exclusively under a name nobody can guess, never
// through a link; a final name that is a link is not replaced.
#pragma once

#include <cstdio>
#include <string>

#include <sys/types.h>

class vyrTemp_file {
public:
    enum Link_policy {
        // A link at the final name is refused: nothing is written.
        refuse_link,
        // A link at the final name is the user's: the file it ends at is
        // replaced, in that file's folder, and the link stays.
        write_through_link,
    };

    // Creates a fresh temporary in the folder of `path` and, with a stdio
    // mode, opens a stream on it. Without a mode only the descriptor is
    // open, for writers that open files by name themselves (see
    // open_name). Removes the temporaries earlier writers of the same name
    // left behind.
    explicit vyrTemp_file(const std::string &path, const char *mode = nullptr, Link_policy links = refuse_link);
    // An uncommitted file is removed.
    ~vyrTemp_file();
    vyrTemp_file(const vyrTemp_file &) = delete;
    vyrTemp_file &operator=(const vyrTemp_file &) = delete;

    bool is_open() const { return m_fd >= 0; }
    FILE *file() const { return m_file; }
    int fd() const { return m_fd; }
    // The name asked for, and the file that commit replaces (the end of
    // its link with write_through_link, else the same).
    const std::string &path() const { return m_path; }
    const std::string &target() const { return m_target; }
    const std::string &temp_path() const { return m_temp; }
    // The name by which a writer that opens files itself reaches the
    // temporary: the process's own entry for the open descriptor, which no
    // change in the folder can redirect.
    const std::string &open_name() const { return m_open_name; }
    // The C library's error number of the failed create, write, close or
    // rename; ELOOP when the final name is a link that is not replaced.
    int error() const { return m_error; }
    // True when the final name is a link, which is not replaced.
    bool link_refused() const { return m_link_refused; }
    // The failure in words, naming the file.
    std::string error_text() const;
    // With sync (the default), commit puts the data on the disk before the
    // rename and the folder's new entry after it: a crash at any moment then
    // leaves the old file or the new one, whole.
    void set_sync(bool on) { m_sync = on; }
    // The permissions the file gets at commit; by default those of the
    // file it replaces, or what the umask leaves of 0666 for a new one.
    void set_mode(mode_t mode)
    {
        m_mode = mode;
        m_mode_set = true;
    }

    // Closes the file (when open) and renames it over the final name. False
    // (the final name untouched, the temporary removed) when a write, the
    // close or the rename failed; `close_failed` then tells whether the data
    // never fully reached the file.
    bool commit(bool *close_failed = nullptr);
    // Closes and removes the temporary file.
    void discard();

    // Removes the temporary files of `path` that processes which no longer
    // run left behind (a writer killed before its commit); those of a
    // running process, and anything that is not a plain file of this user,
    // stay. Returns how many went.
    static int remove_stale(const std::string &path);

private:
    bool refuse_if_link();

    std::string m_path;
    std::string m_target;
    std::string m_temp;
    std::string m_open_name;
    FILE *m_file = nullptr;
    int m_fd = -1;
    int m_error = 0;
    mode_t m_mode = 0;
    bool m_mode_set = false;
    bool m_link_refused = false;
    bool m_follow = false;
    bool m_done = false;
    bool m_sync = true;
};
