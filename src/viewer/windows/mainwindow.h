#pragma once
// The top-level window around the real-time view. It owns the open
// document, the welcome window that opens packages, the menus and the
// update check; it shows full screen once a scene has loaded.
#include <memory>
#include <string>

#include <QtCore/QPointer>
#include <QtWidgets/QFrame>
#include <QtCore/QString>
#include <QtWidgets/QMainWindow>

#include "kscene/hdri/environmentid.h"
#include "viewer/dialogs/ksetupprogressdialog.h"

class KMenu;
class QAction;
class QDockWidget;

namespace viewer {

class CentralWidget;
class MaterialDock;
class MaterialsDock;
class MaterialGraphDock;
class ScriptRunner;
class Scene;
class UpdateChecker;
class WelcomeWindow;

// Tells the setup progress dialog how far the engine's operation is.
class SetupObserver : public KSetupProgressDialog::Observer {
public:
    explicit SetupObserver(Scene *scene) : m_scene(scene) {}
    bool canShow() override { return true; }
    float progress() override;
    const char *modeText() override;

private:
    Scene *m_scene;
    std::string m_mode;
};

class MainWindow : public QMainWindow {
    Q_OBJECT
public:
    explicit MainWindow(const QString &fileName = QString(), const QString &password = QString(),
                        QWidget *parent = nullptr);
    ~MainWindow() override;

    // The complete base name of the package on show; empty before the first load.
    QString sceneName() const { return m_sceneName; }

    // The package file dialog; remembers the folder of the chosen file.
    static QString openFileDialog(QWidget *parent);

    Scene *scene() const { return m_scene.get(); }
    WelcomeWindow *welcomeWindow() const { return m_welcome.get(); }
    CentralWidget *centralView() const { return m_central; }
    KSetupProgressDialog *setupProgress() const { return m_setupProgress.get(); }
    UpdateChecker *updateChecker() const { return m_updateChecker.get(); }
    KMenu *recentMenu() const { return m_recentMenu.get(); }
    QFrame *recentPreview() const { return m_recentPreview; }
    QAction *openAction() const { return m_openAction; }
    QAction *exitAction() const { return m_exitAction; }
    QAction *preferencesAction() const { return m_preferencesAction; }
    QAction *aboutAction() const { return m_aboutAction; }
    QAction *undoAction() const { return m_undoAction; }
    QAction *redoAction() const { return m_redoAction; }
    // The Studios dock and the Window menu's entry that shows and hides it;
    // null without a studio manager.
    QDockWidget *studiosDock() const { return m_studiosDock; }
    QDockWidget *environmentDock() const { return m_environmentDock; }
    QAction *studiosAction() const { return m_studiosAction; }
    ScriptRunner *scripts() const { return m_scripts; }

public slots:
    void openBundle(const QString &filePath);
    void openFile();
    void open(const QString &path);
    void prepareLoad();
    void onSceneLoaded(const QString &name);
    void showFullScreen();
    void showNormal();
    void fillRecentMenu();
    void showRecentPreview(QAction *action);
    void hideRecentPreview();
    void openRecent();
    void showPreferences();
    void showAbout();

protected:
    void changeEvent(QEvent *event) override;
    void closeEvent(QCloseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    // The load under way brings back the document a failed open took down,
    // into the normal window it was shown in.
    bool restoresWindowed() const;
    void createMenus();
    void createUndoActions(QMenu *menu);
    void createStudiosDock(QMenu *menu);
    void createMaterialDock(QMenu *menu);
    void createMaterialsDock(QMenu *menu);
    void createMaterialGraphDock(QMenu *menu);
    void createEnvironmentDock(QMenu *menu);
    void saveEnvironmentFile(vyr::EnvironmentId id);
    void createSetupProgress();
    void loadStyleSheet();
    void placeNormalGeometry();

    std::unique_ptr<WelcomeWindow> m_welcome;
    std::unique_ptr<Scene> m_scene;
    CentralWidget *m_central = nullptr;
    std::unique_ptr<KSetupProgressDialog> m_setupProgress;
    bool m_normalGeometryPlaced = false;
    std::unique_ptr<KMenu> m_recentMenu;
    QPointer<QFrame> m_recentPreview;
    std::unique_ptr<UpdateChecker> m_updateChecker;
    QString m_sceneName;
    QAction *m_openAction = nullptr;
    QAction *m_exitAction = nullptr;
    QAction *m_preferencesAction = nullptr;
    QAction *m_aboutAction = nullptr;
    QAction *m_undoAction = nullptr;
    QAction *m_redoAction = nullptr;
    QDockWidget *m_studiosDock = nullptr;
    QAction *m_studiosAction = nullptr;
    MaterialDock *m_materialDock = nullptr;
    MaterialsDock *m_materialsDock = nullptr;
    MaterialGraphDock *m_materialGraphDock = nullptr;
    QDockWidget *m_environmentDock = nullptr;
    ScriptRunner *m_scripts = nullptr;
};

} // namespace viewer
