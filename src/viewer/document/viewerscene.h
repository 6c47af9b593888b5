// The open document of the viewer: the engine host with its modules, the
// undo stack, the real-time frame path, the camera objects and the scene
// document, reused for every package that is opened. Scenes are parsed and
// set up on a loader thread while the GUI thread waits with progress.
#pragma once

#include <QtCore/QSize>

#include <atomic>
#include <mutex>
#include <cstdint>
#include <memory>

#include <QtCore/QObject>
#include <QtCore/QString>

#include "kscene/camera/icameramodel.h"
#include "viewer/package/packagesettings.h"

class KAdaptiveTimer;
class KCameraCommandController;
class KCameraContext;
class KCameraManager;
class KEngine;
class KFrameHandler;
class KResolutionContext;
class KSceneBaseModel;
class KUndoStack;
class QThread;
class QTimer;
class vyrRT_api;
class vyrScene_manager;

namespace Configurator {
class Model;
}

namespace vyrImageStyle {
class KImageStyleManager;
}

namespace studios {
class StudioManager;
}

namespace vyr {
namespace hdri {
class IEnvManager;
}
} // namespace vyr

namespace vyrMaterialGraph {
class IMaterialManager;
}

namespace viewer {

class Scene;

// Lives on the loader thread: parses and sets the scene up, starts
// rendering and waits for the first frame.
class QsnLoaderWorker : public QObject {
    Q_OBJECT
public:
    // Failures of the load itself, beside the engine's own result codes.
    enum Failure {
        kRenderNotStarted = 101,
        kNoFrame = 102,
        kRenderEnded = 103,
        kCancelled = 104,
        // The scene has no camera: nothing could ever render.
        kNoCamera = 105,
        // The camera has no environment and the first frame is black.
        kNoLighting = 106,
    };

    explicit QsnLoaderWorker(Scene *scene) : m_scene(scene) {}

public slots:
    void load(const QString &filename);

signals:
    void sceneLoaded();
    void sceneLoadingFailed(int result);

private:
    // The longest nap between checks for a cancel while waiting for a frame.
    static constexpr uint32_t kFrameWaitStepMs = 50;

    int waitForFirstFrame(vyrRT_api *api, bool checkLighting);

    Scene *m_scene;
};

class Scene : public QObject {
    Q_OBJECT
public:
    enum LoadStatus { kLoading = 0, kLoaded = 1, kFailed = 2 };
    // Where a running load is, for its progress.
    enum LoadPhase { kPhaseIdle = 0, kPhaseReading, kPhaseSettingUp, kPhaseFirstFrame, kPhaseDone };

    Scene();
    ~Scene() override;

    bool loadScene(const QString &path);
    // loadScene() that leaves the engine held after its first frame until
    // releaseFirstFrame(): the caller's own work after the load (an open's
    // settings, recent files and temporary files) then runs without the
    // next passes on every processor beside it.
    bool loadSceneHeld(const QString &path);
    void releaseFirstFrame();
    void reset();
    // While another package opens, the document on show renders nothing:
    // its passes would only compete with the unzipping, and a good open
    // drops them; nor while a loaded document's first picture goes on
    // screen. True when it held a rendering document; a failed open lets
    // that one go on.
    bool holdRendering();
    void releaseRendering();
    // From the load's end until its first picture is on screen: the engine
    // renders the first pass of each image and holds those that would only
    // add to it, whose sums would wait beside that picture. False when no
    // document is loaded.
    bool holdAddedPasses();
    void releaseAddedPasses();

    KEngine *engine() const;
    vyrRT_api *renderApi() const;
    KUndoStack *undoStack() const;
    KFrameHandler *frameHandler() const;
    KCameraContext *cameraContext() const;
    KCameraManager *cameraManager() const;
    KCameraCommandController *cameraController() const;
    KResolutionContext *resolutionContext() const;
    vyrScene_manager *sceneManager() const;
    vyrImageStyle::KImageStyleManager *imageStyleManager() const;
    vyr::hdri::IEnvManager *environmentManager() const;
    studios::StudioManager *studioManager() const;
    // Null while no scene is loaded.
    vyrMaterialGraph::IMaterialManager *materialManager() const;
    int imageStyleCount() const;
    std::shared_ptr<KSceneBaseModel> sceneTreeModel() const;
    std::shared_ptr<Configurator::Model> configurator() const;
    PackageSettings *packageSettings();

