/*
 * Takes rendered frames to a web page folder F/N whose pictures lie in F/N/N, and can wrap that
 * folder as an e-book widget. The two prepare functions set up the render options beforehand.
 * Afterwards finishXROutput renumbers one turn of frames in a temporary folder and passes it to
 * KXRGenerator::configure, while generateXR passes a frames folder on as it is, once the camera
 * angles are filled in. The functions work together through KXRSettings and the folder layout, so
 * exportFolder, makeXRImageFolder, placeFrames and removeXROutput must agree on that layout.
 * Functions that create or delete below F/N check the name first.
 */
#include "kscene/webexport/kxroutput.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QDebug>
#include <QtCore/QDir>
#include <QtCore/QDirIterator>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QRegularExpression>
#include <QtCore/QTemporaryDir>
#include <QtGui/QImage>
#include <QtGui/QImageWriter>
#include <QtWidgets/QApplication>
#include <QtWidgets/QProgressDialog>

#include <cmath>
#include <cstring>
#include <memory>
#include <numeric>

#include "kscene/webexport/kxrgenerator.h"
#include "kscene/webexport/kxrsettings.h"
#include "rtapi/api/vyrrt_api.h"
#include "rtapi/api/vyrrt_render_options.h"
#include "rtapi/settings/vyrrt_settings.h"
#include "rtapi/scene/vyrrt_camera.h"
#include "vyrrender/core/vyrsavefile.h"
#include "vyrwidgets/dialogs/kmessagebox.h"

namespace {

// More frames than any page loads; keeps the frame products in range.
constexpr long long kMostFrames = 100000;

// removeXROutput deletes exactly these names from the files folder. A support file missing from
// this list would stay behind, and the folders above it could then not be removed.
const char *const kSupportFiles[] = {"SolvaneXR.js",  "GoFixedSizeIcon.png", "GoFullScreenIcon.png",
                                     "xr_cursor.gif", "xr_hand.gif",         "zv_logo.png"};

// Message boxes and progress dialogs are widgets and need a QApplication. With a plain
// QCoreApplication, or no application object, the cast gives null and the export runs silently.
bool hasGui() { return qobject_cast<QApplication *>(QCoreApplication::instance()) != nullptr; }

// QDir::filePath returns an absolute name unchanged, so the name must have passed isSafeXRName
// before a result of this is written to or deleted.
QString exportFolder(const KXRSettings &s) { return QDir(s.folder).filePath(s.name); }

bool moveFile(const QString &from, const QString &to)
{
    // QFile::rename and QFile::copy both refuse an existing target, so an older file has to go
    // first.
    QFile::remove(to);
    if (QFile::rename(from, to))
        return true;
    // The source is removed only after the copy succeeded, so a failed move leaves it in place.
    return QFile::copy(from, to) && QFile::remove(from);
}

bool copyFileOver(const QString &from, const QString &to)
{
    QFile source(from);
    // The source is opened before the target is touched, so a missing source returns false without
    // creating anything. The whole file is held in memory during the copy.
    if (!source.open(QIODevice::ReadOnly))
        return false;
    vyrSave_file target(to);
    return target.write(source.readAll()) && target.commit();
}

// Plain files and folders only: links are not followed out of the tree.
bool copyTree(const QString &from, const QString &to)
{
    if (!QDir().mkpath(to))
        return false;
    bool ok = true;
    const QFileInfoList entries =
        QDir(from).entryInfoList(QDir::Files | QDir::Dirs | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name);
    for (const QFileInfo &entry : entries) {
        if (entry.isSymLink())
            continue;
        const QString target = QDir(to).filePath(entry.fileName());
        // The copy stands before "&& ok" so that it still runs after an earlier failure. One bad
        // file makes the result false but does not stop the rest.
        ok = (entry.isDir() ? copyTree(entry.filePath(), target) : copyFileOver(entry.filePath(), target)) && ok;
    }
    return ok;
}

QString findFirstXRImage(const QString &folder, const QString &imageType)
{
    // Files directly in a folder win over those in its subfolders. With PNG frames this finds a
    // picture in F/N/N before the icons in its files subfolder are looked at. The order is the
    // file system's, so "first" need not be frame 0_0.
    const QDir dir(folder);
    const QStringList files =
        dir.entryList({QStringLiteral("*.") + imageType}, QDir::Files | QDir::Hidden, QDir::NoSort);
    if (!files.isEmpty())
        return dir.filePath(files.first());
    for (const QString &sub : dir.entryList(QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden, QDir::NoSort)) {
        const QString found = findFirstXRImage(dir.filePath(sub), imageType);
        if (!found.isEmpty())
            return found;
    }
    return QString();
}

void warnWidget(const QString &text) { qWarning().noquote() << text; }

} // namespace

