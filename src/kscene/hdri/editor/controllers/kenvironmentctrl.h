// The editing front of one lighting environment: every edit of its
// settings is an undoable state command on the scene's undo stack (merging
// while a value is dragged; refused while the environment is locked); it
// observes the document and reports its changes as signals, owns the map
// controller of the environment's map, keeps the painted image the engine
// delivers with a display copy of it, and offers the environment-level file
// operations. GUI thread only.
#pragma once

#include <QtCore/QObject>
#include <QtCore/QSize>
#include <QtCore/QString>
#include <QtGui/QImage>
#include <QtGui/QPixmap>

#include <memory>
#include <string>

#include "kscene/hdri/environment.h"
#include "kscene/hdri/environmentid.h"
#include "kscene/hdri/hdrifwd.h"
#include "kscene/hdri/ipainter.h"

class KColor;
class KImageCache;
class KUndoStack;
class QWidget;

namespace vyr {
namespace hdri {

class HdzFile;
class KMapCtrl;

class KEnvironmentCtrl : public QObject {
    Q_OBJECT
public:
    // The display image is at most this size.
    static constexpr int kDisplayWidth = 1024;
    static constexpr int kDisplayHeight = 512;
    // The backplate thumbnail fits this square.
    static constexpr int kBackplateThumbnailSide = 224;

    // Becomes the environment's observer; an environment without a map gets
    // one whose background is an image brush of its map name.
    KEnvironmentCtrl(EnvironmentPtr environment, std::shared_ptr<EnvironmentApi> api);
    ~KEnvironmentCtrl() override;

    void setUndoStack(KUndoStack *stack);
    KUndoStack *undoStack() const;
    void setImageCache(KImageCache *cache);
    KImageCache *imageCache() const;
    // The mark that a studio uses the environment; no undo, no report.
    void setStudioEnvironment(bool studio);

    EnvironmentId id() const;
    // The document's name, or "Environment" when it has none.
    QString name() const;
    EnvironmentPtr environment() const;
    KMapCtrl *mapCtrl() const;
    bool isValid() const;
    bool isLocked() const;
    bool isStudioEnvironment() const;
    bool isPlainImage() const;
    // The map's and the backplate's file names as the file search finds
    // them, else as stored.
    QString mapFileName() const;
    bool hasBackplate() const;
    QString backplateFileName() const;
    QPixmap backplateThumbnail();
    QSize backplateSize();
    float rotation() const;
    float height() const;
    float size() const;
    float groundSize() const;

    // Undoable setters: an equal value, a value that is not a finite number
    // or a locked environment builds no command.
    void setGain(float gain);
    void setGamma(float gamma);
    void setRotation(float degrees);
    void setHeight(float height);
    void setSize(float metres);
    void setGroundShadows(bool on);
    void setOcclusionShadows(bool on);
    void setGroundShadowColor(const KColor &color);
    void setGroundReflection(bool on);
    void setGroundFlatten(bool on);
    void setGroundSize(float metres);
    // A backplate background without a backplate is refused.
    void setBackgroundType(BackgroundType type);
    void setBackgroundColor(const KColor &color);
    // An empty name clears the backplate and shows the lighting environment.
    void setBackplate(const QString &file);
    void setBackplateAdjust(bool on);
    void setName(const QString &name);

    // A drag step: the change reaches the engine at once.
    void setRotationInteractive(float degrees);
    void rotateBy(float delta);
    void resetRotation();
    // Nothing for a factor of zero or less, or of exactly 1.
    void scaleGain(float factor);
    void toggleGroundFlatten();

    // Applied while locked: it is the way out of the lock.
    void setLocked(bool locked);
    // True while the environment stays locked: asks the user whether to
    // unlock it first.
    bool checkLocked(QWidget *parent);

    // The file operations.
    // An image or environment file as the map, as one undo step.
    bool setLightingEnvironment(const QString &file);
    // The file's pins, groups and background as one "Import Environment".
    void importHdz(const HdzFile &file);
    // The painted map as Radiance (.hdr), OpenEXR (.exr) or .hdz, by the
    // path's suffix; false, writing nothing, for any other suffix.
    bool saveImage(const QString &path);
    // The environment as an engine environment file with a preview.
    bool saveEnvironmentFile(const QString &path);

    // Shared, not copied; drops the display copy.
    void setPaintedImage(EnvironmentImagePtr image);
    const EnvironmentImagePtr &paintedImage() const;
    // At most 1024 x 512, nearest samples, square-root encoded; null
    // without a painted image. Built once per painted image.
    QImage image();
    // True when a painted image is held; otherwise asks the engine for one,
    // which arrives later through setPaintedImage.
    bool requestPainting();
    void requestRepaint();
    void requestFullUpdate();
    void markBackplateChanged();
    void markMapChanged();

signals:
    void changed(bool interactive);
    void backplateChanged(QString name, QSize size);
    void imageChanged();

private:
    class Private;
    std::unique_ptr<Private> d;
};

} // namespace hdri
} // namespace vyr
