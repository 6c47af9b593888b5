// The Materials dock: the open document's materials in a list and, below,
// the material panel of the one picked. The dock gives the document's
// material manager the graph editor's factory, the main window and the
// real-time view's tool host, so the panel's buttons reach the editor's
// windows and its tools the view. "Pick from View" picks the material of
// the product clicked next in the view. It follows the documents as they
// are opened and closed.
#pragma once

#include <memory>

#include <QtCore/QPointer>
#include <QtWidgets/QDockWidget>

#include "kscene/materialgraph/core/manager/kmaterialmanager.h"
#include "kscene/materialgraph/ui/editor/kmaterialeditorfactory.h"
#include "rtapi/values/vyrids.h"

class KImageClickController;
class QListWidget;
class QToolButton;
class QVBoxLayout;
struct KImageClickData;

namespace vyrMaterialGraph {
class KMaterialEditWidget;
}

namespace viewer {

class Scene;
class ViewerToolHost;

class MaterialsDock : public QDockWidget {
    Q_OBJECT
public:
    // The tool host may be null; it may go before the dock.
    MaterialsDock(Scene *scene, QWidget *mainWindow, ViewerToolHost *viewHost, QWidget *parent = nullptr);
    ~MaterialsDock() override;

    QListWidget *materialList() const { return m_list; }
    QToolButton *pickButton() const { return m_pick; }
    // Null while no document is open, and for a document opened while the
    // dock was hidden until the dock shows.
    vyrMaterialGraph::KMaterialEditWidget *editWidget() const;
    void setVisible(bool visible) override;
    // Picks the material as a click in the list does; false when it is not
    // listed.
    bool pickMaterial(vyr::MaterialId id);
    // The listed material the engine material belongs to (itself, or the
    // multi-material that holds it); invalid when none.
    vyr::MaterialId listedMaterialOf(vyr::MaterialId id) const;

private:
    void documentLoaded();
    void documentUnloaded();
    void fillMaterials();
    void materialPicked();
    void dropEditWidget();
    void makeEditWidget();
    void startPick();
    void productClicked(KImageClickData &click);

    Scene *m_scene;
    QPointer<QWidget> m_mainWindow;
    QPointer<ViewerToolHost> m_viewHost;
    QListWidget *m_list;
    QToolButton *m_pick;
    QPointer<KImageClickController> m_pickMode;
    QVBoxLayout *m_layout;
    vyrMaterialGraph::KMaterialEditorFactory m_factory;
    QPointer<vyrMaterialGraph::KMaterialManager> m_manager;
    QPointer<QWidget> m_editWidget;
    bool m_editPending = false;
};

} // namespace viewer
