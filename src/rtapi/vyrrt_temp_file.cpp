/*
 * Output goes to a uniquely named sibling of the target, and commit() flushes, closes and renames
 * it into place. A null m_file means nothing is left to clean up, so the destructor's discard()
 * does nothing after a commit.
 */
#include "rtapi/vyrrt_temp_file.h"

#include <atomic>
#include <cstdio>

#include <unistd.h>

namespace {

std::string tempName(const std::string &path)
{
    static std::atomic<unsigned> counter{0};
    // The pid separates processes and the counter separates objects within one: a.png in process
    // 42 first gives a.png.~42.0.tmp.
    return path + ".~" + std::to_string(::getpid()) + "." + std::to_string(counter.fetch_add(1)) + ".tmp";
}

} // namespace

vyrRT_temp_file::vyrRT_temp_file(const std::string &path, const char *mode) : m_path(path), m_temp(tempName(path))
{
    m_file = std::fopen(m_temp.c_str(), mode);
}

vyrRT_temp_file::~vyrRT_temp_file()
{
    discard();
}

bool vyrRT_temp_file::commit(bool *close_failed)
{
    if (close_failed)
        *close_failed = false;
    if (!m_file)
        return false;
    // ferror() catches an earlier failed write that a successful flush would not report.
    const bool written = std::fflush(m_file) == 0 && !std::ferror(m_file);
    const bool closed = std::fclose(m_file) == 0;
    m_file = nullptr;
    if (!written || !closed) {
        if (close_failed)
            *close_failed = true;
        std::remove(m_temp.c_str());
        return false;
    }
    if (std::rename(m_temp.c_str(), m_path.c_str()) != 0) {
        std::remove(m_temp.c_str());
        return false;
    }
    return true;
}

void vyrRT_temp_file::discard()
{
    if (!m_file)
        return;
    std::fclose(m_file);
    m_file = nullptr;
    std::remove(m_temp.c_str());
}
