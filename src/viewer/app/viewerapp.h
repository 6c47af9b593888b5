// The application object: handles the start event and file-open events and
// owns the main window.
#pragma once

#include <QtCore/QEvent>
#include <QtCore/QString>
#include <QtCore/QStringList>
#include <QtWidgets/QApplication>
#include <QtWidgets/QWidget>

#include <functional>
#include <memory>

namespace viewer {

class MainWindow;

// Posted once by the application main; handled on the first turn of the
// event loop.
constexpr QEvent::Type kStartEventType = QEvent::Type(1000);

struct StartArguments {
    QString fileName;
    QString password;
};

// The first positional argument and the value of "--pw"; unknown options
// and a missing value are ignored.
StartArguments parseStartArguments(const QStringList &arguments);

class ViewerApp : public QApplication {
    Q_OBJECT
public:
    ViewerApp(int &argc, char **argv);
    ~ViewerApp() override;

    bool event(QEvent *event) override;
    bool notify(QObject *receiver, QEvent *event) override;

    bool started() const { return m_started; }
    StartArguments startArguments() const { return m_arguments; }
    QString pendingFile() const { return m_pendingFile; }
    QWidget *mainWindow() const { return m_mainWindow.get(); }

    // Called with the main window right after it is made; a program built
    // with the tests hands it to the end-to-end tests' script driver.
    using MainWindowHook = std::function<void(MainWindow *)>;
    static void setMainWindowHook(MainWindowHook hook);

signals:
    void fileOpenEvent(const QString &file);

private:
    void start();

    std::unique_ptr<QWidget> m_mainWindow;
    QString m_pendingFile;
    StartArguments m_arguments;
    bool m_started = false;
};

} // namespace viewer