bool isSafeXRName(const QString &name)
{
    if (name.isEmpty() || name == QLatin1String(".") || name == QLatin1String("..") || name.startsWith(QLatin1Char('.')))
        return false;
    // Both slash kinds are refused on every platform, as are control characters. "Ring 2" passes;
    // "a/b", ".ring" and "Ring " with its trailing space do not.
    for (const QChar c : name)
        if (c == QLatin1Char('/') || c == QLatin1Char('\\') || c.unicode() < 0x20 || c.unicode() == 0x7F)
            return false;
    return name.trimmed() == name;
}

bool isSafeXRDivName(const QString &name)
{
    static const QRegularExpression allowed(QStringLiteral("^[A-Za-z0-9_-]+$"));
    return allowed.match(name).hasMatch();
}

QString xrSettingsProblem(const KXRSettings &s)
{
    if (!isSafeXRName(s.name))
        return QStringLiteral("The export name \"%1\" is not a plain folder name.").arg(s.name);
    if (s.folder.isEmpty())
        return QStringLiteral("No folder is given for the export.");
    if (!isSafeXRDivName(s.divName))
        return QStringLiteral("The viewer element name may hold only letters, digits, '_' and '-'.");
    // The type becomes part of file names and of the wildcard in findFirstXRImage, so it has to be
    // a bare extension such as "jpg", without a dot.
    static const QRegularExpression extension(QStringLiteral("^[A-Za-z0-9]{1,8}$"));
    if (!extension.match(s.imageType).hasMatch())
        return QStringLiteral("The image type \"%1\" is not a file extension.").arg(s.imageType);
    if (s.hFrames < 1 || s.vFrames < 1)
        return QStringLiteral("The export needs at least one horizontal and one vertical frame.");
    // The product is widened before multiplying: 50000 by 50000 would overflow an int and could
    // slip under the limit.
    if (static_cast<long long>(s.hFrames) * s.vFrames > kMostFrames)
        return QStringLiteral("The export asks for more than %1 frames.").arg(kMostFrames);
    return QString();
}

int xrImageQuality(const QString &imageType, int quality)
{
    // For PNG 80 becomes 79, and 0 stays 0 because Qt takes -1 as a request for its default
    // quality.
    if (imageType.compare(QLatin1String("png"), Qt::CaseInsensitive) == 0)
        return quality - 1 < 0 ? 0 : quality - 1;
    return quality;
}

double aspectRatioPercent(int width, int height)
{
    // Height as a percentage of width: 1920 by 1080 has the divisor 120, giving 9 / 16 * 100 =
    // 56.25. A width of 0 returns 0 instead of dividing by zero.
    const int g = std::gcd(width, height);
    if (g == 0 || width == 0)
        return 0.0;
    return double(height / g) / double(width / g) * 100.0;
}

QString xrWidgetIdentifier(const QString &name)
{
    QString id = name.simplified();
    id.replace(QLatin1Char(' '), QLatin1Char('-'));
    id.replace(QLatin1String("--"), QLatin1String("-"));
    // Digits and other signs go last, after spaces have become hyphens: "Red Chair 2" ends as
    // "Red-Chair-". A name such as "42" leaves nothing and takes the fallback.
    id.remove(QRegularExpression(QStringLiteral("[^A-Za-z-]")));
    return id.isEmpty() ? QStringLiteral("SolvaneXRIBookWidget") : id;
}

