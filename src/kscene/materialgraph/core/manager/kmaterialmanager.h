// The material hub of one loaded scene: one graph per engine material that
// somebody asked for, made on demand from the engine and kept through a weak
// pointer; creating and copying engine materials; questions about materials
// (type, name, sub-materials, animation); feedback events for the graphs;
// the geometry-shader queue; the shader-type model and the settings nodes
// read. Lives on the GUI thread.
#pragma once

#include <memory>

#include <QtCore/QHash>
#include <QtCore/QPointer>
#include <QtCore/QSet>
#include <QtCore/QVariant>

#include "kscene/materialgraph/core/imaterialmanager.h"
#include "kscene/materialgraph/core/iprojectmaterialmodel.h"
#include "kscene/materialgraph/core/manager/geometryshaderqueue.h"
#include "vyrcore/kimageinfo.h"

class KImageCache;
class KManipulator;
class KManipulatorFactory;
class KNotificationAction;
class KUnitManager;
class QWidget;
class vyrRT_api;
struct vyrScene;

namespace vyrMaterialGraph {

class ICutawayContext;
class IObjectSelectionProvider;

class IGraphEditor;
class IMaterialEditorFactory;
class INotificationBarHost;
class KMapping;
class KMoveController;
class KShaderGraph;
class KShaderType;
class KShaderTypeModel;

class KMaterialManager : public IMaterialManager {
    Q_OBJECT
public:
    // Feedback event types the manager handles.
    static constexpr int32_t kSubMaterialSwitchEvent = 10002;
    static constexpr int32_t kGeometryShadersDoneEvent = 10006;

    explicit KMaterialManager(vyrRT_api *api);
    ~KMaterialManager() override;

    // ---- IMaterialManager
    vyr::MaterialId copyMaterial(vyr::MaterialId source, uint32_t flags, vyr::MaterialId rootSource,
                                 int32_t rootSelection) override;
    vyr::MaterialId copyMaterialDefault(vyr::MaterialId source, uint32_t flags) override;
    QString materialName(vyr::MaterialId id) const override;
    std::vector<vyr::MaterialId> subMaterials(vyr::MaterialId id) const override;
    bool renameMaterial(vyr::MaterialId id, const QString &name) override;
    void executeGeometryShaders(vyr::MaterialId id) override;
    void executeAllGeometryShaders() override;
    KUndoStack *undoStack() const override { return m_undoStack; }
    void setMaterialProvider(IProjectMaterialModel *provider) override { m_provider = provider; }
    IProjectMaterialModel *materialProvider() const { return m_provider; }
    QString materialTypeName(vyr::MaterialId id) const override;
    IMaterialModel *graph(vyr::MaterialId id, vyr::ObjectId part) override;
    void reloadTexture(const TextureReload &reload) override;

    // ---- own
    KShaderGraph *graphOf(vyr::MaterialId id, int part = -1);
    vyrRT_api *renderApi() const { return m_api; }
    vyrScene *scene() const;
    // The bounds of the engine object of that id, placed by its own
    // transform (the empty box, low above high, without geometry); false
    // when the scene has no such object.
    bool objectBounds(int objectId, double minimum[3], double maximum[3]) const;
    KShaderTypeModel *shaderTypeModel();
    const KShaderType *shaderType(const QString &engineName);
    // The type of the material's surface: from its graph when one is
    // loaded, else from the engine.
    const KShaderType *materialType(vyr::MaterialId id);
    const KShaderType *engineMaterialType(vyr::MaterialId id);
    // The id of the new material, also when the type could not be made
    // (the material then has no surface shader); -1 when it could not be
    // found afterwards.
    vyr::MaterialId createMaterial(const QString &typeName, const QString &materialName);
    bool isAnimated(vyr::MaterialId id) const;
    bool equalMaterials(IMaterialModel *a, IMaterialModel *b) const;
    void loadGraphs();
    void setUndoStack(KUndoStack *stack) { m_undoStack = stack; }
    void setUnitManager(KUnitManager *units) { m_units = units; }
    KUnitManager *unitManager() const { return m_units; }
    void setGlossMode(bool on) { m_glossMode = on; }
    bool glossMode() const { return m_glossMode; }
    void setUvMappingDefault(bool on) { m_uvMappingDefault = on; }
    bool uvMappingDefault() const { return m_uvMappingDefault; }
    void setLibraryPath(const QString &path) { m_libraryPath = path; }
    QString libraryPath() const { return m_libraryPath; }

    // ---- geometry shaders
    void markForGeometryShaders(vyr::MaterialId id);
    void executeMarkedGeometryShaders();
    bool geometryShadersBusy() const { return m_geometryQueue.isBusy(); }
    const QSet<int32_t> &markedForGeometryShaders() const { return m_geometryQueue.marked(); }
    GeometryShaderQueue &geometryShaderQueue() { return m_geometryQueue; }
    // Hands the engine's done event (10006) to the render thread, which
    // sends it back; false without a render session.
    static bool postGeometryShadersDone(vyrRT_api *api);

