// The pages of particular materials, edited through their widgets: the
// metal page showing the colour editor or the preset combo, its sorted
// presets, the "Custom" choice that an index file brings, the film's header
// switch, and opening the page leaving the document as it was.
#include <gtest/gtest.h>

#include <QtCore/QFile>
#include <QtCore/QTemporaryDir>
#include <QtTest/QTest>
#include <QtWidgets/QCheckBox>
#include <QtWidgets/QRadioButton>

#include "kscene/materialgraph/core/graph/kshadergraph.h"
#include "kscene/materialgraph/core/graph/shadereditholder.h"
#include "kscene/materialgraph/core/nodes/materials/kmetalnode.h"
#include "kscene/materialgraph/ui/editors/kbasicparameteredits.h"
#include "kscene/materialgraph/ui/editors/kfurtherparameteredits.h"
#include "kscene/materialgraph/ui/pages/materials/kmetalproperties.h"
#include "vyrcore/ksettings.h"
#include "vyrwidgets/basic/kwidgets.h"
#include "vyrwidgets/basic/ktoolbutton.h"
#include "vyrwidgets/dialogs/kfiledialog.h"
#include "vyrwidgets/dialogs/kmessagebox.h"
#include "vyrwidgets/panels/kaccordionwidget.h"
#include "pagesfixture.h"

using namespace vyrMaterialGraph;

