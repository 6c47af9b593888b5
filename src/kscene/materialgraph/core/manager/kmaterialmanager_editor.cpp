// The material manager's services for the material editors: the graph
// window, the edit widgets and the texture drop dialog through the graph
// editor's factory, the type dialog, texture files and their information,
// the node clipboard, the texture-mapping tool and the notification action
// of the geometry shader queue.
#include <QtCore/QCoreApplication>
#include <QtCore/QDebug>
#include <QtCore/QFileInfo>
#include <QtGui/QCursor>
#include <QtWidgets/QDialog>
#include <QtWidgets/QWidget>

#include "kscene/materialgraph/core/editing/kgraphcopier.h"
#include "kscene/materialgraph/core/graph/kshadergraph.h"
#include "kscene/materialgraph/core/graph/kmapping.h"
#include "kscene/materialgraph/core/graph/kmaterialnode.h"
#include "kscene/materialgraph/core/manager/imaterialeditorservices.h"
#include "kscene/materialgraph/core/manager/kmaterialmanager.h"
#include "kscene/materialgraph/core/manager/kmovecontroller.h"
#include "kscene/manipulators/handles/kmanipulator.h"
#include "kscene/manipulators/handles/kmanipulatorfactory.h"
#include "kscene/materialgraph/core/types/kshadertypedialog.h"
#include "rtapi/api/vyrrt_api.h"
#include "rtapi/api/vyrrt_apilock.h"
#include "vyrcore/kglobaliconcache.h"
#include "vyrcore/kimagecache.h"
#include "vyrrender/scene/vyrmaterialflags.h"
#include "vyrrender/scene/vyrscene.h"
#include "vyrrender/scene/vyrscenebuild.h"
#include "vyrwidgets/dialogs/kfiledialog.h"
#include "vyrwidgets/basic/knotificationaction.h"