    // ---- editor services (kmaterialmanager_editor.cpp)
    // The graph editor's widgets come from its factory; without one the
    // factories below make nothing. Not owned.
    void setEditorFactory(IMaterialEditorFactory *factory) { m_editorFactory = factory; }
    IMaterialEditorFactory *editorFactory() const { return m_editorFactory; }
    void setMainWindow(QWidget *window);
    // The one graph window, made on first need, showing the model; null
    // without a factory.
    IGraphEditor *showGraphWindow(const QPointer<IMaterialModel> &model);
    void closeGraphWindow();
    bool isGraphWindowVisible() const;
    bool isShownInGraphWindow(vyr::MaterialId id) const;
    QWidget *graphWindow() const;
    QWidget *createMaterialEditWidget();
    QWidget *createMaterialTreeView(const QPointer<IMaterialModel> &model, QWidget *editWidget);
    QObject *createMultiMaterialManager(QObject *parent) override;
    // The engine name of the surface type the user picks; empty when
    // cancelled.
    QString selectShaderType(QWidget *parent);
    // The root parameter the user picks for a texture dropped on the
    // material; 0 when cancelled or without graph, root or factory.
    int dropTexture(vyr::MaterialId id, int part, const QString &file, const QVariant &passThrough,
                    QWidget *parent);

    // Texture files: the cache's thumbnails come back to the nodes that
    // show their file. Not owned.
    void setImageCache(KImageCache *cache);
    KImageCache *imageCache() const;
    // With `reload` the cache reads the file again; empty information
    // without a cache.
    KImageInfo loadImageInfo(const QString &file, bool reload);
    static QString imageFileFilter();
    static QString volumeFileFilter();
    // A file the user picks in the texture folder, which then becomes the
    // file's folder; empty when cancelled or when the file does not exist.
    QString openTextureDialog(QWidget *parent);
    QString openVolumeDialog(QWidget *parent);

    // The texture-mapping tool in the real-time view: a move controller of
    // the mapping on the one manipulator, made on first use; a running one
    // is finished (accepted) first. Null without a real-time view that
    // makes manipulators; without the graph editor's panel the manipulator
    // shows its own.
    KMoveController *textureMappingCtrl(KMapping *mapping);
    // Finishes the running controller as accepted; once it is done it is
    // deleted and the manipulator put away.
    void finishMoveController();
    KMoveController *moveController() const;
    KManipulator *textureMappingManipulator() const { return m_manipulator.get(); }

    // The node clipboard shared by every graph view. Its graph edits the
    // engine material "__clipboard__", which no save, material list or
    // commit sees and which goes with the manager.
    static const QString &clipboardMaterialName();
    void copyNodes(const QPointer<KShaderGraph> &source, const QList<NodeId> &nodes);
    void pasteNodes(const QPointer<KShaderGraph> &target);
    bool hasClipboardNodes() const;
    KShaderGraph *clipboardGraph() const;
    vyr::MaterialId clipboardMaterialId() const { return m_clipboardMaterial; }

    // The host's cutaway context and object selection; null until set,
    // not owned.
    void setCutawayContext(ICutawayContext *context) { m_cutawayContext = context; }
    ICutawayContext *cutawayContext() const { return m_cutawayContext; }
    void setSelectionProvider(IObjectSelectionProvider *provider) { m_selectionProvider = provider; }
    IObjectSelectionProvider *selectionProvider() const { return m_selectionProvider; }

    // The real-time view of the notification bar host; null without one.
    QWidget *notificationWidget() const;
    // What makes manipulators and click modes in that view: the host
    // itself when it is a factory, else its view; null without either.
    KManipulatorFactory *viewFactory() const;
    void setNotificationBar(INotificationBarHost *host);
    // Shown exactly while materials wait for their geometry shaders.
    void updateNotificationAction();
    KNotificationAction *notificationAction() const { return m_notificationAction; }

protected:
    void customEvent(QEvent *event) override;

private slots:
    void filterNodeChanged(vyrMaterialGraph::NodeId nodeId);
    void filterNodeCreated(vyrMaterialGraph::NodeId nodeId);
    void filterNodeDeleted(vyrMaterialGraph::NodeId nodeId);

private:
    ICutawayContext *m_cutawayContext = nullptr;
    IObjectSelectionProvider *m_selectionProvider = nullptr;
    void filter(NodeId id, void (IMaterialManager::*signal)(vyr::MaterialId, NodeId));
    bool isAnimated(vyr::MaterialId id, QSet<int32_t> &visited) const;
    vyr::MaterialId createClipboardMaterial();
    void removeClipboard();
    void deleteGraphWindow();
    QString openFileDialog(QWidget *parent, const QString &filter);
    void releaseTextureMappingTool();

    vyrRT_api *m_api;
    std::unique_ptr<KShaderTypeModel> m_types;
    KUndoStack *m_undoStack = nullptr;
    KUnitManager *m_units = nullptr;
    IProjectMaterialModel *m_provider = nullptr;
    QString m_libraryPath;
    bool m_glossMode = false;
    bool m_uvMappingDefault = false;
    QHash<int32_t, QPointer<KShaderGraph>> m_graphs;
    GeometryShaderQueue m_geometryQueue;
    IMaterialEditorFactory *m_editorFactory = nullptr;
    QPointer<QWidget> m_mainWindow;
    QPointer<QWidget> m_graphWindow;
    QPointer<KShaderGraph> m_clipboard;
    vyr::MaterialId m_clipboardMaterial;
    INotificationBarHost *m_notificationHost = nullptr;
    KNotificationAction *m_notificationAction = nullptr;
    QPointer<KImageCache> m_imageCache;
    std::shared_ptr<KManipulator> m_manipulator;
    // The view whose scene shows the manipulator, and the factory that
    // made it, which lives as long as that view.
    QPointer<QWidget> m_manipulatorView;
    KManipulatorFactory *m_manipulatorFactory = nullptr;
    QPointer<KMoveController> m_moveController;
};

// The viewer scene's factory: a manager over the scene's render facade.
IMaterialManager *createMaterialManager(vyrRT_api *api);

} // namespace vyrMaterialGraph
