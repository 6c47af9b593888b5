/*
 * Turns a folder of rendered frames into a web page that is browsed with the mouse. configure()
 * checks the settings, derives wrapping, sensitivities and start frames from the angles, stores
 * everything through the setters and runs generate(). generate() makes the folders, converts the
 * frames, fills two page templates held as resources and copies the support files next to the
 * images. Problems go through fail(), which keeps the first message in m_error. Some end the
 * export at once and others let it continue, but any of them makes generate() return 1.
 */
#include "kscene/webexport/kxrgenerator.h"

#include <QtCore/QDebug>
#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QObject>
#include <QtCore/QUrl>
#include <QtGui/QDesktopServices>
#include <QtGui/QImage>

#include <algorithm>
#include <cmath>

#include "kscene/webexport/kxroutput.h"
#include "kscene/webexport/kxrsettings.h"
#include "vyrrender/core/vyrsavefile.h"

// Resources of a static library are registered by hand.
static void registerXRResources() { Q_INIT_RESOURCE(solvane_xr); }

void ensureXRResources()
{
    static const bool once = (registerXRResources(), true);
    (void)once;
}

namespace {

// Angle ranges this small count as zero, which keeps the calculations below from dividing by zero.
constexpr float kEpsilon = 1.1920929e-7f;
constexpr const char *kSupportFiles[] = {"SolvaneXR.js",   "GoFixedSizeIcon.png", "GoFullScreenIcon.png",
                                         "xr_cursor.gif",  "xr_hand.gif",         "zv_logo.png"};

// A missing resource and an empty one both give an empty array, which the callers treat as a
// failure.
QByteArray readResource(const QString &path)
{
    ensureXRResources();
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return QByteArray();
    return file.readAll();
}

bool writeWhole(const QString &path, const QByteArray &bytes)
{
    // The commit is reached only if the whole write succeeded.
    vyrSave_file file(path);
    return file.write(bytes) && file.commit();
}

QByteArray flag(bool value) { return value ? "true" : "false"; }
// Gives six significant digits and a decimal point whatever the locale, as the page's script
// needs: a third becomes 0.333333.
QByteArray general(double value) { return QByteArray::number(value, 'g', 6); }

// Every substitution is already safe for the place the template puts it.
void replaceAll(QByteArray &text, const char *placeholder, const QByteArray &value)
{
    text.replace(QByteArray("%^") + placeholder + "^%", value);
}

QByteArray colourText(const float rgb[3])
{
    // Truncates after scaling and clamps values outside 0 to 1, so (1, 0.5, 0) becomes #FF7F00.
    auto component = [](float c) { return std::clamp(int(c * 255.f), 0, 255); };
    return QString::asprintf("#%.2X%.2X%.2X", component(rgb[0]), component(rgb[1]), component(rgb[2])).toLatin1();
}

// The page refers to its folder by URL: percent-encoded, it holds only
// characters that mean nothing in HTML, JavaScript or a URL.
QByteArray urlText(const QString &name) { return QUrl::toPercentEncoding(name); }

} // namespace

QString KXRGenerator::pageFolder() const { return QDir(m_outputFolder).filePath(m_pageName); }

// The folder name is used twice: with the output folder /out and both names "car", the page goes
// to /out/car and the frames to /out/car/car.
QString KXRGenerator::imageFolder() const
{
    return QDir(QDir(m_outputFolder).filePath(m_imageFolderName)).filePath(m_imageFolderName);
}

QString KXRGenerator::loadingIconFileName() { return QStringLiteral("loading.png"); }

// Frames per degree, capped at 1: 36 frames over 360 degrees give 0.1, while 720 frames give 1
// instead of 2. An empty range gives 1.
float KXRGenerator::sensitivityFactor(int frames, float begin, float end)
{
    const float range = end - begin;
    if (std::fabs(range) <= kEpsilon)
        return 1.f;
    return std::min(float(frames) / range, 1.f);
}

