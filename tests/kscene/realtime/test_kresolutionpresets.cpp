// The custom resolution presets: the settings stream, the menu and the
// editor dialog.
#include <gtest/gtest.h>

#include <QtCore/QDataStream>
#include <QtCore/QTimer>
#include <QtGui/QIntValidator>
#include <QtWidgets/QApplication>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QMenu>
#include <QtWidgets/QToolButton>
#include <QtWidgets/QTreeWidget>

#include "kscene/realtime/kcustomresolutiondialog.h"
#include "kscene/realtime/kresolutionpresets.h"
#include "support/qtapp.h"
#include "support/testsupport.h"
#include "vyrcore/ksettings.h"

namespace {

// The name is decoded as UTF-8, which the non-ASCII name in kSample needs. With both flags left at
// false the result is a plain pixel preset.
ResolutionPreset preset(const char *name, int w, int h, bool ratio = false, bool separator = false)
{
    return {QString::fromUtf8(name), w, h, ratio, separator};
}

// The size assertion comes first because the loop indexes b by a's length. A failed ASSERT leaves
// just this helper, so the calling test carries on after it. The index streamed into the checks
// tells which preset differs.
void expectSame(const std::vector<ResolutionPreset> &a, const std::vector<ResolutionPreset> &b)
{
    ASSERT_EQ(a.size(), b.size());
    for (size_t i = 0; i < a.size(); ++i) {
        EXPECT_EQ(a[i].name, b[i].name) << i;
        EXPECT_EQ(a[i].width, b[i].width) << i;
        EXPECT_EQ(a[i].height, b[i].height) << i;
        EXPECT_EQ(a[i].isRatio, b[i].isRatio) << i;
        EXPECT_EQ(a[i].isSeparator, b[i].isSeparator) << i;
    }
}

// One entry for each kind the code must tell apart: pixel size, separator, ratio and a name
// outside ASCII. Other tests rely on this order and count: the ratio sits at index 2, and three
// entries remain once the separator is dropped.
const std::vector<ResolutionPreset> kSample = {
    preset("Poster", 2000, 3000), preset("", -1, -1, false, true), preset("Cinema", 239, 100, true),
    preset("Ünïcode", 50, 50),
};

class Presets : public testing::Test {
protected:
    void SetUp() override
    {
        // The application object has to exist before a test builds a menu or dialog, since Qt
        // cannot create widgets without it.
        testsupport::widgetApp();
        // Settings go to a file in this fixture's own directory. GoogleTest builds a new fixture
        // per test, so no test sees presets saved by another.
        KSettings::setFilePath(QString::fromStdString(m_dir.file("settings.ini")));
    }
    testsupport::TempDir m_dir;
};

} // namespace

TEST_F(Presets, StreamRoundTripKeepsOrderAndFlags)
{
    const QByteArray data = KResolutionPresets::writeCustomPresets(kSample);
    expectSame(KResolutionPresets::readCustomPresets(data), kSample);
    // The layout of one record: name, two int32 and two bool bytes, big-endian.
    const QByteArray one = KResolutionPresets::writeCustomPresets({preset("A", 1, 2, true)});
    // Read in pieces: 00000002 is the name length in bytes, 0041 the UTF-16 letter A, then width
    // 00000001, height 00000002, ratio 01 and separator 00. That makes 16 bytes, and a change here
    // makes stored presets unreadable.
    EXPECT_EQ(one.toHex(), QByteArray("00000002004100000001000000020100"));
    EXPECT_TRUE(KResolutionPresets::readCustomPresets(QByteArray()).empty());
}

