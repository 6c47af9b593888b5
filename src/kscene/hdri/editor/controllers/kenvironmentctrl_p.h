// The private part of the environment controller: the document's observer
// and the state the controller keeps. Shared by the controller and its file
// operations.
#pragma once

#include <QtCore/QPointer>

#include <memory>
#include <string>

#include "kscene/hdri/editor/controllers/kenvironmentctrl.h"
#include "kscene/hdri/observer.h"
#include "vyrcore/kundostack.h"

namespace vyr {
namespace hdri {

class KEnvironmentCtrl::Private : public Observer {
public:
    Private(KEnvironmentCtrl *owner, EnvironmentPtr environment, std::shared_ptr<EnvironmentApi> api);
    ~Private() override;

    void elementChanged(ConstElementPtr element) override;
    void elementAdded(ConstDrawElementPtr element) override;
    void elementRemoved(ConstGroupPtr group, int index, ConstDrawElementPtr element) override;
    void backgroundReplaced(ConstBrushPtr newBackground) override;
    void environmentChanged() override;

    // Every undoable setter but the lock ends here: nothing while locked.
    bool push(KUndoCommand *command);
    void setLocked(bool locked);
    bool importEnvironmentFile(const std::string &file);
    void loadBackplateThumbnail();

    QPointer<KEnvironmentCtrl> owner;
    QPointer<KUndoStack> undoStack;
    KImageCache *imageCache = nullptr;
    std::weak_ptr<EnvironmentApi> api;
    EnvironmentImagePtr paintedImage;
    QImage displayImage;
    QPixmap backplateThumbnail;
    QSize backplateSize;
    EnvironmentPtr environment;
    KMapCtrl *mapCtrl = nullptr;

private:
    void reportBelow(const Group &group);
};

} // namespace hdri
} // namespace vyr