bool makeXRImageFolder(const KXRSettings &s)
{
    if (!isSafeXRName(s.name) || s.folder.isEmpty())
        return false;
    return QDir().mkpath(QDir(exportFolder(s)).filePath(s.name));
}

bool convertXRFrames(const QString &framesFolder, const QString &imageFolder, int hFrames, int quality,
                     QString *failed)
{
    // Nothing to place counts as success. The test also keeps hFrames from being a zero divisor
    // below.
    if (hFrames < 1 || framesFolder.isEmpty())
        return true;
    bool ok = true;
    // Only the first failed target is reported, and the loop goes on with the remaining frames.
    // This sets the outer ok, not the one declared inside the loop for the number parse.
    auto fail = [&](const QString &target) {
        if (ok && failed)
            *failed = target;
        ok = false;
    };
    const QDir target(imageFolder);
    const QFileInfoList files = QDir(framesFolder).entryInfoList(QDir::Files | QDir::Hidden, QDir::NoSort);
    for (const QFileInfo &file : files) {
        const QStringList pieces = file.baseName().split(QLatin1Char('_'));
        bool ok = false;
        const int k = pieces.first().toInt(&ok);
        if (!ok || k < 1)
            continue;
        // With 8 columns, frame 10 gives row 9 / 8 = 1 and column 9 % 8 = 1, so "10.jpg" becomes
        // "1_1.jpg".
        const int row = (k - 1) / hFrames;
        const int column = (k - 1) % hFrames;
        const QString suffix = file.suffix();
        if (pieces.size() == 1) {
            // A plain frame is decoded and encoded again so that the quality setting takes effect;
            // its source file stays where it was.
            const QImage image(file.filePath());
            if (image.isNull())
                continue;
            const QString path = target.filePath(QStringLiteral("%1_%2.%3").arg(row).arg(column).arg(suffix));
            vyrSave_file out(path);
            if (!out.isOpen() || !image.save(out.device(), suffix.toLatin1().constData(), quality) || !out.commit())
                fail(path);
            continue;
        }
        // The pass name is put back with its underscores: with 8 columns "10_depth.png" becomes
        // "1_1_depth.png". Pass images are moved unchanged, so the quality does not affect them.
        QString rest;
        for (int i = 1; i < pieces.size(); ++i)
            rest += QLatin1Char('_') + pieces[i];
        const QString path = target.filePath(QStringLiteral("%1_%2%3.%4").arg(row).arg(column).arg(rest, suffix));
        if (!moveFile(file.filePath(), path))
            fail(path);
    }
    return ok;
}

// Here with the other calls into the facade; the document itself needs none.
bool KXRSettings::writeDocument(vyrRT_api &api) const
{
    // The engine copies the text; it need not outlive the call.
    const QByteArray text = documentText();
    vyrRT_settings record;
    std::memset(&record, 0, sizeof record);
    // The record holds only a pointer into text, so text must remain a named local until
    // settings_set has returned.
    vyrRT_settings_words::put<const char *>(record, 0, text.constData());
    return api.settings_set(kSetting, &record);
}

bool KXRSettings::placeFrames(const QString &framesFolder) const
{
    // The folder has to exist first, since convertXRFrames creates none.
    if (!makeXRImageFolder(*this))
        return false;
    return convertXRFrames(framesFolder, QDir(exportFolder(*this)).filePath(name), hFrames,
                           xrImageQuality(imageType, quality));
}

bool prepareXRFrameRenderOptions(const KXRSettings &s, vyrRT_render_options &options, const QString *folder)
{
    // Everything is checked before the first assignment, so a false return leaves the options
    // unchanged. The limit also keeps the int products below from overflowing.
    if (s.name.isEmpty() || s.folder.isEmpty() || s.width < 1 || s.height < 1 || s.hFrames < 1 || s.vFrames < 1 ||
        static_cast<long long>(s.hFrames) * s.vFrames > kMostFrames)
        return false;
    options.render_folder = folder ? folder->toStdString() : std::string();
    // Without a folder the render folder is emptied, but the file name and output path already in
    // the options are kept.
    if (folder) {
        options.render_filename.clear();
        options.output_path.clear();
    }
    options.width = s.width;
    options.height = s.height;
    options.video_output = false;
    options.frames_output = true;
    options.animation_rendering = true;
    options.vr_frames = true;
    options.animation_begin_time = 0.f;
    options.animation_end_time = 1.f;
    options.animation_number_of_frames = s.hFrames * s.vFrames;
    options.animation_first_frame = 0;
    // The last index is inclusive: 36 by 5 frames are 180 in number, running from 0 to 179.
    options.animation_last_frame = s.hFrames * s.vFrames - 1;
    options.animation_filenames = options.output_type == 5 ? "%d.png" : "%d.jpg";
    return true;
}

