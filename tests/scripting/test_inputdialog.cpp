// The input functions and the form dialog, edited through their widgets as
// a user does while the script's call waits: values by key, the values kept
// for an id, Reset, Apply, cancelling, and the tuples that build no dialog.
#include "scripttest.h"

#include "scripting/dialogs/kscriptapiinputdialog.h"
#include "support/qtapp.h"
#include "support/testsupport.h"
#include "vyrcore/ksettings.h"
#include "vyrwidgets/dialogs/kmessagebox.h"

#include <QtCore/QTimer>
#include <QtTest/QTest>
#include <QtWidgets/QCheckBox>
#include <QtWidgets/QComboBox>
#include <QtWidgets/QDesktopWidget>
#include <QtWidgets/QDialogButtonBox>
#include <QtWidgets/QInputDialog>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QScrollArea>
#include <QtWidgets/QScrollBar>
#include <QtWidgets/QSpinBox>

#include <functional>

using namespace scripttest;

namespace {

// Tests here follow one pattern: queue a handler with whenShown, then call eval, which does not
// return until the dialog closes. The handler therefore runs inside eval, from the dialog's event
// loop. Reversing the two calls would leave eval waiting with nobody to press a button.
class InputDialogs : public ScriptTest {
protected:
    void SetUp() override
    {
        // The widget application has to exist before any dialog is built. Pointing KSettings at a
        // file in this test's own directory keeps the values stored for an id from leaking between
        // tests, while two dialogs opened within one test still share them.
        testsupport::widgetApp();
        KSettings::setBackend(KSettings::fromPath(QString::fromStdString(m_dir.file("settings.xml"))));
        ScriptTest::SetUp();
    }
    void TearDown() override
    {
        // A test's hook may capture its local variables by reference, and those are gone by now.
        // Dropping the hook first means no message box raised during the base teardown can call
        // it.
        KMessageBox::setAnswerHook(nullptr);
        ScriptTest::TearDown();
    }
    // Acts on the next modal dialog once it shows; the script's call goes
    // on waiting in the dialog's own loop meanwhile.
    void whenShown(std::function<void(QWidget *)> act)
    {
        // The timer has no parent and frees itself once it has found a dialog. Until then it keeps
        // polling, so each whenShown needs a dialog to follow it; an unused one would act on the
        // next modal dialog instead.
        auto *poll = new QTimer;
        poll->setInterval(10);
        QObject::connect(poll, &QTimer::timeout, [poll, act] {
            QWidget *dialog = QApplication::activeModalWidget();
            if (!dialog || !dialog->isVisible())
                return;
            // The timer stops before act runs, since act may itself lead to event processing, and
            // another tick would run it a second time. deleteLater is needed because this lambda
            // belongs to the timer's connection: deleting the timer here would destroy act while
            // it is still to be called.
            poll->stop();
            poll->deleteLater();
            act(dialog);
        });
        poll->start();
    }
    static void clickButton(QWidget *dialog, QDialogButtonBox::StandardButton which)
    {
        auto *box = dialog->findChild<QDialogButtonBox *>();
        // ASSERT_TRUE returns from this helper alone, not from the handler that called it. After a
        // failed lookup the handler goes on with its next line, and no button has been pressed.
        ASSERT_TRUE(box);
        QTest::mouseClick(box->button(which), Qt::LeftButton);
    }
    static void retype(QWidget *edit, const QString &text)
    {
        edit->setFocus();
        // Ctrl+A selects the old content, so the typed text replaces it. Without that, a 7 typed
        // into the Count box would join the default 2 and make a number beyond the form's limit of
        // 10.
        QTest::keyClick(edit, Qt::Key_A, Qt::ControlModifier);
        QTest::keyClicks(edit, text);
    }

