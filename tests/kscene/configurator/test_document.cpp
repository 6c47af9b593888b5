// The configurator document: its first bytes, a load-save round trip, what
// a mode that hides items keeps, dropped products, icons decoded ahead, the
// legacy style-sheet rules, CSS colours and malformed documents.
#include "configuratortest.h"

#include <QtGui/QPainter>

#include <sstream>

#include "kscene/bop/boptreebuild.h"
#include "kscene/bop/bopvariant.h"
#include "kscene/bop/bopwriter.h"
#include "kscene/configurator/configuratordocument.h"
#include "vyrrender/core/vyrrender.h"

using namespace configuratortest;

namespace {

// These tests write the model to bytes, parse the bytes into an object tree and read that tree
// into a cleared model, then compare the items, settings and icons that come back. Some tests
// alter the bytes, build a document by hand or pass in icons decoded beforehand to reach the
// reader's other paths. The colour parsers are tested on their own from tables of cases, without a
// scene or an engine.
class ConfiguratorDocument : public ConfiguratorDoc {
protected:
    std::string write() { return writeConfiguratorDocument(*m_model); }
    // The model is cleared first, so whatever a test finds afterwards came from the bytes. A
    // failed assertion here leaves only this helper; the calling test goes on with an empty model.
    void readBack(const std::string &bytes)
    {
        m_model->clear();
        std::istringstream in(bytes);
        std::unique_ptr<bop::Object> root = bop::parse(in);
        ASSERT_TRUE(root);
        readConfiguratorDocument(*root, *m_model);
    }
};

// One flat colour lets a test recognise an icon by its pixel at 0,0.
QPixmap swatch(const QColor &c)
{
    QPixmap p(8, 8);
    p.fill(c);
    return p;
}

// Collects the messages sent during its lifetime, whatever their level. The destructor puts back
// the previous sink together with its user pointer, so no message reaches a destroyed object.
struct Warnings {
    Warnings() { previous = vyr_set_message_sink(&Warnings::sink, this, &previousUser); }
    ~Warnings() { vyr_set_message_sink(previous, previousUser); }
    static void sink(vyrMessageLevel, const char *text, void *user) { static_cast<Warnings *>(user)->lines << text; }
    QStringList lines;
    vyrMessageSink previous = nullptr;
    void *previousUser = nullptr;
};

} // namespace

TEST_F(ConfiguratorDocument, BeginsWithTheConfiguratorObjectAndItsSetList)
{
    const std::string bytes = write();
    // The byte before a text is its length: 0x0C is 12 for configurator and 0x11 is 17 for
    // material_set_list. The literals are split because a hex escape runs on over following hex
    // digits, so the c of configurator would be taken into \x0C.
    const std::string head = std::string("\x7B\x01\x73\x0C", 4) + "configurator" + "\x73\x11" + "material_set_list" + "[";
    ASSERT_GE(bytes.size(), head.size());
    EXPECT_EQ(bytes.substr(0, head.size()), head);
    EXPECT_EQ(bytes.back(), '}');
}

