// The steps around the web export generator: checking the settings, the
// frame render options, placing and renumbering rendered frames, the e-book
// widget and the clean-up of an export.
#pragma once

#include <QtCore/QString>

class KXRSettings;
class vyrRT_api;
struct vyrRT_render_options;

// Empty when the settings may be exported, else why not: the name must be a
// single plain folder name, the div name letters, digits, '_' and '-', and
// both frame counts at least 1.
QString xrSettingsProblem(const KXRSettings &settings);
// A single path component that names no parent and hides nothing.
bool isSafeXRName(const QString &name);
bool isSafeXRDivName(const QString &name);

// One less for PNG (in any case), not below 0.
int xrImageQuality(const QString &imageType, int quality);
double aspectRatioPercent(int width, int height);
// The e-book widget's bundle identifier made from the export name.
QString xrWidgetIdentifier(const QString &name);

// Creates F/N/N; false when it cannot be made.
bool makeXRImageFolder(const KXRSettings &settings);
// Frame k (numbered from 1) of the folder becomes row (k-1)/h, column
// (k-1)%h in the image folder; pass images ("k_pass.ext") are moved beside
// it. Files whose first piece is no positive number are left alone.
// False when a frame could not be written (the first such target in
// `failed`, when given); frames that are no pictures are skipped.
bool convertXRFrames(const QString &framesFolder, const QString &imageFolder, int hFrames, int quality,
                     QString *failed = nullptr);

bool prepareXRFrameRenderOptions(const KXRSettings &settings, vyrRT_render_options &options, const QString *folder);
// The frames go to a fresh private folder, which becomes the options'
// render folder; false when none could be made.
bool prepareXRAnimationRenderOptions(KXRSettings &settings, vyrRT_render_options &options);

bool createXRTempFolder(const QString &baseFolder, QString &path);
// Deletes the plain files directly in the folder, then the folder when it
// is empty.
void clearXRFolder(const QString &path);
// Deletes what an export of these settings writes, and nothing else.
void removeXROutput(const KXRSettings &settings);

bool createIBooksWidget(const KXRSettings &settings);

// The templates and support files under ":/res/XR".
void ensureXRResources();

// The frames folder holds the sequence 0.ext, 1.ext ... rendered around the
// product; they are reversed into the grid and exported. The frames used
// are removed from it afterwards, the folder itself stays.
bool finishXROutput(const KXRSettings &settings, const QString &renderedFramesFolder, bool *widgetResult);
// Takes the camera's angles from the engine unless the settings hold them.
bool generateXR(KXRSettings &settings, vyrRT_api &api, const QString &framesFolder, bool showResult,
                bool *widgetResult, bool fixedHorizontalStart, bool fixedVerticalStart);
// The active camera's azimuth and inclination in degrees; unchanged when
// the engine has no camera.
void cameraAnglesForXR(vyrRT_api &api, float &azimuth, float &inclination);