    int loadStatus() const;
    // The result of the last failed load (0 after a good one): the engine's
    // code or a QsnLoaderWorker::Failure.
    int loadResult() const;
    // The scene reader's own words for the last failed read (a line and
    // what was wrong there, a limit it names), or empty.
    QString loadDetail() const;
    // What a load result means, in words for the user, with the reader's
    // detail after it where there is one.
    static QString loadFailureText(int result, const QString &detail = QString());
    int loadPhase() const { return m_phase.load(); }
    // The loader's thread; the phase reaches the progress page queued, so
    // that a phase shorter than the page's update interval still shows.
    void setLoadPhase(int phase)
    {
        m_phase.store(phase);
        emit loadPhaseEntered(phase);
    }
    // The loader's thread sets it before it reports the failure.
    void setLoadDetail(const QString &detail);
    // The size the view will show the next load at, or an empty size: the
    // loader renders the first frame at it rather than at the scene's.
    void setViewportHint(const QSize &size) { m_viewportHint.store(size); }
    QSize viewportHint() const { return m_viewportHint.load(); }
    // The loader's thread: the scene's resolution the hint replaced.
    void setReplacedResolution(const QSize &size) { m_replacedResolution.store(size); }
    // Ends a running load as failed; any thread. A window closed during a
    // load calls it so that the wait returns.
    void cancelLoad();
    bool loadCancelled() const { return m_cancel.load(); }
    // Seconds the loader waits for the first frame (setting "misc" /
    // "first_frame_timeout", 60 by default).
    static double firstFrameTimeout();
    // The time-out the running load uses; any thread.
    double frameTimeoutSeconds() const;

    bool timersActive() const;
    void requestFrame(int interval, bool force);

signals:
    void unloaded();
    void loaded();
    void loadSceneThreaded(QString filename);
    void updateProgress();
    void loadPhaseEntered(int phase);

protected:
    void customEvent(QEvent *event) override;

private:
    void createEngine();
    void initScene();
    void pumpEngineEvents();

    struct Private;
    std::unique_ptr<Private> d;
    std::atomic<bool> m_cancel{false};
    mutable std::mutex m_detailLock;
    QString m_loadDetail;
    std::atomic<int> m_phase{kPhaseIdle};
    // A size two threads share, read and written whole: both halves in one
    // word, which every compiler stores without a lock. An invalid size is
    // kept as empty.
    class SharedSize {
    public:
        void store(const QSize &size)
        {
            const QSize kept = size.isValid() ? size : QSize(0, 0);
            m_word.store(uint64_t(uint32_t(kept.width())) << 32 | uint32_t(kept.height()));
        }
        QSize load() const
        {
            const uint64_t word = m_word.load();
            return QSize(int(uint32_t(word >> 32)), int(uint32_t(word)));
        }

    private:
        std::atomic<uint64_t> m_word{0};
    };
    SharedSize m_viewportHint;
    // The scene's own resolution where the hint replaced it.
    SharedSize m_replacedResolution;
};

} // namespace viewer

// The viewer scene's answers to the camera context.
class KViewerCameraContextAdapter : public KCameraContextAdapter {
public:
    explicit KViewerCameraContextAdapter(viewer::Scene *scene) : m_scene(scene) {}

    bool allowsCameraWrite() override { return true; }
    bool isBusy() override { return false; }
    void requestUpdate() override;
    void setInteracting(bool) override {}
    bool isNavigationBlocked() override { return false; }
    double viewportAspect() override { return 16.0 / 9.0; }

private:
    viewer::Scene *m_scene;
};
