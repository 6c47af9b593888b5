// The rendering functions: render options, stills, frames, animations,
// videos, the turntable/VR web export, the queue, pause and performance
// mode. Every argument is checked before a folder is made or the host
// called.
#include "scripting/modules/vyrfamilies.h"
#include "scripting/modules/vyrhelpers.h"
#include "scripting/runtime/kscripthost.h"
#include "scripting/runtime/pyconvert.h"
#include "scripting/runtime/pyref.h"
#include "scripting/types/pyrenderoptions.h"
#include "scripting/types/pytypesupport.h"

#include "kscene/webexport/kxrsettings.h"
#include "rtapi/api/vyrrt_render_options.h"

#include <QtCore/QDir>
#include <QtCore/QFileInfo>

#include <cmath>
#include <limits>

using scripting::keywords;
using scripting::method;

namespace {

// Raises the Python error and returns the null that reports it to the interpreter, so a handler
// can leave with a single return statement. The bool validators below call it for the raising
// alone and return false themselves. Their callers then return null without setting a second
// error.
PyObject *fail(const QString &text)
{
    setPythonError(text);
    return nullptr;
}

// Built on the first call and shared from then on. Entries carry no dot, which is how
// QFileInfo::suffix() gives an extension, and renderImage compares them case-sensitively: "png"
// passes, "PNG" does not. The same list is joined into the error text, so a format added here is
// also named there.
const QStringList &stillFormats()
{
    static const QStringList formats{QStringLiteral("jpg"), QStringLiteral("jpeg"), QStringLiteral("png"),
                                     QStringLiteral("exr"), QStringLiteral("tif"),  QStringLiteral("tiff"),
                                     QStringLiteral("psd")};
    return formats;
}

// The still formats without exr and psd. renderAnimation consults this list only when a video name
// is given, so "frame.%d.exr" is accepted for frames alone and refused once a video is to be
// encoded from them.
const QStringList &videoFrameFormats()
{
    static const QStringList formats{QStringLiteral("jpg"), QStringLiteral("jpeg"), QStringLiteral("png"),
                                     QStringLiteral("tif"), QStringLiteral("tiff")};
    return formats;
}

// The scene's resolution, 400 x 400 where the host has none.
void sceneResolution(KScriptHost *host, int &width, int &height)
{
    // Both get a value before the host call, so they stay usable if the host leaves them
    // untouched. Callers must run this before parsing their arguments: an optional argument that
    // the script omits leaves its variable as it was, and that is how the scene size becomes the
    // default.
    width = height = 400;
    host->sceneResolution(width, height);
}

} // namespace

// Scans the pattern once and classifies each '%' as an escape, a number conversion or something
// else. It raises no Python error itself; validFramePattern turns the result into a message. For
// "frame.%04d.jpg" the '%' is at index 6, the flag loop skips '0', the digit loop skips '4', and
// 'd' at index 9 makes the count 1, so the result is Valid.
FramePatternCheck checkFramePattern(const QString &pattern)
{
    int conversions = 0;
    for (int i = 0; i < pattern.size(); ++i) {
        if (pattern[i] != QLatin1Char('%'))
            continue;
        // A doubled percent sign is a literal one. The extra step skips its second half, which
        // would otherwise be taken for the start of a conversion: in "100%%.%d.png" only the "%d"
        // is counted.
        if (i + 1 < pattern.size() && pattern[i + 1] == QLatin1Char('%')) {
            ++i;
            continue;
        }
        int j = i + 1;
        while (j < pattern.size() && QStringLiteral("-+ #0").contains(pattern[j]))
            ++j;
        while (j < pattern.size() && pattern[j].isDigit())
            ++j;
        // A '%' at the end of the pattern leaves j at the size, so the bound is tested before the
        // character is read. Precision and length modifiers stop here too, because the loops above
        // skip neither the '.' of "%.3d" nor the 'l' of "%ld". The return is immediate, so "%d.%s"
        // is refused although a good conversion came first.
        if (j >= pattern.size() || !QStringLiteral("diu").contains(pattern[j]))
            return FramePatternCheck::OtherConversion;
        ++conversions;
        // Leaves i on the conversion letter; the loop's own increment then moves past it.
        i = j;
    }
    if (conversions == 0)
        return FramePatternCheck::NoNumber;
    // A second number is refused as well, since one frame number cannot fill two conversions:
    // "%d_%d.png" counts 2 and gives OtherConversion.
    return conversions == 1 ? FramePatternCheck::Valid : FramePatternCheck::OtherConversion;
}