    // A member rather than a local of SetUp, so the directory lasts as long as the fixture and the
    // settings file can be read back between two dialogs.
    testsupport::TempDir m_dir;
};

// A tuple holds key, type, label and default, then a range or a list of items where the type takes
// one. The label tuple has no key and adds nothing to the result, so five tuples give four
// entries. The item default is matched by value, not by index: 2 selects the entry "2", which sits
// at index 1. The final 'x' is the id the values are kept under.
const char *const kForm = "vyr.getInputDialog('Render', 'Pick the settings.', ["
                          "('name', vyr.DIALOG_TEXT, 'Name', 'Ann'), "
                          "(vyr.DIALOG_LABEL, '-----'), "
                          "('n', vyr.DIALOG_INTEGER, 'Count', 2, (0, 10)), "
                          "('pick', vyr.DIALOG_ITEM, 'Pick', 2, [1, 2, 3]), "
                          "('on', vyr.DIALOG_CHECK, 'On', False)], 'x')";

TEST_F(InputDialogs, AnAcceptedDialogKeepsItsValuesForItsIdAndResetShowsTheDefaults)
{
    whenShown([](QWidget *dialog) {
        EXPECT_EQ(dialog->windowTitle(), QStringLiteral("Render"));
        EXPECT_TRUE(dialog->windowFlags() & Qt::WindowStaysOnTopHint);
        retype(dialog->findChild<QLineEdit *>(), QStringLiteral("Bob"));
        retype(dialog->findChild<QSpinBox *>(), QStringLiteral("7"));
        auto *combo = dialog->findChild<QComboBox *>();
        EXPECT_EQ(combo->currentText(), QStringLiteral("2"));
        combo->setFocus();
        // One step down from "2" (index 1) lands on "3" (index 2), which is where [2, '3'] in the
        // result comes from.
        QTest::keyClick(combo, Qt::Key_Down);
        auto *check = dialog->findChild<QCheckBox *>();
        // mouseClick aims at the widget's centre by default. A layout can stretch a check box far
        // beyond its indicator and text, and a click out there does not toggle it, so this one
        // aims near the left edge.
        QTest::mouseClick(check, Qt::LeftButton, {}, QPoint(6, check->height() / 2));
        clickButton(dialog, QDialogButtonBox::Ok);
    });
    // An item comes back as a list of index and text. The text is a string even though the script
    // listed integers, hence '3' and not 3.
    EXPECT_EQ(eval(QString::fromUtf8(kForm)), QStringLiteral("{'name': 'Bob', 'n': 7, 'pick': [2, '3'], 'on': True}"));
    // The values for the id 'x' are found under the setting name eA, not under the id itself.
    // Comparing whole maps also checks that the number and the boolean keep their types and that
    // the label left no entry.
    const QVariantMap stored = KSettings(QStringLiteral("scripting.InputDialog")).value(QStringLiteral("eA")).toMap();
    EXPECT_EQ(stored, (QVariantMap{{QStringLiteral("name"), QStringLiteral("Bob")},
                                   {QStringLiteral("n"), 7},
                                   {QStringLiteral("pick"), QVariantList{2, QStringLiteral("3")}},
                                   {QStringLiteral("on"), true}}));

    // Reopened: the saved values; Reset: the script's defaults; Cancel
    // stores nothing.
    whenShown([](QWidget *dialog) {
        EXPECT_EQ(dialog->findChild<QLineEdit *>()->text(), QStringLiteral("Bob"));
        EXPECT_EQ(dialog->findChild<QSpinBox *>()->value(), 7);
        EXPECT_EQ(dialog->findChild<QComboBox *>()->currentText(), QStringLiteral("3"));
        EXPECT_TRUE(dialog->findChild<QCheckBox *>()->isChecked());
        // Reset changes the widgets and leaves the dialog open, so the defaults can be read from
        // the same controls straight afterwards.
        clickButton(dialog, QDialogButtonBox::Reset);
        EXPECT_EQ(dialog->findChild<QLineEdit *>()->text(), QStringLiteral("Ann"));
        EXPECT_EQ(dialog->findChild<QSpinBox *>()->value(), 2);
        EXPECT_EQ(dialog->findChild<QComboBox *>()->currentText(), QStringLiteral("2"));
        EXPECT_FALSE(dialog->findChild<QCheckBox *>()->isChecked());
        clickButton(dialog, QDialogButtonBox::Cancel);
    });
    EXPECT_EQ(eval(QString::fromUtf8(kForm)), QStringLiteral("None"));
    // The comparison is with the map read after the first dialog. It covers Reset as well as
    // Cancel: had Reset erased or overwritten the saved values, they would differ here.
    EXPECT_EQ(KSettings(QStringLiteral("scripting.InputDialog")).value(QStringLiteral("eA")).toMap(), stored);
}

TEST_F(InputDialogs, ApplyHandsTheValuesToTheScriptAndAFailingApplyIsShown)
{
    QStringList boxes;
    // The hook answers a message box in place of a user and records its title and text. It holds a
    // reference to the local list, so it must not be called after this test ends; TearDown removes
    // it.
    KMessageBox::setAnswerHook([&](const KMessageBox::Request &r) {
        boxes << r.title + QStringLiteral(": ") + r.text;
        return QMessageBox::Ok;
    });
    // The list is a global of the context, so the lambda in the later eval can append to it and
    // the same expression can return it.
    ASSERT_TRUE(runError(*m_context, QStringLiteral("seen = []\n")).isEmpty());
    whenShown([](QWidget *dialog) {
        retype(dialog->findChild<QLineEdit *>(), QStringLiteral("Zed"));
        clickButton(dialog, QDialogButtonBox::Apply);
        EXPECT_TRUE(dialog->isVisible()) << "Apply does not close the dialog";
        clickButton(dialog, QDialogButtonBox::Ok);
    });
    // Both tuples use the key 'a'. Zed goes into the text row, but the double row comes later and
    // overwrites it, leaving 1.5. The second half of the result shows what apply received: one
    // entry, so Apply called the lambda once and OK did not call it again.
    EXPECT_EQ(eval(QStringLiteral("vyr.getInputDialog('T', values=[('a', vyr.DIALOG_TEXT, 'A', 'x'), ('a', "
                                  "vyr.DIALOG_DOUBLE, 'A2', 1.5, (0, 10))], apply=lambda d: seen.append(d)), seen")),
              QStringLiteral("({'a': 1.5}, [{'a': 1.5}])"))
        << "a later tuple of the same key wins";
    EXPECT_TRUE(boxes.isEmpty());

    // The lambda takes no argument, so calling it with the dictionary fails. The failure is
    // reported in a message box and the dialog stays usable: OK still returns the values. The
    // result 'x' also shows that, without an id, nothing was carried over from the previous dialog
    // of the same title.
    whenShown([](QWidget *dialog) {
        clickButton(dialog, QDialogButtonBox::Apply);
        clickButton(dialog, QDialogButtonBox::Ok);
    });
    EXPECT_EQ(eval(QStringLiteral("vyr.getInputDialog('T', values=[('a', vyr.DIALOG_TEXT, 'A', 'x')], apply=lambda: 0)")),
              QStringLiteral("{'a': 'x'}"));
    EXPECT_EQ(boxes, QStringList{QStringLiteral(
                         "Scripting: Could not invoke apply function/lambda! Make sure it takes a single argument.")});
}

TEST_F(InputDialogs, TuplesThatBuildNoDialog)
{
    // No handler is queued, so a row that did open a dialog would block the test. Types 0 to 4 are
    // text, integer, double, item and check, and 7 is the label; 8 and -1 lie just outside the
    // range. A tuple of two is accepted for labels alone, which is why (vyr.DIALOG_TEXT, 'x')
    // fails on its type and not on its size. A range of (5, 4) is refused, whereas the equal
    // bounds (5, 5) are valid in the next test.
    const std::pair<const char *, const char *> cases[] = {
        {"vyr.getInputDialog(values=[(7, 'x')])", "Title cannot be empty!"},
        {"vyr.getInputDialog('T')", "Values must be specified!"},
        {"vyr.getInputDialog('T', values=((7, 'x'),))", "Values must be a list!"},
        {"vyr.getInputDialog('T', values=[])", "Values cannot be empty!"},
        {"vyr.getInputDialog('T', values=[(7, 'x')], apply=print)", "Apply must be a function or lambda!"},
        {"vyr.getInputDialog('T', values=[[7, 'x']])", "Value items must be tuples!"},
        {"vyr.getInputDialog('T', values=[('k', 0, 'L')])", "Value tuples must have size 4 or 5!"},
        {"vyr.getInputDialog('T', values=[(vyr.DIALOG_TEXT, 'x')])", "Invalid tuple type!"},
        {"vyr.getInputDialog('T', values=[('k', 8, 'L', 1)])", "Type of a value tuple must be one of the vyr.DIALOG_* values!"},
        {"vyr.getInputDialog('T', values=[('k', -1, 'L', 1)])", "Type of a value tuple must be one of the vyr.DIALOG_* values!"},
        {"vyr.getInputDialog('T', values=[('k', 'a', 'L', 1)])", "Type of a value tuple must be an integer!"},
        {"vyr.getInputDialog('T', values=[(7, 5)])", "Label of a value tuple must be a string!"},
        {"vyr.getInputDialog('T', values=[(1, 0, 'L', 'd')])", "Key of a value tuple must be a string!"},
        {"vyr.getInputDialog('T', values=[('', 0, 'L', 'd')])", "Key of a value tuple cannot be empty!"},
        {"vyr.getInputDialog('T', values=[('k', 0, '', 'd')])", "Label of a value tuple cannot be empty!"},
        {"vyr.getInputDialog('T', values=[('k', 0, 'L', '')])", "Default value of a string tuple cannot be empty!"},
        {"vyr.getInputDialog('T', values=[('k', 0, 'L', 3)])", "Default value of a string tuple must be a string!"},
        {"vyr.getInputDialog('T', values=[('k', 1, 'L', 1.0)])", "Default value of an integer tuple must be an integer!"},
        {"vyr.getInputDialog('T', values=[('k', 1, 'L', 1, [0, 1])])", "Range of integer tuple must be a tuple!"},
        {"vyr.getInputDialog('T', values=[('k', 1, 'L', 1, (0,))])", "Range of integer tuple must be a tuple of size 2!"},
        {"vyr.getInputDialog('T', values=[('k', 1, 'L', 1, (5, 4))])",
         "Integer tuple: Minimum cannot be larger than maximum value!"},
        {"vyr.getInputDialog('T', values=[('k', 2, 'L', 1)])", "Default value of a double tuple must be a double!"},
        {"vyr.getInputDialog('T', values=[('k', 2, 'L', 1.0, ('a', 2))])",
         "Minimum value of an double tuple range must be a double/integer!"},
        {"vyr.getInputDialog('T', values=[('k', 3, 'L', 1)])", "Items of item tuple must be specified!"},
        {"vyr.getInputDialog('T', values=[('k', 3, 'L', 1, [])])", "Items of item tuple must be a list/tuple!"},
        {"vyr.getInputDialog('T', values=[('k', 4, 'L', 1)])", "Default value of a check tuple must be a boolean!"},
        {"vyr.getInputDialog('T', values=[('k', 7, 'L', 1)])",
         "Label tuple type must be of form: (vyr.DIALOG_LABEL, \"the label\")!"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(eval(QString::fromUtf8(c.first)), QStringLiteral("Exception: ") + QString::fromUtf8(c.second))
            << c.first;
    // topLevelWidgets lists hidden windows too, so this also catches a dialog that was created
    // before the tuple was refused and never shown.
    EXPECT_EQ(QApplication::topLevelWidgets().count(), 0) << "no dialog was left behind";
}

TEST_F(InputDialogs, ControlsShowWhatTheTuplesSay)
{
    whenShown([](QWidget *dialog) {
        const QList<QLabel *> labels = dialog->findChildren<QLabel *>();
        int lines = 0;
        // The row captions are labels too, so lines are told apart by frame shape. Each comparison
        // adds 0 or 1 to the count.
        for (QLabel *l : labels)
            lines += l->frameShape() == QFrame::HLine;
        EXPECT_EQ(lines, 3) << "'-----', '-' and a blank text are lines, '- a -' is text";
        // The default of 9 is clamped to the only value in the range, and the result below
        // therefore holds 'i': 5.
        EXPECT_EQ(dialog->findChild<QSpinBox *>()->value(), 5) << "the range (5, 5) holds 5 whatever the default";
        auto *combo = dialog->findChild<QComboBox *>();
        // The items were given as the plain string 'abc', which makes one entry and not one per
        // letter.
        EXPECT_EQ(combo->count(), 1);
        EXPECT_EQ(combo->currentText(), QStringLiteral("abc"));
        QList<QLineEdit *> edits = dialog->findChildren<QLineEdit *>();
        bool readOnlyFile = false;
        // The dialog holds more than 80 line edits, so the file row is recognised by its text
        // together with being read-only, not by its position.
        for (QLineEdit *e : edits)
            readOnlyFile |= e->isReadOnly() && e->text() == QStringLiteral("/tmp/a.txt");
        EXPECT_TRUE(readOnlyFile);
        // Taller than the screen: the screen's height and a scroll bar.
        EXPECT_LE(dialog->height(), QApplication::desktop()->availableGeometry(dialog).height());
        EXPECT_TRUE(dialog->findChild<QScrollArea *>()->verticalScrollBar()->maximum() > 0);
        clickButton(dialog, QDialogButtonBox::Ok);
    });
    // Eighty extra rows make the form taller than the screen. QString::arg replaces both %1 marks
    // of a row with the same number, giving for example key t0 with label Row 0.
    QString rows;
    for (int i = 0; i < 80; ++i)
        rows += QStringLiteral("('t%1', vyr.DIALOG_TEXT, 'Row %1', 'v'), ").arg(i);
    // Sorting by key makes the first five entries predictable: c, d, f, i, t0. The folder default
    // None comes back as an empty string.
    EXPECT_EQ(eval(QStringLiteral("sorted(vyr.getInputDialog('T', values=[(7, '-----'), (7, '-'), (7, '  '), (7, '- a -'), "
                                  "('i', vyr.DIALOG_INTEGER, 'I', 9, (5, 5)), ('c', vyr.DIALOG_ITEM, 'C', 'abc', 'abc'), "
                                  "('f', vyr.DIALOG_FILE, 'F', '/tmp/a.txt'), ('d', vyr.DIALOG_FOLDER, 'D', None), "
                                  "('x', vyr.DIALOG_DOUBLE, 'X', 1.0, (0, 10)), %1]).items())[:5]")
                       .arg(rows)),
              QStringLiteral("[('c', [0, 'abc']), ('d', ''), ('f', '/tmp/a.txt'), ('i', 5), ('t0', 'v')]"));
}

TEST_F(InputDialogs, StandardDialogsTakeDefaultsAndCancelGivesNone)
{
    // An empty title falls back to the standard one instead of being refused, unlike in
    // getInputDialog.
    whenShown([](QWidget *dialog) {
        EXPECT_EQ(dialog->windowTitle(), QStringLiteral("Enter text"));
        // Masking first means every bit of the constant must be set while further flags may be
        // present. The cast to int lets a failure print plain numbers.
        EXPECT_EQ(int(dialog->windowFlags() & 0x0204100B), 0x0204100B);
        QTest::keyClick(dialog, Qt::Key_Escape);
    });
    EXPECT_EQ(eval(QStringLiteral("vyr.getInputText(title='')")), QStringLiteral("None"));
    whenShown([](QWidget *dialog) { QTest::keyClick(dialog, Qt::Key_Escape); });
    EXPECT_EQ(eval(QStringLiteral("vyr.getInputInt(value=4)")), QStringLiteral("None")) << "cancelled is None, not 0";
    whenShown([](QWidget *dialog) {
        auto *combo = dialog->findChild<QComboBox *>();
        EXPECT_EQ(combo->count(), 3);
        EXPECT_EQ(combo->itemText(0), QStringLiteral("1"));
        combo->setCurrentIndex(2);
        QTest::keyClick(dialog, Qt::Key_Return);
    });
    // The plain item dialog returns just the chosen text, again as a string for an integer entry,
    // where the form returns index and text.
    EXPECT_EQ(eval(QStringLiteral("vyr.getInputItem([1, 2, 3], editable=False)")), QStringLiteral("'3'"));
    whenShown([](QWidget *dialog) {
        // A string in place of a list counts as a single item, as it does in the form.
        EXPECT_EQ(dialog->findChild<QComboBox *>()->count(), 1);
        QTest::keyClick(dialog, Qt::Key_Return);
    });
    EXPECT_EQ(eval(QStringLiteral("vyr.getInputItem('only')")), QStringLiteral("'only'"));
    whenShown([](QWidget *dialog) {
        auto *spin = dialog->findChild<QDoubleSpinBox *>();
        spin->setValue(2.5);
        QTest::keyClick(dialog, Qt::Key_Return);
    });
    EXPECT_EQ(eval(QStringLiteral("vyr.getInputDouble()")), QStringLiteral("2.5"));
    // Both calls are refused before a dialog opens, so no handler is queued for them.
    EXPECT_EQ(eval(QStringLiteral("vyr.getInputItem()")), QStringLiteral("Exception: Must specify an object!"));
    EXPECT_EQ(eval(QStringLiteral("vyr.getInputItem([])")), QStringLiteral("Exception: Cannot be empty!"));
}

} // namespace
