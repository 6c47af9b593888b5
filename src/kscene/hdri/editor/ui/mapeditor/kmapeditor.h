// The map editor of the environment page: the element tree of the shown
// environment's map, the actions that add, delete, move, lock and shape
// elements (found by their object names, "map.addPin" and the like), and
// the properties panel of the current element. Every edit goes through the
// map controller or the element's controller, one undo step each.
#pragma once

#include <QtCore/QPointer>
#include <QtWidgets/QWidget>

#include <memory>

#include "kscene/hdri/hdrifwd.h"

class KImageClickController;
class KMouseAction;
class KToolBar;
class KTreeItemDelegate;
class KTreeView;
struct KImageClickData;
class QAction;
class QActionGroup;
class QTreeView;

namespace vyr {
namespace hdri {

class KElementCtrl;
class KMapCtrl;

class KMapEditor : public QWidget {
    Q_OBJECT
public:
    explicit KMapEditor(QWidget *parent = nullptr);
    ~KMapEditor() override;

    // Null disables the editor.
    void setMapCtrl(KMapCtrl *controller);
    KMapCtrl *mapCtrl() const;
    // A tool button for the action at the end of the toolbar.
    void addToolBarAction(QAction *action);
    // The action of that object name; null when none.
    QAction *action(const QString &name) const;
    QTreeView *tree() const;
    QWidget *propertiesWidget() const { return m_properties; }

    // The real-time view's click mode that aims pins; null turns it off.
    void setClickController(KImageClickController *controller);
    KImageClickController *clickController() const;
    bool isHighlightModeOn() const;
    // "env.setHighlight" (a plain click) and "env.cloneHighlight" (Ctrl and
    // click); the click is matched against them as they are at the time.
    KMouseAction *setHighlightMouseAction() const { return m_setHighlightMouse.get(); }
    KMouseAction *addHighlightMouseAction() const { return m_addHighlightMouse.get(); }

public slots:
    void showElement(const vyr::hdri::ConstElementPtr &element);
    void updateActions();
    void toggleHighlightMode();
    // A click on the product while the mode is on: aims the current
    // element, or with the add shortcut a new pin (a copy of the current
    // one when that is a pin).
    void onHighlightClick(KImageClickData &click);
    // The menu of the row at the point (tree coordinates): the element's
    // own entries, Rename and, where it takes one, Set Highlight.
    void showContextMenu(const QPoint &point);
    // A click on a row's lock mark toggles that element's lock.
    void onItemClicked(const QModelIndex &index);

private:
    QAction *makeAction(const QString &text, const char *name, bool checkable);
    void clearProperties();
    void onSelectionChanged();
    // The add actions end with the new pin current.
    void added(const ElementPtr &element);
    void setShape(int shape);

    QPointer<KMapCtrl> m_mapCtrl;
    QPointer<KElementCtrl> m_shown;
    KTreeView *m_tree = nullptr;
    KTreeItemDelegate *m_delegate = nullptr;
    KToolBar *m_toolBar = nullptr;
    QWidget *m_container = nullptr;
    QPointer<QWidget> m_properties;
    QActionGroup *m_shapeGroup = nullptr;
    QAction *m_addPin = nullptr, *m_addGradientPin = nullptr, *m_addImagePin = nullptr, *m_addCopyPin = nullptr;
    QAction *m_toggleLock = nullptr, *m_setHighlight = nullptr, *m_deletePin = nullptr, *m_pinUp = nullptr;
    QAction *m_pinDown = nullptr, *m_setCircle = nullptr, *m_setRectangle = nullptr, *m_toggleHalf = nullptr;
    QAction *m_addGroup = nullptr;
    QPointer<KImageClickController> m_clickController;
    std::unique_ptr<KMouseAction> m_setHighlightMouse;
    std::unique_ptr<KMouseAction> m_addHighlightMouse;
};

} // namespace hdri
} // namespace vyr
