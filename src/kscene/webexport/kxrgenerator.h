// Writes the web export folder: the frames under their grid names, the
// viewer page and the instructions page made from their templates, and the
// page's support files.
#pragma once

#include <QtCore/QString>

class KXRSettings;

class KXRGenerator {
public:
    KXRGenerator() = default;

    // Copies the settings, writes the folder and, when asked, the e-book
    // widget. False (nothing written, the reason in errorText) for settings
    // that name no safe export or no frames, and false (the reason in
    // errorText, no widget made) when a part of the export could not be
    // written; `widgetResult` tells whether a widget was made.
    bool configure(const KXRSettings &settings, const QString &framesFolder, bool showResult, float azimuth,
                   float inclination, bool *widgetResult, bool fixedHorizontalStart, bool fixedVerticalStart);
    // 0 when the whole export was written; otherwise 1, with the first
    // part that could not be written in errorText (it goes on with the
    // rest).
    virtual int generate();

    QString errorText() const { return m_error; }

    void setFramesFolder(const QString &v) { m_framesFolder = v; }
    void setOutputFolder(const QString &v) { m_outputFolder = v; }
    void setPageName(const QString &v) { m_pageName = v; }
    void setImageFolderName(const QString &v) { m_imageFolderName = v; }
    void setDivName(const QString &v) { m_divName = v; }
    void setImageType(const QString &v) { m_imageType = v; }
    void setLoadingIcon(const QString &v) { m_loadingIcon = v; }
    void setQuality(int v) { m_quality = v < 0 ? 0 : v > 100 ? 100 : v; }
    void setSize(int w, int h) { m_width = w; m_height = h; }
    void setFrames(int h, int v) { m_hFrames = h; m_vFrames = v; }
    void setViewport(int w, int h) { m_viewportWidth = w; m_viewportHeight = h; }
    void setStartIndices(int h, int v) { m_hStart = h; m_vStart = v; }
    void setBackground(float r, float g, float b) { m_background[0] = r; m_background[1] = g; m_background[2] = b; }
    void setRotationDamping(float v) { m_rotationDamping = v; }
    void setMouseSensitivity(float h, float v) { m_hSensitivity = h; m_vSensitivity = v; }
    void setZoom(float minimum, float maximum) { m_minZoom = minimum; m_maxZoom = maximum; }
    void setDownScaleToBrowser(bool v) { m_downScale = v; }
    void setAddDownScaleButton(bool v) { m_addDownScaleButton = v; }
    void setDownloadOnInteraction(bool v) { m_downloadOnInteraction = v; }
    void setWrap(bool h, bool v) { m_hWrap = h; m_vWrap = v; }
    void setShowResult(bool v) { m_showResult = v; }
    void setShowLoading(bool v) { m_showLoading = v; }
    void setReverse(bool h, bool v) { m_hReverse = h; m_vReverse = v; }
    void setAllowFullscreen(bool v) { m_allowFullscreen = v; }

    int horizontalStartIndex() const { return m_hStart; }
    int verticalStartIndex() const { return m_vStart; }
    float horizontalSensitivity() const { return m_hSensitivity; }
    float verticalSensitivity() const { return m_vSensitivity; }
    bool horizontalWrap() const { return m_hWrap; }
    bool verticalWrap() const { return m_vWrap; }
    float minimumZoom() const { return m_minZoom; }
    float maximumZoom() const { return m_maxZoom; }
    float rotationDamping() const { return m_rotationDamping; }

    // The page's folder F/N and the frames' folder F/N/N.
    QString pageFolder() const;
    QString imageFolder() const;
    // The fixed name the loading icon is copied under, empty without one.
    static QString loadingIconFileName();

    static int startIndex(int frames, float begin, float end, bool fixedStart);
    static int verticalStartIndex(int frames, float begin, float end, float inclination, int centerType,
                                  bool fixedStart);
    static float sensitivityFactor(int frames, float begin, float end);

protected:
    bool copySupportFiles();
    // Keeps the first failure.
    void fail(const QString &text);

private:
    QString m_framesFolder;
    QString m_outputFolder;
    QString m_pageName;
    QString m_imageFolderName = QStringLiteral("3d_images");
    QString m_divName = QStringLiteral("SolvaneXR");
    QString m_imageType;
    QString m_loadingIcon;
    QString m_error;
    int m_quality = 80;
    int m_width = 0;
    int m_height = 0;
    int m_hFrames = 0;
    int m_vFrames = 0;
    int m_viewportWidth = 800;
    int m_viewportHeight = 800;
    int m_hStart = 0;
    int m_vStart = 0;
    float m_background[3] = {1.f, 1.f, 1.f};
    float m_rotationDamping = 0.95f;
    float m_hSensitivity = 1.f;
    float m_vSensitivity = 1.f;
    float m_minZoom = 0.2f;
    float m_maxZoom = 1.f;
    bool m_downScale = false;
    bool m_addDownScaleButton = false;
    bool m_downloadOnInteraction = false;
    bool m_hWrap = true;
    bool m_vWrap = false;
    bool m_showResult = false;
    bool m_showLoading = true;
    bool m_hReverse = false;
    bool m_vReverse = false;
    bool m_allowFullscreen = false;
};