TEST_F(ConfiguratorDocument, ALoadSaveRoundTripGivesAnEqualDocument)
{
    m_model->connectSignals();
    Product *lamp = buildLamp();
    // Index 1 is B. Choosing it checks B and its product, which gives the document two check flags
    // to carry.
    m_model->activateProductOption(lamp->allComponentGroups().first()->options()[1]);
    const MaterialSetPtr set = m_model->materialSets().addMaterialSet(QStringLiteral("Finish"));
    set->addMultiMaterial(m_model->multiMaterials().graph(vyr::MaterialId(5)));
    const MaterialWayPtr way = set->addMaterialWay(QStringLiteral("Grey trim"));
    // Trim is already in the set at this point; a way ignores a sub-material for a multi-material
    // its set doesn't hold.
    way->setSubMaterial(m_model->multiMaterials().graph(vyr::MaterialId(5)), vyr::MaterialId(3));
    way->setIcon(swatch(Qt::gray));
    MaterialGroup *body = lamp->allMaterialGroups().first();
    body->options()[1]->setIcon(swatch(Qt::green));
    LayoutSettings &l = m_model->layoutSettings();
    // A missing menuLayout reads as 0, so the 1 survives only if it is both written and read.
    l.menuLayout = 1;
    l.touchUIHeight = 20;
    l.componentTabName = QStringLiteral("Parts");
    // Four different components would show a swapped channel or a lost alpha.
    l.colors[QStringLiteral("COLOR_PANEL_BORDER")] = QColor(1, 2, 3, 4);
    l.sizes[QStringLiteral("SIZE_SCROLLBAR_WIDTH")] = 24;
    l.studio_selection = 0;
    l.studioIcons.insert(7, swatch(Qt::blue));
    m_model->scriptSettings()->setScreenshotScript(QStringLiteral("shot.py"));

    const std::string first = write();
    readBack(first);
    ASSERT_EQ(m_model->root()->childCount(), 1);
    // The items are fetched anew because readBack cleared the tree that lamp and body belonged to.
    Product *again = m_model->root()->products().first();
    EXPECT_TRUE(again->checked());
    EXPECT_TRUE(again->allComponentGroups().first()->options()[1]->checked());
    EXPECT_FALSE(again->allMaterialGroups().first()->options()[1]->icon().isNull());
    EXPECT_EQ(m_model->layoutSettings().componentTabName, "Parts");
    EXPECT_EQ(m_model->scriptSettings()->screenshotScript(), "shot.py");
    // Comparing the bytes also covers what has no expectation of its own above, such as the sizes,
    // the border colour and the icon of the way.
    EXPECT_EQ(write(), first);
}

TEST_F(ConfiguratorDocument, AModeThatHidesItemsLosesNothingOnSave)
{
    Product *lamp = buildLamp();
    // The icon sits on Trim below component A, so it is hidden in both modes: mode 1 shows no
    // material groups and mode 2 no component groups. A writer that followed the visible rows
    // would lose it.
    lamp->allComponentGroups().first()->options().first()->allMaterialGroups().first()->options()[0]->setIcon(
        swatch(Qt::red));
    // The second round starts from what the first one read back, so a loss in mode 1 would also
    // show up in mode 2.
    for (uint8_t mode : {uint8_t(1), uint8_t(2)}) {
        m_model->layoutSettings().configMode = mode;
        const std::string bytes = write();
        readBack(bytes);
        ASSERT_EQ(m_model->root()->childCount(), 1) << int(mode);
        lamp = m_model->root()->products().first();
        EXPECT_EQ(m_model->layoutSettings().configMode, mode);
        ASSERT_EQ(lamp->allComponentGroups().size(), 1) << int(mode);
        ProductOption *a = lamp->allComponentGroups().first()->options().first();
        ASSERT_EQ(a->allMaterialGroups().size(), 1) << int(mode);
        EXPECT_FALSE(a->allMaterialGroups().first()->options()[0]->icon().isNull()) << int(mode);
    }
}

