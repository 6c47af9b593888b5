#include "vyrrender/pt/ptframeexchange.h"

#include <utility>

namespace vyr::pt {

void FrameExchange::publish()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    std::swap(m_backFloat, m_frontFloat);
    std::swap(m_back8, m_front8);
    m_newFloat = m_new8 = true;
    ++m_published;
}

bool FrameExchange::take(FloatFrame &out)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    if (!m_newFloat)
        return false;
    std::swap(out, m_frontFloat);
    m_newFloat = false;
    return true;
}

bool FrameExchange::take(Frame8 &out)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    if (!m_new8)
        return false;
    std::swap(out, m_front8);
    m_new8 = false;
    return true;
}

uint64_t FrameExchange::published() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_published;
}

}  // namespace vyr::pt
