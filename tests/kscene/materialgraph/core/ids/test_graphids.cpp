// Node and edge ids: counters, meta types, stream and debug forms.
#include <gtest/gtest.h>

#include <sstream>

#include <QtCore/QDataStream>
#include <QtCore/QVariant>

#include "kscene/materialgraph/core/qtmessages.h"
#include "kscene//materialgraph/core/ids/graphid.h"

using vyrMaterialGraph::EdgeId;
using vyrMaterialGraph::NodeId;

namespace {

TEST(GraphIds, CountersNeverRepeat)
{
    // The counters are shared by the whole process, so the test can only rely on the distance
    // between two ids and on numbers starting at 1.
    const NodeId a = NodeId::next();
    const NodeId b = NodeId::next();
    const EdgeId e = EdgeId::next();
    EXPECT_GE(a.value, 1);
    EXPECT_EQ(b.value, a.value + 1);
    EXPECT_GE(e.value, 1);
    EXPECT_FALSE(NodeId().isValid());
    EXPECT_NE(NodeId(), a);
    EXPECT_EQ(qHash(NodeId(7)), qHash(NodeId(7)));
}

TEST(GraphIds, StreamHoldsOneSigned32BitInteger)
{
    QByteArray bytes;
    {
        QDataStream out(&bytes, QIODevice::WriteOnly);
        out << NodeId(-2) << EdgeId(0x01020304);
    }
    // QDataStream writes big-endian by default: -2 becomes fffffffe in two's complement, and the
    // edge id follows with its bytes in reading order.
    EXPECT_EQ(bytes, QByteArray::fromHex("fffffffe01020304"));
    QDataStream in(&bytes, QIODevice::ReadOnly);
    NodeId n;
    EdgeId e;
    in >> n >> e;
    EXPECT_EQ(n, NodeId(-2));
    EXPECT_EQ(e, EdgeId(0x01020304));
}

TEST(GraphIds, DebugFormLeavesTheStreamWithoutBlanks)
{
    QString text;
    // QDebug puts a blank after each item by default. Writing an id switches that off for the rest
    // of the statement, so "does" follows the closing bracket directly.
    QDebug(&text) << "Node with id" << NodeId(7) << "does not exists";
    EXPECT_EQ(text, QStringLiteral("Node with id NodeId(7)does not exists"));
    text.clear();
    QDebug(&text) << EdgeId(12);
    EXPECT_EQ(text, QStringLiteral("EdgeId(12)"));
    std::ostringstream out;
    out << NodeId(12) << " " << EdgeId(3);
    EXPECT_EQ(out.str(), "NodeId(12) EdgeId(3)");
}

TEST(GraphIds, MetaTypes)
{
    EXPECT_STREQ(QMetaType::typeName(qMetaTypeId<NodeId>()), "vyrMaterialGraph::NodeId");
    EXPECT_STREQ(QMetaType::typeName(qMetaTypeId<EdgeId>()), "vyrMaterialGraph::EdgeId");
    const QVariant v = QVariant::fromValue(NodeId(5));
    EXPECT_EQ(v.value<NodeId>(), NodeId(5));
    // A QVariant made from a type and a null data pointer holds a default-constructed value of it.
    EXPECT_EQ(QVariant(qMetaTypeId<EdgeId>(), nullptr).value<EdgeId>(), EdgeId());
}

} // namespace
