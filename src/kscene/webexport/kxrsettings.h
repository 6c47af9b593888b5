// What the turntable and VR web export renders, how its page behaves and
// where it goes. Kept with the scene as the "vr_data" XML document,
// hex-encoded in render setting 37.
#pragma once

#include <QtCore/QByteArray>
#include <QtCore/QString>

#include <cstdint>

class vyrRT_api;
struct vyrRT_settings;

class KXRSettings {
public:
    // The render setting that keeps the document.
    static constexpr int32_t kSetting = 37;
    // The centre type of a turntable that turns the camera about itself.
    static constexpr int32_t kCenterOnCamera = 4;

    KXRSettings() { setDefaults(); }

    void setDefaults();
    void resetUpload();

    // Stores the document as render setting 37; false when the engine
    // refused it (kxroutput.cpp).
    bool writeDocument(vyrRT_api &api) const;
    // Starts from the defaults and reads the document held by the record
    // (the setting's text); documents of versions 1 to 7 have no viewport
    // size of their own.
    void readDocument(const vyrRT_settings &record, unsigned version);
    // The same from the setting's text (hex digits); null reads nothing.
    void readDocumentText(const char *text, unsigned version);
    // The document's XML and its stored (hex) form.
    QByteArray documentXml() const;
    QByteArray documentText() const { return documentXml().toHex(); }

    // Makes the export's image folder and renumbers the frames of the
    // folder into it (kxroutput.cpp).
    bool placeFrames(const QString &framesFolder) const;

    void setCenterNodeId(int id) { centerNodeId = id; }
    void setCameraOrientation(float azimuthDegrees, float inclinationDegrees);
    // The render size of the viewer's size, enlarged by the largest zoom
    // when quality is kept.
    void applyViewportToRenderSize();

    QString name;
    QString folder;
    QString divName;
    QString imageType;
    QString loadingIcon;
    int hFrames = 0;
    int vFrames = 0;
    int quality = 0;
    int width = 0;
    int height = 0;
    int viewportWidth = 0;
    int viewportHeight = 0;
    int rotationDamping = 0;
    int mouseSensitivity = 0;
    int zoomOut = 0;
    int zoomIn = 0;
    int vrType = 0;
    int vrCenterType = 0;
    float uAngleBegin = 0.f;
    float uAngleEnd = 0.f;
    float vAngleBegin = 0.f;
    float vAngleEnd = 0.f;
    float background[3] = {1.f, 1.f, 1.f};
    float azimuth = 0.f;
    float inclination = 0.f;
    bool addDownScaleGUIButton = false;
    bool downloadOnInteraction = false;
    bool downScale = false;
    bool zoomOutEnabled = false;
    bool zoomInEnabled = false;
    bool preserveQuality = false;
    bool enabled = false;
    bool cameraSettingsChanged = false;
    bool showLoading = false;
    bool allowFullscreen = false;
    bool lockEnvironmentHorizontal = false;
    bool reverseHorizontal = false;
    bool reverseVertical = false;
    bool cameraOrientationSet = false;
    bool ftpEnabled = false;
    QString ftpHost;
    QString ftpUsername;
    // Kept in memory only: the stored document never carries it.
    QString ftpPassword;
    QString ftpRemoteRoot;
    uint16_t ftpPort = 0;
    bool iBooksWidget = false;
    bool iBooksShowDialog = false;
    int iBooksViewportWidth = 0;
    int iBooksViewportHeight = 0;
    int animTimeRange = 0;
    bool animLoop = false;
    int centerNodeId = -1;
};
