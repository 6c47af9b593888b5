/*
 * Holds the weave in one row-major vector and sends single reads and writes through a wrapping
 * index, so coordinates beyond the grid, negative ones included, land on a cell. Loading, setting
 * and resizing leave only 0 or 1 in the cells, which the comparison and toggle rely on.
 */
#include "kscene/materialgraph/core/nodes/materials/kweavepattern.h"

#include <algorithm>

namespace vyrMaterialGraph {

namespace {

// The remainder of a negative number is not positive in C++: -1 % 4 is -1, which becomes 3 here.
int wrap(int v, int n)
{
    const int r = v % n;
    return r < 0 ? r + n : r;
}

} // namespace

KWeavePattern::KWeavePattern(int width, int height) { resize(width, height); }

bool KWeavePattern::fromArray(const int32_t *values, size_t count)
{
    if (!values || count < 2)
        return false;
    const int32_t w = values[0], h = values[1];
    if (w < 1 || h < 1 || w > kMaxThreads || h > kMaxThreads)
        return false;
    const uint64_t cells = uint64_t(w) * uint64_t(h);
    // The sides are at most 100 by now, so the sum cannot overflow. Surplus entries are accepted
    // and ignored.
    if (uint64_t(count) < cells + 2)
        return false;
    m_width = w;
    m_height = h;
    m_cells.assign(values + 2, values + 2 + cells);
    for (int32_t &c : m_cells)
        c = c != 0 ? 1 : 0;
    return true;
}

std::vector<int32_t> KWeavePattern::toArray() const
{
    std::vector<int32_t> out{m_width, m_height};
    out.insert(out.end(), m_cells.begin(), m_cells.end());
    return out;
}

size_t KWeavePattern::index(int x, int y) const
{
    return size_t(m_width) * size_t(wrap(y, m_height)) + size_t(wrap(x, m_width));
}

int KWeavePattern::cell(int x, int y) const { return isEmpty() ? 0 : m_cells[index(x, y)]; }

void KWeavePattern::setCell(int x, int y, int value)
{
    if (!isEmpty())
        m_cells[index(x, y)] = value != 0 ? 1 : 0;
}

void KWeavePattern::toggle(int x, int y) { setCell(x, y, cell(x, y) == 0 ? 1 : 0); }

// The old weave is not carried over, even when the size stays the same.
void KWeavePattern::resize(int width, int height)
{
    if (width < 1 || height < 1)
        return;
    m_width = std::min(width, kMaxThreads);
    m_height = std::min(height, kMaxThreads);
    m_cells.assign(size_t(m_width) * size_t(m_height), 0);
}

QString KWeavePattern::toText() const
{
    QString text;
    for (int y = 0; y < m_height; ++y) {
        for (int x = 0; x < m_width; ++x)
            text += cell(x, y) ? QLatin1Char('|') : QLatin1Char('x');
        text += QLatin1Char('\n');
    }
    return text;
}

} // namespace vyrMaterialGraph
