// Drops onto a material graph and onto one parameter of a node: which drags
// are taken, where dropped files make their nodes, how a texture dragged
// off a parameter moves, links or copies, what a payload cut short does,
// and which materials a drop of several imports.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <map>

#include <QtCore/QDataStream>
#include <QtCore/QMimeData>
#include <QtCore/QTemporaryDir>
#include <QtCore/QUrl>
#include <QtGui/QDropEvent>
#include <QtGui/QImage>

#include "kscene/materialgraph/core/graph/kmaterialnode.h"
#include "kscene/materialgraph/core/graph/kshaderedge.h"
#include "kscene/materialgraph/core/graph/kshadergraph.h"
#include "kscene/materialgraph/core/types/kshadertype.h"
#include "kscene/materialgraph/ui/drop/internaltexturepayload.h"
#include "kscene/materialgraph/ui/drop/kgraphdrophandler.h"
#include "kscene/materialgraph/ui/drop/materialdragpayload.h"
#include "kscene/materialgraph/ui/editors/kparameteredit.h"
#include "kscene/materialgraph/core/filetexturenode.h"
#include "vyrcore/kmimetypes.h"
#include "pagesfixture.h"

using namespace vyrMaterialGraph;

namespace {

// Each text goes out in QDataStream's QString form: a 32-bit byte count, then two bytes for each
// UTF-16 unit, so "1" takes 4 + 2 = 6 bytes. No entry count is written ahead, so a reader finds
// the end of the list only by running out of bytes. The cut positions in the tests below rest on
// this layout.
QByteArray streamed(const QStringList &texts)
{
    QByteArray bytes;
    QDataStream out(&bytes, QIODevice::WriteOnly);
    for (const QString &t : texts)
        out << t;
    return bytes;
}

// The result carries this one format only, so a handler's answer can't come from a second format
// in the same drag. The caller owns it and keeps it alive while a handler or an event uses the
// pointer.
std::unique_ptr<QMimeData> mimeOf(const char *kind, const QByteArray &bytes)
{
    auto data = std::make_unique<QMimeData>();
    data->setData(QLatin1String(kind), bytes);
    return data;
}

// Each test starts from graph 0 with a glass node, a bump-to-roughness node and a texture node
// that already feeds the surface's diffuse. That edge is what dragged() describes and what a move
// takes away.
class DropHandler : public materialgraphtest::PagesFixture {
protected:
    void SetUp() override
    {
        // The base set-up has to come first, since the graph fetched next belongs to the fixture.
        // A fatal assertion in here also keeps the test body from running, so the tests use g and
        // the three node ids without checking them again.
        PagesFixture::SetUp();
        ASSERT_TRUE(m_dir.isValid());
        g = graph(0);
        ASSERT_NE(g, nullptr);
        glass = g->createNodeOfType(QStringLiteral("vyr_glass_simple"));
        roughness = g->createNodeOfType(QStringLiteral("vyr_bump2roughness"));
        texture = g->createNodeOfType(QStringLiteral("vyr_occlusion_tex"));
        ASSERT_TRUE(glass.isValid());
        ASSERT_TRUE(roughness.isValid());
        ASSERT_TRUE(texture.isValid());
        ASSERT_TRUE(g->connect(texture, g->surfaceNodeId(), QStringLiteral("diffuse"), -1).isValid());
    }
    // QImage picks the file format from the name's suffix, so the name needs one it can write,
    // such as ".png". The check is an EXPECT because the ASSERT macros return without a value and
    // can't stand in a function that returns a path.
    QString writeImage(const QString &name)
    {
        QImage image(4, 4, QImage::Format_RGB32);
        image.fill(Qt::gray);
        const QString path = m_dir.filePath(name);
        EXPECT_TRUE(image.save(path));
        return path;
    }
    // The cube's diffuse texture dragged off its parameter.
    InternalTexturePayload dragged(qint64 material = 0) const
    {
        // Material 0 matches graph(0), so by default the drag reads as one within the same
        // material. With another number the node ids stay the same and only their origin changes,
        // which is enough to turn the payload into a foreign one.
        InternalTexturePayload p;
        p.materialId = material;
        p.parameter = QStringLiteral("diffuse");
        p.ownerNode = g->surfaceNodeId();
        p.textureNode = texture;
        return p;
    }
    // Returns the nodes that are in the graph now but not in the earlier list. They are sorted by
    // id so that the result doesn't depend on the order of nodeIds(). Tests that match made[i]
    // with files[i] rely on later nodes getting higher ids.
    QList<NodeId> newNodes(const QList<NodeId> &before) const
    {
        QList<NodeId> out;
        for (NodeId id : g->nodeIds())
            if (!before.contains(id))
                out << id;
        std::sort(out.begin(), out.end(), [](NodeId a, NodeId b) { return a.value < b.value; });
        return out;
    }

