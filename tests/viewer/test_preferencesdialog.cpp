// The preferences dialog and its general page: defaults shared with the
// screenshot action, the quality link, saving and its failure message.
#include <gtest/gtest.h>

#include <QtCore/QDir>
#include <QtWidgets/QActionGroup>
#include <QtWidgets/QCheckBox>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QStackedWidget>
#include <QtTest/QTest>

#include "support/qtapp.h"
#include "support/testsupport.h"
#include "viewer/app/settingswriter.h"
#include "viewer/dialogs/generalpage.h"
#include "viewer/dialogs/preferencesdialog.h"
#include "viewer/dialogs/screenshotsettings.h"
#include "viewer/update/updatechecker.h"
#include "vyrcore/ksettings.h"
#include "vyrwidgets/dialogs/kmessagebox.h"
#include "vyrwidgets/basic/ktoolbutton.h"
#include "vyrwidgets/basic/kwidgets.h"

using viewer::GeneralPage;
using viewer::PreferencesDialog;

namespace {

// Checks the preferences dialog by setting its controls directly and reading the results back from
// the settings store or the file on disk. Each test gets a settings file in its own temporary
// directory, and message boxes are answered with Ok and kept whole in m_boxes. A page reads the
// store when it is built, so values that a test wants to see in the controls must be stored before
// the page or dialog is made.
class Preferences : public ::testing::Test {
protected:
    void SetUp() override
    {
        testsupport::widgetApp();
        KSettings::setFilePath(QString::fromStdString(m_dir.file("settings.xml")));
        KMessageBox::setAnswerHook([this](const KMessageBox::Request &r) {
            // The whole request is kept, not just its title, because the failure test also checks
            // the kind, the text and the parent.
            m_boxes.append(r);
            return QMessageBox::Ok;
        });
    }
    void TearDown() override
    {
        // The hook captures this fixture, so it must be gone before the fixture is.
        KMessageBox::setAnswerHook({});
        KSettings::setFilePath(QString());
    }
    static QVariant value(const char *group, const char *key)
    {
        return KSettings(QLatin1String(group)).value(QLatin1String(key));
    }
    static void set(const char *group, const char *key, const QVariant &v)
    {
        KSettings(QLatin1String(group)).setValue(QLatin1String(key), v, QString());
    }
    static void choosePng(GeneralPage &page)
    {
        // Setting the index from code does not send the combo box's activated signal, which comes
        // only from a user's choice. The handler is therefore called by hand to switch the quality
        // range.
        page.formatBox()->setCurrentIndex(1);
        page.onFormatActivated(QStringLiteral("PNG"));
    }

    testsupport::TempDir m_dir;
    QList<KMessageBox::Request> m_boxes;
};

} // namespace

TEST_F(Preferences, MissingKeysShowTheActionsDefaults)
{
    GeneralPage page;
    EXPECT_EQ(page.formatBox()->currentData().toInt(), 0);
    EXPECT_EQ(page.qualityField()->text(), QStringLiteral("99"));
    EXPECT_EQ(page.qualitySlider()->value(), 99);
    EXPECT_TRUE(page.promptBox()->isChecked()); // the screenshot action asks when the key is missing
    EXPECT_FALSE(page.folderField()->isEnabled());
    EXPECT_FALSE(page.metadataBox()->isChecked());
    ASSERT_TRUE(page.metadataForms()->checkedAction());
    EXPECT_EQ(page.metadataForms()->checkedAction()->data().toInt(), 0);
    EXPECT_EQ(page.folderField()->text(), QDir::toNativeSeparators(viewer::defaultScreenshotFolder()));
    EXPECT_FALSE(page.updateBox()->isChecked());
    EXPECT_TRUE(page.updateEndpointField()->text().isEmpty());
    EXPECT_EQ(page.pageTitle(), QStringLiteral("General"));
}

TEST_F(Preferences, PngQualityMovesInTens)
{
    GeneralPage page;
    choosePng(page);
    // PNG has a slider step for every ten points, so 99 becomes step 9 and the field shows 90.
    // Going back to JPEG starts from that 90; the original 99 is not restored.
    EXPECT_EQ(page.qualitySlider()->value(), 9);
    EXPECT_EQ(page.qualityField()->text(), QStringLiteral("90"));
    page.formatBox()->setCurrentIndex(0);
    page.onFormatActivated(QStringLiteral("JPEG"));
    EXPECT_EQ(page.qualitySlider()->value(), 90);
    EXPECT_EQ(page.qualityField()->text(), QStringLiteral("90"));

    choosePng(page);
    // Typed values are cut down to the ten below, not rounded: 55 and 57 both give 50. With 57 the
    // slider is already at 5 and does not move, so the field has to be rewritten without relying
    // on a change of the slider.
    for (const char *typed : {"55", "57"}) { // also when the slider already shows 5
        page.qualityField()->setText(QLatin1String(typed));
        page.onQualityEditFinished();
        EXPECT_EQ(page.qualityField()->text(), QStringLiteral("50")) << typed;
    }
}