bool prepareXRAnimationRenderOptions(KXRSettings &s, vyrRT_render_options &options)
{
    // A private folder of its own, never a fixed name in the shared
    // temporary folder; it outlives this call for the render.
    QTemporaryDir frames(QDir(QDir::tempPath()).filePath(QStringLiteral("vyrframes-XXXXXX")));
    if (!frames.isValid())
        return false;
    // The folder would otherwise be deleted when this function returns, before the render writes
    // to it. Removing it is left to the user of the options.
    frames.setAutoRemove(false);
    options.video_output = true;
    options.frames_output = false;
    options.animation_rendering = true;
    const bool png = options.output_type == 5;
    // The type is stored in the settings too, because finishXROutput looks for the rendered frames
    // by that extension.
    s.imageType = png ? QStringLiteral("png") : QStringLiteral("jpg");
    options.animation_filenames = png ? "%d.png" : "%d.jpg";
    options.width = s.width;
    options.height = s.height;
    const double count = std::trunc(double(options.animation_end_time - options.animation_begin_time) * options.fps);
    // Range is tested before the cast to int. 2.5 seconds at 25 frames per second give 62; a
    // negative, undefined or too large count gives 0.
    options.animation_number_of_frames = count > 0 && count < double(kMostFrames) ? int(count) : 0;
    options.render_folder = QFile::encodeName(frames.path()).toStdString();
    return true;
}

bool createXRTempFolder(const QString &baseFolder, QString &path)
{
    const QDir base(baseFolder);
    for (int n = 0; n < 100; ++n) {
        const QString name = QStringLiteral("_temp_SolvaneXR_%1").arg(n);
        // mkdir fails for a folder that already exists, so testing and claiming a name are one
        // step and a folder in use is never handed out. After 100 failures path is unchanged.
        if (base.mkdir(name)) {
            path = base.filePath(name);
            return true;
        }
    }
    return false;
}

void clearXRFolder(const QString &path)
{
    QDir dir(path);
    // An empty path would make QDir mean the current directory, and its files would be deleted.
    if (path.isEmpty() || !dir.exists())
        return;
    for (const QString &file : dir.entryList(QDir::Files | QDir::Hidden | QDir::System))
        dir.remove(file);
    QDir().rmdir(path);
}

void removeXROutput(const KXRSettings &s)
{
    if (!isSafeXRName(s.name) || s.folder.isEmpty())
        return;
    QDir page(exportFolder(s));
    QDir images(page.filePath(s.name));
    QDir files(images.filePath(QStringLiteral("files")));
    page.remove(s.name + QStringLiteral(".html"));
    for (const char *name : kSupportFiles)
        files.remove(QLatin1String(name));
    files.remove(KXRGenerator::loadingIconFileName());
    // rmdir removes only empty folders, so the order runs from the innermost outwards, and a
    // folder holding someone's own files stays.
    QDir().rmdir(files.path());
    // Only names of the frame grid: row_column, with a pass name perhaps.
    static const QRegularExpression frame(QStringLiteral("^\\d+_\\d+(_[^/]*)?\\.[A-Za-z0-9]+$"));
    for (const QString &file : images.entryList(QDir::Files | QDir::Hidden))
        if (frame.match(file).hasMatch())
            images.remove(file);
    QDir().rmdir(images.path());
    QDir().rmdir(page.path());
}

