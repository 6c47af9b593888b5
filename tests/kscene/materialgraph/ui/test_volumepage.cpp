// The volume map's page: a dropped volume file becomes the node's file
// (the file row shows it, an unnamed node takes its name) in one undo step,
// "Fit to Part" is enabled only over a graph with a part to fit to, and the
// row's remove button deletes the node.
#include <gtest/gtest.h>

#include <QtCore/QTemporaryDir>
#include <QtTest/QTest>

#include "kscene/materialgraph/core/graph/kshadergraph.h"
#include "kscene/materialgraph/core/nodes/textures/kvolume.h"
#include "kscene/materialgraph/ui/pages/textures/kvolumeproperties.h"
#include "pagesfixture.h"
#include "support/testsupport.h"
#include "vyrcore/kundostack.h"
#include "vyrwidgets/basic/ktoolbutton.h"
#include "vyrwidgets/editors/kfilenamedisplay.h"

using namespace vyrMaterialGraph;

namespace {

class VolumePage : public materialgraphtest::PagesFixture {
protected:
    KVolume *volume(int material)
    {
        KShaderGraph *g = graph(material);
        EXPECT_NE(g, nullptr);
        auto *v = g ? dynamic_cast<KVolume *>(g->node(g->createNodeOfType(QStringLiteral("vyr_volume")))) : nullptr;
        EXPECT_NE(v, nullptr);
        if (v)
            g->takeCheckpoint();
        return v;
    }
};

TEST_F(VolumePage, ADroppedFileBecomesTheNodesFileInOneStep)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString file = dir.filePath(QStringLiteral("smoke.vdb"));
    testsupport::writeFile(file.toStdString(), "not read here");
    KVolume *v = volume(0);
    ASSERT_NE(v, nullptr);
    v->setName(QString());
    auto *page = qobject_cast<KVolumeProperties *>(showPage(v));
    ASSERT_NE(page, nullptr);
    const int steps = stack.index();
    emit page->fileDisplay()->filenameDropped(file);
    EXPECT_EQ(v->volumeFile(), file);
    EXPECT_EQ(v->name(), QStringLiteral("smoke"));
    EXPECT_EQ(stack.index(), steps + 1);
    page->pull();
    EXPECT_EQ(page->fileDisplay()->filename(), file);

    // A file that is not there changes nothing; the page still pushes.
    emit page->fileDisplay()->filenameDropped(dir.filePath(QStringLiteral("gone.vdb")));
    EXPECT_EQ(v->volumeFile(), file);
}

TEST_F(VolumePage, FitToPartNeedsAPartAndRemoveDeletesTheNode)
{
    // The cube paint's graph maps onto the cube; the ground's onto nothing.
    graph(0)->setMappingPart(11);
    graph(1)->setMappingPart(-1);
    KVolume *onCube = volume(0);
    ASSERT_NE(onCube, nullptr);
    auto *page = qobject_cast<KVolumeProperties *>(showPage(onCube));
    ASSERT_NE(page, nullptr);
    EXPECT_TRUE(page->fitButton()->isEnabled());
    const int steps = stack.index();
    QTest::mouseClick(page->fitButton(), Qt::LeftButton);
    EXPECT_EQ(stack.index(), steps + 1);

    KVolume *alone = volume(1);
    ASSERT_NE(alone, nullptr);
    auto *other = qobject_cast<KVolumeProperties *>(showPage(alone));
    ASSERT_NE(other, nullptr);
    EXPECT_FALSE(other->fitButton()->isEnabled());

    const NodeId id = onCube->id();
    KShaderGraph *g = graph(0);
    emit page->fileDisplay()->removeClicked();
    EXPECT_EQ(g->node(id), nullptr);
}

} // namespace
