/*
 * Shows a list of image files as an animated texture. selectFrames asks for images or one video,
 * whose frames are extracted to files; setFrames checks, orders and stores the paths in m_frames.
 * The frame names are a view of that list, so each change of m_frames is followed by refreshNames.
 * Time is stored as the duration in m_animation, and the frame rate is worked out from it and the
 * number of played frames. Frames and playback count reach the engine through hand-written code in
 * pushParameters and pullParameters.
 */
#include "kscene/materialgraph/core/nodes/textures/kvideomap.h"

#include <algorithm>

#include <QtCore/QCoreApplication>
#include <QtCore/QDebug>
#include <QtCore/QFileInfo>
#include <QtCore/QRegularExpression>

#include "kscene/materialgraph/core/graph/kshadergraph.h"
#include "kscene/materialgraph/core/graph/kshadernodecheckpoint.h"
#include "kscene/materialgraph/core/graph/shadereditholder.h"
#include "kscene/materialgraph/core/manager/kmaterialmanager.h"
#include "kscene/materialgraph/core/manager/shadereditcompare.h"
#include "kscene/materialgraph/core/parameters/parameterdecls.h"
#include "rtapi/materials/vyrrt_edit_records.h"
#include "vyrcore/kimageinfo.h"
#include "vyrwidgets/dialogs/extractframesfromvideodlg.h"
#include "vyrwidgets/dialogs/kfiledialog.h"
#include "vyrwidgets/dialogs/kmessagebox.h"

