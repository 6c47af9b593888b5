// The generic page: sections, groups and Advanced from the hints, which
// parameters a page mode shows, the editor a parameter gets, the texts the
// hints give, and the same pages under a German locale.
#include <gtest/gtest.h>

#include <clocale>
#include <cstdlib>

#include <QtCore/QLocale>
#include <QtCore/QTemporaryDir>
#include <QtWidgets/QLayout>
#include <QtWidgets/QRadioButton>

#include "kscene/materialgraph/core/graph/kshadergraph.h"
#include "kscene/materialgraph/core/types/kshadertype.h"
#include "kscene/materialgraph/ui/editors/kbasicparameteredits.h"
#include "kscene/materialgraph/ui/editors/kfurtherparameteredits.h"
#include "vyrwidgets/basic/ktoolbutton.h"
#include "vyrwidgets/basic/kwidgets.h"
#include "vyrwidgets/editors/kdoubleslideredit.h"
#include "vyrwidgets/editors/knumberedits.h"
#include "vyrwidgets/panels/kaccordionwidget.h"
#include "vyrwidgets/panels/kfliplabel.h"
#include "vyrwidgets/panels/kparametergroup.h"
#include "kscene/materialgraph/core/qtmessages.h"
#include "pagesfixture.h"

using namespace vyrMaterialGraph;

