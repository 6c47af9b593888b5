// A set kept as a sorted vector without duplicates: cheap to fill with a
// few small values and to walk in order.
#pragma once

#include <algorithm>
#include <cstddef>
#include <functional>
#include <vector>

namespace vyr {

template <class T, class Less = std::less<T>>
class SortedSet {
public:
    using const_iterator = typename std::vector<T>::const_iterator;

    void reserve(size_t n) { m_values.reserve(n); }
    // False when the value was already there.
    bool insert(const T &value)
    {
        const auto at = std::lower_bound(m_values.begin(), m_values.end(), value, Less());
        if (at != m_values.end() && !Less()(value, *at))
            return false;
        m_values.insert(at, value);
        return true;
    }
    bool contains(const T &value) const
    {
        return std::binary_search(m_values.begin(), m_values.end(), value, Less());
    }

    size_t size() const { return m_values.size(); }
    bool empty() const { return m_values.empty(); }
    const_iterator begin() const { return m_values.begin(); }
    const_iterator end() const { return m_values.end(); }
    const std::vector<T> &values() const { return m_values; }

private:
    std::vector<T> m_values;
};

} // namespace vyr
