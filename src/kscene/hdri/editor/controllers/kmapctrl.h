// The editing facade over the map of one lighting environment: the current
// element (mirrored into a selection model over the element tree model),
// one element controller per element made on demand, and every change of
// the element tree and the background as an undo command on the scene's
// undo stack. It remembers the last brush of each background kind, so that
// switching the kind back brings the earlier brush with its settings.
// GUI thread only.
#pragma once

#include <QtCore/QHash>
#include <QtCore/QList>
#include <QtCore/QMetaType>
#include <QtCore/QModelIndex>
#include <QtCore/QObject>
#include <QtCore/QPointer>
#include <QtCore/QString>

#include <memory>
#include <string>

#include "kscene/hdri/hdrifwd.h"

class KImageCache;
class KUndoCommand;
class KUndoStack;
class QItemSelectionModel;
class QMimeData;

namespace vyr {
namespace hdri {

class ElementItemModel;
class KElementCtrl;

class KMapCtrl : public QObject {
    Q_OBJECT
public:
    explicit KMapCtrl(MapPtr map);
    ~KMapCtrl() override;

    void setUndoStack(KUndoStack *stack);
    KUndoStack *undoStack() const { return m_undoStack; }
    void setImageCache(KImageCache *cache) { m_imageCache = cache; }
    KImageCache *imageCache() const { return m_imageCache; }

    const MapPtr &map() const { return m_map; }
    GroupPtr root() const;
    BrushPtr background() const;
    ElementItemModel *itemModel() const { return m_itemModel; }
    QItemSelectionModel *selectionModel() const { return m_selectionModel; }
    ElementPtr currentElement() const { return m_current; }
    KElementCtrl *currentController();
    bool hasMultipleSelection() const;

    // The element's controller, made (and filed under its serial) when it
    // has none yet; null for a null element or an unknown kind.
    KElementCtrl *controller(const ConstElementPtr &element);
    KElementCtrl *controllerById(qint64 serial) const;
    KElementCtrl *controllerAt(const QModelIndex &index) const;

    // A null element means the background. An element the tree cannot show
    // changes nothing.
    void setCurrentElement(const ConstElementPtr &element);
    void selectBackground();
    // Where new elements go: the current group, the current pin's group,
    // else the root.
    GroupPtr insertionGroup() const;

    PinPtr addPin();
    PinPtr addGradientPin();
    PinPtr addCopyPin();
    PinPtr addImagePin(const QString &fileName);
    GroupPtr createGroup(const GroupPtr &parent);
    GroupPtr addGroup();
    // Adds an element made by the caller to the insertion group.
    void addElement(const DrawElementPtr &element);
    // "%1 #%2" with the first number above every live element's of the base.
    std::string uniqueName(const QString &base) const;
    int nextNameNumber(const QString &base) const;
    // A deep copy appended to the source's own group; null for null.
    DrawElementPtr duplicate(const DrawElementPtr &element);

    // Image pins for the dropped environments, textures and backplates, each
    // at the position and one undo step of its own; false when none.
    bool addDroppedImages(const QMimeData *data, float azimuth, float inclination);
    bool addDroppedImages(const QMimeData *data) { return addDroppedImages(data, 0, 0); }
    bool canDropImages(const QMimeData *data) const;
    bool canDropFiles(const QMimeData *data) const { return canDropImages(data); }
    bool dropFiles(const QMimeData *data) { return addDroppedImages(data); }

    // The selected groups and pins that no lock holds, as one undo step.
    void removeSelected();
    void removeElement(const DrawElementPtr &element);
    void moveCurrentUp();
    void moveCurrentDown();
    // The elements of the serials into target at index, as one undo step;
    // false when the target is locked or nothing could be moved.
    bool moveElements(const QList<qint64> &serials, int index, const GroupPtr &target);
    void toggleLock(const QModelIndex &index);

    BrushPtr useColorBackground();
    BrushPtr useGradientBackground();
    BrushPtr useSkyBackground();
    // Null, and nothing pushed, before any image brush was the background.
    BrushPtr useImageBackground();
    BrushPtr setBackgroundImage(const QString &fileName);
    // Background and root group replaced as one "Import Environment" step.
    void import(const BrushPtr &background, const GroupPtr &root);

    // Null is ignored; without an undo stack the command is applied at once
    // and deleted.
    void push(KUndoCommand *command);

    const std::shared_ptr<BrushColor> &lastColorBrush() const { return m_lastColorBrush; }
    const std::shared_ptr<BrushImage> &lastImageBrush() const { return m_lastImageBrush; }
    const std::shared_ptr<BrushGradient> &lastGradientBrush() const { return m_lastGradientBrush; }
    const std::shared_ptr<BrushSky> &lastSkyBrush() const { return m_lastSkyBrush; }

signals:
    void currentChanged(vyr::hdri::ConstElementPtr element);
    void selectionChanged();
    // Emitted on behalf of the map by the environment controller, which
    // observes the document.
    void elementChanged(vyr::hdri::ConstElementPtr element);
    void elementAdded(vyr::hdri::ConstDrawElementPtr element);
    void elementRemoved(vyr::hdri::ConstGroupPtr group, int index, vyr::hdri::ConstDrawElementPtr element);
    void backgroundReplaced(vyr::hdri::ConstBrushPtr newBackground);

private:
    void onCurrentIndexChanged();
    // Makes the element current again, or only selects its row again when
    // it still is.
    void reselect(const ConstElementPtr &element);
    KElementCtrl *createController(const ElementPtr &element);
    void rememberBackground(const BrushPtr &brush);
    PinPtr addNewPin(const BrushPtr &brush, int shape, int falloff, const QString &base);
    BrushPtr pushBackground(const BrushPtr &brush);

    MapPtr m_map;
    KImageCache *m_imageCache = nullptr;
    QPointer<KUndoStack> m_undoStack;
    ElementPtr m_current;
    ElementItemModel *m_itemModel = nullptr;
    QItemSelectionModel *m_selectionModel = nullptr;
    QHash<qint64, QPointer<KElementCtrl>> m_controllers;
    std::shared_ptr<BrushColor> m_lastColorBrush;
    std::shared_ptr<BrushImage> m_lastImageBrush;
    std::shared_ptr<BrushGradient> m_lastGradientBrush;
    std::shared_ptr<BrushSky> m_lastSkyBrush;
};

// Registers the element pointer types with Qt's meta-types (once).
void registerElementPointerTypes();

} // namespace hdri
} // namespace vyr

Q_DECLARE_METATYPE(vyr::hdri::ConstElementPtr)
Q_DECLARE_METATYPE(vyr::hdri::ConstDrawElementPtr)
Q_DECLARE_METATYPE(vyr::hdri::ConstGroupPtr)
Q_DECLARE_METATYPE(vyr::hdri::ConstBrushPtr)
