// The layout settings and the presentation style sheet made from the
// template, the material sets with their ways.
#include "configuratortest.h"

#include <QtTest/QSignalSpy>

using namespace configuratortest;

// The first test fills the style sheet template from default and changed settings and checks the
// result as text. The second takes a material set through its life: multi-materials join, ways
// record a sub-material for each, applying a way switches the engine's materials, and clearing the
// sets ends the handles to them. What a way holds depends on the order of calls, since it records
// a multi-material when that joins the set.
TEST(ConfiguratorLayout, TheDefaultStyleSheetHasEveryPlaceholderReplaced)
{
    // There is no fixture here to create the application, which QPixmap needs.
    testsupport::widgetApp();
    LayoutSettings layout;
    const QString sheet = layout.styleSheet();
    ASSERT_FALSE(sheet.isEmpty()) << "the template resource is missing";
    EXPECT_FALSE(sheet.contains(QLatin1String("<COLOR_")));
    EXPECT_FALSE(sheet.contains(QLatin1String("<SIZE_")));
    EXPECT_TRUE(sheet.contains(QLatin1String("width: 40px")));
    EXPECT_TRUE(sheet.contains(QLatin1String("#7fbebebe")));
    EXPECT_EQ(sheet.count(QLatin1String("#7fbebebe")), 3);

    layout.colors[QStringLiteral("COLOR_PANEL_BACKGROUND")] = QColor(255, 0, 0);
    const QString red = layout.styleSheet();
    // Colours are written with the alpha first, so opaque red becomes #ffff0000, and the panel
    // background is used in three places.
    EXPECT_EQ(red.count(QLatin1String("#ffff0000")), 3);
    EXPECT_EQ(layout.styleSheet(), red);

    EXPECT_FALSE(layout.isStudioListed(-1));
    // Even with an icon stored under it, the id -1 doesn't count as a listed studio.
    layout.studioIcons.insert(-1, QPixmap());
    EXPECT_FALSE(layout.isStudioListed(-1));

    layout.presentationFlag = true;
    layout.parentTabName = QStringLiteral("Mine");
    // The reset restores the tab names and the 19 colours but leaves presentationFlag as it was.
    layout.resetDefaults();
    EXPECT_EQ(layout.parentTabName, "Parent");
    EXPECT_TRUE(layout.presentationFlag);
    EXPECT_EQ(layout.colors.size(), 19);
}

namespace {
class ConfiguratorMaterialSets : public ConfiguratorDoc {};
} // namespace

TEST_F(ConfiguratorMaterialSets, WaysRecordAndApplyTheirSubMaterials)
{
    MaterialSets &sets = m_model->materialSets();
    MultiMaterial *body = m_model->multiMaterials().graph(vyr::MaterialId(4));
    MultiMaterial *trim = m_model->multiMaterials().graph(vyr::MaterialId(5));
    ASSERT_TRUE(body && trim);
    EXPECT_EQ(m_model->multiMaterials().graph(vyr::MaterialId(0)), nullptr) << "not a multi-material";

    QSignalSpy added(&sets, &MaterialSets::addedMultiMaterial);
    const MaterialSetPtr set = sets.addMaterialSet(QStringLiteral("Finish"));
    // Without a name, the way is called after its set and a number.
    const MaterialWayPtr first = set->addMaterialWay(QString());
    EXPECT_EQ(first->name(), "Finish 1");
    set->addMultiMaterial(body);
    set->addMultiMaterial(body);
    EXPECT_EQ(added.count(), 1);
    // Red, id 0, was active when Body joined, and the existing way took it over.
    EXPECT_EQ(first->subMaterial(body), vyr::MaterialId(0)) << "recorded when Body joined";
    // A default-constructed id means no entry and is not the same as id 0, which is Red.
    EXPECT_EQ(first->subMaterial(trim), vyr::MaterialId()) << "not a key";
    // Trim hasn't joined the set yet, so the value is dropped and the way keeps its one entry.
    first->setSubMaterial(trim, vyr::MaterialId(3));
    EXPECT_EQ(first->subMaterials().size(), 1);

    set->addMultiMaterial(trim);
    const MaterialWayPtr second = set->addMaterialWay(QStringLiteral("Dark"));
    second->setSubMaterial(body, vyr::MaterialId(2));
    second->setSubMaterial(trim, vyr::MaterialId(3));
    EXPECT_TRUE(first->isActive());
    EXPECT_FALSE(second->isActive());
    second->apply();
    EXPECT_TRUE(second->isActive());
    EXPECT_EQ(body->activeSubMaterialId(), vyr::MaterialId(2));
    EXPECT_EQ(trim->activeSubMaterialId(), vyr::MaterialId(3));

    // A set refuses a blank name, while a way accepts it and ends up with an empty one.
    EXPECT_FALSE(sets.renameMaterialSet(set, QStringLiteral("   ")));
    EXPECT_TRUE(set->renameMaterialWay(second, QStringLiteral("  ")));
    EXPECT_EQ(second->name(), QString());
    EXPECT_EQ(sets.nextMaterialSetName(), "Material set 2");

    QSignalSpy removedSet(&sets, &MaterialSets::removedMaterialSet);
    QSignalSpy removedMulti(&sets, &MaterialSets::removedMultiMaterial);
    sets.addMaterialSet(QStringLiteral("Other"));
    sets.clear();
    EXPECT_EQ(removedSet.count(), 2);
    // Body and Trim both belonged to Finish, so clearing the two sets reports two multi-materials.
    EXPECT_EQ(removedMulti.count(), 2);
    // The handles don't keep their objects alive; they turn null when the sets are cleared.
    EXPECT_FALSE(set);
    EXPECT_FALSE(first);
    MaterialWay empty(QStringLiteral("Empty"), {});
    // With no sub-material to compare, a way counts as active.
    EXPECT_TRUE(empty.isActive());
}
