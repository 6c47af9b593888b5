// The remembered answers of the don't-show-again question, answered by a
// hook instead of a user.
#include <gtest/gtest.h>

#include "support/qtapp.h"
#include "support/testsupport.h"
#include "vyrcore/ksettings.h"
#include "vyrwidgets/dialogs/kdontshowagaindialog.h"

namespace {

// What the hook replies in the user's place: the button pressed and whether the don't-show-again
// box is ticked.
struct Answer {
    QMessageBox::StandardButton button;
    bool tick;
};

// Each test gets its own settings file in a temporary folder, so no remembered answer passes from
// one test to the next. The hook captures this fixture, so TearDown has to remove it before the
// fixture is destroyed.
class DontShowAgain : public ::testing::Test {
protected:
    void SetUp() override
    {
        KSettings::setFilePath(QString::fromStdString(m_dir.file("settings.ini")));
        KDontShowAgainDialog::setAnswerHook([this](const KDontShowAgainDialog &dialog, bool &tick) {
            ++asked;
            lastText = dialog.text();
            tick = next.tick;
            return next.button;
        });
    }
    void TearDown() override
    {
        KDontShowAgainDialog::setAnswerHook({});
        KSettings::setFilePath(QString());
    }
    // Builds a new dialog on each call, so an answer can carry over only through what is stored
    // under the key. dontShow names the one button whose answer may be remembered; with NoButton a
    // ticked Yes is remembered.
    int ask(QMessageBox::StandardButton dontShow = QMessageBox::NoButton)
    {
        KDontShowAgainDialog dialog(QStringLiteral("some_question"));
        dialog.setText(QStringLiteral("Really?"));
        dialog.setButtons(QMessageBox::Yes | QMessageBox::No);
        dialog.setDefaultButton(QMessageBox::Yes);
        dialog.setEscapeKey(QMessageBox::No);
        dialog.setDontShowButton(dontShow);
        return dialog.exec();
    }

    testsupport::TempDir m_dir;
    Answer next{QMessageBox::Yes, false};
    int asked = 0;
    QString lastText;
};

} // namespace

TEST_F(DontShowAgain, TickedAnswerIsRememberedUnderTheKey)
{
    next = {QMessageBox::Yes, true};
    EXPECT_EQ(ask(), QMessageBox::Yes);
    EXPECT_EQ(lastText, "Really?");
    // The hook would now say No, so getting Yes again, with asked still at 1, shows that the
    // answer came from the settings.
    next = {QMessageBox::No, false};
    EXPECT_EQ(ask(), QMessageBox::Yes);
    EXPECT_EQ(asked, 1);
    EXPECT_EQ(KDontShowAgainDialog::rememberedAnswer(QStringLiteral("some_question")), QMessageBox::Yes);
    KDontShowAgainDialog::forget(QStringLiteral("some_question"));
    EXPECT_EQ(ask(), QMessageBox::No);
    EXPECT_EQ(asked, 2);
}

TEST_F(DontShowAgain, AnswersThatAreNotRememberedAskAgain)
{
    const struct {
        Answer answer;
        QMessageBox::StandardButton dontShow;
    } cases[] = {
        {{QMessageBox::Yes, false}, QMessageBox::NoButton}, // box not ticked
        {{QMessageBox::No, true}, QMessageBox::Yes},        // not the remembered button
    };
    for (const auto &c : cases) {
        next = c.answer;
        asked = 0;
        // Asked twice on purpose: only the second call can show whether the first answer was
        // stored, and asked reaches 2 only if the hook ran both times.
        EXPECT_EQ(ask(c.dontShow), c.answer.button);
        EXPECT_EQ(ask(c.dontShow), c.answer.button);
        EXPECT_EQ(asked, 2);
    }
}
