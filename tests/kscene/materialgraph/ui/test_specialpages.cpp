// The fixed-order material and light pages, the cloth page with its weave
// window and image guess, and the measured material's page, each edited
// through its widgets on the fixture scene's graph.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <limits>
#include <random>

#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QTemporaryDir>
#include <QtGui/QImage>
#include <QtGui/QStandardItemModel>
#include <QtWidgets/QBoxLayout>
#include <QtWidgets/QCheckBox>
#include <QtWidgets/QMenu>
#include <QtWidgets/QTextEdit>
#include <QtTest/QTest>

#include "kscene/materialgraph/core/graph/kshadergraph.h"
#include "kscene/materialgraph/core/nodes/materials/kanisotropic.h"
#include "kscene/materialgraph/core/nodes/materials/kclothnode.h"
#include "kscene/materialgraph/core/nodes/materials/kmeasuredmaterial.h"
#include "kscene/materialgraph/core/nodes/materials/kmultilayernode.h"
#include "kscene/materialgraph/core/multilayer/cipher/specificationcipher.h"
#include "kscene/materialgraph/core/multilayer/cipher/specificationkey.h"
#include "kscene/materialgraph/core/multilayer/specification/kmultilayermodel.h"
#include "kscene/materialgraph/core/nodes/materials/kweavepattern.h"
#include "kscene/materialgraph/ui/editors/kbasicparameteredits.h"
#include "kscene/materialgraph/ui/editors/kfurtherparameteredits.h"
#include "kscene/materialgraph/ui/editors/kparameteredit.h"
#include "kscene/materialgraph/ui/mapping/kmapping2dedit.h"
#include "kscene/materialgraph/ui/mapping/kmappingtoolwidget.h"
#include "kscene/materialgraph/ui/pages/materials/kbsdfproperties.h"
#include "kscene/materialgraph/ui/pages/materials/kclothproperties.h"
#include "kscene/materialgraph/ui/pages/materials/kfixedlayoutproperties.h"
#include "kscene/materialgraph/ui/pages/materials/kmultilayerproperties.h"
#include "kscene/materialgraph/ui/pages/textures/kbrushedradialproperties.h"
#include "vyrwidgets/editors/kdoubleslideredit.h"
#include "vyrwidgets/basic/kwidgets.h"
#include "vyrwidgets/basic/kiconcheckbox.h"
#include "vyrwidgets/basic/ktoolbutton.h"
#include "vyrwidgets/panels/kaccordionwidget.h"
#include "vyrwidgets/panels/kfliplabel.h"
#include "vyrwidgets/panels/kparametergroup.h"
#include "vyrwidgets/dialogs/kfiledialog.h"
#include "vyrwidgets/dialogs/kmessagebox.h"
#include "vyrwidgets/editors/kfilenamedisplay.h"
#include "vyrwidgets/editors/knumberedits.h"
#include "pagesfixture.h"

using namespace vyrMaterialGraph;