// Every icon of the document, wherever it is, decodes once ahead; the read
// takes what was decoded ahead instead of decoding it again.
TEST_F(ConfiguratorDocument, IconsDecodedAheadAreTheOnesRead)
{
    Product *lamp = buildLamp();
    // This way needs no multi-material; it is there to put an icon outside the item tree.
    const MaterialWayPtr way = m_model->materialSets().addMaterialSet(QStringLiteral("Finish"))->addMaterialWay(
        QStringLiteral("Grey trim"));
    way->setIcon(swatch(Qt::gray));
    MaterialGroup *body = lamp->allMaterialGroups().first();
    body->options()[0]->setIcon(swatch(Qt::green));
    // The same swatch as on the option before, so both encode to the same text.
    body->options()[1]->setIcon(swatch(Qt::green));
    m_model->layoutSettings().studioIcons.insert(7, swatch(Qt::blue));
    std::istringstream in(write());
    const std::unique_ptr<bop::Object> root = bop::parse(in);
    ASSERT_TRUE(root);
    const std::vector<std::string> texts = iconTexts(*root);
    // Four icons were set, but the two green ones share a text, which leaves gray, green and blue.
    ASSERT_EQ(texts.size(), 3u);
    const DecodedIcons decoded = decodeIcons(texts);
    ASSERT_EQ(decoded.size(), 3u);
    // The map's keys are encoded texts, so the key of the green icon is found by looking at the
    // decoded pixels.
    std::string greenText;
    for (const auto &[text, image] : decoded) {
        ASSERT_EQ(image.size(), QSize(8, 8));
        if (image.pixelColor(0, 0) == QColor(Qt::green))
            greenText = text;
    }
    ASSERT_FALSE(greenText.empty());
    // Swapping red in under the green icon's text tells the two paths apart: a reader that decoded
    // the text again would still show green.
    DecodedIcons replaced = decoded;
    QImage red(8, 8, QImage::Format_ARGB32);
    red.fill(Qt::red);
    replaced[greenText] = red;
    // An entry with a null image counts as decoded, so the option ends up without an icon and the
    // text is not tried again.
    DecodedIcons nulled = decoded;
    nulled[greenText] = QImage();
    // This map holds none of the document's texts, so the reader has to decode them itself.
    DecodedIcons undecodable{{"not base64 of a PNG", QImage()}};
    // A text that can't be decoded still gets an entry, with a null image; without one, at() would
    // throw.
    ASSERT_TRUE(decodeIcons({"not base64 of a PNG"}).at("not base64 of a PNG").isNull());

    const struct {
        const char *name;
        const DecodedIcons *icons;
        QColor option;
    } cases[] = {
        {"decoded while read", nullptr, Qt::green},
        {"decoded ahead", &decoded, Qt::green},
        {"others decoded ahead", &undecodable, Qt::green},
        {"a different image ahead", &replaced, Qt::red},
        {"a null image ahead", &nulled, QColor()},
    };
    // The same parsed tree is read five times, so reading must leave it unchanged.
    for (const auto &c : cases) {
        m_model->clear();
        readConfiguratorDocument(*root, *m_model, IdRemap(), c.icons);
        ASSERT_EQ(m_model->root()->childCount(), 1) << c.name;
        const QList<MaterialOption *> options = m_model->root()->products().first()->allMaterialGroups().first()->options();
        // Only Red and Green carry the swatch; Blue has no icon and is left out.
        for (MaterialOption *option : options.mid(0, 2)) {
            const QImage icon = option->icon().toImage();
            // An invalid colour stands for no icon, which is what the null image case expects.
            EXPECT_EQ(icon.isNull() ? QColor() : icon.pixelColor(0, 0), c.option) << c.name;
        }
        // The studio and way icons have other texts than the changed entry, so they keep their
        // colours in each case.
        const QPixmap studio = m_model->layoutSettings().studioIcons.value(7);
        ASSERT_FALSE(studio.isNull()) << c.name;
        EXPECT_EQ(studio.toImage().pixelColor(0, 0), QColor(Qt::blue)) << c.name;
        ASSERT_EQ(m_model->materialSets().sets().size(), 1) << c.name;
        ASSERT_EQ(m_model->materialSets().sets().first()->materialWays().size(), 1) << c.name;
        const QImage wayIcon = m_model->materialSets().sets().first()->materialWays().first()->icon().toImage();
        ASSERT_FALSE(wayIcon.isNull()) << c.name;
        EXPECT_EQ(wayIcon.pixelColor(0, 0), QColor(Qt::gray)) << c.name;
    }
}