namespace {

// The frame-file pattern; false with the error raised.
bool validFramePattern(const QString &pattern)
{
    // Tested first because checkFramePattern would report an empty pattern as NoNumber and the
    // script would get the less fitting message. An omitted argument ends up here too: its null
    // pointer becomes an empty QString.
    if (pattern.isEmpty()) {
        fail(QStringLiteral("Frame files cannot be empty!"));
        return false;
    }
    switch (checkFramePattern(pattern)) {
    case FramePatternCheck::Valid:
        return true;
    case FramePatternCheck::NoNumber:
        fail(QStringLiteral("Frame files must include the \"%d\" part!"));
        return false;
    case FramePatternCheck::OtherConversion:
        break;
    }
    fail(QStringLiteral("Frame files may hold one \"%d\" part (with flags and width) and \"%%\", nothing else "
                        "with a \"%\"!"));
    return false;
}

bool validFps(int fps)
{
    // encodeVideo starts fps at -1, so leaving it out fails here, whereas renderFrames and
    // renderAnimation start at 12 and pass.
    if (fps > 0)
        return true;
    fail(QStringLiteral("Fps must be a positive, non-zero number!"));
    return false;
}

bool validSize(int width, int height)
{
    // The numbers may come from the script or from the scene's resolution, so this also covers
    // what the host reported.
    if (width > 0 && height > 0)
        return true;
    fail(QStringLiteral("Width and height must be positive numbers!"));
    return false;
}

// The options argument as a map; false with the error raised.
bool optionsArgument(PyObject *opts, QVariantMap &map)
{
    // Without options the map stays empty and the call succeeds. Handlers later test opts, not the
    // map, so an options object that yields an empty map is still applied.
    return !opts || renderOptionsToMap(opts, map);
}

// Converts to the UTF-8 strings stored in the render options, the same encoding in which the
// script's text was read.
std::string utf8(const QString &text) { return text.toUtf8().toStdString(); }

// Parses the switch, asks the host for the options as a variant map, converts that to a Python
// dict and wraps the dict as a RenderOptions object. A null from any of these steps is handed
// straight back as the failure.
PyObject *getRenderOptions(PyObject *, PyObject *args, PyObject *kwargs)
{
    bool defaults = false;
    if (!scripting::parseSwitch(args, kwargs, "defaults", defaults))
        return nullptr;
    KScriptHost *host = requireScriptHost();
    if (!host)
        return nullptr;
    PyObject *dict = variantMapToPython(host->getRenderOptions(defaults));
    return dict ? renderOptionsWrap(dict) : nullptr;
}

// Works in a fixed order: default size from the scene, arguments, path and format, size and
// options, folder, then the render. The host is needed first because the defaults come from it.
// The render starts from the host's current options, with the size replaced.
PyObject *renderImage(PyObject *, PyObject *args, PyObject *kwargs)
{
    KScriptHost *host = requireScriptHost();
    if (!host)
        return nullptr;
    static const char *kw[] = {"path", "width", "height", "opts", nullptr};
    const char *pathText = nullptr;
    int width = 0, height = 0;
    sceneResolution(host, width, height);
    PyObject *opts = nullptr;
    // All arguments stand behind the '|', so a call without a path gets through the parser and is
    // refused by the check below with its own message. The format letters, the names in kw and the
    // addresses must agree in number and order, because the parser writes through the pointers as
    // the letters say. opts is a borrowed reference and must not be released here.
    if (!PyArg_ParseTupleAndKeywords(args, kwargs, "|siiO", keywords(kw), &pathText, &width, &height, &opts))
        return nullptr;
    const QString path = QString::fromUtf8(pathText);
    if (path.isEmpty())
        return fail(QStringLiteral("Path cannot be empty!"));
    const QFileInfo info(path);
    // Only the file name is searched for a dot, so one in a folder name does not count:
    // "shots.v2/still" has no suffix, while "still.v2.png" gives "png".
    const QString suffix = info.fileName().contains(QLatin1Char('.')) ? info.suffix() : QString();
    if (suffix.isEmpty())
        return fail(QStringLiteral("Path must have a file extention!"));
    if (!stillFormats().contains(suffix, Qt::CaseSensitive))
        return fail(QStringLiteral("Invalid image format: %1\nAvailable formats: %2")
                        .arg(suffix, stillFormats().join(QStringLiteral(", "))));
    QVariantMap map;
    if (!validSize(width, height) || !optionsArgument(opts, map))
        return nullptr;
    // The absolute path of the containing folder, without the file name; a bare "still.png" means
    // the current directory.
    if (!ensureWritableFolder(info.absolutePath()))
        return nullptr;
    vyrRT_render_options options = host->currentRenderOptions();
    options.width = width;
    options.height = height;
    // Comes after the explicit size, so the script's options are applied to a structure that
    // already holds it. Swapping the two steps would let width and height overwrite whatever the
    // options had set in those fields.
    if (opts)
        host->applyRenderOptions(options, map);
    // The host's bool becomes Python True or False, so a render that reports failure gives False
    // here, not an exception.
    return recordedHostCall([&] { return PyBool_FromLong(host->renderImage(path, options)); });
}

// Follows renderImage, but the destination is a folder plus a file name pattern. Both go into the
// options structure, so the host call takes no separate path.
PyObject *renderFrames(PyObject *, PyObject *args, PyObject *kwargs)
{
    KScriptHost *host = requireScriptHost();
    if (!host)
        return nullptr;
    static const char *kw[] = {"folder", "frameFiles", "width", "height", "fps", "opts", nullptr};
    const char *folderText = nullptr;
    const char *framesText = "frame.%d.jpg";
    int width = 0, height = 0, fps = 12;
    sceneResolution(host, width, height);
    PyObject *opts = nullptr;
    if (!PyArg_ParseTupleAndKeywords(args, kwargs, "|ssiiiO", keywords(kw), &folderText, &framesText, &width,
                                     &height, &fps, &opts))
        return nullptr;
    const QString folder = QString::fromUtf8(folderText);
    const QString frames = QString::fromUtf8(framesText);
    if (folder.isEmpty())
        return fail(QStringLiteral("Folder cannot be empty!"));
    QVariantMap map;
    // The tests short-circuit from left to right, and each raises its own error, so the script
    // sees the first problem and the later checks do not run over a pending exception.
    if (!validFramePattern(frames) || !validFps(fps) || !validSize(width, height) || !optionsArgument(opts, map))
        return nullptr;
    if (!ensureWritableFolder(folder))
        return nullptr;
    vyrRT_render_options options = host->currentRenderOptions();
    options.render_folder = utf8(folder);
    options.animation_filenames = utf8(frames);
    options.width = width;
    options.height = height;
    options.fps = float(fps);
    if (opts)
        host->applyRenderOptions(options, map);
    return recordedHostCall([&] { return PyBool_FromLong(host->renderFrames(options)); });
}

// Renders frames, a video or both from one options structure: keepFrames sets the frame output and
// the presence of videoName sets the video output. The frame suffix is required in either case,
// but it is compared with the video list only when there is a video.
PyObject *renderAnimation(PyObject *, PyObject *args, PyObject *kwargs)
{
    KScriptHost *host = requireScriptHost();
    if (!host)
        return nullptr;
    static const char *kw[] = {"folder", "frameFiles", "width", "height", "fps", "keepFrames", "videoName", "opts",
                               nullptr};
    const char *folderText = nullptr;
    const char *framesText = "frame.%d.jpg";
    const char *videoText = nullptr;
    int width = 0, height = 0, fps = 12;
    // The 'b' format code stores an unsigned char, so the variable must have that type. Python's
    // True and False arrive as 1 and 0, any other non-zero value counts as true, and a number
    // outside 0 to 255 raises an OverflowError.
    unsigned char keepFrames = 1;
    sceneResolution(host, width, height);
    PyObject *opts = nullptr;
    if (!PyArg_ParseTupleAndKeywords(args, kwargs, "|ssiiibsO", keywords(kw), &folderText, &framesText, &width,
                                     &height, &fps, &keepFrames, &videoText, &opts))
        return nullptr;
    const QString folder = QString::fromUtf8(folderText);
    const QString frames = QString::fromUtf8(framesText);
    if (folder.isEmpty())
        return fail(QStringLiteral("Folder cannot be empty!"));
    if (!validFramePattern(frames))
        return nullptr;
    const QFileInfo framesInfo(frames);
    const QString suffix = framesInfo.fileName().contains(QLatin1Char('.')) ? framesInfo.suffix() : QString();
    if (suffix.isEmpty())
        return fail(QStringLiteral("Frame files must have a file extention!"));
    // An empty name is a name too.
    const bool video = videoText != nullptr;
    if (video && !videoFrameFormats().contains(suffix, Qt::CaseSensitive))
        return fail(QStringLiteral("Invalid frames formats when encoding video: %1\nAvailable formats: %2")
                        .arg(suffix, videoFrameFormats().join(QStringLiteral(", "))));
    QVariantMap map;
    if (!validFps(fps) || !validSize(width, height) || !optionsArgument(opts, map))
        return nullptr;
    if (!ensureWritableFolder(folder))
        return nullptr;
    vyrRT_render_options options = host->currentRenderOptions();
    options.render_folder = utf8(folder);
    options.animation_filenames = utf8(frames);
    options.width = width;
    options.height = height;
    options.fps = float(fps);
    options.frames_output = keepFrames != 0;
    options.video_output = video;
    // Cleared explicitly when no video is wanted, because the structure starts as a copy of the
    // current options and could carry a file name from there.
    options.video_filename = video ? utf8(QString::fromUtf8(videoText)) : std::string();
    if (opts)
        host->applyRenderOptions(options, map);
    return recordedHostCall([&] { return PyBool_FromLong(host->renderAnimation(options)); });
}

// No default depends on the scene here, so the host is fetched only after the arguments have
// passed. Width and height are not arguments and keep the values of the current options.
PyObject *encodeVideo(PyObject *, PyObject *args, PyObject *kwargs)
{
    static const char *kw[] = {"folder", "frameFiles", "videoName", "fps", "firstFrame", "lastFrame", "keepFrames",
                               "opts", nullptr};
    const char *folderText = nullptr, *framesText = nullptr, *videoText = nullptr;
    // The same -1 plays two roles. For fps it means missing and fails validFps; for the frame
    // range it is an accepted value that is passed on unchanged in the options.
    int fps = -1, first = -1, last = -1;
    unsigned char keepFrames = 1;
    PyObject *opts = nullptr;
    if (!PyArg_ParseTupleAndKeywords(args, kwargs, "|sssiiibO", keywords(kw), &folderText, &framesText, &videoText,
                                     &fps, &first, &last, &keepFrames, &opts))
        return nullptr;
    const QString folder = QString::fromUtf8(folderText);
    const QString frames = QString::fromUtf8(framesText);
    const QString video = QString::fromUtf8(videoText);
    if (folder.isEmpty())
        return fail(QStringLiteral("Folder cannot be empty!"));
    if (!validFramePattern(frames))
        return nullptr;
    if (video.isEmpty())
        return fail(QStringLiteral("Video name must be specified!"));
    if (!validFps(fps))
        return nullptr;
    if (first < -1 || last < -1 || last < first)
        return fail(QStringLiteral("First and last frame must be positive numbers and last > first!"));
    QVariantMap map;
    if (!optionsArgument(opts, map))
        return nullptr;
    KScriptHost *host = requireScriptHost();
    // The host test comes first, so no folder is created when there is no host to encode for.
    if (!host || !ensureWritableFolder(folder))
        return nullptr;
    vyrRT_render_options options = host->currentRenderOptions();
    options.render_folder = utf8(folder);
    options.animation_filenames = utf8(frames);
    options.fps = float(fps);
    options.video_filename = utf8(video);
    options.frames_output = keepFrames != 0;
    options.animation_first_frame = first;
    options.animation_last_frame = last;
    if (opts)
        host->applyRenderOptions(options, map);
    return recordedHostCall([&] { return PyBool_FromLong(host->encodeVideo(options)); });
}

// One row of the per-type table in renderXR. The rows are filled by position, so the order of
// these fields must match the order of the initialisers there.
struct XRAngles {
    int hFrames;
    int vFrames;
    float uBegin, uEnd;
    // NaN keeps the settings' default.
    float vBegin, vEnd;
};

// Turns the flat argument list into a KXRSettings: the type picks a row of frame counts and
// angles, and missing counts and viewport sizes are filled in. The image size travels in the
// settings, not in the render options. The angle arguments take effect for type 5 alone.
PyObject *renderXR(PyObject *, PyObject *args, PyObject *kwargs)
{
    KScriptHost *host = requireScriptHost();
    if (!host)
        return nullptr;
    static const char *kw[] = {"folder", "name",    "type",   "center", "width", "height", "vwidth", "vheight",
                               "hframes", "vframes", "hbegin", "hend",   "vbegin", "vend", "lockenv", "opts",
                               nullptr};
    const char *folderText = nullptr, *nameText = nullptr;
    int type = 1, center = 2, width = 0, height = 0;
    int vwidth = 0, vheight = 0, hframes = 0, vframes = 0, hbegin = 0, hend = 0, vbegin = 0, vend = 0;
    unsigned char lockenv = 1;
    PyObject *opts = nullptr;
    sceneResolution(host, width, height);
    if (!PyArg_ParseTupleAndKeywords(args, kwargs, "|ssiiiiiiiiiiiibO", keywords(kw), &folderText, &nameText, &type,
                                     &center, &width, &height, &vwidth, &vheight, &hframes, &vframes, &hbegin, &hend,
                                     &vbegin, &vend, &lockenv, &opts))
        return nullptr;
    const QString folder = QString::fromUtf8(folderText);
    const QString name = QString::fromUtf8(nameText);
    if (folder.isEmpty())
        return fail(QStringLiteral("Folder cannot be empty!"));
    if (name.isEmpty())
        return fail(QStringLiteral("Name cannot be empty!"));
    if (type < 1 || type > 5)
        return fail(QStringLiteral("Invalid XR type!"));
    // The centre types are 1, 2, 4 and 5; there is no 3.
    if (center < 1 || center > 5 || center == 3)
        return fail(QStringLiteral("Invalid XR center type!"));
    // The image size must be above zero, while the viewport sizes and frame counts may be zero,
    // which stands for not given and is replaced further down.
    if (width <= 0 || height <= 0 || vwidth < 0 || vheight < 0 || hframes < 0 || vframes < 0)
        return fail(QStringLiteral("Width, height, vwidth, vheight, hframes, and vframes must be positive numbers!"));
    // The custom row takes both counts as they are, so a zero has to be stopped here; the other
    // rows have fallback counts.
    if (type == 5 && (hframes == 0 || vframes == 0))
        return fail(QStringLiteral("You must set h/v frames for custom XR!"));
    QVariantMap map;
    if (!optionsArgument(opts, map) || !ensureWritableFolder(folder))
        return nullptr;

    KXRSettings settings;
    settings.name = name;
    settings.folder = folder;
    settings.vrType = type;
    settings.vrCenterType = center;
    settings.width = width;
    settings.height = height;
    // A missing viewport side takes the image's side, each on its own: width 800, height 600 and
    // vwidth 400 give a viewport of 400 x 600.
    settings.viewportWidth = vwidth > 0 ? vwidth : width;
    settings.viewportHeight = vheight > 0 ? vheight : height;
    settings.lockEnvironmentHorizontal = lockenv != 0;
    settings.enabled = true;
    const float keep = std::numeric_limits<float>::quiet_NaN();
    const auto orDefault = [](int v, int d) { return v != 0 ? v : d; };
    // Rows stand in type order, 1 to 5. Type 2 with vframes 12 and no hframes gives 18 by 12
    // frames over -180 to 180 and -80 to 80. Type 1 has a fixed vertical count of 1, whatever
    // vframes says. The casts in the last row are required, since braces do not allow an int
    // variable to narrow to float.
    const XRAngles byType[] = {
        {orDefault(hframes, 18), 1, -180, 180, keep, keep},
        {orDefault(hframes, 18), orDefault(vframes, 9), -180, 180, -80, 80},
        {orDefault(hframes, 18), orDefault(vframes, 5), -180, 180, 0, 80},
        {orDefault(hframes, 18), orDefault(vframes, 9), -180, 180, 0, 360},
        {hframes, vframes, float(hbegin), float(hend), float(vbegin), float(vend)},
    };
    // The range check on type above keeps this index within 0 to 4.
    const XRAngles &a = byType[type - 1];
    settings.hFrames = a.hFrames;
    settings.vFrames = a.vFrames;
    settings.uAngleBegin = a.uBegin;
    settings.uAngleEnd = a.uEnd;
    // NaN compares unequal even to itself, so isnan is the test that works. Checking the begin
    // angle is enough because a row sets both vertical angles to NaN or neither.
    if (!std::isnan(a.vBegin)) {
        settings.vAngleBegin = a.vBegin;
        settings.vAngleEnd = a.vEnd;
    }
    // The render dialog's options only when the script gives options.
    vyrRT_render_options options;
    if (opts) {
        options = host->currentRenderOptions();
        host->applyRenderOptions(options, map);
    }
    return recordedHostCall([&] { return PyBool_FromLong(host->renderXR(settings, options)); });
}

PyObject *processQueue(PyObject *, PyObject *)
{
    KScriptHost *host = requireScriptHost();
    if (!host)
        return nullptr;
    return recordedHostStep([&] { return host->processQueue(); }, "Could not process the render queue!");
}

// The host method is a template argument, so each instantiation is an ordinary function whose
// address fits a method table. Used for the queries, which call the host directly.
template <bool (KScriptHost::*Get)()>
PyObject *hostFlag(PyObject *, PyObject *)
{
    KScriptHost *host = requireScriptHost();
    return host ? PyBool_FromLong((host->*Get)()) : nullptr;
}

// Same shape as hostFlag, but the call goes through recordedHostCall; pause and unpause use it
// because they change the renderer's state.
template <bool (KScriptHost::*Call)()>
PyObject *recordedFlag(PyObject *, PyObject *)
{
    KScriptHost *host = requireScriptHost();
    if (!host)
        return nullptr;
    return recordedHostCall([&] { return PyBool_FromLong((host->*Call)()); });
}

PyObject *enablePerformanceMode(PyObject *, PyObject *args, PyObject *kwargs)
{
    static const char *kw[] = {"enable", nullptr};
    unsigned char enable = 1;
    if (!PyArg_ParseTupleAndKeywords(args, kwargs, "|b", keywords(kw), &enable))
        return nullptr;
    KScriptHost *host = requireScriptHost();
    if (!host)
        return nullptr;
    // Py_RETURN_NONE returns from the lambda, so the None becomes the lambda's result and reaches
    // the script through recordedHostCall.
    return recordedHostCall([&] {
        host->enablePerformanceMode(enable != 0);
        Py_RETURN_NONE;
    });
}

constexpr int kKw = METH_VARARGS | METH_KEYWORDS;

} // namespace

