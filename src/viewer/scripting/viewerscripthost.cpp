/*
 * Carries out what a script asks of the viewer by passing it to the open scene's engine, camera,
 * tree and environment, and turns down with a message much of what the viewer cannot do. Requests
 * commonly start at loadedScene() or at node(), which maps a script's numeric id to a tree node;
 * edits to the lighting go through editEnvironment(). Render requests pass renderable() and end in
 * renderStill() or renderSequence(), which put the engine's own options back afterwards.
 * applyRenderOptions() leaves a request for network rendering in m_networkRequested, where the
 * next renderable() finds it and refuses.
 */
#include "viewer/scripting/viewerscripthost.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QDebug>
#include <QtCore/QDir>
#include <QtCore/QElapsedTimer>
#include <QtCore/QEventLoop>
#include <QtCore/QFileInfo>
#include <QtCore/QJsonArray>
#include <QtCore/QTemporaryDir>
#include <QtCore/QTimer>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <set>

#include "kscene/camera/kcameracommandcontroller.h"
#include "kscene/camera/kcameracontext.h"
#include "kscene/hdri/environment.h"
#include "kscene/hdri/editor/controllers/kenvironmentctrl.h"
#include "kscene/hdri/editor/models/environmentlistmodel.h"
#include "kscene/hdri/ienvmanager.h"
#include "kscene/materialgraph/core/imaterialmanager.h"
#include "kscene/scene/commands/knodecommands.h"
#include "kscene/scene/document/kcameramanager.h"
#include "kscene/scene/document/kselection.h"
#include "kscene/scene/document/vyrscenemanager.h"
#include "kscene/scene/iscenecontroller.h"
#include "kscene/scene/nodes/kanimationnode.h"
#include "kscene/scene/nodes/kcameranode.h"
#include "kscene/scene/nodes/kmodelsetnode.h"
#include "kscene/scene/nodes/knode.h"
#include "kscene/scene/nodes/kpartnode.h"
#include "kscene/studios/studiomanager.h"
#include "kscene/webexport/kxrgenerator.h"
#include "kscene/webexport/kxrsettings.h"
#include "rtapi/api/vyrrt_api.h"
#include "rtapi/api/vyrrt_option_table.h"
#include "rtapi/api/vyrrt_render_options.h"
#include "rtapi/api/vyrrt_session.h"
#include "rtapi/render/vyrrt_render_info.h"
#include "viewer/app/systemutils.h"
#include "viewer/dialogs/screenshotsettings.h"
#include "viewer/document/viewerscene.h"
#include "viewer/windows/centralwidget.h"
#include "viewer/windows/mainwindow.h"
#include "viewer/windows/realtimescene.h"
#include "viewer/windows/welcomewindow.h"
#include "vyrcore/ksettings.h"
#include "vyrcore/kundostack.h"
#include "vyrcore/kcolor.h"
#include "vyrcore/kunitmanager.h"
#include "vyrrender/core/vyrtempfile.h"
#include "vyrwidgets/dialogs/kmessagebox.h"