bool createIBooksWidget(const KXRSettings &s)
{
    if (!isSafeXRName(s.name) || s.folder.isEmpty())
        return false;
    const QString source = exportFolder(s);
    if (!QFileInfo(source).isDir()) {
        warnWidget(QStringLiteral("Input is not present at %1").arg(source));
        return false;
    }
    const QString widget = source + QStringLiteral(".wdgt");
    QDir widgetDir(widget);
    if (widgetDir.exists()) {
        // Without a GUI nobody can be asked, and an earlier widget is replaced directly.
        if (hasGui() &&
            KMessageBox::question(nullptr, QObject::tr("Replace iBooks Widget"),
                                  QObject::tr("Do you want to replace the iBooks widget?"),
                                  QMessageBox::Yes | QMessageBox::No) == QMessageBox::No)
            return false;
        // Only a folder that is an earlier widget goes with its content.
        if (!widgetDir.exists(QStringLiteral("Info.plist"))) {
            warnWidget(QStringLiteral("iBooksWidget: %1 is no widget and stays").arg(widget));
            return false;
        }
        widgetDir.removeRecursively();
    }
    if (!QDir().mkpath(widget))
        return false;
    // The templates must be registered before a path under ":/res/XR" can be opened.
    ensureXRResources();
    QFile plist(QStringLiteral(":/res/XR/IBooksWidget/Info.plist"));
    QString text;
    if (plist.open(QIODevice::ReadOnly))
        text = QString::fromUtf8(plist.readAll());
    if (text.isEmpty()) {
        warnWidget(QStringLiteral("iBooksWidget: Could not read internal Info.plist"));
        // A half-made widget is removed at once. Left without its Info.plist, it would be taken
        // for a foreign folder by the check above and block the next attempt.
        widgetDir.removeRecursively();
        return false;
    }
    const QString identifier = xrWidgetIdentifier(s.name);
    // The plist is XML, so an ampersand in the name has to be escaped. The identifier holds only
    // letters and hyphens and needs no escaping.
    text.replace(QLatin1String("%%DISPLAY_NAME%%"), s.name.toHtmlEscaped());
    text.replace(QLatin1String("%%IDENTIFIER%%"), identifier);
    text.replace(QLatin1String("%%BUNDLE_NAME%%"), identifier);
    text.replace(QLatin1String("%%HTML_FILE%%"), (s.name + QStringLiteral(".html")).toHtmlEscaped());
    text.replace(QLatin1String("%%WIDTH%%"), QString::number(s.iBooksViewportWidth));
    text.replace(QLatin1String("%%HEIGHT%%"), QString::number(s.iBooksViewportHeight));
    vyrSave_file info(widgetDir.filePath(QStringLiteral("Info.plist")));
    if (!info.write(text.toUtf8()) || !info.commit()) {
        warnWidget(QStringLiteral("iBooksWidget: Could not create Info.plist"));
        widgetDir.removeRecursively();
        return false;
    }
    const QString first = findFirstXRImage(source, s.imageType);
    const QString defaultPng = widgetDir.filePath(QStringLiteral("Default.png"));
    if (!first.isEmpty()) {
        // The cover must be a PNG: other types are decoded and saved again, while a PNG frame is
        // copied byte for byte.
        if (s.imageType.compare(QLatin1String("png"), Qt::CaseInsensitive) != 0) {
            const QImage image(first);
            vyrSave_file out(defaultPng);
            if (!image.isNull() && out.isOpen() && image.save(out.device(), "PNG"))
                out.commit();
        } else {
            copyFileOver(first, defaultPng);
        }
    }
    copyTree(source, widget);
    return true;
}