TEST_F(ConfiguratorDocument, AProductWithoutItsModelSetIsDroppedWithAWarning)
{
    buildLamp();
    m_model->addProduct(QStringLiteral("Spare"), set("Spare"), m_model->root());
    std::string bytes = write();
    // The spare's model set has gone from the scene in the meantime.
    const std::string from = std::string("\x73\x05", 2) + "Spare" + std::string("\x73\x09", 2) + "scene_set" + "U" +
                             std::string("\x73\x05", 2) + "Spare";
    const size_t at = bytes.find(from);
    ASSERT_NE(at, std::string::npos);
    // Gone! has five characters like Spare, so the length byte stays right and the rest of the
    // document needn't move. The pattern spans the product's name and its scene_set field, so the
    // replacement hits the reference to the model set and keeps the product's name.
    bytes.replace(at, from.size(), std::string("\x73\x05", 2) + "Spare" + std::string("\x73\x09", 2) + "scene_set" +
                                       "U" + std::string("\x73\x05", 2) + "Gone!");
    // Installed after the document was written, so only messages from clearing and reading are
    // counted.
    Warnings warnings;
    readBack(bytes);
    EXPECT_EQ(m_model->root()->childCount(), 1);
    // One warning for the one dropped product, and it names the product rather than the set it
    // missed.
    ASSERT_EQ(warnings.lines.size(), 1);
    EXPECT_TRUE(warnings.lines[0].contains("Spare")) << warnings.lines[0].toStdString();
}

TEST_F(ConfiguratorDocument, MalformedDocumentsChangeNothingHarmful)
{
    buildLamp();
    const std::string good = write();
    // Every truncation either fails to parse or reads what it can.
    for (size_t n = 0; n < good.size(); n += 7) {
        // The cuts fall every seven bytes and start with an empty document. The loop has no
        // expectations of its own: it passes as long as parsing, decoding and reading get through
        // each cut without a crash.
        std::istringstream in(good.substr(0, n));
        std::unique_ptr<bop::Object> root = bop::parse(in);
        m_model->clear();
        if (root) {
            // The icons are collected from the cut tree as well, so iconTexts and decodeIcons also
            // meet incomplete objects.
            const DecodedIcons icons = decodeIcons(iconTexts(*root));
            readConfiguratorDocument(*root, *m_model, IdRemap(), &icons);
        }
    }
    // Fields of the wrong type count as missing.
    std::ostringstream out;
    // The writer and the closing brace put by hand below go to the same stream; the brace ends the
    // object opened by writeObjectBegin.
    bop::Writer w(out);
    bop::writeObjectBegin(w, 1, "configurator");
    // A 32-bit field is not the type the reader expects for configMode, so the 2 is ignored and
    // the mode stays 0.
    bop::writeInt32Field(w, "configMode", 2);
    bop::writeStringField(w, "menuLayout", "1");
    bop::writeStringField(w, "product_group_list", "none");
    bop::writeStringField(w, "COLOR_PANEL_BACKGROUND", "not a colour");
    bop::writeStringField(w, "COLOR_NEW", "#ff000000");
    out.put('}');
    readBack(out.str());
    EXPECT_EQ(m_model->layoutSettings().configMode, 0);
    EXPECT_EQ(m_model->layoutSettings().menuLayout, 0);
    EXPECT_EQ(m_model->root()->childCount(), 0);
    // A text that is no colour leaves its key without a valid colour. COLOR_NEW has a proper
    // colour, but its key is unknown and isn't added.
    EXPECT_FALSE(m_model->layoutSettings().colors.value("COLOR_PANEL_BACKGROUND").isValid());
    EXPECT_FALSE(m_model->layoutSettings().colors.contains("COLOR_NEW"));
}

