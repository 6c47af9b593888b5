// Widget library stand-ins: key state, hot-key blocking and thin widgets.
#include <gtest/gtest.h>

#include <QtGui/QKeyEvent>
#include <QtTest/QSignalSpy>
#include <QtTest/QTest>
#include <QtWidgets/QAction>
#include <QtWidgets/QWidget>

#include "support/qtapp.h"
#include "vyrwidgets/view/keystateinformation.h"
#include "vyrwidgets/view/kshortcuthandler.h"
#include "vyrwidgets/basic/kshowntext.h"
#include "vyrwidgets/basic/kwidgets.h"

namespace {

// Drives the widget helpers with real Qt events and checks the state and signals that follow, then
// checks how names are turned into display text. KeyStateInformation and KShortcutHandler are
// reached through shared instances, so the tests release the key and unregister the action they
// used. The widget tests call widgetApp() before creating any widget; the text test works on plain
// strings.
TEST(KeyStateInformation, FollowsPressAndRelease)
{
    testsupport::widgetApp();
    KeyStateInformation *keys = KeyStateInformation::instance();
    ASSERT_NE(keys, nullptr);
    EXPECT_EQ(keys, KeyStateInformation::instance());
    // The key tracker is never told of this widget, so it has to pick the events up from the
    // application. sendEvent delivers at once, so the state can be checked on the next line.
    QWidget w;
    QKeyEvent press(QEvent::KeyPress, Qt::Key_Shift, Qt::ShiftModifier);
    QCoreApplication::sendEvent(&w, &press);
    EXPECT_TRUE(keys->isPressed(Qt::Key_Shift));
    // The last argument marks an auto-repeat release, which arrives while the key is still held
    // and so must not count as letting go.
    QKeyEvent repeat(QEvent::KeyRelease, Qt::Key_Shift, Qt::NoModifier, QString(), true);
    QCoreApplication::sendEvent(&w, &repeat);
    EXPECT_TRUE(keys->isPressed(Qt::Key_Shift));
    QKeyEvent release(QEvent::KeyRelease, Qt::Key_Shift, Qt::NoModifier);
    QCoreApplication::sendEvent(&w, &release);
    EXPECT_FALSE(keys->isPressed(Qt::Key_Shift));
}

TEST(HotKeysDisableEnable, BlocksListedHotKeysWhileItLives)
{
    testsupport::widgetApp();
    QWidget window;
    auto *pause = new QAction(&window);
    pause->setShortcut(Qt::Key_P);
    auto *escape = new QAction(&window);
    escape->setShortcut(Qt::Key_Escape);
    auto *other = new QAction(&window);
    other->setShortcut(Qt::Key_O);
    window.addActions({pause, escape, other});
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    window.activateWindow();
    // Window shortcuts fire only in the active window, so it is made active for Qt directly as
    // well as requested from the window system.
    QApplication::setActiveWindow(&window);
    KShortcutHandler::instance()->registerAction(QStringLiteral("rt.bPause"), pause);
    EXPECT_EQ(KShortcutHandler::instance()->action(QStringLiteral("rt.bPause")), pause);

    QSignalSpy paused(pause, &QAction::triggered), escaped(escape, &QAction::triggered),
        others(other, &QAction::triggered);
    {
        HotKeysDisableEnable blocker;
        // P is blocked by its registered name and Escape, which is never registered, by its key
        // sequence. The unknown name must do no harm.
        blocker.disableHotKeys({QStringLiteral("rt.bPause"), QStringLiteral("not.there")},
                               {QKeySequence(Qt::Key_Escape)});
        QTest::keyClick(&window, Qt::Key_P);
        QTest::keyClick(&window, Qt::Key_Escape);
        QTest::keyClick(&window, Qt::Key_O);
        EXPECT_EQ(paused.count(), 0);
        EXPECT_EQ(escaped.count(), 0);
        // O still arriving shows that the keys reach the window, so the two zeros above come from
        // the blocker.
        EXPECT_EQ(others.count(), 1);
    }
    // The blocker's destructor has run. Counts of exactly 1 also show that the presses made while
    // blocked were not delivered late.
    QTest::keyClick(&window, Qt::Key_P);
    QTest::keyClick(&window, Qt::Key_Escape);
    EXPECT_EQ(paused.count(), 1);
    EXPECT_EQ(escaped.count(), 1);
    // The action dies with the window, so the shared handler must not keep it.
    KShortcutHandler::instance()->unregisterAction(QStringLiteral("rt.bPause"));
}

TEST(ThinWidgets, WhatThePagesAskOfThem)
{
    testsupport::widgetApp();
    KIconButton button;
    button.setAlignTextToBottom(true);
    EXPECT_EQ(button.toolButtonStyle(), Qt::ToolButtonTextUnderIcon);
    button.setUserData(QStringLiteral("/a/b.zvp"));
    EXPECT_EQ(button.userData().toString(), QStringLiteral("/a/b.zvp"));

    KLineEdit edit;
    edit.setStyleablePlaceholderText(QStringLiteral("Enter Password"));
    EXPECT_EQ(edit.placeholderText(), QStringLiteral("Enter Password"));

    KMenu menu(QStringLiteral("Recent"));
    QSignalSpy hide(&menu, &KMenu::hideTooltip);
    menu.addAction(QStringLiteral("x"));
    menu.show();
    menu.hide();
    // At least one, since how often hiding the menu emits the signal is left open.
    EXPECT_GE(hide.count(), 1);
    EXPECT_EQ(menu.title(), QStringLiteral("Recent"));

    KBackgroundColorContextMenu colors(QStringLiteral("#616161"));
    QSignalSpy changed(&colors, &KBackgroundColorContextMenu::colorChanged);
    int checked = 0;
    // The starting colour must tick exactly one entry, neither none nor several.
    for (QAction *a : colors.actions())
        checked += a->isChecked();
    EXPECT_EQ(checked, 1);
    colors.actions().at(1)->trigger();
    ASSERT_EQ(changed.count(), 1);
    EXPECT_EQ(changed.at(0).at(0).value<QColor>(), QColor(Qt::black));
    // A default-constructed QColor is invalid, as from a cancelled colour dialog, and must not be
    // announced: the count stays at 1.
    colors.choose(QColor());
    EXPECT_EQ(changed.count(), 1);

    const KTextPainterStyle style;
    EXPECT_TRUE(style.borderColor().isValid() && style.fillColor().isValid() && style.textColor().isValid());
    KSlider slider(Qt::Horizontal);
    EXPECT_EQ(slider.orientation(), Qt::Horizontal);
}

} // namespace