namespace {

// Puts one special node after another on the fixture's surface, opens its page and checks both the
// layout and what the widgets write back. surfaceOf replaces the surface node and fires the commit
// timer, so tests can count undo steps from there. file writes the files that pages are asked to
// read, and the fixture's answer decides what a file dialog returns. editorOrder turns a page into
// a list of parameter names that can be compared with the expected order.
class SpecialPages : public materialgraphtest::DialogPagesFixture {
protected:
    // Each call replaces the surface node, so a node returned by an earlier call is no longer the
    // surface. A node of the wrong class gives null and a recorded failure, and the caller asserts
    // on it.
    template <typename T> T *surfaceOf(const char *type)
    {
        const NodeId id = g->replaceNodeType(g->surfaceNode()->id(), QLatin1String(type));
        auto *node = dynamic_cast<T *>(g->node(id));
        EXPECT_NE(node, nullptr) << type;
        // The replacement's own step is in before the test counts.
        fireCommitTimer(g);
        return node;
    }
    // Returns the full path. The file is closed when f goes out of scope, so the bytes are on disk
    // for whoever opens the path next; an existing file of that name is overwritten.
    QString file(const char *name, const QByteArray &bytes)
    {
        const QString path = dir.filePath(QString::fromLatin1(name));
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
        return path;
    }
    // Looks the value up in the entries' data, since a row number need not equal the value. The
    // signal is sent by hand because Qt emits activated only when a user picks an entry.
    static void choose(KComboEdit *edit, int value)
    {
        const int index = edit->comboBox()->findData(value);
        ASSERT_GE(index, 0) << value;
        edit->comboBox()->setCurrentIndex(index);
        emit edit->comboBox()->activated(index);
    }
    // The parameters of the page's editors in page order, those inside a
    // group, section or roughness editor after it.
    static QStringList editorOrder(KShaderProperties *page)
    {
        QStringList names;
        // The same editor can be met several times, as a group's head and again among the
        // children. The first meeting fixes its place and later ones are dropped.
        auto add = [&names](KParameterEdit *e) {
            if (e->parameter() && !names.contains(e->parameter()->name()))
                names << e->parameter()->name();
        };
        for (int i = 0; i < page->pageLayout()->count(); ++i) {
            QWidget *w = page->pageLayout()->itemAt(i)->widget();
            // Spacers and nested layouts are layout items without a widget.
            if (!w)
                continue;
            if (auto *e = qobject_cast<KParameterEdit *>(w))
                add(e);
            // A group's head is added before the search through its children, which could
            // otherwise list the detail first. This covers only groups that sit directly in the
            // page's layout.
            if (auto *group = qobject_cast<KParameterGroup *>(w))
                if (auto *e = qobject_cast<KParameterEdit *>(group->groupWidget()))
                    add(e);
            for (KParameterEdit *e : w->findChildren<KParameterEdit *>())
                add(e);
        }
        return names;
    }
};

TEST_F(SpecialPages, FixedPagesLayTheirEditorsOutInTheirOrder)
{
    const struct {
        const char *type;
        QStringList order;
    } cases[] = {
        {"vyr_glass",
         {"transmission", "thickness", "ior", "transmission_out", "ior_out", "roughness", "glossy_samples",
          "abbe_number", "dispersion_samples"}},
        {"vyr_paint", {"color", "roughness", "samples", "ior"}},
        {"vyr_velvet", {"diffuse", "sheen", "roughness", "glossy_samples", "backscatter", "edginess"}},
        {"vyr_moldtech_plastic", {"color", "roughness", "ior", "samples"}},
        {"vyr_anisotropic", {"diffuse", "specular", "roughness_x", "roughness_y", "angle", "mode", "glossy_samples"}},
    };
    for (const auto &c : cases) {
        // Names the shader type in any failure inside this round of the loop.
        SCOPED_TRACE(c.type);
        KShaderNode *node = surfaceOf<KShaderNode>(c.type);
        ASSERT_NE(node, nullptr);
        auto *page = qobject_cast<KFixedLayoutProperties *>(showPage(node));
        ASSERT_NE(page, nullptr);
        EXPECT_EQ(editorOrder(page), c.order);
    }
    // The sections keep their open state under the type and key.
    KShaderNode *plastic = surfaceOf<KShaderNode>("vyr_moldtech_plastic");
    KShaderProperties *page = showPage(plastic);
    ASSERT_NE(page, nullptr);
    // Sections are found by object name, here "section." followed by the key.
    auto *advanced = page->findChild<KAccordionWidget *>(QStringLiteral("section.advanced"));
    ASSERT_NE(advanced, nullptr);
    EXPECT_EQ(advanced->settingsKey(), QStringLiteral("ui.matgraph.vyr_moldtech_plastic.advanced.open"));
    EXPECT_EQ(KFixedLayoutProperties::create(nullptr), nullptr);
}

TEST_F(SpecialPages, OpeningAPaintPageLeavesTheDocumentAsItWas)
{
    KShaderNode *paint = surfaceOf<KShaderNode>("vyr_paint");
    ASSERT_NE(paint, nullptr);
    // Set against what a glossy paint would have, so a page that writes the flag while it is being
    // built is caught.
    paint->parameter(QStringLiteral("glossy"))->value()->setBool(false);
    // The replacement's own commit goes first, whenever its timer fires.
    fireCommitTimer(g);
    // Taken before the page opens, because opening it is the action under test.
    const int steps = stack.count();
    ASSERT_NE(showPage(paint), nullptr);
    EXPECT_FALSE(paint->parameter(QStringLiteral("glossy"))->value()->toBool());
    EXPECT_EQ(stack.count(), steps);
}

TEST_F(SpecialPages, TheAdvancedPageOffersTheOpacityModeWithTheMapAlpha)
{
    KShaderNode *advanced = surfaceOf<KShaderNode>("vyr_advanced");
    ASSERT_NE(advanced, nullptr);
    auto *page = qobject_cast<KFixedLayoutProperties *>(showPage(advanced));
    ASSERT_NE(page, nullptr);
    // The engine keeps the flag as an int of 0 and 1.
    auto *alpha = qobject_cast<KIntegerParameterEdit *>(page->editorOf(QStringLiteral("use_diffuse_map_alpha")));
    auto *mode = qobject_cast<KComboEdit *>(page->editorOf(QStringLiteral("opacity_mode")));
    ASSERT_TRUE(alpha && mode) << editorOrder(page).join(QLatin1Char(',')).toStdString();
    // The flag is still 0, and the mode can be edited only once it is 1.
    EXPECT_FALSE(mode->isEnabled());
    EXPECT_FALSE(alpha->isEnabled()) << "no texture feeds the diffuse";
    // Enabled by hand because no texture is connected; the test is about what the flag's value
    // does to the mode.
    alpha->setEnabled(true);
    alpha->numberBox()->setValue(1);
    EXPECT_EQ(advanced->parameter(QStringLiteral("use_diffuse_map_alpha"))->value()->toInt(), 1);
    EXPECT_TRUE(mode->isEnabled());
    QStringList labels;
    for (int i = 0; i < mode->comboBox()->count(); ++i)
        labels << mode->comboBox()->itemText(i);
    EXPECT_EQ(labels, (QStringList{"None", "Alpha", "Color", "Inverse Color"}));
    choose(mode, 3);
    EXPECT_EQ(advanced->parameter(QStringLiteral("opacity_mode"))->value()->toInt(), 3);
}

// The tool needs both a chosen part and mode value 2. The cases take away one condition at a time:
// part -1 with mode 2, then part 11 with modes 1 and 0, leave it disabled.
TEST_F(SpecialPages, TheAnisotropicMappingToolWorksInRadialModeOnAPart)
{
    auto *node = surfaceOf<KAnisotropic>("vyr_anisotropic");
    ASSERT_NE(node, nullptr);
    auto *page = qobject_cast<KFixedLayoutProperties *>(showPage(node));
    ASSERT_NE(page, nullptr);
    auto *tool = page->findChild<KMappingToolWidget *>();
    auto *mode = qobject_cast<KComboEdit *>(page->editorOf(QStringLiteral("mode")));
    ASSERT_TRUE(tool && mode);
    QStringList labels;
    for (int i = 0; i < mode->comboBox()->count(); ++i)
        labels << mode->comboBox()->itemText(i);
    EXPECT_EQ(labels, (QStringList{"Linear", "Radial", "UV"}));

    const struct {
        int part;
        int mode;
        bool enabled;
    } cases[] = {{-1, 2, false}, {11, 1, false}, {11, 2, true}, {11, 0, false}};
    for (const auto &c : cases) {
        // The part is set before the mode is chosen, so the state checked below has seen both.
        g->setMappingPart(c.part);
        choose(mode, c.mode);
        EXPECT_EQ(node->mode(), c.mode);
        EXPECT_EQ(tool->isEnabled(), c.enabled) << c.part << " " << c.mode;
    }
    // Enabling and disabling the tool must not pick an axis by itself; the mapping still has none.
    EXPECT_EQ(node->textureMapping().axis(), -1);
}

// Covers the page in two contexts. On its own it shows both colours; opened for a bump input it
// drops them and adds apply_bump_to_labels, while the sections stay the same.
TEST_F(SpecialPages, TheRadialBrushedPageShowsItsColoursOnlyOutsideABumpAndItsBlendInAdvanced)
{
    KShaderNode *brushed = g->node(g->createNodeOfType(QStringLiteral("vyr_brushed_solid")));
    ASSERT_NE(brushed, nullptr);
    fireCommitTimer(g);
    auto *page = qobject_cast<KBrushedRadialProperties *>(showPage(brushed));
    ASSERT_NE(page, nullptr);
    // Inside a section a group's detail is found before its head.
    const QStringList sections{"limit_radius", "radius", "radius_falloff", "angular_noise", "distortion_noise_scale",
                               "distortion_noise", "crossover", "sync"};
    EXPECT_EQ(editorOrder(page),
              QStringList({"texture_space", "scale", "transform_obj_to_uv", "color1", "color2", "bump_height"}) +
                  sections);
    EXPECT_NE(page->findChild<KMappingToolWidget *>(), nullptr);
    auto *advanced = page->findChild<KAccordionWidget *>(QStringLiteral("section.advanced"));
    ASSERT_NE(advanced, nullptr);
    EXPECT_EQ(advanced->settingsKey(), QStringLiteral("ui.matgraph.vyr_brushed_solid.advanced.open"));
    // The section holds the blend alone, so any editor that strays into it fails here.
    ASSERT_EQ(advanced->findChildren<KParameterEdit *>().size(), 1);
    EXPECT_EQ(advanced->findChildren<KParameterEdit *>().first()->parameter()->name(), QStringLiteral("crossover"));

    // The sections in page order: Radius, Variation, Advanced.
    auto *radius = page->findChild<KAccordionWidget *>(QStringLiteral("section.radius"));
    auto *variation = page->findChild<KAccordionWidget *>(QStringLiteral("section.variation"));
    ASSERT_TRUE(radius && variation);
    EXPECT_EQ(variation->settingsKey(), QStringLiteral("ui.matgraph.vyr_brushed_solid.variation.open"));
    // Positions are compared relative to the first section, so editors added above it do not
    // disturb the check.
    const int at = page->pageLayout()->indexOf(radius);
    EXPECT_EQ(page->pageLayout()->indexOf(variation), at + 1);
    EXPECT_EQ(page->pageLayout()->indexOf(advanced), at + 2);
    QStringList inVariation;
    for (KParameterEdit *e : variation->findChildren<KParameterEdit *>())
        if (e->parameter() && !inVariation.contains(e->parameter()->name()))
            inVariation << e->parameter()->name();
    // Sorted because this check is about which editors the section holds; their order was already
    // compared through editorOrder.
    inVariation.sort();
    EXPECT_EQ(inVariation, (QStringList{"angular_noise", "distortion_noise", "distortion_noise_scale"}));
    // The distortion's strength heads a group holding its scale.
    ASSERT_EQ(variation->findChildren<KParameterGroup *>().size(), 1);
    KParameterGroup *distortion = variation->findChildren<KParameterGroup *>().first();
    // The group's own widget is its head. The scale must be found among the group's children, not
    // merely somewhere in the section.
    auto *head = qobject_cast<KParameterEdit *>(distortion->groupWidget());
    ASSERT_TRUE(head && head->parameter());
    EXPECT_EQ(head->parameter()->name(), QStringLiteral("distortion_noise"));
    const auto inGroup = distortion->findChildren<KParameterEdit *>();
    EXPECT_TRUE(std::any_of(inGroup.begin(), inGroup.end(), [](KParameterEdit *e) {
        return e->parameter() && e->parameter()->name() == QStringLiteral("distortion_noise_scale");
    }));

    // The radius and its falloff are editable exactly while the limit is ticked.
    auto *limit = radius->findChild<QCheckBox *>(QStringLiteral("limit_radius"));
    ASSERT_NE(limit, nullptr);
    ASSERT_TRUE(page->radiusEdit() && page->radiusFalloffEdit());
    EXPECT_TRUE(radius->isAncestorOf(page->radiusEdit()) && radius->isAncestorOf(page->radiusFalloffEdit()));
    // Unticked, ticked and unticked again, so both directions are seen. A click toggles, so it is
    // made only when the box is not yet in the wanted state.
    for (bool ticked : {false, true, false}) {
        if (limit->isChecked() != ticked)
            limit->click();
        EXPECT_EQ(brushed->parameter(QStringLiteral("limit_radius"))->value()->toBool(), ticked);
        EXPECT_EQ(page->radiusEdit()->isEnabled(), ticked);
        EXPECT_EQ(page->radiusFalloffEdit()->isEnabled(), ticked);
    }

    // Feeding a bump, the page shows the bump height and no colours.
    KPropertiesContext bump;
    // The context names the surface node and a parameter hinted as a bump shader as the page's
    // owner. The parameter is built by hand, so no connection in the graph is needed.
    bump.setOwner(g->surfaceNode(), ShaderParameter::fromEngineParameter(3, "bump", "-bumpshader-", 0));
    KShaderProperties *bumpPage = showPage(brushed, bump);
    ASSERT_NE(bumpPage, nullptr);
    // This is the earlier order without color1 and color2, with one switch for the labels at the
    // very end.
    EXPECT_EQ(editorOrder(bumpPage), QStringList({"texture_space", "scale", "transform_obj_to_uv", "bump_height"}) +
                                         sections + QStringList{"apply_bump_to_labels"});
    EXPECT_EQ(KBrushedRadialProperties::create(g->surfaceNode()), nullptr);
}

TEST_F(SpecialPages, TheWeaveWindowEditsThePatternAndUndoGivesItBack)
{
    auto *cloth = surfaceOf<KClothNode>("vyr_cloth_textured");
    ASSERT_NE(cloth, nullptr);
    auto *page = qobject_cast<KClothProperties *>(showPage(cloth));
    ASSERT_NE(page, nullptr);
    // The edit button must be the very first item of the page.
    ASSERT_EQ(page->pageLayout()->itemAt(0)->widget(), page->editButton());
    KWeaveProperties *window = page->weaveWindow();
    ASSERT_NE(window, nullptr);
    EXPECT_FALSE(window->isVisible());
    QTest::mouseClick(page->editButton(), Qt::LeftButton);
    ASSERT_TRUE(window->isVisible());
    EXPECT_EQ(window->minimumSize(), QSize(400, 400));
    EXPECT_EQ(window->widthEdit()->value(), 2);

    // A 300 x 200 grid of a 4 x 2 weave has cells of 50; (230, 40) is
    // column 4, which wraps to 0.
    window->editor()->setFixedSize(300, 200);
    // The array is width, height, then the cells row by row: 4, 2 and eight zeros. It is written
    // straight to the node, so the window is told to read the counts again.
    cloth->weave().fromArray({4, 2, 0, 0, 0, 0, 0, 0, 0, 0});
    window->updateCounts();
    const int steps = stack.count();
    QTest::mouseClick(window->editor(), Qt::LeftButton, Qt::NoModifier, QPoint(230, 40));
    EXPECT_DOUBLE_EQ(window->editor()->cellWidth(), 50.0);
    // Column 230 / 50 = 4 wraps to 0 and row 40 / 50 is 0, so the click turns cell (0, 0) to 1.
    EXPECT_EQ(cloth->weave().cell(0, 0), 1);
    EXPECT_EQ(stack.count(), steps + 1);
    // Closes the first crossing's step before the next click.
    fireCommitTimer(g);
    EXPECT_EQ(cloth->weave().toArray(), (std::vector<int32_t>{4, 2, 1, 0, 0, 0, 0, 0, 0, 0}));
    // Column 1 and row 1 give cell (1, 1), which lies at 2 + 1 * 4 + 1 = 7 in the array.
    QTest::mouseClick(window->editor(), Qt::LeftButton, Qt::NoModifier, QPoint(60, 60));
    EXPECT_EQ(cloth->weave().cell(1, 1), 1);
    EXPECT_EQ(stack.count(), steps + 2) << "each crossing is a step of its own";

    ASSERT_TRUE(stack.undo());
    EXPECT_EQ(cloth->weave().cell(1, 1), 0);
    // Undo took back only the second click; the first crossing is still set.
    EXPECT_EQ(cloth->weave().cell(0, 0), 1);
    ASSERT_TRUE(stack.redo());
    EXPECT_EQ(cloth->weave().cell(1, 1), 1);

    // A thread count clears the weave.
    window->widthEdit()->setValue(3);
    // Three threads by two leave six cells, and the crossing set before is gone instead of being
    // carried over.
    EXPECT_EQ(cloth->weave().toArray(), (std::vector<int32_t>{3, 2, 0, 0, 0, 0, 0, 0}));
    QTest::mouseClick(page->editButton(), Qt::LeftButton);
    EXPECT_FALSE(window->isVisible());
}

TEST_F(SpecialPages, TheWeaveEditorFollowsTheThreadsOfTheNode)
{
    auto *cloth = surfaceOf<KClothNode>("vyr_cloth_textured");
    ASSERT_NE(cloth, nullptr);
    // The flag picks the thread: false is the editor's thread 0 and true its thread 1. Both values
    // are set before the page is built, so the editor has to pick them up from the node.
    cloth->threadColorParameter(false)->value()->setColor(vyrColor(0.f, 0.f, 1.f));
    cloth->threadWidthParameter(true)->value()->setFloat(0.5f);
    auto *page = qobject_cast<KClothProperties *>(showPage(cloth));
    ASSERT_NE(page, nullptr);
    KWeaveEdit *editor = page->weaveWindow()->editor();
    EXPECT_EQ(editor->threadColor(0), QColor(0, 0, 255));
    EXPECT_FLOAT_EQ(editor->threadWidth(1), 0.5f);
    editor->setThreadWidth(1, 1.5f);
    // NaN fails every comparison, so a test for "below 0 or above 1" would let it through; the
    // range check has to ask whether the value lies inside.
    editor->setThreadWidth(1, std::numeric_limits<float>::quiet_NaN());
    EXPECT_FLOAT_EQ(editor->threadWidth(1), 0.5f) << "widths outside 0..1 are ignored";
    EXPECT_EQ(KClothProperties::create(g->node(g->createNodeOfType(QStringLiteral("vyr_diffuse")))), nullptr);
    EXPECT_EQ(KClothProperties::create(nullptr), nullptr);
}

// A pixel nearer the first thread's colour gives 0, one nearer the second gives 1. Red is thread 0
// here and green thread 1.
TEST_F(SpecialPages, GuessingFromAnImageGivesOneCellPerPixelByTheNearerThread)
{
    auto *cloth = surfaceOf<KClothNode>("vyr_cloth_textured");
    ASSERT_NE(cloth, nullptr);
    cloth->threadColorParameter(false)->value()->setColor(vyrColor(1.f, 0.f, 0.f));
    cloth->threadColorParameter(true)->value()->setColor(vyrColor(0.f, 1.f, 0.f));
    auto *page = qobject_cast<KClothProperties *>(showPage(cloth));
    ASSERT_NE(page, nullptr);

    // The picture is mostly red with two greenish pixels. PNG keeps the colours unchanged, so the
    // page reads back what is set here.
    QImage image(3, 2, QImage::Format_RGB32);
    image.fill(QColor(200, 20, 20));
    image.setPixelColor(1, 0, QColor(10, 220, 30));
    image.setPixelColor(2, 1, QColor(30, 180, 0));
    answer = dir.filePath(QStringLiteral("weave.png"));
    ASSERT_TRUE(image.save(answer));
    const int steps = stack.count();
    QTest::mouseClick(page->guessButton(), Qt::LeftButton);
    ASSERT_EQ(dialogs.size(), 1);
    EXPECT_EQ(dialogs[0].title, QStringLiteral("Select Image"));
    // Three by two, then the rows 0 1 0 and 0 0 1: the ones are the pixels (1, 0) and (2, 1).
    EXPECT_EQ(cloth->weave().toArray(), (std::vector<int32_t>{3, 2, 0, 1, 0, 0, 0, 1}));
    EXPECT_EQ(stack.count(), steps + 1);
    // The weave window follows the guess, although it was never opened.
    EXPECT_EQ(page->weaveWindow()->widthEdit()->value(), 3);

    // What does not load as a picture, or no choice, changes nothing.
    for (const QString &other : {file("not.png", "text"), QString()}) {
        answer = other;
        QTest::mouseClick(page->guessButton(), Qt::LeftButton);
        EXPECT_EQ(cloth->weave().width(), 3);
    }
    EXPECT_EQ(stack.count(), steps + 1);

    // A picture beyond the thread counts is scaled to fit them.
    QImage wide(400, 50, QImage::Format_RGB32);
    wide.fill(QColor(200, 20, 20));
    page->guessFromImage(wide);
    // The width of 400 is cut to 100, a factor of 4. The height follows by the same factor, 50 / 4
    // = 12.5, and ends as 12.
    EXPECT_EQ(cloth->weave().width(), 100);
    EXPECT_EQ(cloth->weave().height(), 12);
    // The smallest picture possible. Its pixel is never filled, so the test asks for the width and
    // not for the cell.
    page->guessFromImage(QImage(1, 1, QImage::Format_RGB32));
    EXPECT_EQ(cloth->weave().width(), 1);
}

// Builds the small text header the measured material reads. Each arg fills the lowest placeholder
// left, so the chain follows the numbers %1 to %3; that puts clearcoat before flakes, the reverse
// of the parameters.
QByteArray axfContainer(int representation, bool flakes, bool clearcoat)
{
    return QStringLiteral("VYRAXF 1\nrepresentation %1\nwidth_mm 200\nheight_mm 100\nclearcoat %2\nflakes %3\n")
        .arg(representation)
        .arg(clearcoat ? 1 : 0)
        .arg(flakes ? 1 : 0)
        .toUtf8();
}

// One page is used for all three files, so controls must also disappear again: the flakes shown
// for the paint are gone for the leather, and the mapping appears only after the first file.
TEST_F(SpecialPages, TheMeasuredPageShowsWhatTheFileHolds)
{
    auto *measured = surfaceOf<KMeasuredMaterial>("__measured");
    ASSERT_NE(measured, nullptr);
    auto *page = qobject_cast<KBSDFProperties *>(showPage(measured));
    ASSERT_NE(page, nullptr);
    const QStringList tints{"diffuse_tint", "diffuse_gain", "specular_gain", "specular_tint", "roughness_factor",
                            "bump_height"};
    // The XML file shows none of the optional controls. Representation 1 brings the mapping but no
    // tints, representation 0 both; flakes and coat follow their own flags.
    const struct {
        const char *name;
        QByteArray bytes;
        bool mapping, tints, flakes, coat;
    } cases[] = {
        {"velvet.xml", "<bsdf/>", false, false, false, false},
        {"paint.axf", axfContainer(1, true, false), true, false, true, false},
        {"leather.axf", axfContainer(0, false, true), true, true, false, true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        answer = file(c.name, c.bytes);
        const int steps = stack.count();
        QTest::mouseClick(page->fileDisplay()->button(KFileNameDisplay::Open), Qt::LeftButton);
        // Each chosen file is one step, counted anew in every round.
        EXPECT_EQ(stack.count(), steps + 1);
        EXPECT_EQ(page->fileDisplay()->filename(), QFileInfo(answer).absoluteFilePath());
        EXPECT_EQ(page->mappingEdit()->isVisible(), c.mapping);
        for (const QString &tint : tints)
            EXPECT_EQ(page->editorOf(tint)->isVisible(), c.tints) << tint.toStdString();
        EXPECT_EQ(page->editorOf(QStringLiteral("show_flakes"))->isVisible(), c.flakes);
        EXPECT_EQ(page->editorOf(QStringLiteral("cc_bump_height"))->isVisible(), c.coat);
    }
    EXPECT_EQ(dialogs.last().title, QStringLiteral("Select Measured BSDF"));
    EXPECT_EQ(dialogs.last().filter, QStringLiteral("BSDF (*.axf;*.xml)"));
    // The last dialog was opened while the paint's file was set, so it starts in that file's
    // folder.
    EXPECT_EQ(dialogs.last().folder, dir.path()) << "the folder of the current file";

    // A file that does not read says so, pushes nothing and keeps the file.
    const QString kept = measured->bsdfFile();
    // While this object lives, message boxes are recorded instead of shown, and can be asked for
    // by type.
    KScopedMessageBoxMode recording(1);
    const int steps = stack.count();
    const QString broken = file("broken.axf", "VYRAXF 1\nrepresentation 4\n");
    // Representation 4 is refused by the reader. The page has to report it with the file's path
    // and leave both the undo stack and the file name alone.
    emit page->fileDisplay()->filenameDropped(broken);
    EXPECT_EQ(KMessageBox::getMessages(KMessageBox::CriticalType), QStringList{"Reading '" + broken + "' failed"});
    EXPECT_EQ(stack.count(), steps);
    EXPECT_EQ(measured->bsdfFile(), kept);
}

// Gives a new 32-character key on each call. It holds letters and digits only, so it passes
// through an environment variable unchanged and has no zero byte that would cut it short.
std::string throwAwayKey()
{
    static const char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    std::random_device device;
    // Both bounds are inclusive and sizeof counts the closing zero: 62 characters give a size of
    // 63, and 63 - 2 = 61 is the last index.
    std::uniform_int_distribution<size_t> pick(0, sizeof kAlphabet - 2);
    std::string key;
    for (int i = 0; i < 32; ++i)
        key.push_back(kAlphabet[pick(device)]);
    return key;
}

// A key made for the test, in the environment as the program's
// configuration carries it.
struct TestKeyScope {
    // The key is initialised before the body runs, so the environment and the member hold the same
    // text. The last argument lets it replace a value already there.
    TestKeyScope() : key(throwAwayKey()) { ::setenv(vyr::kSpecificationKeyVariable, key.c_str(), 1); }
    // Removes the variable rather than putting an earlier value back; SetUp has cleared it by then
    // anyway.
    ~TestKeyScope() { ::unsetenv(vyr::kSpecificationKeyVariable); }
    std::string key;
};

// Starts each test on an empty multilayer node with its page open and no key in the environment.
// Message boxes are answered by a hook: a test sets reply before the click that asks a question,
// and reads from boxes what was shown.
class MultiLayerPage : public SpecialPages {
protected:
    void SetUp() override
    {
        SpecialPages::SetUp();
        if (HasFatalFailure())
            return;
        ::unsetenv(vyr::kSpecificationKeyVariable);
        node = surfaceOf<KMultiLayerNode>("vyr_multilayer_thinfilm");
        ASSERT_NE(node, nullptr);
        page = qobject_cast<KMultiLayerProperties *>(showPage(node));
        ASSERT_NE(page, nullptr);
        // Each box is recorded as "title|text". A box that offers Yes is a question and gets
        // reply; any other is a notice and gets Ok.
        KMessageBox::setAnswerHook([this](const KMessageBox::Request &request) {
            boxes.append(request.title + QLatin1Char('|') + request.text);
            return request.buttons & QMessageBox::Yes ? reply : QMessageBox::Ok;
        });
    }
    void TearDown() override
    {
        // The hook holds this fixture's pointer, so it is taken out before the base class tears
        // down and before the object goes.
        KMessageBox::setAnswerHook({});
        ::unsetenv(vyr::kSpecificationKeyVariable);
        SpecialPages::TearDown();
    }
    // Triggers an entry of the add menu by its position without showing the menu. The caller of
    // makeAddMenu owns the menu, which is deleted once the action has run.
    void addMenu(int action)
    {
        std::unique_ptr<QMenu> menu(page->layerList()->makeAddMenu());
        menu->actions().at(action)->trigger();
    }

    KMultiLayerNode *node = nullptr;
    KMultiLayerProperties *page = nullptr;
    QMessageBox::StandardButton reply = QMessageBox::Yes;
    QStringList boxes;
};

// Layers are listed from the top down. The newer #2 comes first with a thickness of 50, and #1 is
// the substrate, the last layer, which carries no thickness.
const char kTwoDielectrics[] = R"({"Dielectric #1":{"abbe":55.0,"n":1.5},"Dielectric #2":{"abbe":55.0,"n":1.5},)"
                               R"("layers":[{"material":"Dielectric #2","thickness":50.0},{"material":"Dielectric #1"}]})";

// Follows one edit along its whole way: the list changes the model, the model is written to the
// node as text, and the commit takes the text to the engine.
TEST_F(MultiLayerPage, NewDielectricsGoOnTopAndAreWrittenBack)
{
    addMenu(0);
    EXPECT_EQ(node->specificationText(),
              QStringLiteral(R"({"Dielectric #1":{"abbe":55.0,"n":1.5},"layers":[{"material":"Dielectric #1"}]})"));
    // The new layer is selected at once. It is the only one, so it is also the substrate.
    EXPECT_EQ(page->layerList()->currentLayer(), 0);
    EXPECT_FALSE(page->thicknessEdit()->isEnabled()) << "the substrate has no thickness";
    addMenu(0);
    EXPECT_EQ(node->specificationText(), QLatin1String(kTwoDielectrics));
    EXPECT_EQ(page->layerList()->currentLayer(), 0);
    EXPECT_TRUE(page->thicknessEdit()->isEnabled());
    // Row 1 is the substrate now, and its thickness column shows a text instead of a number.
    EXPECT_EQ(page->model()->model()->index(1, 1).data().toString(), QStringLiteral("N/A"));
    // The node's text changes at once, but the engine's copy is read only after the commit timer
    // has fired.
    fireCommitTimer(g);
    EXPECT_EQ(node->engineStringValue("specification"), QLatin1String(kTwoDielectrics));

    // The top layer's thickness, typed into its field.
    QLineEdit *thickness = page->thicknessEdit()->lineEdit();
    thickness->selectAll();
    QTest::keyClicks(thickness, QStringLiteral("120"));
    QTest::keyClick(thickness, Qt::Key_Return);
    EXPECT_DOUBLE_EQ(page->model()->layer(0).thickness, 120.0);
    EXPECT_TRUE(node->specificationText().contains(QStringLiteral("\"thickness\":120.0")));

    // A page opened on the node later selects the substrate.
    auto *again = qobject_cast<KMultiLayerProperties *>(showPage(node));
    ASSERT_NE(again, nullptr);
    EXPECT_EQ(again->layerList()->currentLayer(), 1);
    EXPECT_EQ(again->model()->layerCount(), 2);
}

// Locks through the page, first refusing the question and then accepting it, and checks where the
// specification is left: neither in the node's text nor in the engine's plain entry, only
// enciphered under "data".
TEST_F(MultiLayerPage, LockingWithTheKeyLeavesOnlyTheEncipheredCopy)
{
    addMenu(0);
    addMenu(0);
    // Lives to the end of the test, because the key is needed for locking and again to decipher
    // the result.
    const TestKeyScope scope;
    // Refusing the question must leave the node unlocked and its text unchanged.
    reply = QMessageBox::No;
    QTest::mouseClick(page->lockButton(), Qt::LeftButton);
    EXPECT_FALSE(node->isLocked());
    EXPECT_EQ(node->specificationText(), QLatin1String(kTwoDielectrics));

    reply = QMessageBox::Yes;
    QTest::mouseClick(page->lockButton(), Qt::LeftButton);
    ASSERT_TRUE(node->isLocked());
    EXPECT_TRUE(node->specificationText().isEmpty());
    // The engine's entries are looked at after the commit, which is when the plain text has to be
    // gone there too.
    fireCommitTimer(g);
    EXPECT_TRUE(node->engineStringValue("specification").isEmpty());
    std::string back;
    // A return value of 0 means success; the deciphered text lands in back and must equal the
    // original byte for byte.
    ASSERT_EQ(vyr::decryptFromHex(node->engineStringValue("data").toStdString(), scope.key, back), 0);
    EXPECT_EQ(QString::fromStdString(back), QLatin1String(kTwoDielectrics));
    EXPECT_FALSE(page->layerList()->isVisible());
    EXPECT_FALSE(page->lockButton()->isVisible());
    EXPECT_FALSE(page->editButton()->isVisible());
    EXPECT_TRUE(page->clearButton()->isVisible());

    reply = QMessageBox::Yes;
    QTest::mouseClick(page->clearButton(), Qt::LeftButton);
    // Clearing unlocks the node but does not bring the layers back: the list is shown again and is
    // empty.
    EXPECT_FALSE(node->isLocked());
    EXPECT_TRUE(page->layerList()->isVisible());
    EXPECT_EQ(page->model()->layerCount(), 0);
}

// SetUp has removed the key, and reply is still Yes, so the lock is confirmed and then fails for
// want of a key.
TEST_F(MultiLayerPage, ALockWithoutAKeyKeepsTheLayers)
{
    addMenu(0);
    const QString text = node->specificationText();
    QTest::mouseClick(page->lockButton(), Qt::LeftButton);
    EXPECT_FALSE(node->isLocked());
    EXPECT_EQ(node->specificationText(), text);
    EXPECT_EQ(page->model()->layerCount(), 1);
    EXPECT_TRUE(page->layerList()->isVisible());
    // The first box is the question and the second the notice of the failure, so the notice is at
    // index 1.
    ASSERT_EQ(boxes.size(), 2);
    EXPECT_TRUE(boxes[1].startsWith(QStringLiteral("Lock Material Specification|")));
}

// The model must be replaced only by a specification that reads completely. One good layer is made
// first, and it has to survive both bad texts.
TEST_F(MultiLayerPage, ATextThatDoesNotReadSaysWhyAndKeepsTheModel)
{
    addMenu(0);
    QTest::mouseClick(page->editButton(), Qt::LeftButton);
    KStringParameterEdit *window = page->specificationWindow();
    ASSERT_NE(window, nullptr);
    EXPECT_TRUE(window->isVisible());
    ASSERT_NE(window->textEdit(), nullptr);
    EXPECT_EQ(window->textEdit()->toPlainText(), node->specificationText());
    // A specification whose layer names a material it lacks reads part-way.
    for (const QString &bad : {QStringLiteral("{\"layers\": [1,"),
                               QStringLiteral(R"({"A":{"n":1.5,"abbe":0},"layers":[{"material":"B"}]})")}) {
        boxes.clear();
        // Sets the text on the node and sends the window's signal by hand, so the page reacts as
        // it would to an edit in the window.
        node->setSpecificationText(bad);
        emit window->valueChanged();
        ASSERT_EQ(boxes.size(), 1) << bad.toStdString();
        EXPECT_TRUE(boxes[0].startsWith(QStringLiteral("Multi-Layer Specification|")));
        // The count alone could also come from the second text's single layer, so the material's
        // name is checked as well.
        EXPECT_EQ(page->model()->layerCount(), 1);
        EXPECT_TRUE(page->model()->hasMaterial(QStringLiteral("Dielectric #1")));
    }
    // The same button that opened the window closes it.
    QTest::mouseClick(page->editButton(), Qt::LeftButton);
    EXPECT_FALSE(window->isVisible());
}

} // namespace
