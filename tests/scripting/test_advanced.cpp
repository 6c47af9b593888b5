// The advanced module: image difference, random clicks and the log.
#include "scripttest.h"

#include "support/qtapp.h"
#include "support/testsupport.h"

#include <QtTest/QSignalSpy>
#include <QtTest/QTest>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QVBoxLayout>

using namespace scripttest;

namespace {

// Adds to the scripting fixture what these tests need: widgets that can be shown and clicked, and
// a folder for the pictures they write.
class AdvancedModule : public ScriptTest {
protected:
    void SetUp() override
    {
        // Comes first because Qt needs an application object before any widget is made.
        testsupport::widgetApp();
        ScriptTest::SetUp();
    }
    QString image(int w, int h, const QColor &color)
    {
        // The name is built from size and colour, with the # cut off: a red 10 by 10 picture is
        // "10x10_ff0000.png". Asking for the same picture again writes the same file.
        const QString path =
            QString::fromStdString(m_dir.file(QStringLiteral("%1x%2_%3.png").arg(w).arg(h).arg(color.name().mid(1)).toStdString()));
        // PNG loses nothing, so the pixels read back are exactly the fill colour and the expected
        // differences can be exact numbers.
        QImage picture(w, h, QImage::Format_RGB32);
        picture.fill(color);
        EXPECT_TRUE(picture.save(path));
        return path;
    }
    QString rmse(const QString &a, const QString &b)
    {
        // The first path goes by position and the second by keyword, so the parameter name path2
        // is tested too. The paths are put between single quotes as they are and must not contain
        // a quote or backslash.
        return eval(QStringLiteral("__import__('advanced').getRMSE('%1', path2='%2')").arg(a, b));
    }
    testsupport::TempDir m_dir;
};

// The result is the mean of the squares, with no root taken: black against white is 255 * 255 =
// 65025. In the last check 4,000,000 * 65025 is about 2.6e11, far beyond the 4294967296 values of
// a 32-bit sum.
TEST_F(AdvancedModule, RmseIsTheMeanSquaredGreyDifference)
{
    const QString black = image(10, 10, Qt::black), white = image(10, 10, Qt::white), red = image(10, 10, Qt::red);
    const QString tall = image(10, 11, Qt::black), missing = QString::fromStdString(m_dir.file("missing.png"));
    EXPECT_EQ(rmse(black, black), QStringLiteral("0.0"));
    EXPECT_EQ(rmse(black, white), QStringLiteral("65025.0"));
    EXPECT_EQ(rmse(red, black), QStringLiteral("7569.0")) << "grey (255 * 11) / 32 = 87, squared";
    EXPECT_EQ(rmse(black, tall), QStringLiteral("Exception: Images must have same size"));
    // Both paths are empty, and the error names the first, so Path1 is checked before Path2.
    EXPECT_EQ(rmse(QString(), QString()), QStringLiteral("Exception: Path1 cannot be empty!"));
    EXPECT_EQ(rmse(black, QString()), QStringLiteral("Exception: Path2 cannot be empty!"));
    EXPECT_EQ(rmse(black, missing), QStringLiteral("Exception: Path2(\"%1\") referes to an invalid image!").arg(missing));
    EXPECT_EQ(rmse(missing, black), QStringLiteral("Exception: Path1(\"%1\") referes to an invalid image!").arg(missing));
    // 4 million pixels of the largest difference: the sum passes 2^32.
    EXPECT_EQ(rmse(image(2000, 2000, Qt::black), image(2000, 2000, Qt::white)), QStringLiteral("65025.0"));
}

TEST_F(AdvancedModule, RandomClickPicksAVisibleButtonAndDescribesIt)
{
    // Relies on no other button being visible at this point, so windows of other tests must be
    // gone.
    EXPECT_EQ(eval(QStringLiteral("__import__('advanced').randomClick()")),
              QStringLiteral("Exception: No buttons to click!"));

    QWidget window;
    window.setWindowTitle(QStringLiteral("Panel"));
    auto *layout = new QVBoxLayout(&window);
    auto *one = new QPushButton(QStringLiteral("One"));
    auto *hidden = new QPushButton(QStringLiteral("Hidden"));
    layout->addWidget(one);
    layout->addWidget(hidden);
    // Hidden explicitly before the window is shown; otherwise show() would make it visible along
    // with its parent.
    hidden->setVisible(false);
    window.show();
    QSignalSpy clicked(one, &QPushButton::clicked);
    QSignalSpy hiddenClicked(hidden, &QPushButton::clicked);
    // Run as statements so that the click happens once and its text stays in a variable. The eval
    // below only reads it and does not click again.
    m_context->run(QStringLiteral("import advanced\ntext = advanced.randomClick()"), KScriptContext::File, false);
    ASSERT_FALSE(m_context->hasFailed()) << m_context->errorText().toStdString();
    const QString text = eval(QStringLiteral("text"));
    // The text is a Python repr, hence the opening quote. The position is 1/2 although the second
    // button is hidden, so hidden layout items count. The name is empty because no object name was
    // set.
    EXPECT_TRUE(text.startsWith(QLatin1String("'Clicked text=\"One\", QVBoxLayout pos=1/2, cls=QPushButton, name=, addr=0x")))
        << text.toStdString();
    // repr writes a line break as a backslash and n, so the pattern looks for those two
    // characters.
    EXPECT_TRUE(text.contains(QStringLiteral("\\n-> title=\"Panel\", cls=QWidget, name=, addr=0x%1\\n")
                                  .arg(QString::number(reinterpret_cast<quintptr>(&window), 16))))
        << text.toStdString();
    // No event loop has run since the call, so the click cannot have completed yet. wait() then
    // runs the loop until the signal comes, or for 2 seconds at most.
    EXPECT_EQ(clicked.count(), 0) << "released by the event loop";
    EXPECT_TRUE(clicked.wait(2000));
    EXPECT_EQ(hiddenClicked.count(), 0);
}

TEST_F(AdvancedModule, ADisabledButtonIsDescribedButNotClicked)
{
    QWidget window;
    auto *off = new QPushButton(QStringLiteral("Off"), &window);
    off->setEnabled(false);
    window.show();
    QSignalSpy clicked(off, &QPushButton::clicked);
    EXPECT_TRUE(eval(QStringLiteral("__import__('advanced').randomClick()")).startsWith(QLatin1String("'Clicked text=\"Off\"")));
    // There is no signal to wait for when nothing should happen, so the event loop runs for a
    // fixed time in which a late click would show up.
    QTest::qWait(300);
    EXPECT_EQ(clicked.count(), 0);
}

TEST_F(AdvancedModule, ADumpMarksTheButtonInItsWindow)
{
    // With no active window set, the call has to find the window to draw in some other way. This
    // is repeated after show(), which may activate the window.
    QApplication::setActiveWindow(nullptr);
    QWidget window;
    window.resize(200, 120);
    auto *button = new QPushButton(QStringLiteral("Mark"), &window);
    button->setGeometry(20, 30, 60, 25);
    window.show();
    QApplication::setActiveWindow(nullptr);
    const QString dump = QString::fromStdString(m_dir.file("dump.png"));
    QSignalSpy clicked(button, &QPushButton::clicked);
    EXPECT_TRUE(eval(QStringLiteral("__import__('advanced').randomClick(dump='%1')").arg(dump)).startsWith(QLatin1String("'Clicked ")));
    const QImage shot(dump);
    ASSERT_FALSE(shot.isNull());
    // Compared with a fresh grab rather than 200 by 120, since on a scaled display a grab has more
    // pixels than the widget's size.
    EXPECT_EQ(shot.size(), window.grab().size());
    // The button covers x 20 to 79 and y 30 to 54, so (25, 35) lies inside it, 5 pixels in from
    // its top left corner.
    EXPECT_EQ(qRed(shot.pixel(25, 35)), 255) << "the button's rectangle is marked";
    EXPECT_EQ(qAlpha(shot.pixel(25, 35)), 255);
    EXPECT_TRUE(clicked.wait(2000));

    // A button without any window to show it in is not clicked.
    window.hide();
    QPushButton alone(QStringLiteral("Alone"));
    alone.show();
    QApplication::setActiveWindow(nullptr);
    QSignalSpy aloneClicked(&alone, &QPushButton::clicked);
    EXPECT_EQ(eval(QStringLiteral("__import__('advanced').randomClick(dump='%1')").arg(dump)),
              QStringLiteral("Exception: Could not find an active window!"));
    // The error must also mean that no click was queued, so the event loop gets time to deliver
    // one.
    QTest::qWait(300);
    EXPECT_EQ(aloneClicked.count(), 0);
}

TEST_F(AdvancedModule, LogLinesComeFromTheHost)
{
    // An empty log is an empty list, not None or an error.
    EXPECT_EQ(eval(QStringLiteral("__import__('advanced').getLog()")), QStringLiteral("[]"));
    m_host.log = QStringList{QStringLiteral("first"), QStringLiteral("second \u00e9")};
    // The two arguments are accepted but cut nothing from the list here. The accented letter
    // checks that text outside ASCII gets through.
    EXPECT_EQ(eval(QStringLiteral("__import__('advanced').getLog(1, 2)")), QStringLiteral("['first', 'second \u00e9']"));
}

} // namespace
