// The panorama lens ("lens_panorama_map") of the current camera: spherical
// or cube, mono or stereo, and how a stereo pair is arranged.
#pragma once

#include <QtCore/QObject>
#include <QtCore/QSize>

#include "kscene/camera/kpanoramasettings.h"

class vyrRT_api;
struct vyrCamera;

class KCameraLensHelper : public QObject {
    Q_OBJECT
public:
    static constexpr const char *kPanoramaLens = "lens_panorama_map";

    explicit KCameraLensHelper(QObject *parent = nullptr);

    void setEngine(vyrRT_api *api) { m_api = api; }

    int panoramaType() const { return m_settings.type; }
    bool isStereo() const { return m_settings.stereo != 0; }
    int isSideBySide() const { return m_settings.sideBySide; }
    float valueA() const { return m_settings.valueA; }
    float valueB() const { return m_settings.valueB; }
    const KPanoramaSettings &settings() const { return m_settings; }
    // Width to height of the panorama image.
    QSize panoramaAspect() const;

    void setPreset(int type);
    void setSettings(const KPanoramaSettings &settings) { m_settings = settings; }
    void applyToEngine();
    void applyToCamera(const KPanoramaSettings &settings, int cameraId);
    void readFromCamera(const vyrCamera *camera);
    // Its own settings for -1, else those of the camera's panorama lens or
    // the defaults.
    KPanoramaSettings settingsFor(int cameraId) const;
    void resetLens(int cameraId);
    void refreshCurrentLens(int cameraId);

    void setValueA(float value);
    void setPanoramaType(int type);
    void setValueB(float value);
    void setStereo(bool on);
    void setSideBySide(int value);

    // The settings of a camera's panorama lens; false without one.
    static bool readLens(vyrRT_api *api, const vyrCamera *camera, KPanoramaSettings &out);
    // Sets the lens of a camera (0: the current one) through the engine.
    static void setEngineLens(vyrRT_api *api, const KPanoramaSettings &settings, int cameraId);

signals:
    void panoramaUpdated();

private:
    void writeCurrentLens();

    vyrRT_api *m_api = nullptr;
    KPanoramaSettings m_settings;
};