namespace {

// Builds nodes from short lists of type code, name and hint string, shows their property pages and
// checks which widgets come out and where they sit. The fixture supplies hintNode, showPage and
// editorOf, which finds an editor by its parameter's name; rows() adds the order of the page's
// top-level widgets, so placement can be checked by index. The hint parsers are also called
// directly, without a page. The last test builds one page twice, before and after GermanLocale
// switches the process to a decimal comma, and compares the two readings as strings.
class GenericLayout : public materialgraphtest::PagesFixture {
protected:
    // The page's own widgets in layout order, the closing stretch left out.
    static QList<QWidget *> rows(KShaderProperties *page)
    {
        // A spacer or nested layout has no widget, so itemAt(i)->widget() is null for it and it
        // drops out. The tests depend on that when they compare the row count or take the last
        // row.
        QList<QWidget *> out;
        for (int i = 0; i < page->pageLayout()->count(); ++i)
            if (QWidget *w = page->pageLayout()->itemAt(i)->widget())
                out << w;
        return out;
    }
};

TEST_F(GenericLayout, SectionsGroupsAndAdvancedPlaceTheirParameters)
{
    // The parameters cover the hints alone and in combination: a has a section, b nothing, c a
    // section plus Advanced, d a section plus a group, e the group alone, and f a section plus the
    // flag set below.
    KShaderNode *node = hintNode({
        {3, "a", "-section,my_sec-"},
        {3, "b", ""},
        {3, "c", "-section,my_sec--adv-"},
        {3, "d", "-section,my_sec--pargroup,grp-"},
        {3, "e", "-pargroup,grp-"},
        {3, "f", "-section,my_sec-"},
    });
    // The engine's own Advanced flag does what the hint does.
    node->parameter(QStringLiteral("f"))->addFlags(ShaderParameter::Advanced);
    KShaderProperties *page = showPage(node);
    ASSERT_NE(page, nullptr);
    const QList<QWidget *> r = rows(page);
    // Type 3 parameters get a KFloatParameterEdit, so one lookup serves the whole list.
    auto edit = [page](const char *name) {
        return editorOf<KFloatParameterEdit>(page, QLatin1String(name));
    };
    // Six parameters make four rows: the section holding a, the bare editor of b, the group of d
    // and e, and Advanced with c and f. The size is asserted first because r[0] to r[3] are
    // indexed below.
    ASSERT_EQ(r.size(), 4);
    auto *section = qobject_cast<KAccordionWidget *>(r[0]);
    ASSERT_NE(section, nullptr);
    // The title is the prettified form of my_sec, while the settings key keeps the raw name. A
    // change to prettyName therefore must not reach the key, or the stored open state would no
    // longer be found.
    EXPECT_EQ(section->button()->title(), QStringLiteral("My Sec"));
    EXPECT_EQ(section->settingsKey(), QStringLiteral("ui.matgraph.vyr_diffuse.my_sec.open"));
    EXPECT_TRUE(section->isAncestorOf(edit("a")));
    EXPECT_EQ(r[1], edit("b"));
    // The group wins over the section; its second member is a detail.
    auto *group = qobject_cast<KParameterGroup *>(r[2]);
    ASSERT_NE(group, nullptr);
    EXPECT_EQ(group->groupWidget(), edit("d"));
    EXPECT_TRUE(group->details()->isAncestorOf(edit("e")));
    EXPECT_FALSE(section->isAncestorOf(edit("d")));
    auto *advanced = qobject_cast<KAccordionWidget *>(r[3]);
    ASSERT_NE(advanced, nullptr);
    EXPECT_EQ(advanced->settingsKey(), QStringLiteral("ui.matgraph.vyr_diffuse.advanced_open"));
    // c names a section as well, so being inside Advanced and outside the section shows that
    // Advanced wins. f repeats the check for the flag.
    EXPECT_TRUE(advanced->isAncestorOf(edit("c")));
    EXPECT_FALSE(section->isAncestorOf(edit("c")));
    EXPECT_TRUE(advanced->isAncestorOf(edit("f")));
    EXPECT_FALSE(section->isAncestorOf(edit("f")));
    // The group's title label went to its main editor, which owns it now.
    ASSERT_NE(group->titleLabel(), nullptr);
    EXPECT_TRUE(edit("d")->sliderEdit()->isAncestorOf(group->titleLabel()));
}

TEST_F(GenericLayout, APageModeShowsItsParametersAndHidesTheRest)
{
    KShaderNode *material = graph(2)->surfaceNode();
    // A null ownerHelp means the page has no owner at all, while an empty string means an owner
    // without hints. The two must stay apart, because they give different pages.
    struct Case {
        const char *what;
        const char *ownerHelp;
        int32_t ownerFlags;
        bool bump, nobump;
    };
    // Standalone pages show both bump and nobump. An owner with the bumpshader hint drops nobump,
    // and the other two owners drop bump; the opacity row differs from the material row in its
    // flags alone.
    const Case cases[] = {
        {"standalone", nullptr, 0, true, true},
        {"bump input", "-bumpshader-", 0, true, false},
        {"material input", "", 0, false, true},
        {"opacity input", "", 0x8, false, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // A new node for each case keeps the pages independent of one another.
        KShaderNode *node = hintNode({{3, "plain", ""},
                                      {3, "hidden", "-hide-"},
                                      {3, "socket", "-varyingonly-"},
                                      {3, "bump", "-bump-"},
                                      {3, "nobump", "-nobump-"},
                                      {0x8003, "list", ""}});
        KPropertiesContext context;
        // The owner has to be in the context before showPage, which receives the context together
        // with the node.
        if (c.ownerHelp) {
            ShaderParameterPtr p = ShaderParameter::fromEngineParameter(3, "input", c.ownerHelp, 0);
            p->addFlags(c.ownerFlags);
            context.setOwner(material, p);
        }
        KShaderProperties *page = showPage(node, context);
        ASSERT_NE(page, nullptr);
        EXPECT_NE(editorOf<KFloatParameterEdit>(page, QStringLiteral("plain")), nullptr);
        // Absence is checked with the base class KParameterEdit, so an editor of an unexpected
        // kind would be found too. Asking for the float editor could miss it.
        EXPECT_EQ(editorOf<KParameterEdit>(page, QStringLiteral("hidden")), nullptr);
        EXPECT_EQ(editorOf<KParameterEdit>(page, QStringLiteral("socket")), nullptr);
        EXPECT_EQ(editorOf<KParameterEdit>(page, QStringLiteral("bump")) != nullptr, c.bump);
        EXPECT_EQ(editorOf<KParameterEdit>(page, QStringLiteral("nobump")) != nullptr, c.nobump);
        // Asked for, an input-only parameter gets a texture slot.
        std::unique_ptr<QWidget> slot(page->makeParameterWidget(node->parameter(QStringLiteral("socket"))));
        EXPECT_NE(dynamic_cast<KTextureParameter *>(slot.get()), nullptr);
    }
}

TEST_F(GenericLayout, EachKindOfParameterGetsItsEditor)
{
    // The five entries of type 6 differ in their hints: without one the parameter gets the integer
    // editor, with combobox or radio it gets that editor. The hint thus decides before the type
    // does, as roughness does for type 3.
    KShaderNode *node = hintNode({
        {1, "tint", ""},
        {2, "tint_alpha", ""},
        {3, "amount", ""},
        {6, "count", ""},
        {6, "quality", "-combobox,low quality;0,high quality;1"},
        {6, "empty_combo", "-combobox"},
        {6, "side", "-radio,left;0,right;1"},
        {6, "empty_radio", "-radio"},
        {3, "rough", "-roughness-"},
        {7, "enabled", ""},
        {10, "caption", ""},
        {9, "matrix", ""},
    });
    KShaderProperties *page = showPage(node);
    ASSERT_NE(page, nullptr);
    // A null className means that no editor is expected. That holds for the matrix and for a radio
    // hint without choices, whereas a combobox hint without choices still gives a combo box, with
    // no items.
    struct Case {
        const char *name;
        const char *className;
    };
    const Case cases[] = {
        {"tint", "vyrMaterialGraph::KColorParameterEdit"},
        {"tint_alpha", "vyrMaterialGraph::KColorParameterEdit"},
        {"amount", "vyrMaterialGraph::KFloatParameterEdit"},
        {"count", "vyrMaterialGraph::KIntegerParameterEdit"},
        {"quality", "vyrMaterialGraph::KComboEdit"},
        {"empty_combo", "vyrMaterialGraph::KComboEdit"},
        {"side", "vyrMaterialGraph::KRadioEdit"},
        {"empty_radio", nullptr},
        {"rough", "vyrMaterialGraph::KRoughnessEdit"},
        {"enabled", "vyrMaterialGraph::KBoolParameterEdit"},
        {"caption", "vyrMaterialGraph::KStringParameterEdit"},
        {"matrix", nullptr},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        KParameterEdit *edit = nullptr;
        // The roughness editor's samples box edits no parameter of this name.
        for (KParameterEdit *e : page->findChildren<KParameterEdit *>())
            if (e->parameter() && e->parameter()->name() == QLatin1String(c.name) && !edit)
                edit = e;
        if (!c.className) {
            EXPECT_EQ(edit, nullptr);
            continue;
        }
        ASSERT_NE(edit, nullptr);
        // Comparing the class name pins the exact class; a cast would also accept a class derived
        // from it.
        EXPECT_STREQ(edit->metaObject()->className(), c.className);
    }
    // Choice labels get a capital on their first letter only, unlike prettyName, which capitalises
    // each word. The loop above has already asserted that both combo editors exist, so they can be
    // used without another check.
    auto *quality = editorOf<KComboEdit>(page, QStringLiteral("quality"));
    ASSERT_EQ(quality->comboBox()->count(), 2);
    EXPECT_EQ(quality->comboBox()->itemText(0), QStringLiteral("Low quality"));
    EXPECT_EQ(quality->comboBox()->itemText(1), QStringLiteral("High quality"));
    EXPECT_EQ(editorOf<KComboEdit>(page, QStringLiteral("empty_combo"))->comboBox()->count(), 0);
}

TEST(GenericLayoutTexts, PrettyNamesAndChoicesFromTheHints)
{
    // Underscores and runs of spaces count as one separator between words, and a name made of
    // nothing but separators gives an empty text.
    EXPECT_EQ(KShaderProperties::prettyName(QStringLiteral("base_color")), QStringLiteral("Base Color"));
    EXPECT_EQ(KShaderProperties::prettyName(QStringLiteral("two    words")), QStringLiteral("Two Words"));
    EXPECT_EQ(KShaderProperties::prettyName(QStringLiteral("__")), QString());

    // The recorder must exist before parseChoices runs, or the warning would be missed.
    materialgraphtest::QtMessages messages;
    // 99999999999 is beyond the largest 32-bit int, 2147483647, so that choice is dropped with a
    // message. Parsing goes on, so x;7 still arrives and three of the four choices remain, in
    // their order.
    const ChoiceList choices =
        KShaderProperties::parseChoices("-combobox,low quality;0,high quality;1,too big;99999999999,x;7-");
    ASSERT_EQ(choices.size(), 3);
    EXPECT_EQ(choices[0], qMakePair(QStringLiteral("Low quality"), 0));
    EXPECT_EQ(choices[1], qMakePair(QStringLiteral("High quality"), 1));
    EXPECT_EQ(choices[2], qMakePair(QStringLiteral("X"), 7));
    EXPECT_TRUE(messages.contains(QStringLiteral("Failed to convert")));

    const ShaderParameterPtr p = ShaderParameter::fromEngineParameter(3, "x", "-section,Look_1--pargroup,g2-", 0);
    // The hint's name comes back raw: Look_1 keeps its underscore, and prettifying is left to the
    // title.
    EXPECT_EQ(KShaderProperties::sectionName(p), QStringLiteral("Look_1"));
    EXPECT_EQ(KShaderProperties::parameterGroupName(p), QStringLiteral("g2"));
}

TEST_F(GenericLayout, TheTextureSpaceOffersLegacyOnlyWhileItHoldsIt)
{
    for (int value : {1, 0}) {
        SCOPED_TRACE(value);
        KShaderNode *node = hintNode({{6, "texture_space", ""}});
        // The value is set before the radio is made, because the choice of buttons depends on it.
        // With 1 held there are buttons 1 and 2; with 0 held, button 0 is there as well. The
        // button ids are the parameter's values.
        node->parameter(QStringLiteral("texture_space"))->value()->setInt(value);
        KShaderProperties *page = showPage(node);
        std::unique_ptr<KRadioEdit> radio(page->makeTextureSpace());
        ASSERT_NE(radio, nullptr);
        EXPECT_NE(radio->button(1), nullptr);
        EXPECT_NE(radio->button(2), nullptr);
        EXPECT_EQ(radio->button(0) != nullptr, value == 0);
        EXPECT_EQ(radio->button(1)->text(), QStringLiteral("Model"));
    }
}

TEST_F(GenericLayout, AGeometryNodesPageEndsWithTheExecuteButton)
{
    KShaderGraph *g = graph(0);
    // createNodeOfType returns an id, and findNode turns it into the node.
    KShaderNode *node = g->findNode(g->createNodeOfType(QStringLiteral("vyr_flakes")));
    ASSERT_NE(node, nullptr);
    ASSERT_TRUE(node->type()->isGeometry());
    KShaderProperties *page = showPage(node);
    const QList<QWidget *> r = rows(page);
    // QList::last() must not be called on an empty list, so this has to be an assertion that stops
    // the test.
    ASSERT_FALSE(r.isEmpty());
    auto *button = qobject_cast<KToolButton *>(r.last());
    ASSERT_NE(button, nullptr);
    EXPECT_EQ(button->text(), QStringLiteral("Execute Geometry Node"));
    // A material's page has none.
    for (QWidget *w : rows(showPage(g->surfaceNode())))
        EXPECT_EQ(qobject_cast<KToolButton *>(w), nullptr);
}

// glibc reads numbers in the locale's way unless told otherwise; the hints
// and number fields must not.
class GermanLocale {
public:
    // Two settings are switched because they are independent: setlocale governs the C library's
    // number reading and printing, QLocale::setDefault what Qt's default-constructed locales use.
    GermanLocale()
    {
        if (!std::setlocale(LC_ALL, "de_DE.UTF-8")) {
            // No installed German locale: build one for this process.
            if (m_dir.isValid() && std::system(("localedef -i de_DE -f UTF-8 " + m_dir.path().toStdString() +
                                                "/de_DE.UTF-8 2>/dev/null")
                                                   .c_str()) >= 0) {
                // glibc looks for locales in LOCPATH, so it must be set before the second
                // setlocale. m_dir is a member, so the directory outlives the constructor and is
                // removed after the destructor's body has left the locale.
                qputenv("LOCPATH", m_dir.path().toLocal8Bit());
                std::setlocale(LC_ALL, "de_DE.UTF-8");
            }
        }
        QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    }
    // Ends in the C locale whatever was set before, so that tests run later in this process get a
    // decimal point again.
    ~GermanLocale()
    {
        std::setlocale(LC_ALL, "C");
        QLocale::setDefault(QLocale::c());
        qunsetenv("LOCPATH");
    }
    // Checks the effect, a decimal comma, and not the locale's name. The test asserts it, since
    // without the comma the comparison would pass without having tried anything.
    static bool active() { return std::localeconv()->decimal_point[0] == ','; }

private:
    QTemporaryDir m_dir;
};

TEST_F(GenericLayout, AGermanLocaleGivesTheSamePagesAndValues)
{
    // Each call makes a new node and page, so the hints are parsed again under the locale in force
    // at that moment.
    auto read = [this] {
        KShaderNode *node = hintNode({{3, "amount", "-limits,0,2.5--range,0.25,1.5-"},
                                      {6, "count", "-limits,-3,12--range,1,5-"}});
        // 1.125 and the fractions in the hints are exact in binary, so they print the same digits
        // without rounding noise.
        node->parameter(QStringLiteral("amount"))->value()->setFloat(1.125f);
        // 0 lies below the slider's range of 1 to 5 but within the limits of -3 to 12. The last
        // two strings of the result show that neither the number box nor the parameter was pulled
        // up to 1.
        node->parameter(QStringLiteral("count"))->value()->setInt(0);
        KShaderProperties *page = showPage(node);
        KDoubleSliderEdit *f = editorOf<KFloatParameterEdit>(page, QStringLiteral("amount"))->sliderEdit();
        auto *i = editorOf<KIntegerParameterEdit>(page, QStringLiteral("count"));
        // QString::number uses the C locale whatever the default is, so those entries differ only
        // if the numbers do. The two text() entries show how the fields themselves write a number.
        return QStringList{QString::number(f->rangeMinimum()), QString::number(f->rangeMaximum()),
                           QString::number(f->lowerLimit()),   QString::number(f->upperLimit()),
                           f->lineEdit()->text(),              QString::number(i->slider()->minimum()),
                           QString::number(i->slider()->maximum()), QString::number(i->numberBox()->minimum()),
                           QString::number(i->numberBox()->maximum()), i->numberBox()->text(),
                           QString::number(node->parameter(QStringLiteral("count"))->value()->toInt())};
    };
    // Must be read before GermanLocale is constructed below, as it is the reference for the second
    // reading.
    const QStringList plain = read();
    EXPECT_EQ(plain, (QStringList{"0.25", "1.5", "0", "2.5", "1.125", "1", "5", "-3", "12", "0", "0"}));
    GermanLocale german;
    ASSERT_TRUE(GermanLocale::active());
    EXPECT_EQ(read(), plain);
}

} // namespace
