// The controller of one environment on the GUI thread: it observes the
// document, reports its changes as signals and keeps the painted preview
// the engine sent for it.
#pragma once

#include <QtCore/QObject>
#include <QtCore/QSize>
#include <QtCore/QString>
#include <QtGui/QImage>

#include <memory>

#include "kscene/hdri/environmentid.h"
#include "kscene/hdri/hdrifwd.h"
#include "kscene/hdri/ipainter.h"
#include "kscene/hdri/observer.h"

class KImageCache;
class KUndoStack;

namespace vyr {
namespace hdri {

class KEnvironmentCtrl : public QObject, public Observer {
    Q_OBJECT
public:
    // Becomes the environment's observer; an environment without a map gets
    // one whose background is an image brush of its map name.
    KEnvironmentCtrl(EnvironmentPtr environment, std::shared_ptr<EnvironmentApi> api);
    ~KEnvironmentCtrl() override;

    EnvironmentId id() const;
    const EnvironmentPtr &environment() const { return m_environment; }
    void setUndoStack(KUndoStack *stack) { m_undoStack = stack; }
    KUndoStack *undoStack() const { return m_undoStack; }
    void setImageCache(KImageCache *cache) { m_imageCache = cache; }
    KImageCache *imageCache() const { return m_imageCache; }

    void setPaintedImage(EnvironmentImagePtr image);
    const EnvironmentImagePtr &paintedImage() const { return m_image; }
    // The painted image for display (8-bit, clamped); null without one.
    QImage displayImage();
    // True when a painted image is held; otherwise asks the engine for a
    // preview, which arrives later.
    bool requestPainting();

    // ---- Observer
    void elementChanged(ConstElementPtr element) override;
    void elementAdded(ConstDrawElementPtr element) override;
    void elementRemoved(ConstGroupPtr group, int index, ConstDrawElementPtr element) override;
    void backgroundReplaced(ConstBrushPtr newBackground) override;
    void environmentChanged() override;

signals:
    void changed(bool interactive);
    void backplateChanged(QString name, QSize size);
    void imageChanged();

private:
    EnvironmentPtr m_environment;
    std::weak_ptr<EnvironmentApi> m_api;
    KUndoStack *m_undoStack = nullptr;
    KImageCache *m_imageCache = nullptr;
    EnvironmentImagePtr m_image;
    QImage m_display;
    std::string m_backplate;
};

} // namespace hdri
} // namespace vyr