namespace vyrMaterialGraph {

namespace {

QString tr(const char *text) { return QCoreApplication::translate("KVideoMap", text); }

constexpr int32_t kTextArray = 0x800A;

KMaterialManager *managerOf(const KShaderNode *node)
{
    return qobject_cast<KMaterialManager *>(node->materialManager());
}

// The frame number of a path (group 2), or -1 without one.
qint64 frameNumber(const QString &path)
{
    // The digits must end the path or stand right before its extension: take2_007.png gives 7,
    // shot12a.png gives no match. The lazy first group leaves the whole run of digits to group 2.
    static const QRegularExpression pattern(QStringLiteral("^(.*?)[\\W_]?(\\d+)([.]\\w*)?$"),
                                            QRegularExpression::CaseInsensitiveOption);
    const QRegularExpressionMatch m = pattern.match(path);
    if (!m.hasMatch())
        return -1;
    bool ok = false;
    const qint64 n = m.captured(2).toLongLong(&ok, 10);
    return ok ? n : -1;
}

} // namespace

class KVideoMap::VideoCheckpoint : public KShaderNodeCheckpoint {
public:
    explicit VideoCheckpoint(const KVideoMap *node) : KShaderNodeCheckpoint(node), m_frames(node->m_frames) {}
    void restore() override
    {
        KShaderNodeCheckpoint::restore();
        if (auto *n = dynamic_cast<KVideoMap *>(node())) {
            n->m_frames = m_frames;
            n->refreshNames();
        }
    }

private:
    QStringList m_frames;
};

KVideoMap::KVideoMap(KShaderGraph *graph, const KShaderType *type)
    : KShaderNode(graph, type), m_animation(this), m_mapping(this, KMapping2D::OfferRepeat),
      m_frameNames(new QStringListModel)
{
}

KVideoMap::~KVideoMap() = default;

KShaderNode *KVideoMap::create(KShaderGraph *graph, const KShaderType *type) { return new KVideoMap(graph, type); }

const QStringList &KVideoMap::videoExtensions()
{
    // Entries are lower case and without a dot, because isVideoFile compares them with the
    // lower-cased text after the last dot: Clip.MP4 is looked up as "mp4".
    static const QStringList extensions = {
        QStringLiteral("avi"), QStringLiteral("mp4"),  QStringLiteral("mpeg"), QStringLiteral("flv"),
        QStringLiteral("webm"), QStringLiteral("dv"),  QStringLiteral("f4v"),  QStringLiteral("mov"),
        QStringLiteral("mlv"), QStringLiteral("m4v"),  QStringLiteral("hevc"), QStringLiteral("264"),
        QStringLiteral("ogg"), QStringLiteral("ogv")};
    return extensions;
}

bool KVideoMap::isVideoFile(const QString &path)
{
    const int dot = path.lastIndexOf(QLatin1Char('.'));
    return dot >= 0 && videoExtensions().contains(path.mid(dot + 1).toLower());
}

QString KVideoMap::caption() const { return tr("%1 frames").arg(m_frames.size()); }

bool KVideoMap::usesLengthUnits() const
{
    const int p = m_mapping.projection();
    return p == KMapping2D::Planar || p == KMapping2D::Box || p == KMapping2D::Cylinder;
}

KShaderNode::Checkpoint *KVideoMap::makeCheckpoint() const { return new VideoCheckpoint(this); }

bool KVideoMap::initFromType(const ShaderNodeDescriptor &descriptor)
{
    if (!KShaderNode::initFromType(descriptor))
        return false;
    m_mapping.setProjection(KMapping2D::Planar);
    m_mapping.setRepeat(false, false);
    m_mapping.fitToObject();
    m_animation.initDefaults();
    return true;
}

void KVideoMap::declareParameters()
{
    using P = ShaderParameter;
    QList<ShaderParameterDecl> decls;
    m_mapping.declareParameters(decls);
    decls += m_animation.declareParameters();
    auto add = [&decls](const char *id, const QString &label, vyr::Variant *holder) -> ShaderParameterDecl & {
        return appendParameter(decls, id, label, holder);
    };
    add("brightness", tr("Brightness"), field(&m_brightness)).setEngineBacked();
    add("contrast", tr("Contrast"), field(&m_contrast)).setEngineBacked();
    add("bump_height", tr("Bump Height"), field(&m_bumpHeight)).setEngineBacked().setHelp("-range,-1,1-");
    add("default_color", tr("Background"), field(&m_defaultColor)).setEngineBacked().addFlags(P::Color);
    add("normal", tr("Normal Map"), field(&m_normalMap)).setEngineBacked();
    add("blend_frames", tr("Blend Frames"), field(&m_blendFrames)).setEngineBacked();
    add("blend_color", tr("Blend with Color"), field(&m_blendColor)).setEngineBacked();
    add("fps", tr("FPS"),
        new vyr::FunctorVariant<float>([this] { return frameRate(); }, [this](const float &v) { setFrameRate(v); }));
    // Writes go through setRepeatCount rather than straight to the member, so the frame rate is
    // held. The value is not engine-backed; push and pull carry it.
    add("repeat_count", tr("Playback Count"),
        new vyr::FunctorVariant<int32_t>([this] { return m_playbackCount; },
                                         [this](const int32_t &v) { setRepeatCount(v); }));
    add("playback_mode", tr("Playback Mode"), field(&m_playbackMode)).setEngineBacked();
    addParameters(decls);
    addSyncParameter();
}

float KVideoMap::frameRate() const
{
    const float duration = m_animation.duration();
    // 48 played frames in 2 seconds give 24; without a duration the rate is 0, not a division by
    // zero.
    return duration > 0.f ? float(playedFrameCount()) / duration : 0.f;
}

void KVideoMap::setFrameRate(float fps)
{
    // The inverse of frameRate: 48 played frames at 24 fps last 2 seconds. A rate of zero or less
    // is taken as 1, so they last 48.
    m_animation.setDuration(float(playedFrameCount()) / (fps > 0.f ? fps : 1.f));
    notifyChanged();
}

void KVideoMap::setRepeatCount(int32_t count)
{
    if (count == m_playbackCount)
        return;
    // The rate is read with the old count and applied with the new one, so the speed stays and the
    // length changes: if the played frames go from 48 to 96 at 24 fps, the duration goes from 2 to
    // 4 seconds.
    const float rate = frameRate();
    m_playbackCount = count;
    m_animation.setDuration(float(playedFrameCount()) / (rate > 0.f ? rate : 1.f));
    notifyChanged();
}

QStringList KVideoMap::selectFrames(QWidget *parent)
{
    QString filter = KImageInfo::imageFileTypesFilter();
    for (const QString &extension : videoExtensions())
        filter += QStringLiteral("*.%1;").arg(extension);
    KMaterialManager *manager = managerOf(this);
    const QStringList chosen = KFileDialog::getOpenFileNames(parent, tr("Select Frames"),
                                                             manager ? manager->libraryPath() : QString(), filter);
    if (chosen.isEmpty())
        return {};
    const auto videos = std::count_if(chosen.begin(), chosen.end(), &KVideoMap::isVideoFile);
    // Two videos, or a video among images, are refused. The empty result is the same as for a
    // cancelled dialog, so browseTextureFile leaves the old frames alone.
    if (videos > 1 || (videos == 1 && chosen.size() > 1)) {
        KMessageBox::information(parent, tr("Files format error"),
                                 tr("Solvane supports one video file or more image files."));
        return {};
    }
    if (videos == 0)
        return chosen;
    const VideoInformation video = ExtractFramesFromVideoDlg::getExtractedFiles(chosen.first(), parent);
    if (video.files.isEmpty())
        return {};
    if (video.duration > 0.0) {
        // The order matters: setFrameRate works with the frames the node still has, as the new
        // ones are stored later by the caller, so the duration it computes is provisional.
        // setDuration then puts in the video's own length. A video of 250 frames in 10 seconds
        // passes 25 and ends with a duration of 10.
        setFrameRate(float(double(video.frameCount) / video.duration));
        m_animation.setDuration(float(video.duration));
    }
    return video.files;
}

void KVideoMap::setFrames(const QStringList &paths)
{
    m_frames.clear();
    for (const QString &path : paths) {
        // Paths that start with a colon are Qt resources and are taken without a look at the disk;
        // other paths must exist or are dropped with a warning.
        if (path.startsWith(QLatin1Char(':')) || QFileInfo::exists(path))
            m_frames.append(path);
        else
            qWarning().noquote() << "Could not find " + path;
    }
    QVector<QPair<qint64, QString>> numbered;
    for (const QString &path : qAsConst(m_frames)) {
        const qint64 n = frameNumber(path);
        if (n < 0) {
            // One frame without a number gives up the sorting: the sizes then differ and the given
            // order stays.
            numbered.clear();
            break;
        }
        numbered.append({n, path});
    }
    if (numbered.size() == m_frames.size()) {
        // Sorting by value puts frame_2 before frame_10, which sorting by text would not. Frames
        // with equal numbers, such as a_1.png and b_1.png, keep their given order.
        std::stable_sort(numbered.begin(), numbered.end(),
                         [](const QPair<qint64, QString> &a, const QPair<qint64, QString> &b) { return a.first < b.first; });
        for (int i = 0; i < numbered.size(); ++i)
            m_frames[i] = numbered[i].second;
    }
    // This has to follow the sorting, since the first frame gives the image size, and come before
    // the aspect is updated from that image.
    readFirstFrame();
    m_mapping.updateAspectFromImage();
    m_mapping.setLockAspect(true);
    refreshNames();
}

void KVideoMap::setSingleFile(const QString &path) { setFrames({path}); }

bool KVideoMap::browseTextureFile()
{
    const QStringList files = selectFrames(nullptr);
    if (files.isEmpty())
        return false;
    setFrames(files);
    return true;
}

QString KVideoMap::frameFile(const QModelIndex &index) const
{
    // The row of a name is the index of its frame, because refreshNames adds one name for each
    // frame in the same order.
    const int row = index.isValid() ? index.row() : -1;
    return row >= 0 && row < m_frames.size() ? m_frames.at(row) : QString();
}

void KVideoMap::readFirstFrame()
{
    KMaterialManager *manager = managerOf(this);
    if (m_frames.isEmpty() || !manager)
        return;
    const KImageInfo info = manager->loadImageInfo(m_frames.first(), false);
    if (info.isValid()) {
        m_mapping.setImageSize(info.size());
        setTextureImage(info);
    }
}

void KVideoMap::refreshNames()
{
    QStringList names;
    for (const QString &path : qAsConst(m_frames))
        names.append(QFileInfo(path).fileName());
    m_frameNames->setStringList(names);
}

void KVideoMap::pullParameters()
{
    KShaderNode::pullParameters();
    ShaderEditHolder *holder = editHolder();
    if (!holder)
        return;
    // Assigned directly, not through setRepeatCount, which would also change the duration.
    if (holder->find("repeat_count"))
        m_playbackCount = engineInt("repeat_count");
    // A shader without a "frames" array ends with no frames; without a holder the return above
    // keeps the old ones.
    m_frames.clear();
    const vyrShader_edit_parm *list = holder->find("frames");
    if (list && list->type == kTextArray) {
        auto *const *texts = static_cast<char *const *>(list->block());
        // The engine's order is kept: paths are neither checked for existence nor sorted here, as
        // they are in setFrames.
        for (uint32_t i = 0; texts && i < list->block_count(); ++i)
            m_frames.append(engineFilePath(texts[i]));
    }
    refreshNames();
    readFirstFrame();
}

void KVideoMap::pushParameters()
{
    KShaderNode::pushParameters();
    ShaderEditHolder *holder = editHolder();
    vyrShader_edit_parm *list = holder ? holder->find("frames") : nullptr;
    // The array is resized to the list, so an empty list empties it and no old frames are left at
    // its end.
    if (list && list->type == kTextArray && resizeTextArray(*list, uint32_t(m_frames.size())))
        for (int i = 0; i < m_frames.size(); ++i)
            setTextElement(*list, uint32_t(i), m_frames.at(i).toUtf8().constData());
    if (holder && holder->find("repeat_count"))
        setEngineInt("repeat_count", m_playbackCount);
}

bool KVideoMap::syncFrom(KShaderNode *other)
{
    auto *video = dynamic_cast<KVideoMap *>(other);
    if (!video)
        return false;
    // Only the mapping is taken over; frames, timing and colours stay this node's own.
    m_mapping.copyFrom(video->m_mapping);
    if (KShaderGraph *g = graph())
        emit g->nodeChanged(id());
    return true;
}

void KVideoMap::copyValuesFrom(KShaderNode *other)
{
    auto *video = dynamic_cast<KVideoMap *>(other);
    if (!video)
        return;
    // The values are assigned one by one and the base class is not called, so a new member has to
    // be added here. The playback count bypasses setRepeatCount, which would rescale the duration
    // just copied with m_animation.
    m_mapping.copyFrom(video->m_mapping);
    m_animation.assign(video->m_animation);
    m_brightness = video->m_brightness;
    m_contrast = video->m_contrast;
    m_bumpHeight = video->m_bumpHeight;
    m_playbackCount = video->m_playbackCount;
    m_defaultColor = video->m_defaultColor;
    m_normalMap = video->m_normalMap;
    m_blendColor = video->m_blendColor;
    m_blendFrames = video->m_blendFrames;
    m_playbackMode = video->m_playbackMode;
    m_frames = video->m_frames;
    refreshNames();
    if (KShaderGraph *g = graph())
        emit g->nodeChanged(id());
}

} // namespace vyrMaterialGraph
