// Names of the nodes and edges of material graphs. Values come from two
// process-wide counters that start at 1 and never repeat, so an id stays
// unique across every graph for the whole run; 0 means no node or edge.
// Ids live only as long as the process: files never hold them.
#pragma once

#include <cstdint>
#include <ostream>

#include <QtCore/QDataStream>
#include <QtCore/QDebug>
#include <QtCore/QHashFunctions>
#include <QtCore/QMetaType>

namespace vyrMaterialGraph {

namespace detail {
struct NodeTag {
    static constexpr const char *prefix = "NodeId(";
};
struct EdgeTag {
    static constexpr const char *prefix = "EdgeId(";
};
} // namespace detail

template <typename Tag> struct GraphId {
    int32_t value = 0;

    constexpr GraphId() = default;
    constexpr explicit GraphId(int32_t v) : value(v) {}

    // The counter's present value; the counter then moves on. Graph editing
    // runs on the GUI thread only, so the counter needs no lock.
    static GraphId next();

    constexpr bool isValid() const { return value != 0; }
    constexpr bool operator==(GraphId o) const { return value == o.value; }
    constexpr bool operator!=(GraphId o) const { return value != o.value; }
    constexpr bool operator<(GraphId o) const { return value < o.value; }
};

using NodeId = GraphId<detail::NodeTag>;
using EdgeId = GraphId<detail::EdgeTag>;
template <> NodeId NodeId::next();
template <> EdgeId EdgeId::next();

template <typename Tag> inline uint qHash(GraphId<Tag> id, uint seed = 0) { return ::qHash(id.value, seed); }

// One signed 32-bit integer in the stream's byte order.
template <typename Tag> inline QDataStream &operator<<(QDataStream &out, GraphId<Tag> id)
{
    return out << qint32(id.value);
}
template <typename Tag> inline QDataStream &operator>>(QDataStream &in, GraphId<Tag> &id)
{
    qint32 v = 0;
    in >> v;
    id.value = v;
    return in;
}

// "NodeId(7)". The stream is left without blanks, so what the caller writes
// next follows the parenthesis directly.
template <typename Tag> inline QDebug operator<<(QDebug dbg, GraphId<Tag> id)
{
    dbg.nospace() << Tag::prefix << id.value << ")";
    return dbg;
}
template <typename Tag> inline std::ostream &operator<<(std::ostream &out, GraphId<Tag> id)
{
    return out << Tag::prefix << id.value << ")";
}

} // namespace vyrMaterialGraph

Q_DECLARE_METATYPE(vyrMaterialGraph::NodeId)
Q_DECLARE_METATYPE(vyrMaterialGraph::EdgeId)