bool finishXROutput(const KXRSettings &s, const QString &renderedFramesFolder, bool *widgetResult)
{
    if (widgetResult)
        *widgetResult = false;
    const QString problem = xrSettingsProblem(s);
    if (!problem.isEmpty()) {
        qWarning().noquote() << "Web export:" << problem;
        if (hasGui())
            KMessageBox::warning(nullptr, QObject::tr("Web export"), problem);
        return false;
    }
    const int h = s.hFrames;
    std::unique_ptr<QProgressDialog> progress;
    if (hasGui()) {
        progress = std::make_unique<QProgressDialog>(QObject::tr("Copying files.."), QString(), 0, h);
        // Reaching the maximum would otherwise close or reset the dialog, which is still needed
        // for the second stage.
        progress->setAutoClose(false);
        progress->setAutoReset(false);
        progress->setMinimumDuration(0);
        progress->show();
        QCoreApplication::processEvents();
    }
    // The folder deletes itself when this function returns, so configure has to finish with the
    // frames before then.
    QTemporaryDir temp(QDir(QDir::tempPath()).filePath(QStringLiteral("vrframes-XXXXXX")));
    if (!temp.isValid())
        return false;
    const QDir frames(renderedFramesFolder);
    auto frameName = [&](int i) { return QStringLiteral("%1.%2").arg(i).arg(s.imageType); };
    int first = 0;
    // The sequence may start a little late, so the first existing number below h is taken as its
    // start. If none exists, first ends at h.
    while (first < h && !frames.exists(frameName(first)))
        ++first;
    // One turn is h frames: the frames i … i + h - 1 become h … 1, so the
    // first rendered frame, the camera's own view, is the last column, where
    // the fixed start puts the page.
    QStringList consumed;
    for (int n = 0; n < h; ++n) {
        // With h = 4 and first = 0, files 0, 1, 2, 3 become 4, 3, 2, 1. convertXRFrames then puts
        // file 0 in column 3 of row 0.
        const int j = first + n;
        if (copyFileOver(frames.filePath(frameName(j)), QDir(temp.path()).filePath(frameName(h - n))))
            consumed << frames.filePath(frameName(j));
        if (progress) {
            progress->setValue(j);
            QCoreApplication::processEvents();
        }
    }
    if (progress) {
        progress->setLabelText(QObject::tr("Creating XR.."));
        // A range of 0 to 0 turns the bar into a busy indicator, as the generator reports no
        // steps.
        progress->setRange(0, 0);
        QCoreApplication::processEvents();
    }
    KXRGenerator generator;
    const bool ok = generator.configure(s, temp.path(), hasGui(), 0.f, 0.f, widgetResult, true, true);
    // Only frames that were copied are listed, so one that could not be read stays in the folder.
    for (const QString &file : consumed)
        QFile::remove(file);
    return ok;
}

void cameraAnglesForXR(vyrRT_api &api, float &azimuth, float &inclination)
{
    vyrRT_camera camera;
    camera.id = 0xFFFFFFFFu;
    if (!api.camera_get_active(&camera))
        return;
    const double dx = camera.direction[0], dy = camera.direction[1], dz = camera.direction[2];
    // Looking down gives a positive angle: dy = -0.5 yields 30 degrees. At a length of 1 or more,
    // where rounding could leave asin undefined, the angle is set just short of vertical.
    if (std::fabs(dy) < 1)
        inclination = float(std::asin(-dy) * 57.295776);
    else
        inclination = dy < 0 ? 89.99f : -89.99f;
    // The sum lies between 0 and 360 and is then brought into -180 to 180: looking along -z gives
    // 90 + 180 = 270, which becomes -90. Looking straight up or down, x and z hold no heading, so
    // y takes the place of z.
    double a = (std::fabs(dz) > 1e-10 || std::fabs(dx) > 1e-10) ? std::atan2(-dz, -dx) * 57.29577951308232 + 180
                                                                  : std::atan2(-dy, -dx) * 57.29577951308232 + 180;
    if (a < -180)
        a += 360;
    else if (a > 180)
        a -= 360;
    azimuth = float(a);
}

bool generateXR(KXRSettings &s, vyrRT_api &api, const QString &framesFolder, bool showResult, bool *widgetResult,
                bool fixedHorizontalStart, bool fixedVerticalStart)
{
    // The angles are written into the caller's settings, but the flag is not set, so a later call
    // reads the camera again. Without an active camera the values already there are used.
    if (!s.cameraOrientationSet)
        cameraAnglesForXR(api, s.azimuth, s.inclination);
    KXRGenerator generator;
    return generator.configure(s, framesFolder, showResult, s.azimuth, s.inclination, widgetResult,
                               fixedHorizontalStart, fixedVerticalStart);
}