// Finds the frame that lies at angle zero, clamped to the existing frames. For 36 frames from -180
// to 180 the step is 10, x is 17.5 and the index 18. A range that starts above zero ends up at
// frame 0. A fixed start picks the last frame instead.
int KXRGenerator::startIndex(int frames, float begin, float end, bool fixedStart)
{
    if (fixedStart)
        return std::max(frames - 1, 0);
    const float range = end - begin;
    // A zero range is one frame.
    if (frames < 2 || std::fabs(range) <= kEpsilon)
        return 0;
    const double step = double(range) / frames;
    const double x = -(double(begin) / step) - 0.5;
    qDebug() << "uindex0" << x;
    qDebug() << "U INCREASE:" << step;
    const double index = std::trunc(x + 0.5);
    const int result = index < 0 ? 0 : index > frames - 1 ? frames - 1 : int(index);
    qDebug() << "U INDEX:" << result;
    return result;
}

int KXRGenerator::verticalStartIndex(int frames, float begin, float end, float inclination, int centerType,
                                     bool fixedStart)
{
    if (fixedStart)
        return std::max(frames - 1, 0);
    const float range = end - begin;
    if (frames < 2 || std::fabs(range) <= kEpsilon)
        return 0;
    // Rounds the distance between the inclination and the range's start to whole steps. For 18
    // frames from -90 to 90 and an inclination of 30, centring on the camera gives 5.99 and frame
    // 6; otherwise the distance is 12 steps and the frame 12. The 0.01 makes an exact half step
    // round down in the camera case.
    const double step = double(range) / frames;
    const double x = centerType == KXRSettings::kCenterOnCamera
                         ? std::fabs(-double(begin) - inclination) / step - 0.01
                         : std::fabs(double(begin) - inclination) / step;
    qDebug() << "vindex0" << x;
    qDebug() << "INCLINATION" << inclination << "range" << begin << end << "count" << frames;
    qDebug() << "V INCREASE:" << step;
    const double index = std::trunc(x + 0.5);
    const int result = index < 0 ? 0 : index > frames - 1 ? frames - 1 : int(index);
    qDebug() << "V INDEX:" << result;
    return result;
}

bool KXRGenerator::configure(const KXRSettings &s, const QString &framesFolder, bool showResult, float azimuth,
                             float inclination, bool *widgetResult, bool fixedHorizontalStart, bool fixedVerticalStart)
{
    // Reset first, so that every early return leaves the caller with false.
    if (widgetResult)
        *widgetResult = false;
    // Refused settings stop here, before any setter has changed the generator.
    m_error = xrSettingsProblem(s);
    if (!m_error.isEmpty()) {
        qWarning().noquote() << "Web export:" << m_error;
        return false;
    }
    setFramesFolder(framesFolder);
    setOutputFolder(s.folder);
    setPageName(s.name);
    setImageFolderName(s.name);
    setImageType(s.imageType);
    setShowLoading(s.showLoading);
    setLoadingIcon(s.loadingIcon);
    setAllowFullscreen(s.allowFullscreen);
    setQuality(s.quality);
    setDivName(s.divName);
    setSize(s.width, s.height);
    setBackground(s.background[0], s.background[1], s.background[2]);
    setFrames(s.hFrames, s.vFrames);
    setReverse(s.reverseHorizontal, s.reverseVertical);

    // Type 6 follows its loop setting; for the others the horizontal direction wraps only over a
    // full turn, so -180 to 180 wraps and 0 to 350 does not. The vertical direction depends on its
    // angles alone.
    const bool hWrap = s.vrType == 6 ? s.animLoop : std::fabs(s.uAngleEnd - s.uAngleBegin - 360.f) <= 1e-5f;
    const bool vWrap = std::fabs(s.vAngleEnd - s.vAngleBegin - 360.f) <= 1e-5f;
    setWrap(hWrap, vWrap);
    setRotationDamping(float(s.rotationDamping) / 100.f);
    const float m = float(s.mouseSensitivity) / 100.f;
    // The horizontal value is negated and the vertical one is not. With 36 frames over 360 degrees
    // and a setting of 50, the horizontal sensitivity is -0.05.
    setMouseSensitivity(-(sensitivityFactor(s.hFrames, s.uAngleBegin, s.uAngleEnd) * m),
                        sensitivityFactor(s.vFrames, s.vAngleBegin, s.vAngleEnd) * m);
    qDebug() << "AZIMUTH" << azimuth << "range" << s.uAngleBegin << s.uAngleEnd << "count" << s.hFrames;
    setStartIndices(startIndex(s.hFrames, s.uAngleBegin, s.uAngleEnd, fixedHorizontalStart),
                    verticalStartIndex(s.vFrames, s.vAngleBegin, s.vAngleEnd, inclination, s.vrCenterType,
                                       fixedVerticalStart));
    // The settings are percentages, so 200 becomes 2. A disabled direction gets the limit 1.
    setZoom(s.zoomOutEnabled ? float(s.zoomOut) / 100.f : 1.f, s.zoomInEnabled ? float(s.zoomIn) / 100.f : 1.f);
    setDownScaleToBrowser(s.downScale);
    setAddDownScaleButton(s.addDownScaleGUIButton);
    setDownloadOnInteraction(s.downloadOnInteraction);
    setViewport(s.viewportWidth, s.viewportHeight);
    setShowResult(showResult);

    if (generate() != 0)
        return false;

    // The widget is made only after a clean run of generate(). Its outcome goes to widgetResult
    // alone and does not change the return value.
    if (s.iBooksWidget && widgetResult)
        *widgetResult = createIBooksWidget(s);
    else if (s.iBooksWidget)
        createIBooksWidget(s);
    return true;
}