// Names from a package as lists and boxes show them: the invisible as codes,
// a long name cut in the middle, never half a character outside the BMP.
TEST(KShownText, CodesForTheInvisibleAndLongNamesCutInTheMiddle)
{
    const struct {
        QString name;
        QString codes;
    } cases[] = {
        {QStringLiteral("Chair"), QStringLiteral("Chair")},
        {QStringLiteral("a\nb\r"), QStringLiteral("a\\u000ab\\u000d")},
        {QString::fromUtf8("\x1b[2J\x07\xc2\x85\xe2\x80\xa8\xe2\x80\xae"), QStringLiteral("\\u001b[2J\\u0007\\u0085\\u2028\\u202e")},
        {QString::fromUtf8("Gr\xc3\xb6\xc3\x9f" "e"), QString::fromUtf8("Gr\xc3\xb6\xc3\x9f" "e")},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(KShownText::codes(c.name), c.codes) << c.name.toStdString();
        EXPECT_EQ(KShownText::elided(c.name), c.codes);
    }
    // These are 5 + 10000 + 4 characters. The ending expected below shows the newline as a
    // complete code, which counts towards the limit like other text.
    const QString longName = QStringLiteral("start") + QString(10000, QLatin1Char('x')) + QStringLiteral("end\n");
    const QString shown = KShownText::elided(longName);
    EXPECT_EQ(shown.size(), KShownText::kMaxChars);
    EXPECT_TRUE(shown.startsWith(QStringLiteral("startxx")));
    EXPECT_TRUE(shown.endsWith(QStringLiteral("xxend\\u000a")));
    EXPECT_EQ(shown.count(QChar(0x2026)), 1);
    // A character of two halves at the cut goes whole or not at all.
    const QString emoji = QString::fromUtf8("\xf0\x9f\x98\x80");
    // Ten emoji are 20 UTF-16 units. With a limit of 8 and one unit for the ellipsis, 7 remain for
    // both ends, so filling them all would split a pair on one side.
    QString pairs;
    for (int i = 0; i < 10; ++i)
        pairs += emoji;
    const QString cut = KShownText::elided(pairs, 8);
    // A high half just before the ellipsis, or a low half just after it, would have lost its
    // partner.
    EXPECT_FALSE(cut.at(cut.indexOf(QChar(0x2026)) - 1).isHighSurrogate());
    EXPECT_FALSE(cut.at(cut.indexOf(QChar(0x2026)) + 1).isLowSurrogate());
}
