// The editing widgets: each tells of the user's edits and of nothing else,
// typed numbers keep to their limits and widen an automatic range, the
// swatch scrubs, the size keeps its aspect, times are typed, a section
// remembers whether it was open, and a file row has the buttons it was
// asked for and takes only fitting drops.
#include <gtest/gtest.h>

#include <QtCore/QMimeData>
#include <QtCore/QUrl>
#include <QtGui/QDropEvent>
#include <QtTest/QSignalSpy>
#include <QtTest/QTest>
#include <QtWidgets/QLineEdit>

#include "support/qtapp.h"
#include "support/testsupport.h"
#include "support/userinput.h"
#include "vyrcore/ksettings.h"
#include "vyrwidgets/basic/ktoolbutton.h"
#include "vyrwidgets/editors/kanimationtimeedit.h"
#include "vyrwidgets/editors/kcolorwidget.h"
#include "vyrwidgets/editors/kdoubleslideredit.h"
#include "vyrwidgets/editors/kfilenamedisplay.h"
#include "vyrwidgets/editors/knumberedits.h"
#include "vyrwidgets/editors/ksizeedit.h"
#include "vyrwidgets/editors/ksliderbar.h"
#include "vyrwidgets/panels/kaccordionwidget.h"

namespace {

// Replaces the whole text of the field as a user would. Selecting first makes the keys overwrite
// the old text, and Return commits the entry.
void type(QLineEdit *field, const QString &text)
{
    field->setFocus();
    field->selectAll();
    QTest::keyClicks(field, text);
    QTest::keyClick(field, Qt::Key_Return);
}

// Qt needs an application object before the first widget is built, so each test asks for it in
// SetUp.
class EditWidgets : public testing::Test {
protected:
    void SetUp() override { testsupport::widgetApp(); }
};

TEST_F(EditWidgets, ASliderEditReportsTheUsersEditsOnlyAndKeepsToItsLimits)
{
    // The edit is given the address of this variable and writes user edits there. It is declared
    // first so that it outlives the edit.
    float value = 1.f;
    KDoubleSliderEdit edit(QStringLiteral("Amount"), 0.f, 5.f, &value, 0.f, 100.f);
    edit.resize(300, 50);
    edit.show();
    QSignalSpy updated(&edit, &KDoubleSliderEdit::valueUpdated);
    // Changed behind the widget's back, the number is only shown after updateValue. Neither that
    // call nor setRange may emit a signal.
    value = 2.f;
    edit.updateValue();
    edit.setRange(0.f, 4.f);
    EXPECT_EQ(updated.count(), 0);
    EXPECT_EQ(edit.lineEdit()->text(), QStringLiteral("2"));

    KSliderBar *slider = edit.slider();
    const int y = slider->height() / 2;
    // Dragging from one end to the other passes through several values, each reported with false.
    // The end of the bar stands for 4, the maximum last given to setRange, and not for the 5 from
    // the constructor or the limit of 100.
    testsupport::dragMouse(slider, QPoint(1, y), QPoint(slider->width() - 1, y), 5);
    ASSERT_GE(updated.count(), 5);
    EXPECT_FALSE(updated.last().at(0).toBool()) << "moves are not final";
    EXPECT_NEAR(value, 4.f, 0.01f);

    updated.clear();
    type(edit.lineEdit(), QStringLiteral("2.5"));
    ASSERT_EQ(updated.count(), 1);
    // The signal's argument is true for a committed entry, which tells it apart from the running
    // reports of a drag.
    EXPECT_TRUE(updated.last().at(0).toBool());
    EXPECT_FLOAT_EQ(value, 2.5f);
    // Typing 2.5 over 2.5 changes nothing, and a word is no number. Both leave the count at 1, and
    // the refused word is replaced by the last good text.
    type(edit.lineEdit(), QStringLiteral("2.5"));
    type(edit.lineEdit(), QStringLiteral("many"));
    EXPECT_EQ(updated.count(), 1) << "the same value or none is no edit";
    EXPECT_EQ(edit.lineEdit()->text(), QStringLiteral("2.5"));
    type(edit.lineEdit(), QStringLiteral("500"));
    // The limits of 0 to 100 bind typed values, not the slider's range of 0 to 4: 500 becomes 100,
    // which lies beyond the slider's end.
    EXPECT_FLOAT_EQ(value, 100.f);
    EXPECT_FLOAT_EQ(edit.rangeMaximum(), 4.f) << "no automatic range";

    // Scaled from the set range, each typed value widens it as far as needed.
    type(edit.lineEdit(), QStringLiteral("3"));
    // The value is brought back to 3 before this call, so that scaling starts with a number inside
    // the set range.
    edit.setAutoScaleRange(true, true);
    type(edit.lineEdit(), QStringLiteral("7"));
    EXPECT_FLOAT_EQ(value, 7.f);
    // 7 does not fit in 0 to 4, so the maximum grows to 10. The set range is kept, and typing 2,
    // which fits it, brings the maximum back to 4.
    EXPECT_FLOAT_EQ(edit.rangeMaximum(), 10.f);
    type(edit.lineEdit(), QStringLiteral("2"));
    EXPECT_FLOAT_EQ(edit.rangeMaximum(), 4.f);
}

TEST_F(EditWidgets, IntegerBoxAndSliderShareTheirNumberAndReportOnlyUserChanges)
{
    // Both widgets point at this one integer but have different ranges, 0 to 10 for the box and 1
    // to 5 for the slider, so 8 suits only the box.
    int value = 3;
    KIntegerEdit box(nullptr, 0, 10, &value);
    KIntegerSlider slider(nullptr, 1, 5, &value);
    slider.resize(200, 20);
    QSignalSpy boxUpdated(&box, &KIntegerEdit::valueUpdated);
    QSignalSpy sliderUpdated(&slider, &KIntegerSlider::valueUpdated);
    value = 8;
    box.updateValue();
    slider.updateValue();
    EXPECT_EQ(box.value(), 8);
    // The slider clamps 8 to 5 for display alone. Writing the clamped number back would change
    // what the box edits too.
    EXPECT_EQ(slider.position(), 5) << "the slider shows its end";
    EXPECT_EQ(value, 8) << "showing never writes";
    EXPECT_EQ(boxUpdated.count() + sliderUpdated.count(), 0);

    QLineEdit *field = box.findChild<QLineEdit *>();
    ASSERT_NE(field, nullptr);
    type(field, QStringLiteral("4"));
    EXPECT_EQ(value, 4);
    EXPECT_EQ(boxUpdated.count(), 1);
    // Start and end are the same point, so this is a press without travel. At the left end it
    // picks the slider's minimum, taking the shared value from 4 to 1 in a single report.
    testsupport::dragMouse(&slider, QPoint(1, 10), QPoint(1, 10), 1);
    EXPECT_EQ(value, 1);
    EXPECT_EQ(sliderUpdated.count(), 1);
}

TEST_F(EditWidgets, TheSwatchScrubsBrightnessAcrossAndSaturationDown)
{
    KColorWidget swatch(QSize(40, 20), KColor(QColor::fromHsvF(0.0, 1.0, 0.5), QString()));
    QSignalSpy updated(&swatch, &KColorWidget::colorUpdated);
    // Setting the colour from the program must stay silent. It also gives the saturation of 0.8
    // that the drags below start from.
    swatch.setColor(KColor(QColor::fromHsvF(0.0, 0.8, 0.5), QString()));
    EXPECT_EQ(updated.count(), 0);

    // A full span across covers the brightness scale from 0 to 1, so half a span adds 0.5 and
    // takes the brightness from 0.5 to 1.0. Saturation stays put in a level drag.
    testsupport::dragMouse(&swatch, QPoint(5, 5), QPoint(5 + KColorWidget::kScrubSpan / 2, 5), 6);
    ASSERT_GE(updated.count(), 1);
    qreal h, s, v;
    swatch.color().getDisplayColor().getHsvF(&h, &s, &v);
    EXPECT_NEAR(v, 1.0, 0.02);
    EXPECT_NEAR(s, 0.8, 0.02);
    // A full span down takes 1 from the saturation, so 0.8 stops at 0. The brightness is still
    // 1.0, which shows that this drag went on from the colour the first one left. Hue is not
    // compared, as Qt gives -1 for a grey.
    testsupport::dragMouse(&swatch, QPoint(5, 5), QPoint(5, 5 + KColorWidget::kScrubSpan), 6);
    swatch.color().getDisplayColor().getHsvF(&h, &s, &v);
    EXPECT_NEAR(s, 0.0, 0.02);
    EXPECT_NEAR(v, 1.0, 0.02);
}

TEST_F(EditWidgets, ALockedSizeKeepsItsAspectAndResetGoesBackToTheDefault)
{
    KSizeEdit size;
    size.setSize(2.0, 1.0);
    QSignalSpy changed(&size, &KSizeEdit::sizeChanged);
    // One click has to turn the lock on, so the edit must start unlocked. The aspect is taken from
    // the size at that moment, 2 / 1 = 2.
    QTest::mouseClick(size.lockButton(), Qt::LeftButton);
    ASSERT_TRUE(size.isAspectLocked());
    EXPECT_DOUBLE_EQ(size.aspect(), 2.0);
    type(size.widthEdit()->lineEdit(), QStringLiteral("4"));
    ASSERT_EQ(changed.count(), 1);
    // The height follows as width over aspect, 4 / 2 = 2, and both changes together make one
    // signal.
    EXPECT_DOUBLE_EQ(size.sizeHeight(), 2.0);
    size.setDefaultAspect(1.0);
    QTest::mouseClick(size.resetButton(), Qt::LeftButton);
    // Reset keeps the width of 4 and works out the height from the default aspect, 4 / 1 = 4,
    // although the lock had held 2.
    EXPECT_DOUBLE_EQ(size.sizeHeight(), 4.0);
    EXPECT_EQ(changed.count(), 2);
    size.setSize(1.0, 1.0);
    EXPECT_EQ(changed.count(), 2);
}

TEST_F(EditWidgets, TypedTimesMoveStartDurationOrEnd)
{
    KAnimationTimeEdit times(true, true);
    // The arguments are start and duration, so the end shows 1 + 2 = 3 seconds.
    times.setTimes(1.0, 2.0);
    QSignalSpy start(&times, &KAnimationTimeEdit::startTimeChanged);
    QSignalSpy duration(&times, &KAnimationTimeEdit::durationChanged);
    QSignalSpy end(&times, &KAnimationTimeEdit::endTimeChanged);
    EXPECT_EQ(times.endField()->text(), QStringLiteral("3 s"));
    type(times.endField(), QStringLiteral("5"));
    ASSERT_EQ(end.count(), 1);
    // A typed end keeps the start and changes the duration, 5 - 1 = 4. Only the end's signal may
    // fire, as the sum of all three counts below shows.
    EXPECT_DOUBLE_EQ(times.duration().seconds(), 4.0);
    // An end before the start, a negative duration and a word are refused.
    type(times.endField(), QStringLiteral("0.5"));
    type(times.durationField(), QStringLiteral("-1"));
    type(times.startField(), QStringLiteral("soon"));
    EXPECT_EQ(end.count() + duration.count() + start.count(), 1);
    // The refused word is gone from the field, which shows the current start again.
    EXPECT_EQ(times.startField()->text(), QStringLiteral("1 s"));
    type(times.startField(), QStringLiteral("2 s"));
    EXPECT_EQ(start.count(), 1);
    // A typed start keeps the duration and moves the end, 2 + 4 = 6. The unit may be typed along
    // with the number.
    EXPECT_EQ(times.endField()->text(), QStringLiteral("6 s"));
}

TEST_F(EditWidgets, ASectionComesBackAsTheUserLeftIt)
{
    testsupport::TempDir dir;
    KSettings::setFilePath(QString::fromStdString(dir.file("settings.xml")));
    const QString key = QStringLiteral("ui.test.section_open");
    {
        // The inner block destroys this section before the next one is built, so the open state
        // can only pass through the setting stored under the key.
        KAccordionWidget section(QStringLiteral("Section"), key, false, false, false);
        section.show();
        EXPECT_FALSE(section.isOpen());
        QSignalSpy toggled(&section, &KAccordionWidget::toggled);
        QTest::mouseClick(section.button(), Qt::LeftButton);
        EXPECT_TRUE(section.isOpen());
        EXPECT_EQ(toggled.count(), 1);
    }
    KAccordionWidget again(QStringLiteral("Section"), key, false, false, false);
    // The constructor was told false here as well, so the stored state wins over the one passed
    // in.
    EXPECT_TRUE(again.isOpen());
    KAccordionWidget unkept(QStringLiteral("Section"), QString(), true, false, false);
    EXPECT_TRUE(unkept.isOpen());
    // The settings path is shared by the whole process, so it must not stay on this test's
    // temporary file.
    KSettings::setFilePath(QString());
}

TEST_F(EditWidgets, AFileRowTakesOneLocalFileOfItsPattern)
{
    KFileNameDisplay row(QStringLiteral("Image"), KFileNameDisplay::Open | KFileNameDisplay::Remove);
    // The filter for all files does not widen what may be dropped: a.txt is refused below even
    // though it would match the asterisk.
    row.setDropPattern(QStringLiteral("Images (*.png *.jpg);;All Files (*)"));
    EXPECT_NE(row.button(KFileNameDisplay::Open), nullptr);
    EXPECT_EQ(row.button(KFileNameDisplay::Refresh), nullptr);
    QSignalSpy removed(&row, &KFileNameDisplay::removeClicked);
    QTest::mouseClick(row.button(KFileNameDisplay::Remove), Qt::LeftButton);
    EXPECT_EQ(removed.count(), 1);

    QSignalSpy dropped(&row, &KFileNameDisplay::filenameDropped);
    auto drop = [&row](const QList<QUrl> &urls) {
        QMimeData data;
        data.setUrls(urls);
        // As a drag arrives: the drop goes to the widget that took the enter.
        QDragEnterEvent enter(QPoint(5, 5), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(&row, &enter);
        // A widget that refuses the enter never gets the drop in Qt, so the helper stops here as
        // well.
        if (!enter.isAccepted())
            return;
        QDropEvent event(QPointF(5, 5), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(&row, &event);
    };
    // Only this drop counts, its extension being matched without regard to case. The others fail
    // in turn on the extension, on bringing two files and on not being local.
    drop({QUrl::fromLocalFile(QStringLiteral("/t/a.PNG"))});
    drop({QUrl::fromLocalFile(QStringLiteral("/t/a.txt"))});
    drop({QUrl::fromLocalFile(QStringLiteral("/t/a.png")), QUrl::fromLocalFile(QStringLiteral("/t/b.png"))});
    drop({QUrl(QStringLiteral("https://example.com/a.png"))});
    ASSERT_EQ(dropped.count(), 1);
    EXPECT_EQ(dropped.first().at(0).toString(), QStringLiteral("/t/a.PNG"));
    row.setEnabled(false);
    // This file would fit the pattern, so only the disabled state can keep the count at 1.
    drop({QUrl::fromLocalFile(QStringLiteral("/t/c.png"))});
    EXPECT_EQ(dropped.count(), 1);
}

// The button sets the pages ask for: each button there is, and a click on it
// reports that button alone.
TEST_F(EditWidgets, AFileRowHasTheButtonsOfItsFlagsEachWithItsOwnSignal)
{
    using B = KFileNameDisplay::Button;
    // The order must match that of the spies below, because one index serves both arrays.
    const B all[] = {KFileNameDisplay::Open, KFileNameDisplay::Refresh, KFileNameDisplay::Remove,
                     KFileNameDisplay::Replace};
    for (int flags : {1, 3, 5, 7, 11, 15}) {
        SCOPED_TRACE(flags);
        KFileNameDisplay row(QStringLiteral("File"), flags);
        row.show();
        // The spies are made anew with each row, so all counts start from 0 for every flag set.
        QSignalSpy open(&row, &KFileNameDisplay::openClicked), refresh(&row, &KFileNameDisplay::refreshClicked),
            remove(&row, &KFileNameDisplay::removeClicked), replace(&row, &KFileNameDisplay::replaceClicked);
        QSignalSpy *spies[] = {&open, &refresh, &remove, &replace};
        for (int i = 0; i < 4; ++i) {
            KToolButton *button = row.button(all[i]);
            ASSERT_EQ(button != nullptr, (flags & all[i]) != 0) << "button " << all[i];
            if (!button)
                continue;
            QTest::mouseClick(button, Qt::LeftButton);
            // Each existing button up to i has been clicked once by now. If a row has only the
            // first and third, the counts after clicking the third are 1, 0, 1, 0.
            for (int j = 0; j < 4; ++j)
                EXPECT_EQ(spies[j]->count(), j <= i && row.button(all[j]) ? 1 : 0) << "after " << all[i] << ": " << all[j];
        }
    }
}

} // namespace