namespace viewer {

namespace {

using vyr::hdri::Environment;
using vyr::hdri::EnvironmentPtr;

constexpr const char *kTitle = "Scripting";
// The engine's output types by file suffix.
constexpr int kJpegOutput = 0;
constexpr int kExrOutput = 2;
constexpr int kTiffOutput = 3;
constexpr int kPngOutput = 5;
constexpr int kPsdOutput = 7;
// Longest wait for the engine to finish a posted save, in milliseconds.
constexpr uint32_t kSaveTimeoutMs = 120000;
// Scene trees deeper than this are cut off in dumps and searches.
constexpr int kMostDepth = 1000;

// The context string is the key under which these texts are translated; with another one the
// lookup would fall back to the untranslated text.
QString tr(const char *text) { return QCoreApplication::translate("ViewerScriptHost", text); }

vyrVector toVector(const KFloat3 &v) { return vyrVector(v[0], v[1], v[2]); }

vyrColor toColor(const QColor &c) { return vyrColor(float(c.redF()), float(c.greenF()), float(c.blueF())); }
QColor toQColor(const vyrColor &c)
{
    // An engine colour may be brighter than 1, while fromRgbF() wants parts from 0 to 1. A red of
    // 1.5 becomes 1.0 here, so a colour read by a script and set again can come back darker than
    // it was.
    return QColor::fromRgbF(std::clamp(double(c.r), 0.0, 1.0), std::clamp(double(c.g), 0.0, 1.0),
                            std::clamp(double(c.b), 0.0, 1.0));
}

// The engine's output type of a file suffix, or -1.
int outputTypeOf(const QString &suffix)
{
    // Lower case first, so "JPG" and "jpg" both give 0. A name without a suffix arrives as an
    // empty string, matches nothing and ends at -1, which the render methods turn into a refusal.
    const QString s = suffix.toLower();
    if (s == QLatin1String("jpg") || s == QLatin1String("jpeg"))
        return kJpegOutput;
    if (s == QLatin1String("png"))
        return kPngOutput;
    if (s == QLatin1String("exr"))
        return kExrOutput;
    if (s == QLatin1String("tif") || s == QLatin1String("tiff"))
        return kTiffOutput;
    if (s == QLatin1String("psd"))
        return kPsdOutput;
    return -1;
}

// The record less everything that would make it more than plain pictures
// in its folder.
vyrRT_render_options plainOptions(vyrRT_render_options options)
{
    // Works on a copy, so the caller's record keeps its values. Size, folder, file name and frame
    // range pass through as they are; the callers fill in the output type and the animation fields
    // after this call.
    options.output_path.clear();
    options.output_driver = nullptr;
    options.standalone_render = false;
    options.background_process = false;
    options.add_to_queue = false;
    options.options_only = false;
    options.no_render_loop = false;
    options.use_realtime_renderer = false;
    options.video_output = false;
    options.render_raw = false;
    options.raw_block = nullptr;
    return options;
}

QString category(KNode *node)
{
    // The names are the keys of the maps that nodeGetChildren() and nodeFind() return. Types 2 and
    // 4 share one key because both are parts. A type without a key gives a null string, and both
    // callers leave such a node out of the result.
    switch (node->type()) {
    case 0:
        return QStringLiteral("animations");
    case 1:
        return QStringLiteral("groups");
    case 2:
    case 4:
        return QStringLiteral("objects");
    case 5:
        return QStringLiteral("models");
    case 6:
        return QStringLiteral("modelsets");
    default:
        return QString();
    }
}

// The root group may have no id of its own in the engine; scripts see it
// under this one.
constexpr quint32 kRootId = 0x7FFFFFFFu;

quint32 idOf(KNode *node)
{
    // A valid engine id wins. Without one, a node that has no parent gets kRootId, and a node that
    // has a parent gets quint32(-1), the value node() treats as no node.
    const vyr::ObjectId id = node->objectId();
    return id.isValid() ? quint32(id.value) : !node->parent() ? kRootId : quint32(-1);
}

bool isGroupKind(int type) { return type == 1 || type == 5 || type == 6; }
bool isPartKind(int type) { return type == 2 || type == 4; }

// Every part at or below the node, at most kMostDepth levels down.
void collectParts(KNode *node, std::vector<KNode *> &parts, int depth = 0)
{
    // The starting node is level 0, so a part on level 1000 is still taken and one on level 1001
    // is not. The limit also ends the recursion should the tree ever loop. Null children are let
    // in and dropped here.
    if (!node || depth > kMostDepth)
        return;
    if (isPartKind(node->type()))
        parts.push_back(node);
    for (KNode *child : node->children())
        collectParts(child, parts, depth + 1);
}

} // namespace

ViewerScriptHost::ViewerScriptHost(MainWindow *window) : m_window(window) {}

ViewerScriptHost::~ViewerScriptHost() = default;

Scene *ViewerScriptHost::scene() const { return m_window ? m_window->scene() : nullptr; }

// Gives the scene only when it is loaded and has both its engine and its scene manager, so callers
// use those two without testing them again. Other parts, such as the camera manager or the
// environment manager, may still be null. Queries pass false, so that merely asking about a scene
// brings up no message.
Scene *ViewerScriptHost::loadedScene(bool warn) const
{
    Scene *s = scene();
    if (s && s->loadStatus() == Scene::kLoaded && s->renderApi() && s->sceneManager())
        return s;
    if (warn)
        refuse(tr("No scene is open!"));
    return nullptr;
}

void ViewerScriptHost::refuse(const QString &text) const
{
    // The text goes to the log as well as to the message box, so it can still be found once the
    // box is closed. noquote() keeps QDebug from putting quotation marks round it.
    qWarning().noquote() << "Scripting:" << text;
    KMessageBox::warning(nullptr, QLatin1String(kTitle), text);
}

// Silent on failure: a null result means no loaded scene, no such node or the id quint32(-1), and
// the caller decides whether to say something. Methods that take an id from a script look it up
// here first.
KNode *ViewerScriptHost::node(quint32 id) const
{
    Scene *s = loadedScene(false);
    if (!s || id == quint32(-1))
        return nullptr;
    KNode *root = s->sceneManager()->root();
    // The root is compared through idOf(), so it is found under its own id if it has one and under
    // kRootId if not.
    if (root && idOf(root) == id)
        return root;
    if (id == kRootId)
        return nullptr;
    return s->sceneManager()->nodeForId(vyr::ObjectId(int32_t(id)));
}

// ---- scene and files

void ViewerScriptHost::newScene(bool)
{
    refuse(tr("The viewer has no empty scene: open a package or a scene instead!"));
}

bool ViewerScriptHost::openFile(const QString &path, bool)
{
    if (!m_window)
        return false;
    const QFileInfo info(path);
    if (!info.isFile()) {
        refuse(tr("There is no file %1!").arg(path));
        return false;
    }
    WelcomeWindow *welcome = m_window->welcomeWindow();
    if (!welcome)
        return false;
    // Two loads at once could not be told apart below, since the waiting goes by the state of this
    // one welcome window.
    if (welcome->isOpening()) {
        refuse(tr("Another file is opening!"));
        return false;
    }
    bool failed = false;
    QEventLoop loop;
    // Connected before openBundle(), so a failure reported during that very call is noticed too.
    // quit() has no effect on a loop that does not run yet, but the flag then keeps the wait below
    // from being entered.
    const QMetaObject::Connection failure = QObject::connect(welcome, &WelcomeWindow::openFailed, &loop, [&] {
        failed = true;
        loop.quit();
    });
    QTimer poll;
    // Failure has a signal; success is found by asking whether the window is still opening. The
    // window is fetched anew on each tick, because it may have gone while the loop ran.
    QObject::connect(&poll, &QTimer::timeout, &loop, [&] {
        if (!m_window || !m_window->welcomeWindow() || !m_window->welcomeWindow()->isOpening())
            loop.quit();
    });
    // The user can close windows while the nested loop runs. The guard becomes null when the
    // welcome window is destroyed, where the plain pointer would dangle.
    const QPointer<WelcomeWindow> guard(welcome);
    m_window->openBundle(info.absoluteFilePath());
    QElapsedTimer clock;
    clock.start();
    poll.start(50);
    // The load runs from the event loop; the user may go on working in it.
    while (m_window && guard && guard->isOpening() && !failed && clock.elapsed() < kOpenTimeoutSeconds * 1000)
        loop.exec();
    // The slot writes to local variables, so the connection is cut before they go out of scope.
    QObject::disconnect(failure);
    if (!m_window || !guard)
        return false;
    if (guard->isOpening()) {
        refuse(tr("Opening %1 took too long!").arg(path));
        return false;
    }
    Scene *s = scene();
    if (failed || !s || s->loadStatus() != Scene::kLoaded)
        return false;
    // Set only after a successful load; sceneFileName() prefers this path to the list of recent
    // files.
    m_documentPath = info.absoluteFilePath();
    return true;
}

bool ViewerScriptHost::saveFile(const QString &path)
{
    Scene *s = loadedScene();
    if (!s)
        return false;
    // Tested before the suffix, since an empty path would otherwise be refused with the less
    // helpful text about .qsn files.
    if (path.isEmpty()) {
        refuse(tr("The viewer saves a scene only under a name given to it!"));
        return false;
    }
    if (QFileInfo(path).suffix().compare(QLatin1String("qsn"), Qt::CaseInsensitive) != 0) {
        refuse(tr("The viewer saves scenes only as .qsn files: %1").arg(path));
        return false;
    }
    vyrRT_api *api = s->renderApi();
    api->scene_save(QFile::encodeName(QFileInfo(path).absoluteFilePath()).constData(), 0, nullptr);
    // The save is posted to the engine, so its outcome is known only here. Returning earlier would
    // let the script go on to copy or read a file still being written. The wait blocks for at most
    // 120000 ms, two minutes, and a negative status means that this time ran out.
    const int32_t status = api->scene_save_wait(kSaveTimeoutMs);
    if (status == 0)
        return true;
    refuse(status == 1   ? tr("Could not open %1 for writing!").arg(path)
           : status == 2 ? tr("No space left for %1!").arg(path)
           : status < 0  ? tr("Saving %1 took too long!").arg(path)
                         : tr("Could not write %1!").arg(path));
    return false;
}

bool ViewerScriptHost::isSceneChanged()
{
    Scene *s = loadedScene(false);
    return s && s->renderApi()->scene_modified(false, false);
}

// Nothing is imported by the viewer, so there are no options to report; the map is empty rather
// than refused, and the refusal comes from importFile().
QVariantMap ViewerScriptHost::getImportOptions(const QString &, bool) { return QVariantMap(); }

KScriptImportResult ViewerScriptHost::importFile(const QString &path, bool, bool, const QVariantMap &)
{
    refuse(tr("The viewer does not import files: %1").arg(path));
    return KScriptImportResult();
}

bool ViewerScriptHost::exportFile(const QString &path, int format, KScriptExportOptions)
{
    Scene *s = loadedScene();
    if (!s)
        return false;
    static const char *const names[] = {"OBJ", "FBX", "glTF", "ZPR", "STL"};
    // Format 0, the first name in the table, is the one that can be written. The table serves the
    // message: format 2 is refused as "glTF", while a number outside 0 to 4, such as 9, is shown
    // as the number itself.
    if (format != 0) {
        refuse(tr("The viewer does not write %1 files!")
                   .arg(format >= 0 && format < 5 ? QLatin1String(names[format]) : QString::number(format)));
        return false;
    }
    const QString absolute = QFileInfo(path).absoluteFilePath();
    QFile::remove(absolute + QStringLiteral(".part"));
    vyrRT_api *api = s->renderApi();
    api->export_obj(QFile::encodeName(absolute).constData());
    api->events_flush(true);
    if (!QFileInfo(absolute).isFile()) {
        refuse(tr("Could not write %1!").arg(path));
        return false;
    }
    return true;
}

void ViewerScriptHost::clearGeometry(bool) { refuse(tr("The viewer does not clear the scene's geometry!")); }

// ---- render options and rendering

vyrRT_render_options ViewerScriptHost::currentRenderOptions()
{
    vyrRT_render_options options;
    // Without a loaded scene the record keeps the values it was constructed with, so callers that
    // read fps or a size from it get the defaults and no error.
    if (Scene *s = loadedScene(false))
        s->renderApi()->render_options_get(options);
    return options;
}

QVariantMap ViewerScriptHost::getRenderOptions(bool defaults)
{
    // With defaults set the scene is not asked at all, so the call gives the same map whether or
    // not one is open.
    const vyrRT_render_options options = defaults ? vyrRT_render_options() : currentRenderOptions();
    QVariantMap map;
    for (const vyrRT_option_key &key : vyrRT_option_keys()) {
        double value = 0;
        // A key the record cannot supply is left out of the map instead of being given an invented
        // value.
        if (!vyrRT_option_read(options, key.key, value))
            continue;
        const QString name = QLatin1String(key.key);
        // The table hands out each value as a double, and the key's kind restores its type for the
        // script: a flag read as 1.0 becomes true, and an integer read as 1920.0 becomes 1920.
        if (key.kind == vyrRT_option_kind::flag)
            map.insert(name, value != 0.0);
        else if (key.kind == vyrRT_option_kind::integer)
            map.insert(name, int(value));
        else
            map.insert(name, value);
    }
    map.insert(QStringLiteral("send_to_network"), false);
    int32_t region[4];
    // A region is a list of four integers, and false stands for no region. applyRenderOptions()
    // understands both forms, so a map read here can be changed and handed back.
    if (vyrRT_option_region_get(options, region))
        map.insert(QStringLiteral("region"), QVariantList{region[0], region[1], region[2], region[3]});
    else
        map.insert(QStringLiteral("region"), false);
    map.insert(QStringLiteral("__VERSION"), 4);
    return map;
}

void ViewerScriptHost::applyRenderOptions(vyrRT_render_options &options, const QVariantMap &map)
{
    // Cleared first, so a request left by an earlier map does not carry over to this one. Keys
    // missing from the map leave their fields in the record as they were.
    m_networkRequested = false;
    for (auto it = map.constBegin(); it != map.constEnd(); ++it) {
        const QString &key = it.key();
        if (key == QLatin1String("send_to_network")) {
            // This wish has no field written in the record, so it waits in the member until
            // renderable() takes it up.
            m_networkRequested = it.value().toBool();
        } else if (key == QLatin1String("region")) {
            const QVariantList list = it.value().toList();
            // Only a list of exactly four entries sets a region. Anything else, the value false
            // included, turns into a list of another length and removes the region.
            if (list.size() == 4) {
                const int32_t region[4] = {list[0].toInt(), list[1].toInt(), list[2].toInt(), list[3].toInt()};
                vyrRT_option_region_set(options, region);
            } else {
                vyrRT_option_region_set(options, nullptr);
            }
        } else {
            bool ok = false;
            const double value = it.value().toDouble(&ok);
            // Numbers, booleans and texts that read as numbers get through; a true is written as
            // 1.0. A value that cannot be read as a number is skipped without a message, and the
            // field keeps what it had.
            if (ok)
                vyrRT_option_write(options, key.toLatin1().constData(), value);
        }
    }
}

bool ViewerScriptHost::renderable(const vyrRT_render_options &options)
{
    // Taken and cleared before the tests, so a refused network request counts for one render only.
    // Otherwise the next plain render would be refused too. Because of this, renderable() should
    // be asked once for each request.
    const bool network = m_networkRequested;
    m_networkRequested = false;
    if (network) {
        refuse(tr("The viewer does not render over the network!"));
        return false;
    }
    if (options.add_to_queue) {
        refuse(tr("The viewer has no render queue!"));
        return false;
    }
    if (options.background_process) {
        refuse(tr("The viewer does not render in background processes!"));
        return false;
    }
    // Comes last, so a request the viewer could not serve in any case is refused for that reason
    // and not for a missing scene.
    return loadedScene() != nullptr;
}

// Renders one picture into the folder and leaves the engine's options and output path as they
// were. It adds no message when the render itself fails; renderImage() and renderXR() do that with
// a text that fits them.
bool ViewerScriptHost::renderStill(const vyrRT_render_options &options, const QString &folder,
                                   const QString &fileName, int outputType)
{
    Scene *s = loadedScene();
    if (!s)
        return false;
    vyrRT_api *api = s->renderApi();
    vyrRT_render_options saved;
    // Without a session there is no output path to save, and without the current options there is
    // nothing to go back to, so no render is begun in either case.
    if (!api->session() || !api->render_options_get(saved))
        return false;
    vyrRT_render_options record = plainOptions(options);
    record.render_folder = QFile::encodeName(folder).toStdString();
    record.render_filename = QFile::encodeName(fileName).toStdString();
    record.output_type = outputType;
    record.animation_rendering = false;
    record.frames_output = false;
    // render_image() works from a record of our own, so the user's options and output path are
    // fetched before it and put back after it, whether or not it succeeded. Leaving between these
    // lines would let the script's settings stay in the viewer.
    const std::string savedPath = api->session()->current_output_path();
    const bool rendered = api->render_image(record);
    api->render_options_set(saved);
    api->session()->current_output_path_set(savedPath);
    return rendered;
}

bool ViewerScriptHost::renderImage(const QString &path, const vyrRT_render_options &options)
{
    if (!renderable(options))
        return false;
    const QFileInfo info(path);
    const int type = outputTypeOf(info.suffix());
    if (type < 0) {
        refuse(tr("The viewer does not write %1 pictures!").arg(info.suffix()));
        return false;
    }
    if (options.width < 1 || options.height < 1) {
        refuse(tr("Width and height must be positive numbers!"));
        return false;
    }
    // QFileInfo remembers what it has learned from the disk. exists() is therefore first asked
    // after the render; an earlier call would keep its answer of no for a file that has since been
    // written.
    if (!renderStill(options, info.absolutePath(), info.fileName(), type) || !info.exists()) {
        refuse(tr("Could not render %1!").arg(path));
        return false;
    }
    return true;
}

// Does the work for renderFrames() and renderAnimation(), which have both been through
// renderable(). The frames go to the folder and under the file names already in the options, and
// the file type follows from the suffix of animation_filenames.
bool ViewerScriptHost::renderSequence(const vyrRT_render_options &options)
{
    Scene *s = loadedScene();
    if (!s)
        return false;
    vyrRT_api *api = s->renderApi();
    vyrRT_render_options saved;
    if (!api->session() || !api->render_options_get(saved))
        return false;
    const int type = outputTypeOf(QFileInfo(QString::fromStdString(options.animation_filenames)).suffix());
    if (type < 0) {
        refuse(tr("The viewer does not write %1 frames!").arg(QString::fromStdString(options.animation_filenames)));
        return false;
    }
    const float duration = animationDuration();
    const float fps = options.fps > 0.f ? options.fps : 25.f;
    // Rounded, so a length a hair below a whole number of frames loses none: 2 s at 25 frames a
    // second are 50 frames, numbered 0 to 49. A scene without animation has length 0 and still
    // gives one frame.
    const int frames = std::max(1, int(std::lround(double(duration) * fps)));
    vyrRT_render_options record = plainOptions(options);
    record.output_type = type;
    record.animation_rendering = true;
    record.frames_output = true;
    record.animation_begin_time = 0.f;
    // With no animation the time range is made one second long, so that its end does not fall on
    // its beginning.
    record.animation_end_time = duration > 0.f ? duration : 1.f;
    record.animation_number_of_frames = frames;
    // A negative bound at either end asks for the whole animation. Otherwise both ends are held to
    // the last frame: with 50 frames, a request for 40 to 80 renders 40 to 49.
    const bool whole = options.animation_first_frame < 0 || options.animation_last_frame < 0;
    record.animation_first_frame = whole ? 0 : std::min(options.animation_first_frame, frames - 1);
    record.animation_last_frame = whole ? frames - 1 : std::min(options.animation_last_frame, frames - 1);
    const std::string savedPath = api->session()->current_output_path();
    const bool rendered = api->render_image(record);
    api->render_options_set(saved);
    api->session()->current_output_path_set(savedPath);
    if (!rendered)
        refuse(tr("Could not render the frames into %1!").arg(QString::fromStdString(options.render_folder)));
    return rendered;
}

bool ViewerScriptHost::renderFrames(const vyrRT_render_options &options)
{
    vyrRT_render_options record = options;
    // Marks the range as not given, so renderSequence() takes the whole animation whatever range
    // the options held.
    record.animation_first_frame = record.animation_last_frame = -1;
    return renderable(options) && renderSequence(record);
}

bool ViewerScriptHost::encodeVideo(const vyrRT_render_options &)
{
    refuse(tr("The viewer has no video encoder!"));
    return false;
}

bool ViewerScriptHost::renderAnimation(const vyrRT_render_options &options)
{
    if (!renderable(options))
        return false;
    // Has to be refused here, because plainOptions() switches video output off; the script would
    // otherwise get frames and no word about the missing video.
    if (options.video_output) {
        refuse(tr("The viewer has no video encoder: render frames (keepFrames) without a video name!"));
        return false;
    }
    vyrRT_render_options record = options;
    record.animation_first_frame = record.animation_last_frame = -1;
    return renderSequence(record);
}

// The camera goes round the scene over hFrames x vFrames views: column c
// at the camera's azimuth plus the range's start plus c steps, row r at
// the range's inclination r steps in (the camera's own with one row).
// Frame k = r * hFrames + c + 1 is what the generator puts at row r,
// column c; the camera comes back as it was.
bool ViewerScriptHost::renderXR(const KXRSettings &settings, const vyrRT_render_options &options)
{
    if (!renderable(options))
        return false;
    Scene *s = loadedScene();
    KCameraContext *camera = s->cameraContext();
    if (!camera) {
        refuse(tr("The scene has no camera!"));
        return false;
    }
    // The frame counts divide the angle ranges further down, so they must be at least 1 before
    // anything is computed or any folder is made.
    const int h = settings.hFrames, v = settings.vFrames;
    if (h < 1 || v < 1 || settings.width < 1 || settings.height < 1) {
        refuse(tr("The web export needs frames and a size!"));
        return false;
    }
    if (!settings.lockEnvironmentHorizontal) {
        refuse(tr("The viewer's web export keeps the environment where it is while the camera goes round "
                  "(lockenv)!"));
        return false;
    }
    // The image type comes as a bare suffix and is read by the same table as file names. The
    // frames are then named by type, so "JPEG" in the settings gives files ending in .jpg.
    const int type = outputTypeOf(settings.imageType);
    if (type != kJpegOutput && type != kPngOutput) {
        refuse(tr("The web export writes jpg or png frames, not %1!").arg(settings.imageType));
        return false;
    }
    // The folder is removed with everything in it when this object goes out of scope. The
    // generator reads the frames from there, so it has to finish within this function.
    QTemporaryDir frames(QDir(QDir::tempPath()).filePath(QStringLiteral("vyrxr-XXXXXX")));
    if (!frames.isValid()) {
        refuse(tr("Could not make a folder for the frames!"));
        return false;
    }
    vyrRT_render_options record = options;
    // The size in the web export's settings takes the place of the one in the render options; the
    // rest of the options stays in force for each frame.
    record.width = settings.width;
    record.height = settings.height;
    // A full copy, not a pointer, since the loop changes the live camera. The modified flag is
    // kept along with it, so that the export alone does not make the camera count as unsaved.
    const vyrRT_camera saved = *camera->cameraData();
    const bool savedModified = camera->isModified();
    const float azimuth = camera->azimuth(), inclination = camera->inclination();
    // Divided by the number of frames and not by one less, so the end of the range is not rendered
    // itself. A range of 0 to 360 over 36 columns steps by 10 and stops at 350; a frame at 360
    // would repeat the first.
    const float uStep = (settings.uAngleEnd - settings.uAngleBegin) / float(h);
    // Rows follow the same rule: 0 to 90 over 3 rows gives 0, 30 and 60. With a single row the
    // step is unused, as the camera keeps its own inclination.
    const float vStep = v > 1 ? (settings.vAngleEnd - settings.vAngleBegin) / float(v) : 0.f;
    const QString suffix = type == kPngOutput ? QStringLiteral("png") : QStringLiteral("jpg");
    bool rendered = true;
    for (int r = 0; r < v && rendered; ++r) {
        for (int c = 0; c < h && rendered; ++c) {
            // Computed from the saved azimuth each time and not added to the camera's present one,
            // so rounding errors do not pile up round the circle.
            camera->setAzimuth(azimuth + settings.uAngleBegin + float(c) * uStep);
            camera->setInclination(v > 1 ? settings.vAngleBegin + float(r) * vStep : inclination);
            s->renderApi()->events_flush(true);
            // Numbers start at 1 and run along the rows: with 36 columns, row 0 gives 1 to 36, and
            // row 1 begins with 37.
            const QString name = QStringLiteral("%1.%2").arg(r * h + c + 1).arg(suffix);
            rendered = renderStill(record, frames.path(), name, type) && QFileInfo::exists(frames.filePath(name));
        }
    }
    // Comes before the test of the result, so the user's view returns after a failed frame as
    // well.
    camera->setCameraData(saved, savedModified);
    s->renderApi()->events_flush(true);
    if (!rendered) {
        refuse(tr("Could not render the frames of the web export!"));
        return false;
    }
    KXRGenerator generator;
    // Gets the azimuth and inclination from before the loop, which are the angles the frames were
    // laid out from.
    if (!generator.configure(settings, frames.path(), false, azimuth, inclination, nullptr, false, false)) {
        refuse(tr("The web export failed: %1").arg(generator.errorText()));
        return false;
    }
    return true;
}

bool ViewerScriptHost::processQueue()
{
    refuse(tr("The viewer has no render queue!"));
    return false;
}

bool ViewerScriptHost::isPaused()
{
    Scene *s = loadedScene(false);
    return s && s->renderApi()->is_paused();
}

bool ViewerScriptHost::pause()
{
    Scene *s = loadedScene();
    if (!s)
        return false;
    s->renderApi()->pause_render(true, true);
    return true;
}

bool ViewerScriptHost::unpause()
{
    Scene *s = loadedScene();
    if (!s)
        return false;
    s->renderApi()->pause_render(false, true);
    return true;
}

bool ViewerScriptHost::isPerformanceModeEnabled() { return false; }

// Switching off is accepted in silence, since the mode is never on; a script that turns it off to
// be sure is not stopped by a message.
void ViewerScriptHost::enablePerformanceMode(bool enable)
{
    if (enable)
        refuse(tr("The viewer has no performance mode!"));
}

// ---- cameras

bool ViewerScriptHost::newCamera(const QString &name, bool unique)
{
    Scene *s = loadedScene();
    if (!s || !s->cameraController() || !s->cameraManager())
        return false;
    // With unique set, a name already in use is no reason to refuse and goes on to createCamera()
    // as it is. Without it, a second camera of the same name is turned down here.
    if (!unique && s->cameraManager()->cameraByName(name)) {
        refuse(tr("There is a camera %1 already!").arg(name));
        return false;
    }
    return s->cameraController()->createCamera(name, s->sceneManager(), true) >= 0;
}

bool ViewerScriptHost::removeCamera(const QString &name)
{
    Scene *s = loadedScene();
    if (!s || !s->cameraController() || !s->cameraManager())
        return false;
    KCameraNode *camera = s->cameraManager()->cameraByName(name);
    if (!camera) {
        refuse(tr("There is no camera %1!").arg(name));
        return false;
    }
    // A scene may have no studio manager; the controller is then given null in place of the
    // queries.
    studios::IStudioQueries *queries = s->studioManager() ? s->studioManager()->queries() : nullptr;
    return s->cameraController()->deleteCamera(camera, queries);
}

bool ViewerScriptHost::isCameraUnsaved()
{
    Scene *s = loadedScene(false);
    return s && s->cameraManager() && s->cameraManager()->isActiveCameraModified();
}

void ViewerScriptHost::saveCamera()
{
    if (Scene *s = loadedScene())
        if (s->cameraController())
            s->cameraController()->saveCamera(s->sceneManager());
}

QString ViewerScriptHost::getCamera()
{
    Scene *s = loadedScene(false);
    // A null name stands for no scene, no camera manager or no active camera; the script cannot
    // tell these apart from the result.
    KCameraNode *camera = s && s->cameraManager() ? s->cameraManager()->activeCamera() : nullptr;
    return camera ? camera->name() : QString();
}

QStringList ViewerScriptHost::getCameras()
{
    QStringList names;
    Scene *s = loadedScene(false);
    if (s && s->cameraManager())
        for (KCameraNode *camera : s->cameraManager()->cameras(true, true))
            names << camera->name();
    return names;
}

bool ViewerScriptHost::setCamera(const QString &name)
{
    Scene *s = loadedScene();
    if (!s || !s->cameraController() || !s->cameraManager())
        return false;
    KCameraNode *camera = s->cameraManager()->cameraByName(name);
    if (!camera) {
        refuse(tr("There is no camera %1!").arg(name));
        return false;
    }
    s->cameraController()->setActiveCamera(camera, s->sceneManager());
    return true;
}

void ViewerScriptHost::setCameraPosition(const vyrVector &position)
{
    if (Scene *s = loadedScene())
        s->cameraController()->setPosition(position, false);
}

vyrVector ViewerScriptHost::getCameraPosition()
{
    Scene *s = loadedScene(false);
    return s && s->cameraContext() ? toVector(s->cameraContext()->position()) : vyrVector();
}

void ViewerScriptHost::setCameraDirection(const vyrVector &direction)
{
    if (Scene *s = loadedScene())
        s->cameraController()->setDirection(direction);
}

vyrVector ViewerScriptHost::getCameraDirection()
{
    Scene *s = loadedScene(false);
    return s && s->cameraContext() ? toVector(s->cameraContext()->direction()) : vyrVector();
}

void ViewerScriptHost::setCameraUp(const vyrVector &up)
{
    if (Scene *s = loadedScene())
        s->cameraController()->setUp(up);
}

vyrVector ViewerScriptHost::getCameraUp()
{
    Scene *s = loadedScene(false);
    return s && s->cameraContext() ? toVector(s->cameraContext()->up()) : vyrVector();
}

void ViewerScriptHost::setCameraLookAtObject(quint32 objectId)
{
    KNode *n = node(objectId);
    double min[3], max[3];
    // An object without bounds has no point to look at and is refused with the same text as an
    // unknown id.
    if (!n || !n->bounds(min, max)) {
        refuse(tr("There is no object %1 to look at!").arg(objectId));
        return;
    }
    // The target is the middle of the bounding box: corners (0, 0, 0) and (2, 4, 6) give (1, 2,
    // 3). For a group this can be a place where no part lies.
    setCameraLookAtPoint(vyrVector((min[0] + max[0]) / 2, (min[1] + max[1]) / 2, (min[2] + max[2]) / 2));
}

void ViewerScriptHost::setCameraLookAtPoint(const vyrVector &point)
{
    if (Scene *s = loadedScene())
        s->cameraController()->lookAt(point, false);
}

vyrVector ViewerScriptHost::getCameraLookAt()
{
    Scene *s = loadedScene(false);
    return s && s->cameraContext() ? toVector(s->cameraContext()->target()) : vyrVector();
}

void ViewerScriptHost::setSphericalCamera(float azimuth, float inclination, float twist)
{
    Scene *s = loadedScene();
    if (!s)
        return;
    KCameraCommandController *controller = s->cameraController();
    // The three angles are set one after another but belong to one request. The macro holds them
    // together as one step, and each beginMacro() needs its endMacro(), so no return may come
    // between them.
    controller->beginMacro(tr("Spherical camera"));
    controller->setAzimuth(azimuth, false);
    controller->setInclination(inclination, false);
    controller->setTwist(twist, false);
    controller->endMacro();
}

void ViewerScriptHost::getSphericalCamera(float &azimuth, float &inclination, float &twist)
{
    Scene *s = loadedScene(false);
    KCameraContext *camera = s ? s->cameraContext() : nullptr;
    // The outputs are set in either case, to 0 when there is no camera, so the caller does not
    // read variables left unset.
    azimuth = camera ? camera->azimuth() : 0.f;
    inclination = camera ? camera->inclination() : 0.f;
    twist = camera ? camera->twist() : 0.f;
}

void ViewerScriptHost::setCameraDistance(float distance)
{
    if (Scene *s = loadedScene())
        s->cameraController()->setDistance(distance, true, false);
}

float ViewerScriptHost::getCameraDistance()
{
    Scene *s = loadedScene(false);
    return s && s->cameraContext() ? s->cameraContext()->distance() : 0.f;
}

void ViewerScriptHost::setStandardView(int view)
{
    if (Scene *s = loadedScene())
        s->cameraController()->setStandardView(view, s->renderApi());
}

// ---- materials, the library and objects

namespace {

// The scene's materials by name, the first of a name winning.
std::map<QString, vyr::MaterialId> materialsByName(Scene *s)
{
    // Scripts name materials by their text, the engine by number, and this table joins the two. It
    // is built anew for each call, so materials added or renamed since the last one are seen.
    std::map<QString, vyr::MaterialId> byName;
    std::vector<uint32_t> ids;
    if (!s || !s->materialManager() || !s->renderApi()->material_ids_get(ids))
        return byName;
    for (uint32_t id : ids) {
        const vyr::MaterialId material{int32_t(id)};
        const QString name = s->materialManager()->materialName(material);
        // Materials without a name cannot be asked for and are left out. emplace() does not
        // overwrite, which is why a later material of the same name stays out of reach for
        // scripts.
        if (!name.isEmpty())
            byName.emplace(name, material);
    }
    return byName;
}

} // namespace

QStringList ViewerScriptHost::getSceneMaterials()
{
    QStringList names;
    // The map is ordered by its key, so the names come out sorted and without duplicates, even
    // when two materials share one.
    for (const auto &entry : materialsByName(loadedScene(false)))
        names << entry.first;
    return names;
}

QStringList ViewerScriptHost::getLibraryMaterials(const QString &)
{
    refuse(tr("The viewer has no material library!"));
    return QStringList();
}

QStringList ViewerScriptHost::getLibraryEnvironments(const QString &)
{
    refuse(tr("The viewer has no environment library!"));
    return QStringList();
}

QStringList ViewerScriptHost::getLibraryBackplates(const QString &)
{
    refuse(tr("The viewer has no backplate library!"));
    return QStringList();
}

QStringList ViewerScriptHost::getLibraryTextures(const QString &)
{
    refuse(tr("The viewer has no texture library!"));
    return QStringList();
}

QList<quint32> ViewerScriptHost::getObjects()
{
    QList<quint32> ids;
    Scene *s = loadedScene(false);
    std::vector<KNode *> parts;
    if (s)
        collectParts(s->sceneManager()->root(), parts);
    for (KNode *part : parts)
        ids << idOf(part);
    // Sorted by id, so the order does not depend on where the parts sit in the tree.
    std::sort(ids.begin(), ids.end());
    return ids;
}

QString ViewerScriptHost::getObjectMaterial(quint32 objectId)
{
    KNode *n = node(objectId);
    // Groups and models have no material of their own and give a null string, as do an unknown id
    // and an unset or empty name. getMaterialMapping() relies on this to leave such objects out.
    const char *name = n && isPartKind(n->type()) ? n->materialName() : nullptr;
    return name && *name ? QString::fromUtf8(name) : QString();
}

void ViewerScriptHost::setObjectMaterial(const QString &material, quint32 objectId) { nodeSetMaterial(objectId, material); }

QStringList ViewerScriptHost::getMaterialTemplates() { return QStringList(); }

bool ViewerScriptHost::setMaterialTemplate(const QString &name, const QList<quint32> *, bool)
{
    refuse(tr("The viewer has no material templates: %1").arg(name));
    return false;
}

QMap<quint32, QString> ViewerScriptHost::getMaterialMapping()
{
    QMap<quint32, QString> mapping;
    for (quint32 id : getObjects()) {
        const QString material = getObjectMaterial(id);
        if (!material.isNull())
            mapping.insert(id, material);
    }
    return mapping;
}

void ViewerScriptHost::applyMaterialMapping(const QMap<quint32, QString> &mapping)
{
    // Entries stand for themselves: one with an unknown object or material is refused with its own
    // message and the rest are still applied. An id that names a group gives the material to the
    // parts below it.
    for (auto it = mapping.constBegin(); it != mapping.constEnd(); ++it)
        nodeSetMaterial(it.key(), it.value());
}

// ---- environment image, backplate and background

EnvironmentPtr ViewerScriptHost::environment() const
{
    // For reading: gives null without a message when there is no scene or no environment. The
    // getters built on it then return a neutral value such as 0, false or an invalid colour.
    Scene *s = loadedScene(false);
    vyr::hdri::IEnvManager *manager = s ? s->environmentManager() : nullptr;
    return manager ? manager->currentEnvironment() : nullptr;
}

vyr::hdri::KEnvironmentCtrl *ViewerScriptHost::environmentCtrl() const
{
    // For editing: unlike environment(), it speaks up when there is nothing to edit. The scene is
    // looked up silently, so a missing scene and a missing environment lead to the same single
    // message.
    Scene *s = loadedScene(false);
    vyr::hdri::IEnvManager *manager = s ? s->environmentManager() : nullptr;
    vyr::hdri::KEnvironmentCtrl *ctrl = manager ? manager->currentController() : nullptr;
    if (!ctrl || !ctrl->environment())
        refuse(tr("The scene has no lighting environment!"));
    return ctrl && ctrl->environment() ? ctrl : nullptr;
}

// The one way to the controller for the setters here, so that the test for a lock cannot be
// forgotten in one of them. True means that the edit was carried out, not that it had the wanted
// effect; an edit that can fail has to report that itself.
bool ViewerScriptHost::editEnvironment(const std::function<void(vyr::hdri::KEnvironmentCtrl &)> &edit)
{
    vyr::hdri::KEnvironmentCtrl *ctrl = environmentCtrl();
    if (!ctrl)
        return false;
    if (ctrl->isLocked()) {
        refuse(tr("The lighting environment %1 is locked!").arg(ctrl->name()));
        return false;
    }
    // Called at once, before this function returns, so the callers' lambdas may refer to their own
    // arguments and local variables.
    edit(*ctrl);
    return true;
}

QString ViewerScriptHost::getEnvironmentImage()
{
    const EnvironmentPtr env = environment();
    return env ? QString::fromStdString(env->mapName()) : QString();
}

bool ViewerScriptHost::setEnvironmentImage(const QString &path)
{
    bool loaded = false;
    // A false result here has already been explained to the user, so it returns without a second
    // message. The message below covers the other case, in which the edit ran but the image did
    // not load.
    if (!editEnvironment([&](vyr::hdri::KEnvironmentCtrl &ctrl) { loaded = ctrl.setLightingEnvironment(path); }))
        return false;
    if (!loaded)
        refuse(tr("Could not load the environment image %1!").arg(path));
    return loaded;
}

QString ViewerScriptHost::getBackplateImage()
{
    const EnvironmentPtr env = environment();
    return env ? QString::fromStdString(env->backplateName()) : QString();
}

bool ViewerScriptHost::setBackplateImage(const QString &path)
{
    // An empty path is let through, as it takes the backplate away. A path that is given must name
    // an existing file, and this is tested before the environment is touched.
    if (!path.isEmpty() && !QFileInfo(path).isFile()) {
        refuse(tr("There is no backplate image %1!").arg(path));
        return false;
    }
    return editEnvironment([&](vyr::hdri::KEnvironmentCtrl &ctrl) { ctrl.setBackplate(path); });
}

void ViewerScriptHost::clearBackplateImage()
{
    const EnvironmentPtr env = environment();
    // Asks first whether there is a backplate at all. Clearing nothing then succeeds quietly, even
    // with a locked environment or none, where editEnvironment() would show a message.
    if (env && !env->backplateName().empty())
        editEnvironment([](vyr::hdri::KEnvironmentCtrl &ctrl) { ctrl.setBackplate(QString()); });
}

QColor ViewerScriptHost::getBackgroundColor()
{
    const EnvironmentPtr env = environment();
    return env ? toQColor(env->backgroundColor()) : QColor();
}

void ViewerScriptHost::setBackgroundColor(const QColor &color)
{
    editEnvironment([&](vyr::hdri::KEnvironmentCtrl &ctrl) {
        ctrl.setBackgroundColor(KColor(toColor(color)));
        // The colour is shown only while the background is of this type, so with an image behind
        // the scene setting the colour alone would change nothing visible.
        ctrl.setBackgroundType(vyr::hdri::BackgroundColor);
    });
}

// ---- lighting presets: the scene's environments, by name

QStringList ViewerScriptHost::getLightingPresets()
{
    QStringList names;
    Scene *s = loadedScene(false);
    vyr::hdri::EnvironmentListModel *model =
        s && s->environmentManager() ? s->environmentManager()->model() : nullptr;
    if (model)
        for (int row = 0; row < model->count(); ++row)
            names << model->data(model->index(row, 0)).toString();
    return names;
}

QString ViewerScriptHost::getLightingPreset() { return envGetName(); }

bool ViewerScriptHost::setLightingPreset(const QString &name)
{
    Scene *s = loadedScene();
    vyr::hdri::IEnvManager *manager = s ? s->environmentManager() : nullptr;
    vyr::hdri::EnvironmentListModel *model = manager ? manager->model() : nullptr;
    if (!model)
        return false;
    // Names are compared exactly, upper and lower case included, and the first row that fits is
    // taken. The list is the one getLightingPresets() reads, so a name from there is found here
    // unless the list has changed since.
    for (int row = 0; row < model->count(); ++row)
        if (model->data(model->index(row, 0)).toString() == name) {
            manager->setCurrentEnvironment(model->idAt(model->index(row, 0)));
            return true;
        }
    refuse(tr("There is no lighting environment %1!").arg(name));
    return false;
}

// ---- scene tree

namespace {

// Writes one node and, through recursion, what lies below it. The set of visited nodes is shared
// by the whole walk, so a node reachable by two ways is written once and a loop in the tree comes
// to an end.
QJsonObject dumpNode(KNode *node, int depth, std::set<KNode *> &visited)
{
    QJsonObject object;
    // The id is widened to 64 bits because JSON has no unsigned 32-bit type in Qt; quint32(-1)
    // appears as 4294967295 and not as a negative number.
    object.insert(QStringLiteral("id"), qint64(idOf(node)));
    object.insert(QStringLiteral("name"), node->name());
    object.insert(QStringLiteral("type"), node->type());
    object.insert(QStringLiteral("hidden"), node->isHidden());
    object.insert(QStringLiteral("locked"), node->isLocked());
    if (isPartKind(node->type()) && node->materialName())
        object.insert(QStringLiteral("material"), QString::fromUtf8(node->materialName()));
    QJsonArray children;
    for (KNode *child : node->children()) {
        // Cameras are left out of the dump; scripts get them by name from getCameras().
        if (!child || child->isDeleted() || child->isCamera())
            continue;
        // The depth is tested first, so a child cut off by it is not entered as visited. The mark
        // goes on the parent and tells a reader that its list of children is incomplete.
        if (depth >= kMostDepth || !visited.insert(child).second) {
            object.insert(QStringLiteral("truncated"), true);
            continue;
        }
        children.append(dumpNode(child, depth + 1, visited));
    }
    if (!children.isEmpty())
        object.insert(QStringLiteral("children"), children);
    return object;
}

} // namespace

QJsonObject ViewerScriptHost::dumpTree()
{
    Scene *s = loadedScene(false);
    KNode *root = s ? s->sceneManager()->root() : nullptr;
    if (!root)
        return QJsonObject();
    // The root is entered beforehand, because dumpNode() adds the children it goes into and not
    // the node it was called with.
    std::set<KNode *> visited{root};
    return dumpNode(root, 0, visited);
}

quint32 ViewerScriptHost::getSceneTree()
{
    Scene *s = loadedScene(false);
    KNode *root = s ? s->sceneManager()->root() : nullptr;
    return root ? idOf(root) : quint32(-1);
}

// ---- scene nodes

bool ViewerScriptHost::isValidGroupId(quint32 id)
{
    // An unknown id and a node of another kind both give false. Groups, models and model sets
    // count as groups here, which is the same rule nodeMoveToGroup() applies to its target.
    KNode *n = node(id);
    return n && isGroupKind(n->type());
}

bool ViewerScriptHost::isValidObjectId(quint32 id)
{
    KNode *n = node(id);
    return n && isPartKind(n->type());
}

bool ViewerScriptHost::isValidAnimationId(quint32 id)
{
    KNode *n = node(id);
    return n && n->type() == 0;
}

QString ViewerScriptHost::nodeGetName(quint32 id)
{
    KNode *n = node(id);
    return n ? n->name() : QString();
}

void ViewerScriptHost::nodeSetName(quint32 id, const QString &name)
{
    KNode *n = node(id);
    Scene *s = loadedScene();
    if (n && s)
        s->undoStack()->push(new KNodeRenameCommand(name, n));
}

SceneNodeChildMap ViewerScriptHost::nodeGetChildren(quint32 id)
{
    SceneNodeChildMap children;
    KNode *n = node(id);
    if (!n)
        return children;
    for (KNode *child : n->children()) {
        if (!child || child->isDeleted())
            continue;
        // Nodes of a kind without a key are passed over, so the map can hold fewer ids than the
        // node has children.
        const QString kind = category(child);
        if (!kind.isEmpty())
            children[kind] << idOf(child);
    }
    return children;
}

quint32 ViewerScriptHost::nodeGetParent(quint32 id)
{
    KNode *n = node(id);
    return n && n->parent() ? idOf(n->parent()) : quint32(-1);
}

void ViewerScriptHost::nodeSetHidden(quint32 id, bool hidden)
{
    KNode *n = node(id);
    Scene *s = loadedScene();
    // Nothing is pushed when the state is already as wanted, so a script that hides hidden nodes
    // does not fill the undo history with steps that change nothing.
    if (n && s && n->isHidden() != hidden)
        s->undoStack()->push(new KNodeHiddenStateCommand(n, hidden));
}

bool ViewerScriptHost::nodeIsHidden(quint32 id)
{
    KNode *n = node(id);
    return n && n->isHidden();
}

void ViewerScriptHost::nodeSetLocked(quint32 id, bool locked)
{
    KNode *n = node(id);
    Scene *s = loadedScene();
    if (n && s && n->isLocked() != locked)
        s->undoStack()->push(new KNodeLockStateCommand(n, locked));
}

bool ViewerScriptHost::nodeIsLocked(quint32 id)
{
    KNode *n = node(id);
    return n && n->isLocked();
}

void ViewerScriptHost::nodeSetSelected(quint32 id, bool selected)
{
    KNode *n = node(id);
    Scene *s = loadedScene();
    KSelection *selection = s ? s->sceneManager()->selection() : nullptr;
    if (!n || !selection)
        return;
    // Adds to the selection or takes from it; the other selected nodes are not deselected by this
    // method. Selecting goes straight to the selection and pushes no undo step here.
    if (selected)
        selection->selectNode(n, true);
    else
        selection->deselectNode(n);
}

bool ViewerScriptHost::nodeIsSelected(quint32 id)
{
    KNode *n = node(id);
    Scene *s = loadedScene(false);
    KSelection *selection = s ? s->sceneManager()->selection() : nullptr;
    return n && selection && selection->contains(n);
}

QString ViewerScriptHost::nodeGetMaterial(quint32 id) { return getObjectMaterial(id); }

void ViewerScriptHost::nodeSetMaterial(quint32 id, const QString &material)
{
    Scene *s = loadedScene();
    KNode *n = node(id);
    if (!s)
        return;
    // The object is tested before the material, so a wrong id is reported as such even when the
    // material is unknown too.
    if (!n) {
        refuse(tr("There is no object %1!").arg(id));
        return;
    }
    const auto byName = materialsByName(s);
    const auto found = byName.find(material);
    if (found == byName.end()) {
        refuse(tr("The scene has no material %1!").arg(material));
        return;
    }
    std::vector<KNode *> parts;
    // For a part this collects the part itself, for a group the parts below it. A group without
    // parts therefore changes nothing and brings no message.
    collectParts(n, parts);
    for (KNode *part : parts)
        if (KPartNode *p = part->asPart())
            p->setMaterial(found->second);
}

SceneNodeChildMap ViewerScriptHost::nodeFind(quint32 id, const QStringList &names, const QStringList &materials,
                                            bool all, int depth)
{
    SceneNodeChildMap found;
    KNode *start = node(id);
    if (!start)
        return found;
    // A negative depth means no limit of the caller's own; kMostDepth still applies, and a larger
    // number is cut down to it.
    const int most = depth < 0 ? kMostDepth : std::min(depth, kMostDepth);
    // Held in a std::function because the lambda calls itself by name. The walk looks at children
    // only, so the node the search starts from is not among the results.
    std::function<void(KNode *, int)> walk = [&](KNode *n, int level) {
        for (KNode *child : n->children()) {
            if (!child || child->isDeleted())
                continue;
            const char *m = isPartKind(child->type()) ? child->materialName() : nullptr;
            const bool nameHit = !names.isEmpty() && names.contains(child->name());
            const bool materialHit = !materials.isEmpty() && m && materials.contains(QString::fromUtf8(m));
            // With all set, each list that is not empty must fit, and an empty list asks for
            // nothing; if both are empty, no node fits. Without it one fitting list is enough. For
            // names {"Wheel"} and materials {"Rubber"}, a part "Wheel" in "Steel" is found only
            // without all.
            const bool hit = all ? (names.isEmpty() || nameHit) && (materials.isEmpty() || materialHit) &&
                                       !(names.isEmpty() && materials.isEmpty())
                                 : nameHit || materialHit;
            const QString kind = category(child);
            if (hit && !kind.isEmpty())
                found[kind] << idOf(child);
            // Goes on below a child whether or not it fitted, so hits inside hits are found as
            // well. A depth of 1 stops at the direct children, and 2 adds their children.
            if (level + 1 < most)
                walk(child, level + 1);
        }
    };
    walk(start, 0);
    return found;
}

void ViewerScriptHost::nodeApplyTransform(quint32 id, const vyrMatrix &transform, bool absolute)
{
    KNode *n = node(id);
    Scene *s = loadedScene();
    if (!n || !s)
        return;
    // Absolute places the node in the scene whatever its parents do; otherwise the matrix is
    // applied on top of the transform the node has.
    if (absolute)
        s->sceneManager()->setNodeWorldTransform(n, transform);
    else
        s->sceneManager()->setNodeTransformRelative(n, transform);
}

bool ViewerScriptHost::nodeDuplicate(quint32 id, int amount, bool linkMaterials, QList<quint32> &newIds)
{
    KNode *n = node(id);
    Scene *s = loadedScene();
    if (!n || !s || amount < 1)
        return false;
    std::vector<vyr::ObjectId> made;
    // On failure newIds is left untouched. On success the new ids are appended, so what the
    // caller's list held before stays in front.
    if (!s->sceneManager()->cloneNodes({n}, linkMaterials, amount, &made, nullptr))
        return false;
    for (const vyr::ObjectId &m : made)
        newIds << quint32(m.value);
    return true;
}

bool ViewerScriptHost::nodeGetBoundingBox(quint32 id, bool, vyrVector &min, vyrVector &max)
{
    KNode *n = node(id);
    double lo[3], hi[3];
    // The corners are written only on success, so a caller has to look at the result before using
    // them.
    if (!n || !n->bounds(lo, hi))
        return false;
    min = vyrVector(lo[0], lo[1], lo[2]);
    max = vyrVector(hi[0], hi[1], hi[2]);
    return true;
}

bool ViewerScriptHost::nodeGetTransform(quint32 id, bool world, vyrMatrix &transform)
{
    KNode *n = node(id);
    if (!n)
        return false;
    transform = world ? n->worldTransform() : n->localTransform();
    return true;
}

bool ViewerScriptHost::nodeMoveToGroup(quint32 id, quint32 groupId)
{
    KNode *n = node(id), *group = node(groupId);
    Scene *s = loadedScene();
    // A group cannot go into itself or into something below it; that would cut the branch off from
    // the root and close it into a loop.
    if (!n || !s || !group || !isGroupKind(group->type()) || group == n || group->isDescendantOf(n))
        return false;
    s->sceneManager()->moveNodes({n}, group, nullptr);
    // The tree itself is asked whether the move took place. The result is also true for a node
    // that was in this group before.
    return n->parent() == group;
}

bool ViewerScriptHost::nodeCenterAndFit(quint32 id)
{
    KNode *n = node(id);
    Scene *s = loadedScene();
    double lo[3], hi[3];
    if (!n || !s || !n->bounds(lo, hi))
        return false;
    // The bounds are doubles, and a braced list does not take a double as a float without a cast.
    return s->cameraController()->centerAndFit({float(lo[0]), float(lo[1]), float(lo[2])},
                                               {float(hi[0]), float(hi[1]), float(hi[2])});
}

bool ViewerScriptHost::nodeSnapToGround(quint32 id)
{
    KNode *n = node(id);
    Scene *s = loadedScene();
    return n && s && s->sceneManager()->centerAndSnapToGround({n}, true, false);
}

QString ViewerScriptHost::nodeGetRenderLayer(quint32 id)
{
    KNode *n = node(id);
    Scene *s = loadedScene(false);
    if (!n || !s)
        return QString();
    const QStringList layers = s->sceneManager()->renderLayerNames();
    const int layer = n->renderLayer();
    // The node stores a number into the list of names. One outside the list, a negative one for
    // instance, gives an empty name instead of reading past the end.
    return layer >= 0 && layer < layers.size() ? layers.at(layer) : QString();
}

void ViewerScriptHost::nodeSetRenderLayer(quint32, const QString &name)
{
    refuse(tr("The viewer does not change render layers: %1").arg(name));
}

QStringList ViewerScriptHost::materialNames() { return getSceneMaterials(); }

// ---- undo

void ViewerScriptHost::setUndoEnabled(bool enabled)
{
    // Uses scene() and not loadedScene(), so undo can also be switched back on while the scene is
    // in a state other than loaded. With no scene the call does nothing.
    Scene *s = scene();
    if (s && s->undoStack())
        s->undoStack()->setEnabled(enabled);
}

bool ViewerScriptHost::isUndoEnabled()
{
    Scene *s = scene();
    // With no undo stack the answer is true, the normal state, so a script that asks before
    // restoring it sees nothing to repair.
    return !s || !s->undoStack() || s->undoStack()->isEnabled();
}

void ViewerScriptHost::reenableUndo() { setUndoEnabled(true); }

// ---- animation

void ViewerScriptHost::setAnimationTime(float seconds)
{
    Scene *s = loadedScene();
    if (!s)
        return;
    // Negative times become 0. The time is also kept in the member, because getAnimationTime() and
    // getAnimationFrame() answer from there and do not ask the scene.
    m_animationTime = std::max(0.f, seconds);
    s->sceneManager()->setAnimationTime(m_animationTime);
}

float ViewerScriptHost::getAnimationTime() { return m_animationTime; }

void ViewerScriptHost::setAnimationFrame(int frame)
{
    const float fps = currentRenderOptions().fps;
    setAnimationTime(fps > 0.f ? float(frame) / fps : 0.f);
}

int ViewerScriptHost::getAnimationFrame()
{
    const float fps = currentRenderOptions().fps;
    // Rounded, not cut off: frame 7 at 30 frames a second is stored as about 0.2333 s and may
    // multiply back to a little under 7, which cutting off would turn into 6.
    return int(std::lround(double(m_animationTime) * double(fps > 0.f ? fps : 25.f)));
}

float ViewerScriptHost::animationDuration()
{
    Scene *s = loadedScene(false);
    float duration = 0.f;
    if (s)
        for (KAnimationNode *animation : s->sceneManager()->collectActiveAnimations())
            duration = std::max(duration, animation->duration());
    return duration;
}

int ViewerScriptHost::animationFrameCount()
{
    const float fps = currentRenderOptions().fps;
    // An animation of 2.5 s at 24 frames a second gives 60. Unlike renderSequence(), which renders
    // at least one frame, this reports 0 for a scene without animation.
    return int(std::lround(double(animationDuration()) * double(fps > 0.f ? fps : 25.f)));
}

// ---- model sets

bool ViewerScriptHost::newModelSet(const QString &name, const QString &)
{
    refuse(tr("The viewer does not make model sets: %1").arg(name));
    return false;
}

bool ViewerScriptHost::removeModelSet(const QString &name)
{
    refuse(tr("The viewer does not remove model sets: %1").arg(name));
    return false;
}

QStringList ViewerScriptHost::getModelSets()
{
    QStringList names;
    Scene *s = loadedScene(false);
    if (s)
        for (KModelSetNode *set : s->sceneManager()->modelSets())
            names << set->name();
    return names;
}

bool ViewerScriptHost::setModelSets(const QStringList &names)
{
    Scene *s = loadedScene();
    if (!s || !s->sceneManager()->sceneController())
        return false;
    // The names are first resolved together and then activated in one call, so a single unknown
    // name leaves the active sets as they were.
    std::vector<KModelSetNode *> chosen;
    for (const QString &name : names) {
        KModelSetNode *found = nullptr;
        for (KModelSetNode *set : s->sceneManager()->modelSets())
            if (set->name() == name)
                found = set;
        if (!found) {
            refuse(tr("There is no model set %1!").arg(name));
            return false;
        }
        chosen.push_back(found);
    }
    return s->sceneManager()->sceneController()->activateModelSets(chosen);
}

// ---- the rest

QStringList ViewerScriptHost::getLog() { return QStringList(); }

bool ViewerScriptHost::hasContents()
{
    Scene *s = loadedScene(false);
    return s && s->sceneManager()->root() && !s->sceneManager()->root()->children().empty();
}

void ViewerScriptHost::sync()
{
    // The engine's events are worked off first, so the Qt events they give rise to can be handled
    // in the same call. Mouse and key input is held back, not lost, so the user cannot start
    // something in the middle of a script's step.
    if (Scene *s = loadedScene(false))
        s->renderApi()->events_flush(true);
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
}

QString ViewerScriptHost::screenshot()
{
    if (!loadedScene() || !m_window || !m_window->centralView())
        return QString();
    CentralWidget *view = m_window->centralView();
    QString folder = KSettings(QStringLiteral("screenshot"))
                         .value(QStringLiteral("defaultFolder"), defaultScreenshotFolder())
                         .toString();
    // The folder from the settings may have been deleted or lie on a drive that is not there, so
    // it is checked at each call and replaced by the default one.
    if (!QDir(folder).exists())
        folder = defaultScreenshotFolder();
    const QString fileName = view->nextScreenshotFileName(folder);
    if (fileName.isEmpty()) {
        refuse(tr("There is no free name for a screenshot in %1!").arg(folder));
        return QString();
    }
    // The format follows the name that the view chose, so the contents and the suffix agree; a
    // suffix other than png is written as JPG.
    const char *format = QFileInfo(fileName).suffix().toLower() == QLatin1String("png") ? "PNG" : "JPG";
    QByteArray bytes;
    // The picture is complete in memory before a file is opened, so a failed render leaves nothing
    // behind on the disk.
    if (!view->realtimeScene() || !view->realtimeScene()->renderImage(bytes, QSize(), format, 90) || bytes.isEmpty()) {
        refuse(tr("Could not render the screenshot %1!").arg(fileName));
        return QString();
    }
    vyrTemp_file file(QFile::encodeName(fileName).toStdString(), "wb");
    // A short write, as on a full disk, counts as failure just like a file that could not be
    // opened. discard() is called only when there is an open file to give up.
    const bool written = file.is_open() &&
                         std::fwrite(bytes.constData(), 1, size_t(bytes.size()), file.file()) == size_t(bytes.size());
    if (!written) {
        if (file.is_open())
            file.discard();
        refuse(tr("Could not write %1!").arg(fileName));
        return QString();
    }
    // Even after a full write the file counts only once it is committed, and only then does the
    // script get its name.
    if (!file.commit()) {
        refuse(tr("Could not write %1!").arg(fileName));
        return QString();
    }
    return fileName;
}

QString ViewerScriptHost::sceneName() { return m_window && loadedScene(false) ? m_window->sceneName() : QString(); }

QString ViewerScriptHost::sceneFileName(bool fullPath)
{
    if (!loadedScene(false))
        return QString();
    QString path = m_documentPath;
    // A scene the user opened by hand did not come through openFile(), so the first entry in the
    // list of recent files serves as its path. If that list is empty too, the result is empty.
    if (path.isEmpty()) {
        const QVariantList recent = KSettings(QStringLiteral("misc")).value(QStringLiteral("recent_files")).toList();
        if (!recent.isEmpty())
            path = recent.first().toMap().value(QStringLiteral("filepath")).toString();
    }
    return fullPath ? path : QFileInfo(path).fileName();
}

quint64 ViewerScriptHost::sceneTriangleCount()
{
    Scene *s = loadedScene(false);
    // The count is read from stored statistics, so they are brought up to date first.
    if (s)
        s->sceneManager()->updateStatistics();
    // A negative count is raised to 0 before the cast; -1 would otherwise turn into
    // 18446744073709551615.
    return s ? quint64(std::max<int64_t>(0, s->sceneManager()->triangleCount())) : 0;
}

quint64 ViewerScriptHost::sceneObjectCount()
{
    Scene *s = loadedScene(false);
    return s ? quint64(std::max(0, s->sceneManager()->objectCount())) : 0;
}

quint64 ViewerScriptHost::sceneNurbsCount()
{
    Scene *s = loadedScene(false);
    return s ? quint64(std::max(0, s->sceneManager()->nurbsObjectCount())) : 0;
}

quint64 ViewerScriptHost::sceneCurveCount() { return 0; }

void ViewerScriptHost::sceneResolution(int &width, int &height)
{
    Scene *s = loadedScene(false);
    vyrRT_render_info info;
    // Without a usable size both arguments keep what the caller put in them, so the caller has to
    // set them beforehand.
    if (s && s->renderApi()->render_info_get(&info) && info.width > 0 && info.height > 0) {
        width = info.width;
        height = info.height;
    }
}

float ViewerScriptHost::sceneUnitScale()
{
    Scene *s = loadedScene(false);
    if (!s)
        return 1.f;
    // The result is how many scene units make a metre. In a scene measured in millimetres one unit
    // is 0.001 m, and 1 / 0.001 gives 1000. A length that is not positive would make the division
    // meaningless, so 1 is returned instead.
    const KUnitManager metres(s->sceneManager()->currentUnitManager().currentUnit(), KUnitManager::Meter);
    const double metresPerUnit = metres.toDisplay(1.0);
    return metresPerUnit > 0.0 ? float(1.0 / metresPerUnit) : 1.f;
}

bool ViewerScriptHost::isInteriorMode() { return false; }

// The namespace has to be named: plain osVersionName() would find this method first and call
// itself without end.
QString ViewerScriptHost::osVersionName() { return viewer::osVersionName(); }

bool ViewerScriptHost::setSceneUnit(int unit, bool)
{
    refuse(tr("The viewer does not change the scene's unit (%1)!").arg(unit));
    return false;
}

QStringList ViewerScriptHost::getExternalFiles() { return QStringList(); }

QVariantMap ViewerScriptHost::getActiveConfiguration() { return QVariantMap(); }

QStringList ViewerScriptHost::getRenderLayers()
{
    Scene *s = loadedScene(false);
    return s ? s->sceneManager()->renderLayerNames() : QStringList();
}

// ---- the environment

bool ViewerScriptHost::envSetBrightness(float value)
{
    return editEnvironment([&](vyr::hdri::KEnvironmentCtrl &ctrl) { ctrl.setGain(value); });
}

float ViewerScriptHost::envGetBrightness()
{
    const EnvironmentPtr env = environment();
    return env ? env->mapGain() : 0.f;
}

bool ViewerScriptHost::envSetSize(float size)
{
    return editEnvironment([&](vyr::hdri::KEnvironmentCtrl &ctrl) { ctrl.setSize(size); });
}

float ViewerScriptHost::envGetSize()
{
    const EnvironmentPtr env = environment();
    return env ? env->mapSizeMeters() : 0.f;
}

bool ViewerScriptHost::envSetHeight(float height)
{
    return editEnvironment([&](vyr::hdri::KEnvironmentCtrl &ctrl) { ctrl.setHeight(height); });
}

float ViewerScriptHost::envGetHeight()
{
    const EnvironmentPtr env = environment();
    return env ? env->mapHeight() : 0.f;
}

bool ViewerScriptHost::envSetRotation(float degrees)
{
    return editEnvironment([&](vyr::hdri::KEnvironmentCtrl &ctrl) { ctrl.setRotation(degrees); });
}

float ViewerScriptHost::envGetRotation()
{
    const EnvironmentPtr env = environment();
    return env ? env->mapRotation() : 0.f;
}

bool ViewerScriptHost::envSetGroundShadows(bool enable)
{
    return editEnvironment([&](vyr::hdri::KEnvironmentCtrl &ctrl) { ctrl.setGroundShadows(enable); });
}

bool ViewerScriptHost::envGetGroundShadows()
{
    const EnvironmentPtr env = environment();
    return env && env->groundShadows();
}

QColor ViewerScriptHost::envGetGroundShadowsColor()
{
    const EnvironmentPtr env = environment();
    return env ? toQColor(env->groundShadowColor()) : QColor();
}

bool ViewerScriptHost::envSetGroundShadowsColor(const QColor &color)
{
    return editEnvironment([&](vyr::hdri::KEnvironmentCtrl &ctrl) { ctrl.setGroundShadowColor(KColor(toColor(color))); });
}

bool ViewerScriptHost::envSetOcclusionGroundShadows(bool enable)
{
    return editEnvironment([&](vyr::hdri::KEnvironmentCtrl &ctrl) { ctrl.setOcclusionShadows(enable); });
}

bool ViewerScriptHost::envGetOcclusionGroundShadows()
{
    const EnvironmentPtr env = environment();
    return env && env->groundOcclusionShadows();
}

bool ViewerScriptHost::envSetGroundReflections(bool enable)
{
    return editEnvironment([&](vyr::hdri::KEnvironmentCtrl &ctrl) { ctrl.setGroundReflection(enable); });
}

bool ViewerScriptHost::envGetGroundReflections()
{
    const EnvironmentPtr env = environment();
    return env && env->groundReflection();
}

bool ViewerScriptHost::envSetFlattenGround(bool enable)
{
    return editEnvironment([&](vyr::hdri::KEnvironmentCtrl &ctrl) { ctrl.setGroundFlatten(enable); });
}

bool ViewerScriptHost::envGetFlattenGround()
{
    const EnvironmentPtr env = environment();
    return env && env->groundFlatten();
}

bool ViewerScriptHost::envSetGroundSize(float size)
{
    return editEnvironment([&](vyr::hdri::KEnvironmentCtrl &ctrl) { ctrl.setGroundSize(size); });
}

float ViewerScriptHost::envGetGroundSize()
{
    const EnvironmentPtr env = environment();
    return env ? env->groundSizeMeters() : 0.f;
}

QString ViewerScriptHost::envGetName()
{
    const EnvironmentPtr env = environment();
    return env ? QString::fromStdString(env->name()) : QString();
}

int ViewerScriptHost::nodeKind(quint32 id)
{
    KNode *n = node(id);
    // Gives the raw type number, the same one dumpTree() writes under "type". No node is -1, since
    // 0 is a real type, that of animations.
    return n ? n->type() : -1;
}

} // namespace viewer