TEST_F(Preferences, SavesEveryControlAndKeepsUnknownMetadataForm)
{
    set("metadata", "type", 5);
    set("screenshot", "screenshotPromptFilename", true);
    set("screenshot", "defaultFolder", QStringLiteral("/tmp/shots"));
    PreferencesDialog dialog(nullptr);
    auto *page = qobject_cast<GeneralPage *>(dialog.pages()->widget(0));
    ASSERT_TRUE(page);
    // The stored form 5 matches none of the choices, so none is checked. Saving in that state must
    // leave the 5 alone, as the check after accept() confirms.
    EXPECT_FALSE(page->metadataForms()->checkedAction());
    EXPECT_FALSE(page->folderButton()->isEnabled());
    choosePng(*page);
    // Text that is not a number is saved as 0. The edit-finished handler is not called here, so
    // accept() has to cope with the raw text.
    page->qualityField()->setText(QStringLiteral("abc"));
    page->metadataBox()->setChecked(true);
    page->updateBox()->setChecked(true);
    // The spaces around the address are removed on saving.
    page->updateEndpointField()->setText(QStringLiteral(" https://updates.example.com "));
    dialog.accept();
    EXPECT_EQ(dialog.result(), int(QDialog::Accepted));
    EXPECT_TRUE(m_boxes.isEmpty());

    EXPECT_EQ(value("screenshot", "screenshotFormat").toInt(), 1);
    EXPECT_EQ(value("screenshot", "screenshotCompression").toInt(), 0);
    EXPECT_TRUE(value("screenshot", "screenshotSaveMetadata").toBool());
    EXPECT_TRUE(value("screenshot", "screenshotPromptFilename").toBool());
    EXPECT_EQ(value("screenshot", "defaultFolder").toString(), QStringLiteral("/tmp/shots"));
    EXPECT_EQ(value("metadata", "type").toInt(), 5);
    EXPECT_TRUE(value("update", viewer::UpdateChecker::kEnabledKey).toBool());
    EXPECT_EQ(value("update", viewer::UpdateChecker::kEndpointKey).toString(), QStringLiteral("https://updates.example.com"));
    // It reached the file.
    EXPECT_NE(testsupport::readFile(m_dir.file("settings.xml")).find("updates.example.com"), std::string::npos);
}

TEST_F(Preferences, SaveFailureKeepsTheDialogOpen)
{
    // The parent folders do not exist, so writing the file fails while the values can still be set
    // in memory.
    const QString path = QString::fromStdString(m_dir.file("missing/folder/settings.xml"));
    KSettings::setFilePath(path);
    PreferencesDialog dialog(nullptr);
    dialog.show();
    dialog.accept();
    ASSERT_EQ(m_boxes.size(), 1);
    EXPECT_EQ(m_boxes[0].kind, KMessageBox::Kind::Warning);
    EXPECT_EQ(m_boxes[0].title, QStringLiteral("Save Configuration"));
    EXPECT_EQ(m_boxes[0].text, QStringLiteral("Could not save configuration to %1.\nPlease check permissions for "
                                              "writing to this file.")
                                   .arg(QDir::toNativeSeparators(path)));
    EXPECT_EQ(m_boxes[0].parent, &dialog);
    EXPECT_TRUE(dialog.isVisible());
    // The values stay in the store for a retry.
    EXPECT_TRUE(KSettings(QStringLiteral("screenshot")).contains(QStringLiteral("screenshotFormat")));
    dialog.reject();
    EXPECT_FALSE(dialog.isVisible());
}

TEST_F(Preferences, ListIsItsWidestTitlePlusThirtyPercent)
{
    PreferencesDialog dialog(nullptr);
    EXPECT_EQ(dialog.windowTitle(), QStringLiteral("Preferences"));
    // The mask leaves only the window type, so extra flags such as a close button hint do not
    // affect the comparison.
    EXPECT_EQ(dialog.windowFlags() & Qt::WindowType_Mask, Qt::WindowFlags(Qt::Tool));
    auto *list = dialog.pageList();
    ASSERT_EQ(list->count(), 1);
    EXPECT_EQ(list->item(0)->text(), QStringLiteral("General"));
    // Adding 0.5 before the floor rounds to the nearest pixel: a column of 64 gives 83.2 and so
    // 83, and one of 66 gives 85.8 and so 86.
    EXPECT_EQ(list->sizeHint().width(), int(std::floor(list->sizeHintForColumn(0) * 1.3 + 0.5)));
    EXPECT_EQ(list->minimumSizeHint(), list->sizeHint());
}

// With the program's writer: a saved preference, and what the dialog keeps
// of itself without a save of its own, are in the file within a second.
TEST_F(Preferences, ChangesAreInTheFileWithinASecond)
{
    // The writer is made outside the dialog's block, so it is still there when the dialog stores
    // its geometry on the way out.
    viewer::SettingsWriter writer(KSettings::backend());
    const std::string file = m_dir.file("settings.xml");
    {
        PreferencesDialog dialog(nullptr);
        auto *page = qobject_cast<GeneralPage *>(dialog.pages()->widget(0));
        ASSERT_TRUE(page);
        page->updateEndpointField()->setText(QStringLiteral("https://first.example.com"));
        dialog.accept();
        // qWaitFor keeps events running while it polls, so timers can fire during the wait; a
        // plain sleep would hold them up.
        EXPECT_TRUE(QTest::qWaitFor(
            [&] { return testsupport::readFile(file).find("first.example.com") != std::string::npos; }, 1000));
        dialog.resize(512, 384);
        dialog.reject();
    }
    EXPECT_TRUE(QTest::qWaitFor(
        [&] {
            // A separate reader loads the file from disk on each poll, so a value that exists only
            // in the shared store cannot satisfy the check.
            KSettingsIO stored(QString::fromStdString(file));
            return stored.read() && !stored.value(QStringLiteral("preferencesdialog.geometry")).toByteArray().isEmpty();
        },
        1000));
}

TEST_F(Preferences, GeometryIsKeptWhenTheDialogEnds)
{
    {
        // The block destroys the first dialog before the store is read, and the second one must
        // take its size from there as soon as it is built, without being shown.
        PreferencesDialog dialog(nullptr);
        dialog.resize(640, 480);
        dialog.reject();
    }
    EXPECT_FALSE(value("preferencesdialog", "geometry").toByteArray().isEmpty());
    PreferencesDialog again(nullptr);
    EXPECT_EQ(again.size(), QSize(640, 480));
}
