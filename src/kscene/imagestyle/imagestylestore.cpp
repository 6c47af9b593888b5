#include "kscene/imagestyle/imagestylestore.h"

#include <chrono>

#include "vyrrender/vyrrender.h"

namespace vyr {

class ImageStyleStore::Lock {
public:
    explicit Lock(std::timed_mutex &mutex) : m_lock(mutex, std::chrono::seconds(kLockSeconds))
    {
        if (!m_lock.owns_lock())
            vyr_critical("Image style store is busy, giving up\n");
    }
    explicit operator bool() const { return m_lock.owns_lock(); }

private:
    std::unique_lock<std::timed_mutex> m_lock;
};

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
    if (!lock || id == -1 || type == ImageStyleNone || find(id))
        return false;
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
    context.output = nullptr;
    return style->buildGraph(context) && context.output != nullptr;
}

} // namespace vyr