int KXRGenerator::generate()
{
    m_error.clear();
    // The names become folder names and page text, so they are checked again here before anything
    // is written.
    if (!isSafeXRName(m_pageName) || !isSafeXRName(m_imageFolderName) || !isSafeXRDivName(m_divName) ||
        m_hFrames < 1 || m_vFrames < 1) {
        fail(QObject::tr("The export's names or frame counts are not usable!"));
        return 1;
    }
    const QString images = imageFolder();
    if (!QDir().mkpath(images) || !QDir().mkpath(pageFolder())) {
        fail(QObject::tr("Could not make the folder %1!").arg(images));
        return 1;
    }
    QString failedFrame;
    // A failed frame is recorded but does not stop the export: the page is still written, and the
    // result is 1 in the end.
    if (!convertXRFrames(m_framesFolder, images, m_hFrames, xrImageQuality(m_imageType, m_quality), &failedFrame))
        fail(QObject::tr("Could not write the frame %1!").arg(failedFrame));

    QByteArray page = readResource(QStringLiteral(":/res/XR/HTML_Template.html"));
    if (page.isEmpty()) {
        fail(QObject::tr("The program holds no page template!"));
        return 1;
    }
    const bool iconCopied = !m_loadingIcon.isEmpty();
    replaceAll(page, "NameOfDiv", m_divName.toUtf8());
    replaceAll(page, "FolderName", urlText(m_imageFolderName));
    replaceAll(page, "ViewPortWidth", QByteArray::number(m_viewportWidth));
    replaceAll(page, "ViewPortHeight", QByteArray::number(m_viewportHeight));
    replaceAll(page, "BackgroundColor", colourText(m_background));
    replaceAll(page, "UCount", QByteArray::number(m_hFrames));
    replaceAll(page, "VCount", QByteArray::number(m_vFrames));
    replaceAll(page, "UWrap", flag(m_hWrap));
    replaceAll(page, "VWrap", flag(m_vWrap));
    replaceAll(page, "UMouseSensitivity", general(m_hSensitivity));
    replaceAll(page, "VMouseSensitivity", general(m_vSensitivity));
    replaceAll(page, "UStartIndex", QByteArray::number(m_hStart));
    replaceAll(page, "VStartIndex", QByteArray::number(m_vStart));
    replaceAll(page, "MinZoom", general(m_minZoom));
    replaceAll(page, "MaxZoom", general(m_maxZoom));
    replaceAll(page, "RotationDamping", general(m_rotationDamping));
    replaceAll(page, "DownScaleToBrowser", flag(m_downScale));
    replaceAll(page, "AddDownScaleGUIButton", flag(m_addDownScaleButton));
    replaceAll(page, "DownloadOnInteraction", flag(m_downloadOnInteraction));
    replaceAll(page, "ImageExtension", urlText(m_imageType));
    replaceAll(page, "ShowLoading", flag(m_showLoading));
    replaceAll(page, "UReverse", flag(m_hReverse));
    replaceAll(page, "VReverse", flag(m_vReverse));
    replaceAll(page, "AllowFullscreen", flag(m_allowFullscreen));
    replaceAll(page, "Hotspots", "{}");

    // Has to run before the LoadingIcon marker is filled, because the page names the icon only if
    // its file is there. An icon that could not be read as a picture leaves the marker empty.
    copySupportFiles();
    const bool iconThere = iconCopied && QFileInfo::exists(QDir(images).filePath(QStringLiteral("files/") + loadingIconFileName()));
    replaceAll(page, "LoadingIcon", iconThere ? loadingIconFileName().toUtf8() : QByteArray());
    const QString pagePath = QDir(pageFolder()).filePath(m_pageName + QStringLiteral(".html"));
    if (!writeWhole(pagePath, page))
        fail(QObject::tr("Could not write %1!").arg(pagePath));

    QByteArray instructions = readResource(QStringLiteral(":/res/XR/HTML_Instructions.html"));
    if (instructions.isEmpty()) {
        fail(QObject::tr("The program holds no instructions template!"));
        return 1;
    }
    // Here the name is inserted as escaped HTML text, not in the percent-encoded form that the
    // main page uses in its URLs.
    replaceAll(instructions, "FolderName", m_imageFolderName.toHtmlEscaped().toUtf8());
    replaceAll(instructions, "ViewPortWidth", QByteArray::number(m_viewportWidth));
    replaceAll(instructions, "ViewPortHeight", QByteArray::number(m_viewportHeight));
    replaceAll(instructions, "AspectRatioPercent", general(aspectRatioPercent(m_width, m_height)));
    const QString instructionsPath = QDir(pageFolder()).filePath(QStringLiteral("instructions.html"));
    // The instructions are opened for the user only if no step has failed, including those that
    // let the export continue.
    if (!writeWhole(instructionsPath, instructions))
        fail(QObject::tr("Could not write %1!").arg(instructionsPath));
    else if (m_showResult && m_error.isEmpty())
        QDesktopServices::openUrl(QUrl::fromLocalFile(instructionsPath));
    return m_error.isEmpty() ? 0 : 1;
}

