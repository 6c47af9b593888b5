/*
 * Guards the list of styles and the current id with one mutex: an operation takes a Lock, looks
 * the style up with find(), and works on it before the lock goes out of scope. A lock not obtained
 * counts like a missing style, so the caller gets the operation's failure value. The mutex is not
 * recursive, so find() takes no lock and the operations never call one another.
 */
#include "kscene/imagestyle/imagestylestore.h"

#include <chrono>
#include <thread>

#include "vyrrender/core/vyrrender.h"

namespace vyr {

// Polls instead of a timed wait: the timed lock of the C++ library goes
// through a call the thread checkers do not know.
class ImageStyleStore::Lock {
public:
    explicit Lock(std::mutex &mutex) : m_mutex(mutex)
    {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(kLockSeconds);
        // try_lock() runs before the clock is read, so a free mutex is taken at the first attempt
        // without sleeping.
        while (!(m_owns = m_mutex.try_lock()) && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::microseconds(100));
        if (!m_owns)
            vyr_critical("Image style store is busy, giving up\n");
    }
    ~Lock()
    {
        // Unlocking a mutex this thread does not own is undefined behaviour, hence the test.
        if (m_owns)
            m_mutex.unlock();
    }
    Lock(const Lock &) = delete;
    Lock &operator=(const Lock &) = delete;
    explicit operator bool() const { return m_owns; }

private:
    std::mutex &m_mutex;
    bool m_owns = false;
};

// The caller must hold m_mutex. Deleted styles are found too.
ImageStyle *ImageStyleStore::find(int32_t id) const
{
    for (const auto &style : m_styles)
        if (style->id() == id)
            return style.get();
    return nullptr;
}

bool ImageStyleStore::addStyle(int32_t type, int32_t id)
{
    Lock lock(m_mutex);
    // A deleted style still occupies its id, so that id cannot be added again.
    if (!lock || id == -1 || type == ImageStyleNone || find(id))
        return false;
    // Any type other than none and basic becomes a filmic style.
    if (type == ImageStyleBasic)
        m_styles.push_back(std::make_unique<BasicStyle>(id));
    else
        m_styles.push_back(std::make_unique<FilmicStyle>(id));
    return true;
}

bool ImageStyleStore::setStyleRecord(int32_t id, const ImageStyleData &record)
{
    Lock lock(m_mutex);
    ImageStyle *style = lock ? find(id) : nullptr;
    return style && style->readRecord(record);
}

bool ImageStyleStore::styleRecord(int32_t id, ImageStyleData &record) const
{
    Lock lock(m_mutex);
    ImageStyle *style = lock ? find(id) : nullptr;
    if (!style)
        return false;
    style->writeRecord(record);
    return true;
}

bool ImageStyleStore::setCurrent(int32_t id)
{
    Lock lock(m_mutex);
    ImageStyle *style = lock ? find(id) : nullptr;
    if (!style || style->deleted())
        return false;
    m_current = id;
    return true;
}

int32_t ImageStyleStore::current() const
{
    Lock lock(m_mutex);
    return lock ? m_current : -1;
}

bool ImageStyleStore::isEmpty() const
{
    Lock lock(m_mutex);
    return !lock || m_styles.empty();
}

bool ImageStyleStore::contains(int32_t id) const
{
    Lock lock(m_mutex);
    return lock && find(id) != nullptr;
}

std::vector<int32_t> ImageStyleStore::ids() const
{
    std::vector<int32_t> ids;
    Lock lock(m_mutex);
    if (!lock)
        return ids;
    for (const auto &style : m_styles)
        if (!style->deleted())
            ids.push_back(style->id());
    return ids;
}

// The visitor must not call back into the store: this thread already owns the mutex.
void ImageStyleStore::forEach(const std::function<bool(ImageStyle &, bool)> &visitor)
{
    Lock lock(m_mutex);
    if (!lock)
        return;
    for (const auto &style : m_styles)
        if (!visitor(*style, style->id() == m_current))
            return;
}

bool ImageStyleStore::buildGraph(StyleGraphContext &context) const
{
    Lock lock(m_mutex);
    ImageStyle *style = lock ? find(context.styleId) : nullptr;
    if (!style || !context.graph)
        return false;
    // Cleared first, so an output left from an earlier build cannot pass for this one's.
    context.output = nullptr;
    return style->buildGraph(context) && context.output != nullptr;
}

} // namespace vyr
