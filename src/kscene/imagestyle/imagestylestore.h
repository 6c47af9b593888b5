// Every engine-side style of the open scene, with the current style id.
// One mutex serialises the user interface, the event handling and the
// style output driver on the render thread.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

#include "kscene/imagestyle/imagestyle.h"

namespace vyr {

class ImageStyleStore {
public:
    // Every operation gives up (and fails) when the lock is not free
    // within this time.
    static constexpr int kLockSeconds = 10;

    // False for id -1, type None or an id already present.
    bool addStyle(int32_t type, int32_t id);
    bool setStyleRecord(int32_t id, const ImageStyleData &record);
    bool styleRecord(int32_t id, ImageStyleData &record) const;
    // False for an unknown or deleted style; current stays then.
    bool setCurrent(int32_t id);
    int32_t current() const;
    // Deleted styles count.
    bool isEmpty() const;
    bool contains(int32_t id) const;
    // Ids of the styles that are not deleted.
    std::vector<int32_t> ids() const;
    // visitor(style, is current) for each style in order until it gives
    // false; the lock is held throughout.
    void forEach(const std::function<bool(ImageStyle &, bool)> &visitor);
    bool buildGraph(StyleGraphContext &context) const;

private:
    class Lock;
    ImageStyle *find(int32_t id) const;

    mutable std::mutex m_mutex;
    int32_t m_current = -1;
    std::vector<std::unique_ptr<ImageStyle>> m_styles;
};

} // namespace vyr