TEST_F(Presets, MalformedStreamsEndTheListOrDropTheRecord)
{
    // A record takes 14 bytes plus two per UTF-16 unit of its name. Poster therefore fills bytes 0
    // to 25, so left(26) below keeps exactly one whole record and left(10) stops inside its name.
    const QByteArray data = KResolutionPresets::writeCustomPresets(kSample);
    struct Case {
        const char *name;
        QByteArray bytes;
        // How many records must survive. A broken stream keeps what was read before the break,
        // while a size out of range costs just its own record.
        size_t kept;
    };
    QByteArray hugeName;
    {
        QDataStream out(&hugeName, QIODevice::WriteOnly);
        // The length is even, so it is not the odd-length case. It promises far more bytes than
        // the four that follow, and reading must stop there.
        out << quint32(0x7FFFFFF0) << qint32(1);
    }
    // Three bytes cannot hold whole UTF-16 units. The three bytes are present, so the name itself
    // is not cut short.
    QByteArray oddName = QByteArray::fromHex("00000003004100");
    // In the "too wide" case the good record after the bad one is still read, giving 1. A
    // separator's -1 sizes pass in the round trip, yet -5 on an ordinary preset is refused, so the
    // size check has to exempt separators. The length ffffffff is Qt's mark for a null string and
    // is accepted as a name.
    const Case cases[] = {
        {"cut in the last record", data.left(data.size() - 1), 3},
        {"cut in a name", data.left(10), 0},
        {"name longer than the data", data.left(26) + hugeName, 1},
        {"odd name length", oddName, 0},
        {"too wide", KResolutionPresets::writeCustomPresets({preset("W", 70000, 10), preset("ok", 10, 10)}), 1},
        {"zero height", KResolutionPresets::writeCustomPresets({preset("Z", 10, 0)}), 0},
        {"negative", KResolutionPresets::writeCustomPresets({preset("N", -5, 10)}), 0},
        {"null name", QByteArray::fromHex("ffffffff00000010000000100000"), 1},
    };
    for (const Case &c : cases) {
        const std::vector<ResolutionPreset> read = KResolutionPresets::readCustomPresets(c.bytes);
        EXPECT_EQ(read.size(), c.kept) << c.name;
    }
}

TEST_F(Presets, SettingsKeepTheCustomPresets)
{
    EXPECT_TRUE(KResolutionPresets().customPresets().empty());
    KResolutionPresets presets;
    presets.setCustomPresets(kSample);
    presets.saveCustomPresets();
    // A second object has nothing in memory, so equal lists prove that the presets went through
    // the settings file.
    expectSame(KResolutionPresets().customPresets(), kSample);
}

TEST_F(Presets, MenuEntries)
{
    QMenu empty;
    // An empty list still yields one entry, disabled so that it cannot be chosen.
    KResolutionPresets::fillMenu(&empty, {}, true);
    ASSERT_EQ(empty.actions().size(), 1);
    EXPECT_EQ(empty.actions()[0]->text(), "Empty");
    EXPECT_FALSE(empty.actions()[0]->isEnabled());
    QMenu menu;
    // With true the label carries the size, written with x for pixels and a colon for ratios; with
    // false it is the bare name.
    KResolutionPresets::fillMenu(&menu, kSample, true);
    const QList<QAction *> actions = menu.actions();
    ASSERT_EQ(actions.size(), 4);
    EXPECT_EQ(actions[0]->text(), "Poster (2000 x 3000)");
    EXPECT_TRUE(actions[1]->isSeparator());
    EXPECT_EQ(actions[2]->text(), "Cinema (239 : 100)");
    // The action holds the address of the element in the caller's vector, not a copy, so that
    // vector must outlive the menu and must not reallocate meanwhile.
    EXPECT_EQ(static_cast<const ResolutionPreset *>(actions[2]->data().value<void *>()), &kSample[2]);
    QMenu plain;
    KResolutionPresets::fillMenu(&plain, kSample, false);
    EXPECT_EQ(plain.actions()[0]->text(), "Poster");
}

