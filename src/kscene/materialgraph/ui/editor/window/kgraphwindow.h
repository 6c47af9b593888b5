// The "Material Graph" window: one material graph on the canvas, the node
// properties and the shader-type browser as docks tabbed on the right, the
// menus and the ribbon. The material manager makes one and keeps it; closing
// only hides it. Its geometry, dock state and folders live in the settings.
#pragma once

#include <QtCore/QPointer>
#include <QtWidgets/QMainWindow>

#include "kscene/materialgraph/core/graph/kshadergraph.h"
#include "kscene/materialgraph/core/manager/imaterialeditorservices.h"
#include "rtapi/values/vyrids.h"

class KDockWidget;
class QLineEdit;

namespace vyrMaterialGraph {

class KGraphScene;
class KGraphView;
class KMaterialEditWidget;
class KMaterialGraphToolBar;
class KMaterialManager;
class KShaderTypeWindow;
struct ShaderNodeDescriptor;

class KGraphWindow : public QMainWindow, public IGraphEditor {
    Q_OBJECT
public:
    // The largest side, in pixels, of a graph screenshot.
    static constexpr int kMaxScreenshotSide = 8192;

    KGraphWindow(KMaterialManager *manager, QWidget *parent = nullptr);
    ~KGraphWindow() override;

    // ---- IGraphEditor
    void editNode(NodeId id) override;
    void setMaterialModel(const QPointer<IMaterialModel> &model) override;
    IMaterialModel *materialModel() const override { return m_graph.data(); }
    void showEditor() override;
    void toggleEditor() override;

    void setGraph(KShaderGraph *graph);
    void detachGraph();
    KShaderGraph *graph() const { return m_graph.data(); }

    KGraphScene *scene() const { return m_scene; }
    KGraphView *view() const { return m_view; }
    KMaterialEditWidget *editWidget() const { return m_editWidget; }
    KDockWidget *propertiesDock() const { return m_propertiesDock; }
    KShaderTypeWindow *typeWindow() const { return m_typeWindow; }
    KMaterialGraphToolBar *ribbon() const { return m_ribbon; }
    QLineEdit *nameEdit() const { return m_nameEdit; }
    QAction *saveAction() const { return m_saveAction; }
    QAction *propertiesAction() const { return m_propertiesAction; }
    QAction *ribbonAction() const { return m_ribbonAction; }
    QAction *duplicateAction() const { return m_duplicateAction; }
    QAction *deleteAction() const { return m_deleteAction; }
    QAction *multiMaterialAction() const { return m_multiMaterialAction; }
    QString screenshotFolder() const { return m_screenshotFolder; }

    // The graph as a PNG with transparency; false (and a message) when it
    // could not be written. A name without suffix gets ".png".
    bool saveScreenshotTo(const QString &fileName);

public slots:
    void saveScreenshot();
    void newMeasuredPaint();

protected slots:
    void newNode();
    void newNodeFromType(const QString &name);
    void showNodeProperties(vyrMaterialGraph::NodeId nodeId);
    void saveMaterial();
    void newMaterial();
    void toggleProperties();
    void toggleTypeWindow();
    void toggleRibbon();
    void updateActionState();
    void addMaterialNode();
    void addTextureMapNode();
    void addColorAnimationNode();
    void addUtilityNode();
    void addGeometryNode();
    void stopPreview();
    void alignNodes();
    void undo();
    void redo();
    void toggleMultiMaterial();
    void executeGeometryShaders();

protected:
    void closeEvent(QCloseEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    void buildToolBar();
    void addNode(const QString &typeName);
    void onMaterialDeleted(vyr::MaterialId id);
    void onNodeShown(NodeId id);
    void renameMaterial();
    void refreshName();
    void fitGraph();

    KMaterialManager *m_manager;
    KShaderTypeWindow *m_typeWindow = nullptr;
    KDockWidget *m_propertiesDock = nullptr;
    KMaterialEditWidget *m_editWidget = nullptr;
    KGraphScene *m_scene = nullptr;
    KGraphView *m_view = nullptr;
    QPointer<KShaderGraph> m_graph;
    QLineEdit *m_nameEdit = nullptr;
    KMaterialGraphToolBar *m_ribbon = nullptr;
    QAction *m_saveAction = nullptr;
    QAction *m_propertiesAction = nullptr;
    QAction *m_typeWindowAction = nullptr;
    QAction *m_ribbonAction = nullptr;
    QAction *m_duplicateAction = nullptr;
    QAction *m_deleteAction = nullptr;
    QAction *m_multiMaterialAction = nullptr;
    QString m_screenshotFolder;
    bool m_propertiesVisible = true;
    bool m_typeListVisible = true;
    bool m_ribbonVisible = true;
};

} // namespace vyrMaterialGraph