TEST(ConfiguratorColors, CssColours)
{
    struct Case {
        const char *text;
        bool valid;
        int r, g, b, a;
    };
    // Percentages are taken of 255 and rounded: 10% is 25.5 and gives 26, 30% is 76.5 and gives
    // 77. The alpha in rgba is a plain number up to 255, not a fraction, and in the # form it
    // comes first, so 80 gives 128. A component above 255, an upper-case function name or a
    // missing component makes the whole colour invalid.
    const Case cases[] = {
        {"rgba(10%,20%,30%,100%)", true, 26, 51, 77, 255},
        {"rgba( 1 , 2 , 3 , 4 )", true, 1, 2, 3, 4},
        {"rgb(50%, 0, 255)", true, 128, 0, 255, 255},
        {"#80ff0000", true, 255, 0, 0, 128},
        {"red", true, 255, 0, 0, 255},
        {"rgb(256, 0, 0)", false, 0, 0, 0, 0},
        {"RGB(1, 2, 3)", false, 0, 0, 0, 0},
        {"rgba(1, 2, 3)", false, 0, 0, 0, 0},
        {"", false, 0, 0, 0, 0},
    };
    for (const Case &c : cases) {
        const QColor color = parseCssColor(QString::fromLatin1(c.text));
        EXPECT_EQ(color.isValid(), c.valid) << c.text;
        // A rejected text gives an invalid colour, which has no components worth comparing.
        if (c.valid) {
            EXPECT_EQ(color, QColor(c.r, c.g, c.b, c.a)) << c.text;
        }
    }
    // The flag starts as false, so the first check shows that success sets it; the second call
    // then has to turn it back.
    bool ok = false;
    EXPECT_EQ(parseColorComponent(QStringLiteral("50%"), &ok), 128);
    EXPECT_TRUE(ok);
    parseColorComponent(QStringLiteral("x%"), &ok);
    EXPECT_FALSE(ok);
}

TEST(ConfiguratorColors, LegacyStyleSheetRules)
{
    struct Case {
        const char *sheet;
        const char *key;
        QColor expected;
    };
    // Fully transparent black is a valid colour and differs from the invalid one that a missing
    // key would give.
    const QColor clear(0, 0, 0, 0);
    // A background rule for the panel without border rules turns the panel border and both
    // thumbnail borders transparent. The line break and two spaces in the second divider case are
    // three characters, one too many for rule 2, so the border ends up transparent. The lower-case
    // scrollbar selector shows that case doesn't matter in matching.
    const Case cases[] = {
        {"QFrame#PresentationMode { background: rgba(10%,20%,30%,100%); }", "COLOR_PANEL_BACKGROUND",
         QColor(26, 51, 77, 255)},
        {"QFrame#PresentationMode { background: rgba(10%,20%,30%,100%); }", "COLOR_PANEL_BORDER", clear},
        {"QFrame#PresentationMode { background: rgba(10%,20%,30%,100%); }", "COLOR_THUMBNAIL_BORDER_HOVER", clear},
        {"QFrame#PresentationMode { background: rgba(10%,20%,30%,100%); }", "COLOR_THUMBNAIL_BORDER_SELECTED", clear},
        // Without its own rule the selected title text takes the title text.
        {"QTabWidget#PresentationMode QTabBar::tab { color: #112233; }", "COLOR_TITLE_TEXT_SELECTED",
         QColor(0x11, 0x22, 0x33)},
        // Rule 2 allows one character between the brace and the property.
        {"QFrame#PresentationModeDivider { background: #445566; }", "COLOR_PANEL_BORDER", QColor(0x44, 0x55, 0x66)},
        {"QFrame#PresentationModeDivider {\n  background: #445566; }", "COLOR_PANEL_BORDER", clear},
        {"qscrollbar#presentationmode:vertical { width: 4px; background: blue; }", "COLOR_SCROLLBAR_BACKGROUND",
         QColor(Qt::blue)},
        {"QListWidget#PresentationMode:item:selected { border-color: nothing; }", "COLOR_THUMBNAIL_BORDER_SELECTED",
         QColor(9, 9, 9)},
    };
    for (const Case &c : cases) {
        QMap<QString, QColor> colors;
        // A recognisable starting value shows whether a rule wrote the key: the panel background
        // case replaces it with transparent, while the unreadable border-color leaves 9,9,9 in
        // place.
        colors[QStringLiteral("COLOR_THUMBNAIL_BORDER_SELECTED")] = QColor(9, 9, 9);
        // White is preset so that the selected title text can be seen to follow the colour from
        // the sheet and not the earlier one.
        colors[QStringLiteral("COLOR_TITLE_TEXT")] = QColor(Qt::white);
        parseLegacyStyleSheet(QString::fromLatin1(c.sheet), colors);
        EXPECT_EQ(colors.value(QString::fromLatin1(c.key)), c.expected) << c.sheet << " / " << c.key;
    }
}
