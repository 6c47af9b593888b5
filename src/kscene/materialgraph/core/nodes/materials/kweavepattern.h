// The weave of a cloth: a repeating grid of crossings, each telling which
// thread lies on top (0 the warp, the vertical thread; 1 the weft). Cells
// are stored row by row; every access wraps around the grid. Its array form
// is [width, height, cells...], as the cloth shader's "weave" holds it.
#pragma once

#include <cstdint>
#include <vector>

#include <QtCore/QString>

namespace vyrMaterialGraph {

class KWeavePattern {
public:
    // Thread counts the pattern keeps: those the weave window offers.
    static constexpr int kMaxThreads = 100;

    KWeavePattern() = default;
    KWeavePattern(int width, int height);

    int width() const { return m_width; }
    int height() const { return m_height; }
    bool isEmpty() const { return m_cells.empty(); }

    // False, changing nothing, for fewer than 2 entries, a width or height
    // not in 1..kMaxThreads, or fewer than width x height + 2 entries.
    bool fromArray(const int32_t *values, size_t count);
    bool fromArray(const std::vector<int32_t> &values) { return fromArray(values.data(), values.size()); }
    std::vector<int32_t> toArray() const;

    // Wrapping; 0 on an empty pattern, where setting does nothing.
    int cell(int x, int y) const;
    void setCell(int x, int y, int value);
    void toggle(int x, int y);
    // All cells 0 at the new size, each side capped at kMaxThreads; nothing
    // for a side below 1.
    void resize(int width, int height);

    // One line per row from the top: "|" for 1, "x" for 0.
    QString toText() const;

    bool operator==(const KWeavePattern &other) const
    {
        return m_width == other.m_width && m_height == other.m_height && m_cells == other.m_cells;
    }

private:
    size_t index(int x, int y) const;

    int m_width = 0;
    int m_height = 0;
    std::vector<int32_t> m_cells;
};

} // namespace vyrMaterialGraph