// Logs every problem but keeps the first message, as later ones often follow from it. generate()
// reads its result from m_error, so each call here also decides the return value.
void KXRGenerator::fail(const QString &text)
{
    qWarning().noquote() << "Web export:" << text;
    if (m_error.isEmpty())
        m_error = text;
}

bool KXRGenerator::copySupportFiles()
{
    const QString files = QDir(imageFolder()).filePath(QStringLiteral("files"));
    if (!QDir().mkpath(files)) {
        fail(QObject::tr("Could not make the folder %1!").arg(files));
        return false;
    }
    // One failing file does not end the loop, so the log names all the files that are missing or
    // could not be written.
    bool ok = true;
    for (const char *name : kSupportFiles) {
        const QByteArray bytes = readResource(QStringLiteral(":/res/XR/") + QLatin1String(name));
        const QString path = QDir(files).filePath(QLatin1String(name));
        if (bytes.isEmpty()) {
            fail(QObject::tr("The program holds no %1!").arg(QLatin1String(name)));
            ok = false;
        } else if (!writeWhole(path, bytes)) {
            fail(QObject::tr("Could not write %1!").arg(path));
            ok = false;
        }
    }
    if (m_loadingIcon.isEmpty())
        return ok;
    // An icon path that is no longer a file is looked up by its bare name in the "unpack" folder
    // beside the frames, provided a scene file lies there. With frames in /tmp/x/frames,
    // /art/logo.png is sought as /tmp/x/unpack/logo.png. Without a scene file the source is
    // emptied and no icon is used.
    QString source = m_loadingIcon;
    if (!QFileInfo(source).isFile()) {
        // A scene's icon may sit in the folder the package was unpacked to.
        const QDir unpack(QDir(m_framesFolder).filePath(QStringLiteral("../unpack")));
        const bool isScene =
            !unpack.entryList({QStringLiteral("*.qsn"), QStringLiteral("*.ext")}, QDir::Files | QDir::Hidden).isEmpty();
        source = isScene ? unpack.filePath(QFileInfo(m_loadingIcon).fileName()) : QString();
    }
    // Only a picture goes on the page, and under a name of the export's own.
    const QImage icon = source.isEmpty() ? QImage() : QImage(source);
    // An unreadable icon is not an error; the export goes on without it.
    if (icon.isNull())
        return ok;
    const QString iconPath = QDir(files).filePath(loadingIconFileName());
    vyrSave_file out(iconPath);
    // The picture is encoded again as PNG whatever its source format, to match the fixed file
    // name. The commit comes last, after the image has been written in full.
    if (!out.isOpen() || !icon.save(out.device(), "PNG") || !out.commit()) {
        fail(QObject::tr("Could not write %1!").arg(iconPath));
        return false;
    }
    return ok;
}