namespace {

// The helpers build on state the fixture holds: the graph g, the undo stack, the shown pages, and
// the answer and dialogs through which a test replies to a file dialog and reads back what it
// asked.
class MaterialPages : public materialgraphtest::DialogPagesFixture {
protected:
    // Replaces the graph's surface with a metal and shows its page. The out pointer is written
    // even when the cast fails, so callers can test it for null; a null result means either the
    // node or its page was not of the expected type.
    KMetalProperties *metalPage(KMetalNode **out)
    {
        const NodeId id = g->replaceNodeType(g->surfaceNode()->id(), QStringLiteral("vyr_metal"));
        auto *metal = dynamic_cast<KMetalNode *>(g->node(id));
        EXPECT_NE(metal, nullptr);
        *out = metal;
        return metal ? qobject_cast<KMetalProperties *>(showPage(metal)) : nullptr;
    }
    // Picks an entry by the value stored with it, not by its row, because the rows are sorted by
    // label. With the thirteen presets, value 5 is Silver and sits at row 10.
    static void choose(KComboEdit *edit, int value)
    {
        const int index = edit->comboBox()->findData(value);
        ASSERT_GE(index, 0) << value;
        edit->comboBox()->setCurrentIndex(index);
        // QComboBox sends activated only for a user's choice, not for setCurrentIndex, so the
        // signal is emitted by hand for whatever listens to it.
        emit edit->comboBox()->activated(index);
    }
    static QStringList labels(KComboEdit *edit)
    {
        QStringList out;
        for (int i = 0; i < edit->comboBox()->count(); ++i)
            out << edit->comboBox()->itemText(i);
        return out;
    }
};

TEST_F(MaterialPages, TheMetalPageShowsTheColourOrThePresetsNeverBoth)
{
    KMetalNode *metal = nullptr;
    KMetalProperties *page = metalPage(&metal);
    ASSERT_NE(page, nullptr);
    ASSERT_TRUE(page->typeEdit() && page->presetEdit() && page->colorEdit() && page->anodized());
    EXPECT_TRUE(page->colorEdit()->isVisible());
    EXPECT_FALSE(page->presetEdit()->isVisible());
    EXPECT_FALSE(page->anodized()->isVisible());
    // The lists are compared in order, so this checks the sorting by label as well as the names.
    EXPECT_EQ(labels(page->presetEdit()),
              (QStringList{"Aluminum", "Brass (70/30)", "Chromium", "Copper", "Gold", "Iron", "Magnesium", "Nickel",
                           "Niobium", "Platinum", "Silver", "Titanium", "Zinc"}));

    // Read after the page is open, so the difference below counts the click alone.
    const int steps = stack.count();
    QTest::mouseClick(page->typeEdit()->button(1), Qt::LeftButton);
    EXPECT_EQ(metal->metalType(), 1);
    EXPECT_EQ(stack.count(), steps + 1);
    EXPECT_FALSE(page->colorEdit()->isVisible());
    EXPECT_TRUE(page->presetEdit()->isVisible());
    EXPECT_TRUE(page->anodized()->isVisible());
    // The type is checked right after the click, the definition's name only once the commit timer
    // has been fired by hand. The name is already the coated one here, while the film's switch is
    // still off.
    fireCommitTimer(g);
    EXPECT_EQ(metal->editHolder()->definitionName(), QStringLiteral("vyr_metal_coated"));

    choose(page->presetEdit(), 5);
    EXPECT_EQ(metal->metalPreset(), 5);

    // The film's switch sits in the section's header.
    QCheckBox *film = page->anodized()->button()->findChild<QCheckBox *>();
    ASSERT_NE(film, nullptr);
    EXPECT_FALSE(film->isChecked());
    // With the film off its section stays visible and only the content is disabled.
    EXPECT_FALSE(page->anodized()->content()->isEnabled());
    testsupport::clickCheckBox(film);
    EXPECT_TRUE(metal->isCoated());
    EXPECT_TRUE(page->anodized()->content()->isEnabled());

    QTest::mouseClick(page->typeEdit()->button(0), Qt::LeftButton);
    EXPECT_TRUE(page->colorEdit()->isVisible());
    EXPECT_FALSE(page->presetEdit()->isVisible());
}

TEST_F(MaterialPages, CustomIsOfferedOnlyAfterAnIndexFileAndGoesWithAPreset)
{
    KMetalNode *metal = nullptr;
    KMetalProperties *page = metalPage(&metal);
    ASSERT_NE(page, nullptr);
    QTest::mouseClick(page->typeEdit()->button(1), Qt::LeftButton);
    // The value -1 stands for the custom entry; switching to presets does not bring it by itself.
    EXPECT_FALSE(page->presetEdit()->hasChoice(-1));

    answer = dir.filePath(QStringLiteral("aluminium.csv"));
    {
        // The block ends the file's life before the click, which closes and flushes it, so the
        // page reads the complete text.
        QFile f(answer);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("400,0.5,4.9\n700,1.8,8.0\n");
    }
    QTest::mouseClick(page->fileButton(), Qt::LeftButton);
    // Asserted, not just expected, because the next lines index the first dialog.
    ASSERT_EQ(dialogs.size(), 1);
    EXPECT_EQ(dialogs[0].title, QStringLiteral("Select Complex IOR File"));
    EXPECT_EQ(dialogs[0].filter, QStringLiteral("All Formats (*.ior *.nk *.csv);;Sopra (*.ior *.nk);;CSV (*.csv)"));
    EXPECT_TRUE(page->presetEdit()->hasChoice(-1));
    EXPECT_EQ(page->presetEdit()->comboBox()->currentData().toInt(), -1);
    // Two rows of three numbers each give 2 x 3 = 6 values.
    EXPECT_EQ(metal->spectralIor().size(), 6u);
    EXPECT_EQ(page->lastIorFolder(), dir.path());

    choose(page->presetEdit(), 1);
    EXPECT_FALSE(page->presetEdit()->hasChoice(-1));

    // A file that reads nothing says so and changes nothing; the folder is
    // remembered all the same, and kept in the settings with the page.
    answer = dir.filePath(QStringLiteral("sub/empty.csv"));
    // QFile does not create folders, so the subfolder has to exist before the file is opened.
    ASSERT_TRUE(QDir(dir.path()).mkpath(QStringLiteral("sub")));
    {
        QFile f(answer);
        // Opening for writing creates the file, and nothing is written, so it stays empty and the
        // read fails.
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    }
    // Must stand before the click, so that the message raised during it can be fetched below.
    KScopedMessageBoxMode recording(1);
    QTest::mouseClick(page->fileButton(), Qt::LeftButton);
    EXPECT_EQ(KMessageBox::getMessages(KMessageBox::InformationType), QStringList{"Failed reading file " + answer});
    // Still the preset chosen above, before the failed read.
    EXPECT_EQ(metal->metalPreset(), 1);
    EXPECT_EQ(page->lastIorFolder(), dir.filePath(QStringLiteral("sub")));
    // The page pointer is not used past this point; the settings are read through a new object
    // once the pages are let go.
    pages.clear();
    EXPECT_EQ(KSettings(QString()).value(QStringLiteral("ui.matgraph.lastIorPath")).toString(),
              dir.filePath(QStringLiteral("sub")));
}

TEST_F(MaterialPages, TheMetalPageIsOnlyForMetals)
{
    // Has to run before metalPage() is called, while the surface is not yet a metal.
    EXPECT_EQ(KMetalProperties::create(g->surfaceNode()), nullptr);
    EXPECT_EQ(KMetalProperties::create(nullptr), nullptr);
    KMetalNode *metal = nullptr;
    const int steps = (metalPage(&metal), stack.count());
    ASSERT_NE(metal, nullptr);
    EXPECT_EQ(stack.count(), steps) << "showing the page changes nothing";
}

} // namespace