// The flags must fit the function: those taking kwargs need kKw and the method() cast, while
// two-parameter ones use METH_VARARGS alone. Names and help texts are string literals because
// PyMethodDef keeps only pointers. The list has no null entry at its end, which a complete table
// needs before Python can read it.
VyrFunctionFamily renderFunctions()
{
    return {
        {"getRenderOptions", method(getRenderOptions), kKw,
         "Returns render options as a vyr.RenderOptions object. If defaults is set then it will return the internal "
         "defaults, otherwise it's the values as they appear in the render dialog.\ndefaults = Return the internal "
         "defaults (default = false)."},
        {"renderImage", method(renderImage), kKw,
         "Renders the scene to an image file.\npath = Path of the image file (jpg, jpeg, png, exr, tif, tiff, psd). "
         "*\nwidth = Width in pixels (default = scene width).\nheight = Height in pixels (default = scene "
         "height).\nopts = vyr.RenderOptions to render with (default = render dialog's)."},
        {"renderFrames", method(renderFrames), kKw,
         "Renders frames of the scene to a folder.\nfolder = Folder to render the frames to. *\nframeFiles = Frame "
         "file name pattern with one %d for the frame number (default = frame.%d.jpg).\nwidth = Width in pixels "
         "(default = scene width).\nheight = Height in pixels (default = scene height).\nfps = Frames per second "
         "(default = 12).\nopts = vyr.RenderOptions to render with (default = render dialog's)."},
        {"renderAnimation", method(renderAnimation), kKw,
         "Renders frames of the scene to a folder and/or video file.\nfolder = Folder to render to. *\nframeFiles = "
         "Frame file name pattern with one %d for the frame number (default = frame.%d.jpg).\nwidth = Width in "
         "pixels (default = scene width).\nheight = Height in pixels (default = scene height).\nfps = Frames per "
         "second (default = 12).\nkeepFrames = Keep the frames after encoding the video (default = true).\nvideoName "
         "= File name of the video to encode (default = none).\nopts = vyr.RenderOptions to render with (default = "
         "render dialog's)."},
        {"encodeVideo", method(encodeVideo), kKw,
         "Encodes a video from frames of a folder.\nfolder = Folder of the frames. *\nframeFiles = Frame file name "
         "pattern with one %d for the frame number. *\nvideoName = File name of the video. *\nfps = Frames per "
         "second. *\nfirstFrame = First frame (default = -1 = first).\nlastFrame = Last frame (default = -1 = "
         "last).\nkeepFrames = Keep the frames (default = true).\nopts = vyr.RenderOptions (default = render "
         "dialog's)."},
        {"renderXR", method(renderXR), kKw,
         "Renders a XR from the scene.\nfolder = Output folder. *\nname = Name of the XR. *\ntype = "
         "vyr.XR_TYPE_TURNTABLE, vyr.XR_TYPE_SPHERICAL, vyr.XR_TYPE_HEMISPHERICAL, vyr.XR_TYPE_TUMBLE or "
         "vyr.XR_TYPE_CUSTOM (default = vyr.XR_TYPE_TURNTABLE).\ncenter = vyr.XR_CENTER_ENVIRONMENT, "
         "vyr.XR_CENTER_OBJECT, vyr.XR_CENTER_CAMERA or vyr.XR_CENTER_CAMERA_PIVOT (default = "
         "vyr.XR_CENTER_OBJECT).\nwidth = Width in pixels (default = scene width).\nheight = Height in pixels "
         "(default = scene height).\nvwidth = Viewport width (default = width).\nvheight = Viewport height (default = "
         "height).\nhframes = Horizontal frames (default = by type).\nvframes = Vertical frames (default = by "
         "type).\nhbegin = Horizontal begin angle of a custom XR.\nhend = Horizontal end angle of a custom "
         "XR.\nvbegin = Vertical begin angle of a custom XR.\nvend = Vertical end angle of a custom XR.\nopts = "
         "vyr.RenderOptions (default = the internal defaults)."},
        {"processQueue", processQueue, METH_VARARGS, "Process render queue."},
        {"isPaused", hostFlag<&KScriptHost::isPaused>, METH_VARARGS, "Checks if renderer is paused."},
        {"pause", recordedFlag<&KScriptHost::pause>, METH_VARARGS, "Pauses renderer."},
        {"unpause", recordedFlag<&KScriptHost::unpause>, METH_VARARGS, "Unpauses renderer."},
        {"isPerformanceModeEnabled", hostFlag<&KScriptHost::isPerformanceModeEnabled>, METH_VARARGS,
         "Checks if performance rendering mode is enabled."},
        {"enablePerformanceMode", method(enablePerformanceMode), kKw,
         "Enable or disable performance rendering mode.\nenable = Enable the mode (default = true)."},
    };
}
