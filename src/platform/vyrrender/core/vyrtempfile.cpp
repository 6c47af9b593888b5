#include "vyrrender/core/vyrtempfile.h"

#include <atomic>
#include <cerrno>
#include <cstdio>

#include <unistd.h>

namespace {

std::string tempName(const std::string &path)
{
    static std::atomic<unsigned> counter{0};
    return path + ".~" + std::to_string(::getpid()) + "." + std::to_string(counter.fetch_add(1)) + ".tmp";
}

} // namespace

vyrTemp_file::vyrTemp_file(const std::string &path, const char *mode) : m_path(path), m_temp(tempName(path))
{
    if (mode) {
        m_file = std::fopen(m_temp.c_str(), mode);
        if (!m_file)
            m_error = errno;
    }
}

vyrTemp_file::~vyrTemp_file()
{
    discard();
}

bool vyrTemp_file::commit(bool *close_failed)
{
    if (close_failed)
        *close_failed = false;
    if (m_done)
        return false;
    m_done = true;
    if (m_file) {
        errno = 0;
        const bool written = std::fflush(m_file) == 0 && !std::ferror(m_file);
        if (!written)
            m_error = errno;
        const bool closed = std::fclose(m_file) == 0;
        if (!closed && m_error == 0)
            m_error = errno;
        m_file = nullptr;
        if (!written || !closed) {
            if (close_failed)
                *close_failed = true;
            std::remove(m_temp.c_str());
            return false;
        }
    }
    if (std::rename(m_temp.c_str(), m_path.c_str()) != 0) {
        m_error = errno;
        std::remove(m_temp.c_str());
        return false;
    }
    return true;
}

void vyrTemp_file::discard()
{
    if (m_file) {
        std::fclose(m_file);
        m_file = nullptr;
    }
    if (!m_done) {
        m_done = true;
        std::remove(m_temp.c_str());
    }
}
