// The settings kill test's child: binds the settings file as the program
// does, then changes the settings in a tight loop through the program's
// writer and reports each write, until it is killed.
//
//   settings_churn FIRST COUNT DELAY_MS [quit]
//
// Sets generations FIRST .. FIRST+COUNT-1, one a millisecond; a generation
// is three values a file must always hold together. Writes with the
// writer's delay DELAY_MS. Prints "ready" once the file is bound,
// "written G" after each write that holds generation G and "idle G" when
// the last one is written; with "quit" it then leaves through the normal
// exit, otherwise it waits to be killed.
#include <QtCore/QTimer>
#include <QtGui/QGuiApplication>

#include <string>

#include <unistd.h>

#include "viewer/app/settingsfile.h"
#include "viewer/app/settingswriter.h"
#include "vyrcore/ksettings.h"

namespace {

// Unbuffered: a kill must not swallow a line already reported.
void say(const QString &line)
{
    const QByteArray bytes = (line + QLatin1Char('\n')).toUtf8();
    [[maybe_unused]] auto n = ::write(STDOUT_FILENO, bytes.constData(), size_t(bytes.size()));
}

} // namespace

int main(int argc, char **argv)
{
    if (argc < 4)
        return 2;
    QGuiApplication app(argc, argv);
    const int first = QString::fromLatin1(argv[1]).toInt();
    const int count = QString::fromLatin1(argv[2]).toInt();
    const int delayMs = QString::fromLatin1(argv[3]).toInt();
    const bool quit = argc > 4 && std::string(argv[4]) == "quit";

    const QString error = viewer::initializeSettings();
    if (!error.isEmpty())
        say(QStringLiteral("error ") + error);
    say(QStringLiteral("ready"));

    int lastSet = first - 1;
    const int last = first + count - 1;
    viewer::SettingsWriter writer(KSettings::backend(), delayMs);
    QObject::connect(&writer, &viewer::SettingsWriter::written, [&](bool ok) {
        // Written on this thread: the file holds the generation set last.
        say(ok ? QStringLiteral("written %1").arg(lastSet) : QStringLiteral("failed"));
        if (lastSet == last && !writer.pending()) {
            say(QStringLiteral("idle %1").arg(lastSet));
            if (quit)
                QCoreApplication::quit();
        }
    });
    QTimer changes;
    changes.setInterval(1);
    QObject::connect(&changes, &QTimer::timeout, [&] {
        if (lastSet >= last) {
            changes.stop();
            return;
        }
        ++lastSet;
        KSettings test(QStringLiteral("test"));
        // Tens of kilobytes: a write lasts long enough to be hit.
        test.setValue(QStringLiteral("token"), QStringLiteral("%1;").arg(lastSet).repeated(4000));
        test.setValue(QStringLiteral("generation"), lastSet);
        test.setValue(QStringLiteral("list"), QVariantList{QVariantMap{{QStringLiteral("g"), lastSet}}});
    });
    changes.start();
    if (count <= 0 && quit)
        return 0;
    const int result = app.exec();
    writer.flush();
    viewer::saveSettings();
    return result;
}
