// The first window on screen, where every package is opened: a frameless
// splash with the open, password and progress pages. It runs the open flow
// and tells the main window when a scene shows.
#pragma once

#include <memory>

#include <QtCore/QPoint>
#include <QtCore/QString>
#include <QtGui/QPixmap>
#include <QtWidgets/QWidget>

class KToolButton;
class QStackedWidget;

namespace viewer {

class BundleLoader;
class DropHandler;
class MainWindow;
class OpenFilePage;
class PasswordPage;
class ProgressPage;
class Scene;

class WelcomeWindow : public QWidget {
    Q_OBJECT
public:
    enum PageIndex { kOpenPage = 0, kPasswordPage = 1, kProgressPage = 2 };
    static constexpr int kWidth = 630;
    static constexpr int kHeight = 370;

    WelcomeWindow(MainWindow *mainWindow, Scene *scene);
    ~WelcomeWindow() override;

    // Opens the package at the next turn of the event loop; ignored while
    // another open runs or a package shows.
    void open(const QString &path, const QString &password);

    BundleLoader *loader() const { return m_loader.get(); }
    QStackedWidget *pages() const { return m_stack; }
    OpenFilePage *openPage() const { return m_openPage; }
    PasswordPage *passwordPage() const { return m_passwordPage; }
    ProgressPage *progressPage() const { return m_progressPage; }
    KToolButton *closeButton() const { return m_closeButton; }
    // True from the start of an open's loading to its end.
    bool isLoading() const { return m_loading; }
    bool isOpening() const { return m_loading || m_openQueued; }
    // True while the document a failed open took down is loaded again.
    bool isRestoring() const { return m_restoring; }
    // The splash drawn, and the device pixel ratio it was loaded for.
    const QPixmap &splash() const { return m_splash; }
    static qreal splashRatio();

public slots:
    void openPackage();
    void loadPackage();
    void showOpenPage();

signals:
    // A package's load begins (a failed open's document coming back too).
    void loadStarting();
    void sceneLoaded(QString name);
    // An open failed; the document shown before is still loaded when kept.
    void openFailed(bool documentKept);
    void onUpdateAvailable();

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void dragEnterEvent(QDragEnterEvent *event) override;
    void dropEvent(QDropEvent *event) override;
    void closeEvent(QCloseEvent *event) override;

private:
    void showEngineProgress();
    void showPhaseProgress(int phase);

    QPixmap m_splash;
    Scene *m_scene;
    QStackedWidget *m_stack = nullptr;
    KToolButton *m_closeButton = nullptr;
    std::unique_ptr<BundleLoader> m_loader;
    std::unique_ptr<DropHandler> m_dropHandler;
    QPoint m_dragOrigin;
    bool m_dragging = false;
    OpenFilePage *m_openPage = nullptr;
    PasswordPage *m_passwordPage = nullptr;
    ProgressPage *m_progressPage = nullptr;
    bool m_loading = false;
    // An open queued by open() that has not begun: a close drops it.
    bool m_openQueued = false;
    bool m_quitAfterLoad = false;
    bool m_restoring = false;
    // The package on show, to bring back when a failed open took it down.
    QString m_shownPath;
    QString m_shownPassword;
    double m_phaseStart = 0.0;
    int m_lastPhase = -1;
};

} // namespace viewer
