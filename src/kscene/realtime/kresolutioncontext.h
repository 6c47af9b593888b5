// The render resolution of the loaded document kept in step with the
// real-time view: read from the engine after a load, following the view's
// size (or a multiple of it for stereo lenses), fixed by the panorama lens
// when one is active, and written back to the engine.
#pragma once

#include <QtCore/QObject>
#include <QtCore/QPointer>
#include <QtCore/QSize>
#include <QtWidgets/QWidget>

#include <cstdint>
#include <memory>
#include <string>

class ICameraModel;
class KFrameHandler;
class KResolutionPresets;
class vyrRT_api;

// Changes the keep-aspect and lock render settings with notification.
class KRenderSettingsController {
public:
    struct RenderOptions {
        int32_t width = 0;
        int32_t height = 0;
    };
    virtual ~KRenderSettingsController() = default;
    virtual void setBoolSetting(bool value, int setting, bool notify) = 0;
    virtual RenderOptions &renderOptions() = 0;
};

class KResolutionContext : public QObject {
    Q_OBJECT
public:
    struct PanoramaInfo {
        bool stereo = false;
        bool panorama = false;
        int32_t factorX = 1;
        int32_t factorY = 1;
    };

    // Marks the resolution locked while it lives, when it was not.
    class ScopedResolutionLock {
    public:
        explicit ScopedResolutionLock(KResolutionContext *context);
        ~ScopedResolutionLock();
        ScopedResolutionLock(const ScopedResolutionLock &) = delete;
        ScopedResolutionLock &operator=(const ScopedResolutionLock &) = delete;

    private:
        KResolutionContext *m_context = nullptr;
    };

    explicit KResolutionContext(ICameraModel *camera);
    ~KResolutionContext() override;

    void setEngine(vyrRT_api *api) { m_api = api; }
    void setEngineLinked(bool linked) { m_engineLinked = linked; }
    void setFrameHandler(KFrameHandler *handler) { m_frameHandler = handler; }
    void setCentralWidget(QWidget *widget) { m_centralWidget = widget; }
    // Not owned; none in this system.
    void setRenderSettingsController(KRenderSettingsController *controller) { m_controller = controller; }

    // A scene resolution given is the aspect the scene had before the
    // viewport's size replaced its resolution (see applyViewportHint).
    void loadFromEngine(const QSize &sceneResolution = QSize());
    // Before a load's first frame: the engine renders at the size the view
    // will have, not the scene's, so that the first picture needs no second
    // render; left alone where the scene locks its resolution or keeps its
    // aspect. For the thread that loads, which has the engine to itself.
    // Returns the scene's resolution it replaced, or an empty size.
    static QSize applyViewportHint(vyrRT_api *api, const QSize &viewport);

    int width() const { return m_width; }
    int height() const { return m_height; }
    double aspectRatio() const;
    int aspectWidth() const { return m_aspectWidth; }
    int aspectHeight() const { return m_aspectHeight; }
    bool keepAspectRatio() const { return m_keepAspect; }
    bool isResolutionLocked() const { return m_locked; }
    QSize scaledResolution() const;
    QSize resolution() const { return QSize(m_width, m_height); }
    QSize viewportSize() const { return m_viewportSize; }
    int viewportMode() const { return m_viewportMode; }
    KResolutionPresets *presets() const { return m_presets.get(); }
    PanoramaInfo panoramaInfo() const { return {m_stereo, m_panorama, m_factorX, m_factorY}; }

    float devicePixelRatio() const;
    float renderPixelRatio() const;
    float viewportPixelRatio() const;

    void viewportResized(const QSize &size);
    void requestResolution(const QSize &size);
    void setResolution(unsigned w, unsigned h);
    void setAspect(unsigned w, unsigned h);
    void setKeepAspectRatio(bool on);
    void syncResolutionFromEngine();

    void setKeepAspectRatioSetting(bool value, bool storeDefault);
    void setResolutionLockedSetting(bool value, bool storeDefault);
    void applyAspectToRenderOptions();

    // The aspect text "W:H" as two terms; false (with the warning) when it
    // is none. Terms out of the int range give 1:1 and false; a zero term
    // is refused, it would divide.
    static bool parseAspect(const char *text, int &w, int &h);

public slots:
    void onPanoramaUpdated();

signals:
    void frameResolutionChanged(QSize oldResolution, QSize newResolution);
    void resolutionLockUpdated(bool lock);
    void changeViewportResolution(int w, int h);
    void disableResolutionSettings(bool disable);
    void panoramaInfoUpdated();

private:
    void setViewportMode(int mode);
    bool readBool(int setting, bool fallback) const;
    void restoreSavedSettings();

    KRenderSettingsController *m_controller = nullptr;
    ICameraModel *m_camera;
    KFrameHandler *m_frameHandler = nullptr;
    int m_width = 0;
    int m_height = 0;
    QSize m_viewportSize{0, 0};
    bool m_locked = false;
    bool m_engineLinked = false;
    bool m_keepAspect = true;
    int m_aspectWidth = 1;
    int m_aspectHeight = 1;
    std::unique_ptr<KResolutionPresets> m_presets;
    int m_viewportMode = 1;
    bool m_savedKeepAspect = true;
    bool m_savedLock = false;
    bool m_stereo = false;
    bool m_panorama = false;
    int m_factorX = 1;
    int m_factorY = 1;
    QPointer<QWidget> m_centralWidget;
    vyrRT_api *m_api = nullptr;
    // The text last written to the engine: it keeps the pointer valid.
    std::string m_aspectText;
};