    // The directory and the images in it are removed when the fixture is destroyed, so the paths
    // stay good for the whole test.
    QTemporaryDir m_dir;
    KShaderGraph *g = nullptr;
    NodeId glass, roughness, texture;
    materialgraphtest::FileTextureNodeType m_textureNodes;
};

// Every payload in the table is tried on six targets with canDrop() alone, which leaves the graph
// unchanged from one case to the next. The last part then removes an edge and looks at the one
// answer that depends on it.
TEST_F(DropHandler, WhatADropMayCarryOntoAParameterOrTheGraph)
{
    const QString image = writeImage(QStringLiteral("wood.png"));
    const QString other = writeImage(QStringLiteral("bark.png"));
    // Creating a node and deleting it gives an id that looks valid but finds nothing, unlike the
    // default NodeId that stands for the whole graph.
    const NodeId gone = g->createNodeOfType(QStringLiteral("vyr_noise"));
    g->deleteNode(gone);
    ASSERT_EQ(g->findNode(gone), nullptr);

    using Make = std::function<std::unique_ptr<QMimeData>()>;
    // Returns a maker, not the data, so that the table can be copied although QMimeData can't. The
    // inner lambda captures the list by value, because the parameter is gone by the time the maker
    // is called.
    auto urls = [](const QStringList &files) -> Make {
        return [files] {
            auto data = std::make_unique<QMimeData>();
            QList<QUrl> list;
            for (const QString &f : files)
                list << QUrl::fromLocalFile(f);
            data->setUrls(list);
            return data;
        };
    };
    // Only the pointer to the format name is kept, so the name must outlive the table, as the
    // constants and literals passed here do. The bytes are captured by value.
    auto kind = [](const char *k, const QByteArray &bytes) -> Make { return [k, bytes] { return mimeOf(k, bytes); }; };
    const QByteArray material = streamed({QStringLiteral("1")});
    // This payload and the next name the same parameter and the same nodes. They differ only in
    // the material number, 0 for this graph and 2 for another, so any difference between their
    // rows comes from that number.
    const QByteArray sameTexture = dragged(0).encode();
    const QByteArray otherTexture = dragged(2).encode();

    // Targets, in column order: the glass colour (takes input), the glass
    // index of refraction (takes none), the bump-to-roughness input (a
    // material input), a node that is gone, a parameter the node lacks, and
    // the whole graph. Each column: Y accepted, N refused.
    struct Case {
        const char *what;
        Make data;
        Qt::DropAction action;
        const char *expected;
    };
    // Read a row by column: "YNYNNY" for texture files means yes on the colour, no on the index of
    // refraction, yes on the material input, no on the deleted node and the unknown parameter, yes
    // on the graph. The text and volume files named here are never created, so their answers can't
    // depend on the file being there.
    const Case cases[] = {
        {"shader type", kind(KMimeTypes::SHADER_TYPE, streamed({QStringLiteral("vyr_noise")})), Qt::CopyAction, "YYYNNY"},
        {"texture files", kind(KMimeTypes::TEXTURE, KMimeTypes::encodeTextures({image})), Qt::CopyAction, "YNYNNY"},
        {"one url, not an image", urls({m_dir.filePath(QStringLiteral("notes.txt"))}), Qt::CopyAction, "YYYNNN"},
        {"one image url", urls({image}), Qt::CopyAction, "YYYNNY"},
        {"two image urls", urls({image, other}), Qt::CopyAction, "NNNNNY"},
        {"an image and a text url", urls({image, m_dir.filePath(QStringLiteral("notes.txt"))}), Qt::CopyAction, "NNNNNY"},
        {"one volume url", urls({m_dir.filePath(QStringLiteral("smoke.vdb"))}), Qt::CopyAction, "YYYNNY"},
        {"material", kind(KMimeTypes::MATERIAL, material), Qt::CopyAction, "NNYNNY"},
        {"project material", kind(KMimeTypes::INPROJECT_MATERIAL, material), Qt::CopyAction, "NNNNNY"},
        {"materials", kind(KMimeTypes::MULTI_MATERIAL, material), Qt::CopyAction, "NNNNNY"},
        {"project materials", kind(KMimeTypes::MULTI_INPROJECT_MATERIAL, material), Qt::CopyAction, "NNNNNY"},
        {"own texture, linked", kind(KMimeTypes::INTERNAL_TEXTURE, sameTexture), Qt::LinkAction, "YNNNNN"},
        {"own texture, moved", kind(KMimeTypes::INTERNAL_TEXTURE, sameTexture), Qt::MoveAction, "YNNNNN"},
        {"other material's texture, copied", kind(KMimeTypes::INTERNAL_TEXTURE, otherTexture), Qt::CopyAction, "YYYNNY"},
        {"other material's texture, moved", kind(KMimeTypes::INTERNAL_TEXTURE, otherTexture), Qt::MoveAction, "NNNNNN"},
        {"other material's texture, linked", kind(KMimeTypes::INTERNAL_TEXTURE, otherTexture), Qt::LinkAction, "NNNNNN"},
        {"nothing known", kind("text/plain", "wood"), Qt::CopyAction, "NNNNNN"},
    };
    // The order must match the columns of the expected strings. The last entry, an invalid node
    // with no parameter name, is how setTarget() is told to aim at the graph as a whole.
    const std::pair<NodeId, QString> targets[] = {
        {glass, QStringLiteral("color")}, {glass, QStringLiteral("ior")},
        {roughness, QStringLiteral("shader")}, {gone, QStringLiteral("color")},
        {glass, QStringLiteral("no_such")}, {NodeId(), QString()},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        const std::unique_ptr<QMimeData> data = c.data();
        // The 6 is the number of targets and also the length of each expected string. A new target
        // needs all three changed together, or a column goes untested or is read past the end.
        for (int t = 0; t < 6; ++t) {
            // A new handler for each cell keeps an answer from leaning on the target or the drag
            // before it.
            KGraphDropHandler handler(g);
            handler.setTarget(targets[t].first, targets[t].second);
            EXPECT_EQ(handler.canDrop(data.get(), c.action), c.expected[t] == 'Y') << "target column " << t;
        }
    }
    // A move needs the edge it takes away.
    g->deleteEdge(g->findNode(g->surfaceNodeId())->inputEdge(QStringLiteral("diffuse"), -1)->id());
    KGraphDropHandler handler(g->findNode(glass), QStringLiteral("color"));
    const auto data = mimeOf(KMimeTypes::INTERNAL_TEXTURE, sameTexture);
    EXPECT_FALSE(handler.canDrop(data.get(), Qt::MoveAction));
    EXPECT_TRUE(handler.canDrop(data.get(), Qt::LinkAction));
}

TEST_F(DropHandler, FilesDroppedOnTheCanvasLandTwentyPixelsApartFromTheDropPoint)
{
    const QStringList files = {writeImage(QStringLiteral("a.png")), writeImage(QStringLiteral("b.png")),
                               writeImage(QStringLiteral("c.png"))};
    // Taken before the drop, so that newNodes() can tell the dropped nodes from those the graph
    // already had.
    const QList<NodeId> before = g->nodeIds();
    KGraphDropHandler handler(g);
    // The handler needs the position before drop(), since the first node is placed exactly there
    // and the others are stepped from it.
    handler.setDropPosition(QPointF(100, 50));
    const auto data = mimeOf(KMimeTypes::TEXTURE, KMimeTypes::encodeTextures(files));
    ASSERT_TRUE(handler.canDrop(data.get(), Qt::CopyAction));
    ASSERT_TRUE(handler.drop(data.get(), Qt::CopyAction));
    const QList<NodeId> made = newNodes(before);
    ASSERT_EQ(made.size(), 3);
    const QPointF expected[] = {{100, 50}, {120, 70}, {140, 90}};
    for (int i = 0; i < 3; ++i) {
        const KShaderNode *node = g->findNode(made[i]);
        EXPECT_EQ(node->position(), expected[i]) << i;
        EXPECT_EQ(node->type()->name(), QStringLiteral("__texture"));
        EXPECT_EQ(node->textureFile(), files[i]);
        EXPECT_TRUE(node->hasNoOutputEdges()) << "canvas drops stand unconnected";
    }
    // The handler's position has moved on by one step for each node made: 100 + 3 * 20 = 160 and
    // 50 + 3 * 20 = 110. That is where a fourth file would land, so a handler used for a second
    // drop carries on unless its position is set again.
    EXPECT_EQ(handler.position(), QPointF(160, 110));
}

// Files from outside: the images among them, in the order of the drop.
TEST_F(DropHandler, DroppedFileUrlsMakeNodesOfTheImagesAmongThem)
{
    const QString a = writeImage(QStringLiteral("a.png")), b = writeImage(QStringLiteral("b.png"));
    auto data = std::make_unique<QMimeData>();
    data->setUrls({QUrl::fromLocalFile(a), QUrl::fromLocalFile(m_dir.filePath(QStringLiteral("notes.txt"))),
                   QUrl::fromLocalFile(b)});
    const QList<NodeId> before = g->nodeIds();
    KGraphDropHandler handler(g);
    handler.setDropPosition(QPointF(100, 50));
    // The text file in the middle doesn't make the drop fail; it is passed over, and the two
    // images still get their nodes.
    ASSERT_TRUE(handler.drop(data.get(), Qt::CopyAction));
    const QList<NodeId> made = newNodes(before);
    ASSERT_EQ(made.size(), 2);
    EXPECT_EQ(g->findNode(made[0])->textureFile(), a);
    EXPECT_EQ(g->findNode(made[1])->textureFile(), b);
    // A skipped file uses up no step: b.png is third in the list but the second node made, so it
    // lies at 100 + 20, 50 + 20 and not at 140, 90.
    EXPECT_EQ(g->findNode(made[1])->position(), QPointF(120, 70));
}

// A parameter takes one source, so of the two files only a.png can feed the colour. sourceNode()
// follows the edge back from the parameter, which shows that the node was connected and not just
// created.
TEST_F(DropHandler, FilesDroppedOnAParameterFeedItTheFirstFile)
{
    const QStringList files = {writeImage(QStringLiteral("a.png")), writeImage(QStringLiteral("b.png"))};
    KGraphDropHandler handler(g->findNode(glass), QStringLiteral("color"));
    const auto data = mimeOf(KMimeTypes::TEXTURE, KMimeTypes::encodeTextures(files));
    ASSERT_TRUE(handler.drop(data.get(), Qt::CopyAction));
    const NodeId fed = g->sourceNode(glass, QStringLiteral("color"));
    ASSERT_TRUE(fed.isValid());
    EXPECT_EQ(g->findNode(fed)->textureFile(), files[0]);
    // An empty list does nothing.
    const auto none = mimeOf(KMimeTypes::TEXTURE, KMimeTypes::encodeTextures({}));
    EXPECT_FALSE(handler.drop(none.get(), Qt::CopyAction));
}

// The blocks share one graph and their order counts. The link needs the texture still on the
// diffuse, the move then takes it off, and the copy after that finds the diffuse free.
TEST_F(DropHandler, ATextureDraggedOffAParameterMovesLinksOrCopies)
{
    const NodeId surface = g->surfaceNodeId();
    const auto same = mimeOf(KMimeTypes::INTERNAL_TEXTURE, dragged(0).encode());
    {
        KGraphDropHandler link(g->findNode(glass), QStringLiteral("color"));
        ASSERT_TRUE(link.drop(same.get(), Qt::LinkAction));
        EXPECT_EQ(g->sourceNode(glass, QStringLiteral("color")), texture);
        EXPECT_EQ(g->sourceNode(surface, QStringLiteral("diffuse")), texture) << "linked: it feeds both";
    }
    {
        // A second glass node is needed, as the first one's colour is already fed by the link
        // above.
        const NodeId second = g->createNodeOfType(QStringLiteral("vyr_glass_simple"));
        KGraphDropHandler move(g->findNode(second), QStringLiteral("color"));
        ASSERT_TRUE(move.drop(same.get(), Qt::MoveAction));
        EXPECT_EQ(g->sourceNode(second, QStringLiteral("color")), texture);
        EXPECT_FALSE(g->sourceNode(surface, QStringLiteral("diffuse")).isValid()) << "moved off the diffuse";
        // A move takes away the old edge and makes a new one; the texture node is neither deleted
        // nor made again.
        EXPECT_NE(g->findNode(texture), nullptr);
    }

    // The textured plastic's texture copied in: onto a parameter it is fed,
    // onto the graph it stands alone.
    KShaderGraph *plastic = graph(2);
    KShaderNode *plasticSurface = plastic->surfaceNode();
    // The parameter's name is asked of the surface node, not written out, because this surface is
    // of another type than the cube's and its colour parameter may be called something else.
    const NodeId plasticTexture = plastic->sourceNode(plasticSurface->id(), plasticSurface->colorParameter()->name());
    ASSERT_TRUE(plasticTexture.isValid());
    InternalTexturePayload other;
    // Must be the number given to graph(2) above. The node ids in the payload mean something only
    // in that material's graph.
    other.materialId = 2;
    other.parameter = plasticSurface->colorParameter()->name();
    other.ownerNode = plasticSurface->id();
    other.textureNode = plasticTexture;
    const auto copied = mimeOf(KMimeTypes::INTERNAL_TEXTURE, other.encode());
    const QString plasticType = plastic->findNode(plasticTexture)->type()->name();
    {
        KGraphDropHandler copy(g->findNode(surface), QStringLiteral("diffuse"));
        ASSERT_TRUE(copy.drop(copied.get(), Qt::CopyAction));
        const NodeId made = g->sourceNode(surface, QStringLiteral("diffuse"));
        ASSERT_TRUE(made.isValid());
        // The copy is a new node in another graph, so its id can't be compared with the
        // original's. The type name is what the two have in common.
        EXPECT_EQ(g->findNode(made)->type()->name(), plasticType);
        EXPECT_TRUE(plastic->sourceNode(plasticSurface->id(), other.parameter).isValid()) << "the source keeps its own";
    }
    {
        const QList<NodeId> before = g->nodeIds();
        KGraphDropHandler copy(g);
        ASSERT_TRUE(copy.drop(copied.get(), Qt::CopyAction));
        const QList<NodeId> made = newNodes(before);
        // How many nodes a copy brings is left open. Only the one with the lowest id is looked at,
        // and it must feed nothing, as a drop on the graph has no parameter to connect to.
        ASSERT_FALSE(made.isEmpty());
        EXPECT_TRUE(g->findNode(made.first())->hasNoOutputEdges());
    }
    // Another material's texture is never moved or linked.
    KGraphDropHandler refused(g->findNode(glass), QStringLiteral("color"));
    EXPECT_FALSE(refused.drop(copied.get(), Qt::MoveAction));
    EXPECT_FALSE(refused.drop(copied.get(), Qt::LinkAction));
}

TEST_F(DropHandler, APayloadCutShortOrWithoutAMaterialNumberIsRefused)
{
    // The stream the drag writes: the material id as text, the parameter,
    // the owner's and the texture's ids as 32-bit numbers.
    QByteArray written;
    {
        QDataStream out(&written, QIODevice::WriteOnly);
        out << QStringLiteral("0") << QStringLiteral("diffuse") << qint32(g->surfaceNodeId().value)
            << qint32(texture.value);
    }
    // Compared byte for byte, so that a change of field order or number width in encode() shows
    // here even if decode() was changed to match.
    ASSERT_EQ(dragged(0).encode(), written);
    InternalTexturePayload read;
    ASSERT_TRUE(InternalTexturePayload::decode(written, read));
    EXPECT_EQ(read.materialId, 0);
    EXPECT_EQ(read.parameter, QStringLiteral("diffuse"));
    EXPECT_EQ(read.ownerNode, g->surfaceNodeId());
    EXPECT_EQ(read.textureNode, texture);

    KGraphDropHandler handler(g->findNode(glass), QStringLiteral("color"));
    // The count is taken before any bad drop, and both loops are measured against it to show that
    // no edge was made on the way.
    const int edges = int(g->findNode(glass)->inputEdgeList().size());
    // The whole payload is 32 bytes: 6 for "0", 18 for "diffuse" (4 + 7 * 2) and 4 for each node
    // id. The loop tries lengths 0 to 31, so the complete payload is never among them.
    for (int cut = 0; cut < written.size(); ++cut) {
        SCOPED_TRACE(cut);
        InternalTexturePayload partial;
        EXPECT_FALSE(InternalTexturePayload::decode(written.left(cut), partial));
        // A failed decode must leave nothing half read. At cut 28 the material, the parameter and
        // the owner are all there and only the texture's id is missing, yet the material still has
        // to be -1 and the parameter empty.
        EXPECT_EQ(partial.materialId, -1);
        EXPECT_TRUE(partial.parameter.isEmpty());
        EXPECT_FALSE(partial.textureNode.isValid());
        const auto data = mimeOf(KMimeTypes::INTERNAL_TEXTURE, written.left(cut));
        // The three actions are accepted under different conditions, so each is tried on its own
        // with the broken payload, and drop() must refuse without canDrop() having been asked
        // first.
        for (Qt::DropAction action : {Qt::CopyAction, Qt::MoveAction, Qt::LinkAction}) {
            EXPECT_FALSE(handler.canDrop(data.get(), action));
            EXPECT_FALSE(handler.drop(data.get(), action));
        }
    }
    EXPECT_EQ(int(g->findNode(glass)->inputEdgeList().size()), edges);

    // A material that is no number reads as none: only a copy is offered,
    // and it finds nothing to copy.
    for (const char *text : {"abc", "-1", "1.5", "99999999999"}) {
        SCOPED_TRACE(text);
        QByteArray bytes;
        QDataStream out(&bytes, QIODevice::WriteOnly);
        out << QString::fromLatin1(text) << QStringLiteral("diffuse") << qint32(g->surfaceNodeId().value)
            << qint32(texture.value);
        InternalTexturePayload p;
        // Decoding succeeds here, unlike with the cut payloads, because the stream is complete and
        // only its text is no usable number. "99999999999" is all digits but too big for 32 bits,
        // so it ends as -1 like the others.
        ASSERT_TRUE(InternalTexturePayload::decode(bytes, p));
        EXPECT_EQ(p.materialId, -1);
        const auto data = mimeOf(KMimeTypes::INTERNAL_TEXTURE, bytes);
        EXPECT_FALSE(handler.drop(data.get(), Qt::CopyAction));
    }
    EXPECT_EQ(int(g->findNode(glass)->inputEdgeList().size()), edges);
}

// The two readers treat a bad entry differently: readMaterialIds() skips it and goes on, while
// readMaterialId() looks at the first entry alone and gives up if that is no number.
TEST(MaterialDragPayload, IdsAreUnsignedNumbersInTheEnginesRangeAndACutEntryEndsTheList)
{
    using materialdragpayload::readMaterialId;
    using materialdragpayload::readMaterialIds;
    const QByteArray two = streamed({QStringLiteral("1"), QStringLiteral("2")});
    QByteArray oddLength;
    {
        QDataStream out(&oddLength, QIODevice::WriteOnly);
        // After a whole entry "4" comes one that claims 3 bytes, though UTF-16 text always has an
        // even count, and only 2 bytes follow it. The "4" has to survive and the rest has to end
        // the list.
        out << QStringLiteral("4") << quint32(3) << quint16('5');
    }
    struct Case {
        const char *what;
        QByteArray bytes;
        QVector<int32_t> ids;
        bool first;
        int32_t firstId;
    };
    // Two entries take 12 bytes. Without the last byte the second has its count and half a
    // character, so only 1 is read; with 5 bytes even the first is incomplete. In the last row
    // 2147483648 is one more than an int32_t holds and 2147483647 just fits. As "x" comes first,
    // reading a single id fails there although a good number follows.
    const Case cases[] = {
        {"nothing", QByteArray(), {}, false, -1},
        {"two", two, {1, 2}, true, 1},
        {"the second cut short", two.left(two.size() - 1), {1}, true, 1},
        {"the first cut short", two.left(5), {}, false, -1},
        {"an odd byte length", oddLength, {4}, true, 4},
        {"no numbers among them",
         streamed({QStringLiteral("x"), QStringLiteral("-1"), QStringLiteral("1.5"), QString(),
                   QStringLiteral("2147483648"), QStringLiteral("99999999999"), QStringLiteral("2147483647")}),
         {2147483647},
         false,
         -1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(readMaterialIds(c.bytes), c.ids);
        // Starts at -1, so the failing cases also show that no half-read number was put into the
        // id.
        int32_t id = -1;
        EXPECT_EQ(readMaterialId(c.bytes, id), c.first);
        EXPECT_EQ(id, c.firstId);
    }
}

TEST_F(DropHandler, SeveralMaterialsImportTheFirstNumberOrAddEachAsASubMaterial)
{
    const QList<NodeId> before = g->nodeIds();
    // "ground" is no number and is passed over, so the import takes 1, the first usable entry, and
    // stops before 2.
    const auto data = mimeOf(KMimeTypes::MULTI_MATERIAL,
                             streamed({QStringLiteral("ground"), QStringLiteral("1"), QStringLiteral("2")}));
    KGraphDropHandler handler(g);
    ASSERT_TRUE(handler.drop(data.get(), Qt::CopyAction));
    QStringList names;
    for (NodeId id : newNodes(before))
        names << g->findNode(id)->name();
    // The import is recognised by name: one of the new nodes must bear the name of material 1, and
    // none that of material 2.
    EXPECT_TRUE(names.contains(manager->materialName(vyr::MaterialId(1)))) << names.join(QLatin1Char(',')).toStdString();
    EXPECT_FALSE(names.contains(manager->materialName(vyr::MaterialId(2)))) << "the ids after the first are not read";

    // A material cut short imports nothing.
    const QByteArray one = streamed({QStringLiteral("1")});
    // The entry is 6 bytes long, so 5 of them end in the middle of its only character.
    const auto cut = mimeOf(KMimeTypes::MATERIAL, one.left(one.size() - 1));
    const QList<NodeId> beforeCut = g->nodeIds();
    EXPECT_FALSE(handler.drop(cut.get(), Qt::CopyAction));
    EXPECT_EQ(g->nodeIds(), beforeCut);

    // Onto a multi-material, every number becomes a sub-material and the
    // last one is shown.
    g->setMultiMaterial(true);
    ASSERT_TRUE(g->isMultiMaterial());
    // Counted after the switch to a multi-material, so that a sub-material the switch itself may
    // bring is not taken for a dropped one.
    const size_t subs = g->subMaterialIds().size();
    KGraphDropHandler subHandler(g);
    subHandler.setAddAsSubMaterial(true);
    const auto both = mimeOf(KMimeTypes::MULTI_MATERIAL, streamed({QStringLiteral("1"), QStringLiteral("x"), QStringLiteral("2")}));
    // Of the three entries "x" is skipped and the reading goes on behind it, hence two new
    // sub-materials and not one or three.
    ASSERT_TRUE(subHandler.drop(both.get(), Qt::CopyAction));
    ASSERT_EQ(g->subMaterialIds().size(), subs + 2);
    EXPECT_EQ(g->activeSubMaterialId(), g->subMaterialIds().back());
}

// Unlike the tests above, this one goes through the editor widget's own event handling, so it also
// covers how a KParameterEdit passes a drag on to its parameter.
TEST_F(DropHandler, AShaderTypeDroppedOnAnEditorFeedsItsParameter)
{
    KShaderProperties *page = showPage(g->findNode(glass));
    ASSERT_NE(page, nullptr);
    auto *editor = editorOf<KParameterEdit>(page, QStringLiteral("color"));
    auto *ior = editorOf<KParameterEdit>(page, QStringLiteral("ior"));
    ASSERT_TRUE(editor && ior);
    // Sends the events in Qt's order: a widget that refuses the enter event gets no drop event, so
    // a refusal there already counts as a refused drop. sendEvent() returns only after the event
    // is handled, which lets both events live on the stack. They don't own the mime data, so it
    // has to outlive the call.
    auto dropOn = [](QWidget *target, const QMimeData *data) {
        QDragEnterEvent enter(QPoint(5, 5), Qt::CopyAction, data, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(target, &enter);
        if (!enter.isAccepted())
            return false;
        QDropEvent drop(QPointF(5, 5), Qt::CopyAction, data, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(target, &drop);
        return drop.isAccepted();
    };
    const auto noise = mimeOf(KMimeTypes::SHADER_TYPE, streamed({QStringLiteral("vyr_noise")}));
    const auto image = mimeOf(KMimeTypes::TEXTURE, KMimeTypes::encodeTextures({writeImage(QStringLiteral("a.png"))}));
    EXPECT_FALSE(dropOn(ior, image.get())) << "a parameter without input takes no texture";
    ASSERT_TRUE(dropOn(editor, noise.get()));
    // Accepting the event is not enough: the new node must also be found at the other end of the
    // colour's edge.
    const NodeId fed = g->sourceNode(glass, QStringLiteral("color"));
    ASSERT_TRUE(fed.isValid());
    EXPECT_EQ(g->findNode(fed)->type()->name(), QStringLiteral("vyr_noise"));
}

} // namespace