TEST_F(Presets, DialogSplitsTheKindsAndStoresTheRowsInOrder)
{
    std::vector<ResolutionPreset> list = {preset("P1", 100, 100), preset("R1", 4, 3, true), preset("P2", 200, 200),
                                          preset("", -1, -1, false, true), preset("P3", 300, 300)};
    KCustomResolutionDialog dialog(list);
    QTreeWidget *pixels = dialog.pixelWidget()->tree();
    // The separator lands in neither tree: five presets become three pixel rows and one ratio row.
    ASSERT_EQ(pixels->topLevelItemCount(), 3);
    ASSERT_EQ(dialog.aspectWidget()->tree()->topLevelItemCount(), 1);
    EXPECT_FALSE(dialog.pixelWidget()->deleteButton()->isEnabled());
    // The third pixel row dragged to the top.
    pixels->insertTopLevelItem(0, pixels->takeTopLevelItem(2));
    dialog.aspectWidget()->addRow();
    dialog.accept();
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    // Pixel rows come first in their dragged order, then the ratios, ending with the 16 : 9
    // default that addRow appended.
    expectSame(dialog.presets(), {preset("P3", 300, 300), preset("P1", 100, 100), preset("P2", 200, 200),
                                  preset("R1", 4, 3, true), preset("Custom", 16, 9, true)});
    pixels->setCurrentItem(pixels->topLevelItem(0));
    EXPECT_TRUE(dialog.pixelWidget()->deleteButton()->isEnabled());
    dialog.pixelWidget()->deleteSelectedRows();
    EXPECT_EQ(pixels->topLevelItemCount(), 2);
}

TEST_F(Presets, EditorsValidateTheSizes)
{
    for (bool aspect : {false, true}) {
        KCustomResolutionWidget widget({preset("X", 4, 3, aspect)}, aspect);
        QTreeWidget *tree = widget.tree();
        QAbstractItemDelegate *delegate = tree->itemDelegate();
        for (int column : {0, 1, 2}) {
            // The delegate is called directly, so the editors can be checked without showing the
            // widget.
            const QModelIndex index = tree->model()->index(0, column);
            QWidget *editor = delegate->createEditor(tree->viewport(), QStyleOptionViewItem(), index);
            auto *line = qobject_cast<QLineEdit *>(editor);
            ASSERT_NE(line, nullptr);
            const auto *validator = qobject_cast<const QIntValidator *>(line->validator());
            if (column == 0) {
                // The cast passes a null validator through as null, which is the expected state
                // for the free-text name column.
                EXPECT_EQ(validator, nullptr);
            } else {
                ASSERT_NE(validator, nullptr);
                EXPECT_EQ(validator->bottom(), aspect ? 1 : 50);
                EXPECT_EQ(validator->top(), 10000);
            }
            // The view did not open this editor and will not close it, so the test deletes it.
            delete editor;
        }
    }
}

TEST_F(Presets, CancellingTheEditorChangesNothing)
{
    KResolutionPresets presets;
    presets.setCustomPresets(kSample);
    // editCustomPresets blocks in a modal dialog, so the answer is queued beforehand and runs
    // inside that dialog's event loop. The added row gives the cancel something to discard.
    QTimer::singleShot(0, [] {
        if (auto *dialog = qobject_cast<KCustomResolutionDialog *>(QApplication::activeModalWidget())) {
            dialog->pixelWidget()->addRow();
            dialog->reject();
        }
    });
    presets.editCustomPresets(nullptr);
    expectSame(presets.customPresets(), kSample);
    // This also shows that setCustomPresets alone writes nothing to the settings.
    EXPECT_FALSE(KSettings(QStringLiteral("misc")).contains(QStringLiteral("custompresets")));
    QTimer::singleShot(0, [] {
        if (auto *dialog = qobject_cast<KCustomResolutionDialog *>(QApplication::activeModalWidget()))
            dialog->accept();
    });
    presets.editCustomPresets(nullptr);
    // Separators do not survive the editor.
    EXPECT_EQ(presets.customPresets().size(), 3u);
    // Accepting saves on its own: a fresh object finds the three presets without a call to
    // saveCustomPresets.
    EXPECT_EQ(KResolutionPresets().customPresets().size(), 3u);
}