namespace vyrMaterialGraph {

namespace {

constexpr int32_t kMaterialsCategory = 1;

IGraphEditor *editorOf(IMaterialEditorFactory *factory, QWidget *window)
{
    return factory && window ? factory->graphEditor(window) : nullptr;
}

} // namespace

// ------------------------------------------------------------ graph window

void KMaterialManager::setMainWindow(QWidget *window) { m_mainWindow = window; }

QWidget *KMaterialManager::graphWindow() const { return m_graphWindow.data(); }

// The window is held weakly, so one that was destroyed in the meantime is made again here, while a
// living one only gets the new model.
IGraphEditor *KMaterialManager::showGraphWindow(const QPointer<IMaterialModel> &model)
{
    if (!m_editorFactory)
        return nullptr;
    if (!m_graphWindow)
        m_graphWindow = m_editorFactory->createGraphWindow(this, m_mainWindow.data());
    IGraphEditor *editor = editorOf(m_editorFactory, m_graphWindow.data());
    if (editor)
        editor->setMaterialModel(model);
    return editor;
}

void KMaterialManager::deleteGraphWindow()
{
    // The editor lets go of its model before the window is destroyed, and the destructor deletes
    // the graphs only afterwards.
    if (IGraphEditor *editor = editorOf(m_editorFactory, m_graphWindow.data()))
        editor->setMaterialModel(nullptr);
    delete m_graphWindow.data();
}

void KMaterialManager::closeGraphWindow()
{
    // Closing normally just hides a widget, and it is then reused. If closing deletes it, the weak
    // pointer turns null and the next showGraphWindow() makes another.
    if (m_graphWindow)
        m_graphWindow->close();
}

bool KMaterialManager::isGraphWindowVisible() const { return m_graphWindow && m_graphWindow->isVisible(); }

bool KMaterialManager::isShownInGraphWindow(vyr::MaterialId id) const
{
    // A closed window may still hold the model, so visibility is tested before the ids are
    // compared.
    if (!isGraphWindowVisible())
        return false;
    const IGraphEditor *editor = editorOf(m_editorFactory, m_graphWindow.data());
    const IMaterialModel *model = editor ? editor->materialModel() : nullptr;
    return model && model->materialId() == id;
}

// ------------------------------------------------------------ factories

QWidget *KMaterialManager::createMaterialEditWidget()
{
    return m_editorFactory ? m_editorFactory->createMaterialEditWidget(this) : nullptr;
}

QWidget *KMaterialManager::createMaterialTreeView(const QPointer<IMaterialModel> &model, QWidget *editWidget)
{
    // The cast gives null for a null model and for a model of another class, so both end without a
    // view.
    auto *graph = qobject_cast<KShaderGraph *>(model.data());
    if (!graph || !m_editorFactory)
        return nullptr;
    return m_editorFactory->createMaterialTreeView(graph, editWidget);
}

QObject *KMaterialManager::createMultiMaterialManager(QObject *parent)
{
    return m_editorFactory ? m_editorFactory->createMultiMaterialManager(this, parent) : nullptr;
}

QString KMaterialManager::selectShaderType(QWidget *parent)
{
    KShaderTypeDialog dialog(shaderTypeModel(), kMaterialsCategory, parent);
    if (dialog.exec() != QDialog::Accepted)
        return QString();
    return dialog.chosenType();
}

int KMaterialManager::dropTexture(vyr::MaterialId id, int part, const QString &file, const QVariant &passThrough,
                                  QWidget *parent)
{
    // Loads the graph if needed, and a part other than -1 becomes the graph's mapping part even if
    // the user then cancels.
    KShaderGraph *graph = graphOf(id, part);
    KMaterialNode *root = graph ? graph->rootNode() : nullptr;
    if (!root || !m_editorFactory)
        return 0;
    // Owned here despite its parent, so the dialog is destroyed on every way out. The chosen index
    // is therefore read while it still exists.
    const std::unique_ptr<QDialog> dialog(m_editorFactory->createTextureDropDialog(root, file, passThrough, parent));
    if (!dialog)
        return 0;
    // Placed slightly off the pointer: with the cursor at (200, 300) the dialog is moved to (210,
    // 310).
    dialog->move(QCursor::pos() + QPoint(10, 10));
    if (dialog->exec() != QDialog::Accepted)
        return 0;
    return m_editorFactory->chosenParameterIndex(dialog.get());
}

// ------------------------------------------------------------ texture files

void KMaterialManager::setImageCache(KImageCache *cache)
{
    // The same cache given again is connected once; one given before goes.
    if (m_imageCache)
        QObject::disconnect(m_imageCache, nullptr, this, nullptr);
    m_imageCache = cache;
    if (!cache)
        return;
    // Passing this as context ends the connection when the manager is destroyed. reloadTexture()
    // reads only the file name, so the id -1 and the empty variant merely fill the structure.
    QObject::connect(cache, &KImageCache::thumbnailDone, this, [this](const KImageInfo &info) {
        reloadTexture(TextureReload{info.fileName(), vyr::MaterialId(-1), QVariant()});
    });
}

KImageCache *KMaterialManager::imageCache() const { return m_imageCache.data(); }

KImageInfo KMaterialManager::loadImageInfo(const QString &file, bool reload)
{
    if (!m_imageCache)
        return KImageInfo();
    // Removed first, so that load() cannot answer from the entry the cache already has.
    if (reload)
        m_imageCache->remove(file);
    return m_imageCache->load(file);
}

QString KMaterialManager::imageFileFilter() { return KImageInfo::imageFileTypesFilter(); }

QString KMaterialManager::volumeFileFilter() { return KImageInfo::volumeFileTypesFilter(); }

// Serves both texture and volume dialogs, which therefore share one start folder. Picking
// /maps/wood/oak.png makes /maps/wood the start of the next dialog of either kind; a cancelled or
// failed choice leaves the folder as it was.
QString KMaterialManager::openFileDialog(QWidget *parent, const QString &filter)
{
    const QString title = QCoreApplication::translate("vyrMaterialGraph::KMaterialManager", "Open Texture");
    const QString file = KFileDialog::getOpenFileName(parent, title, m_libraryPath, filter);
    const QFileInfo info(file);
    if (file.isEmpty() || !info.exists())
        return QString();
    setLibraryPath(info.absolutePath());
    return file;
}

QString KMaterialManager::openTextureDialog(QWidget *parent) { return openFileDialog(parent, imageFileFilter()); }

QString KMaterialManager::openVolumeDialog(QWidget *parent) { return openFileDialog(parent, volumeFileFilter()); }

// ------------------------------------------------------------ clipboard

const QString &KMaterialManager::clipboardMaterialName()
{
    static const QString name = QStringLiteral("__clipboard__");
    return name;
}

// Follows the same build sequence as createMaterial(), but stops at once if the material cannot be
// begun. Without a shader the material is still ended and its id returned.
vyr::MaterialId KMaterialManager::createClipboardMaterial()
{
    vyrScene *s = scene();
    if (!s)
        return vyr::MaterialId();
    vyrRT_api_lock_unless_held lock(m_api);
    vyrScene_build *build = vyr_get_scene_api(s);
    if (!build || !build->material_begin(clipboardMaterialName().toUtf8().constData()))
        return vyr::MaterialId();
    // Flagged before it is added, so that no save ever holds it.
    build->material_flags(VYR_MATERIAL_METER_SCALED | VYR_MATERIAL_UNSAVED);
    if (build->shader_begin("vyr_constant")) {
        vyrShader *shader = build->shader_current();
        build->shader_end();
        if (shader)
            build->material_shader(0, shader);
    }
    // The material made here, not an older one of the same name.
    const vyrMaterial *m = build->material_end();
    return m ? vyr::MaterialId(int32_t(m->id)) : vyr::MaterialId();
}

void KMaterialManager::copyNodes(const QPointer<KShaderGraph> &source, const QList<NodeId> &nodes)
{
    // Runs on the first copy, and again if the clipboard graph has been deleted since, because
    // m_clipboard is a weak pointer.
    if (!m_clipboard) {
        m_clipboardMaterial = createClipboardMaterial();
        if (!m_clipboardMaterial.isValid()) {
            qDebug() << "Failed to create the clipboard material";
            return;
        }
        KShaderGraph *graph = graphOf(m_clipboardMaterial, -1);
        // A material that could not load has no graph to hold the nodes.
        if (!graph) {
            qDebug() << "Failed to load the graph of the clipboard material" << m_clipboardMaterial.value;
            // m_clipboard is still null at this point, so this deletes only the engine material
            // and resets the id; the next copy starts from the beginning.
            removeClipboard();
            return;
        }
        // Drops the connections graphOf() has just made, so clipboard nodes are not reported as
        // animations of the scene. This and the two settings below must come before any node is
        // put into the graph.
        graph->disconnect();
        graph->blockSignals(true);
        graph->setCommitEnabled(false);
        m_clipboard = graph;
    }
    // Each copy replaces the one before. It happens ahead of the source test, so copying from a
    // null source leaves the clipboard empty.
    m_clipboard->clear();
    if (!source)
        return;
    KGraphCopier copier(m_clipboard.data());
    copier.setSource(source.data());
    copier.copyNodes(nodes);
    copier.finish();
}

// The reverse of copyNodes(), with the clipboard as source and all its nodes selected. The
// clipboard is not cleared here, so the same nodes can be pasted again.
void KMaterialManager::pasteNodes(const QPointer<KShaderGraph> &target)
{
    if (!m_clipboard || !target)
        return;
    KGraphCopier copier(target.data());
    copier.setSource(m_clipboard.data());
    copier.copyNodes(m_clipboard->nodeIds());
    copier.finish();
}

KShaderGraph *KMaterialManager::clipboardGraph() const { return m_clipboard.data(); }

bool KMaterialManager::hasClipboardNodes() const { return m_clipboard && !m_clipboard->nodeIds().isEmpty(); }

void KMaterialManager::removeClipboard()
{
    // The entry is removed only while it still belongs to the clipboard graph. When both pointers
    // are null they compare equal too, which clears a dead entry.
    if (m_clipboardMaterial.isValid() && m_graphs.value(m_clipboardMaterial.value).data() == m_clipboard.data())
        m_graphs.remove(m_clipboardMaterial.value);
    // The graph goes before the engine material it edits. Deleting through the weak pointer also
    // turns m_clipboard null, which copyNodes() takes as the sign to build a new one.
    delete m_clipboard.data();
    if (m_clipboardMaterial.isValid() && m_api)
        m_api->material_delete(uint32_t(m_clipboardMaterial.value));
    m_clipboardMaterial = vyr::MaterialId();
}

// ------------------------------------------------------------ texture-mapping tool

KMoveController *KMaterialManager::textureMappingCtrl(KMapping *mapping)
{
    if (!mapping)
        return nullptr;
    // The manipulator is made once and kept for later mappings; only the move controller changes
    // from call to call.
    if (!m_manipulator) {
        // The real-time view makes the manipulators of its own scene.
        KManipulatorFactory *view = viewFactory();
        if (!view)
            return nullptr;
        // Without the graph editor's panel the manipulator has its own.
        KManipulatorController *panel = m_editorFactory ? m_editorFactory->createTextureMappingCtrl() : nullptr;
        m_manipulator = view->createTextureMappingManipulator(panel);
        // The view is remembered along with the factory, because the factory is a plain pointer
        // that may be used only while that view lives; releaseTextureMappingTool() checks this.
        m_manipulatorView = notificationWidget();
        m_manipulatorFactory = view;
        if (panel)
            m_editorFactory->setTextureMappingManipulator(panel, m_manipulator);
    }
    // Must come before the new controller is activated: finishing the old one switches the shared
    // manipulator off, which would otherwise undo the setActive(true) below.
    if (m_moveController)
        finishMoveController();
    KMoveController *controller = mapping->createMoveController(m_manipulator);
    // No controller for this mapping: the manipulator stays in place for the next call.
    if (!controller)
        return nullptr;
    m_moveController = controller;
    QObject::connect(controller, &KMoveController::done, this, &KMaterialManager::finishMoveController);
    m_manipulator->setActive(true);
    // Read back through the weak pointer, so the caller gets null if activation has already ended
    // the controller.
    return m_moveController.data();
}

// Takes two passes for a running controller. The first calls finish(true), whose done signal
// enters this method again; now isFinished() holds, so that inner pass lets the controller go and
// switches the manipulator off. The same inner pass runs alone when the controller finishes by
// itself.
void KMaterialManager::finishMoveController()
{
    if (m_moveController && !m_moveController->isFinished()) {
        // Its done() brings us back here.
        m_moveController->finish(true);
        // The nested call has done the rest by now.
        return;
    }
    if (m_moveController) {
        // Deferred because this usually runs inside the controller's own done signal, and the
        // sender must outlive its emission.
        m_moveController->deleteLater();
        m_moveController = nullptr;
    }
    if (m_manipulator)
        m_manipulator->setActive(false);
}

KMoveController *KMaterialManager::moveController() const { return m_moveController.data(); }

void KMaterialManager::releaseTextureMappingTool()
{
    // finishMoveController() sets m_moveController to null, so a second weak pointer is needed to
    // reach the object afterwards. It reads as null if the controller is already gone.
    const QPointer<KMoveController> controller = m_moveController;
    finishMoveController();
    // No event loop may follow the manager's end to run the deferred delete.
    delete controller.data();
    if (!m_manipulator)
        return;
    // If the view has been destroyed, its factory has gone with it and must not be called; then
    // only the manager's own share is dropped.
    if (m_manipulatorView && m_manipulatorFactory)
        m_manipulatorFactory->removeManipulator(m_manipulator);
    m_manipulator.reset();
    m_manipulatorFactory = nullptr;
}

// ------------------------------------------------------------ notification

QWidget *KMaterialManager::notificationWidget() const
{
    return m_notificationHost ? m_notificationHost->realtimeView() : nullptr;
}

// The host takes precedence over its view. A dynamic_cast of a null pointer gives null, so a
// missing host or view needs no test of its own.
KManipulatorFactory *KMaterialManager::viewFactory() const
{
    if (auto *factory = dynamic_cast<KManipulatorFactory *>(m_notificationHost))
        return factory;
    return dynamic_cast<KManipulatorFactory *>(notificationWidget());
}

void KMaterialManager::setNotificationBar(INotificationBarHost *host)
{
    m_notificationHost = host;
    if (!host)
        return;
    // Made once, with the manager as parent, and offered again to any later host.
    if (!m_notificationAction) {
        m_notificationAction = new KNotificationAction(
            KGlobalIconCache::getSvg(QStringLiteral(":ui/materialgraph/realtime_refresh_displacement")), QString(), this);
        m_notificationAction->setFlag(1);
        m_notificationAction->setVisible(false);
        // A click runs the queue's executeAll(), not just the marked materials.
        QObject::connect(m_notificationAction, &QAction::triggered, this, &KMaterialManager::executeAllGeometryShaders);
    }
    host->addNotificationAction(m_notificationAction);
    // Brings the action up to date at once, so materials marked before a host was set show up now.
    updateNotificationAction();
}

void KMaterialManager::updateNotificationAction()
{
    // Before the first host is set there is no action and nothing happens here; the queue keeps
    // its marks, and setNotificationBar() calls this again.
    if (m_notificationAction)
        m_notificationAction->setVisible(!m_geometryQueue.isEmpty());
}

} // namespace vyrMaterialGraph
