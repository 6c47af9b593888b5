// The video texture: a sequence of image files played one per frame
// through a 2D mapping. The user picks several images, ordered by the frame
// number in their names, or one video file whose frames are extracted into
// images first. The frame rate follows from the frame count, the playback
// count and the animation's duration.
#pragma once

#include <QtCore/QScopedPointer>
#include <QtCore/QStringList>
#include <QtCore/QStringListModel>

#include "kscene/materialgraph/core/animation/kanimationpars.h"
#include "kscene/materialgraph/core/graph/kshadernode.h"
#include "kscene/materialgraph/core/mapping/kmapping2d.h"
#include "vyrrender/math/vyrmath.h"

class QWidget;

namespace vyrMaterialGraph {

class KVideoMap : public KShaderNode {
public:
    KVideoMap(KShaderGraph *graph, const KShaderType *type);
    ~KVideoMap() override;
    static KShaderNode *create(KShaderGraph *graph, const KShaderType *type);

    // The extensions that make a chosen file a video, lower case.
    static const QStringList &videoExtensions();
    static bool isVideoFile(const QString &path);

    QString caption() const override;
    // The first frame's file; empty without frames.
    QString textureFile() const override { return m_frames.value(0); }
    // The dialog; several images become the frames, and so does one image
    // (a one-frame sequence). False when nothing was chosen.
    bool browseTextureFile() override;
    QSharedPointer<AnimationParsHandle> animationParameters() const override { return m_animation.shared(); }
    bool usesLengthUnits() const override;
    KMapping *mapping() const override { return &m_mapping; }
    KMapping2D &mapping2d() { return m_mapping; }
    KAnimationPars &animation() { return m_animation; }
    Checkpoint *makeCheckpoint() const override;
    bool initFromType(const ShaderNodeDescriptor &descriptor) override;
    void declareParameters() override;
    void pushParameters() override;
    void pullParameters() override;
    bool syncFrom(KShaderNode *other) override;
    void copyValuesFrom(KShaderNode *other) override;

    // The file dialog and the video check: the frame files, or empty when
    // nothing usable was chosen (a mix of videos and images is refused
    // with a message). One video is cut into frames first, and its timing
    // becomes the animation's.
    QStringList selectFrames(QWidget *parent);
    // The existing files (and resource paths) in frame-number order when
    // every name carries one, else as given.
    void setFrames(const QStringList &paths);
    // What the page does with exactly one chosen file: one frame.
    void setSingleFile(const QString &path);
    QStringList frames() const { return m_frames; }
    // The full path of the frame in that row; empty outside the list.
    QString frameFile(const QModelIndex &index) const;
    QStringListModel *frameListModel() const { return m_frameNames.data(); }

    float frameRate() const;
    void setFrameRate(float fps);
    int32_t repeatCount() const { return m_playbackCount; }
    void setRepeatCount(int32_t count);
    int playedFrameCount() const { return int(m_frames.size()) * m_playbackCount; }

private:
    class VideoCheckpoint;
    void readFirstFrame();
    void refreshNames();

    mutable KAnimationPars m_animation;
    mutable KMapping2D m_mapping;
    QStringList m_frames;
    QScopedPointer<QStringListModel> m_frameNames;
    float m_brightness = 1.f;
    float m_contrast = 1.f;
    float m_bumpHeight = 1.f;
    int32_t m_playbackCount = 1;
    int32_t m_playbackMode = 0;
    vyrColor m_defaultColor{0.f};
    bool m_normalMap = false;
    bool m_blendColor = false;
    bool m_blendFrames = false;
};

} // namespace vyrMaterialGraph
