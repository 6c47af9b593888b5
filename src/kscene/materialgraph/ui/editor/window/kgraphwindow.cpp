/*
 * Runs the editor window for one graph at a time: a canvas in the centre, docks for node
 * properties and shader types, menus and a ribbon. setGraph hands a graph to the canvas, the
 * property panel and the name field, and detachGraph takes it away and hides the window. Since the
 * window outlives its graphs, slots that use the graph check for it first. Menu, ribbon and
 * type-dock actions create nodes in the graph, and signals from the canvas and panel keep the
 * docks and action states in step. Layout and dock visibility are read in the constructor and
 * written in the destructor.
 */
#include "kscene/materialgraph/ui/editor/window/kgraphwindow.h"

#include <QtCore/QDir>
#include <QtCore/QFileInfo>
#include <QtCore/QStandardPaths>
#include <QtCore/QTimer>
#include <QtGui/QCloseEvent>
#include <QtGui/QImage>
#include <QtGui/QPainter>
#include <QtWidgets/QAction>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QMenu>
#include <QtWidgets/QMenuBar>
#include <QtWidgets/QToolButton>

#include "kscene/materialgraph/core/graph/kmaterialnode.h"
#include "kscene/materialgraph/core/graph/kshadernode.h"
#include "kscene/materialgraph/core/graph/shadernodedescriptor.h"
#include "kscene/materialgraph/core/manager/kmaterialmanager.h"
#include "kscene/materialgraph/core/types/kshadertype.h"
#include "kscene/materialgraph/core/types/kshadertypemodel.h"
#include "kscene/materialgraph/core/types/ktypemenubuilder.h"
#include "kscene/materialgraph/ui/editor/canvas/kgraphscene.h"
#include "kscene/materialgraph/ui/editor/canvas/kgraphview.h"
#include "kscene/materialgraph/ui/editor/materialedit/kmaterialeditwidget.h"
#include "kscene/materialgraph/ui/editor/measured/knodefrommeasured.h"
#include "kscene/materialgraph/ui/editor/types/kshadertypewindow.h"
#include "kscene/materialgraph/ui/editor/window/kmaterialgraphtoolbar.h"
#include "vyrcore/kglobaliconcache.h"
#include "vyrcore/ksettings.h"
#include "vyrcore/kundostack.h"
#include "vyrrender/core/vyrsavefile.h"
#include "vyrwidgets/basic/kaction.h"
#include "vyrwidgets/basic/kshortcut.h"
#include "vyrwidgets/dialogs/kfiledialog.h"
#include "vyrwidgets/dialogs/kmessagebox.h"
#include "vyrwidgets/panels/kdockwidget.h"

namespace vyrMaterialGraph {

namespace {

const QString kGroup = QStringLiteral("ui.matgraph");
const QString kGeometryKey = QStringLiteral("GraphWindow.geometry");
const QString kStateKey = QStringLiteral("GraphWindow.state");
const QString kPropertiesKey = QStringLiteral("GraphWindow.properties.visible");
const QString kTypeListKey = QStringLiteral("GraphWindow.typelist.visible");
const QString kRibbonKey = QStringLiteral("GraphWindow.ribbon.visible");
const QString kScreenshotKey = QStringLiteral("GraphWindow.screenshot_dir");

QIcon svg(const char *path) { return KGlobalIconCache::getSvg(QLatin1String(path)); }

} // namespace

// The manager may be null: the type dock then gets no model, the Nodes menu stays empty, and undo
// and redo do nothing.
KGraphWindow::KGraphWindow(KMaterialManager *manager, QWidget *parent) : QMainWindow(parent), m_manager(manager)
{
    setWindowTitle(tr("Material Graph"));
    setObjectName(QStringLiteral("materialGraphWindow"));
    setContextMenuPolicy(Qt::NoContextMenu);
    m_typeWindow = new KShaderTypeWindow(manager ? manager->shaderTypeModel() : nullptr, this);
    m_editWidget = new KMaterialEditWidget(true, manager);
    m_editWidget->setContentsMargins(10, 10, 10, 10);
    m_propertiesDock = new KDockWidget(tr("Node Properties"), QStringLiteral("MaterialPropertiesDock"), false, this);
    m_propertiesDock->setWidget(m_editWidget);
    m_propertiesDock->setAllowedAreas(Qt::LeftDockWidgetArea | Qt::RightDockWidgetArea);
    m_propertiesDock->resize(300, 1);
    m_propertiesDock->setMinimumWidth(310);
    addDockWidget(Qt::RightDockWidgetArea, m_typeWindow);
    addDockWidget(Qt::RightDockWidgetArea, m_propertiesDock);
    // The two docks share one tabbed area, so showing one does not bring it to the front; the code
    // that shows a dock also raises it.
    tabifyDockWidget(m_propertiesDock, m_typeWindow);
    m_typeWindow->resize(400, 600);
    m_propertiesDock->resize(400, 600);
    m_scene = new KGraphScene(this);
    m_view = new KGraphView(m_scene);
    m_view->setObjectName(QStringLiteral("graphWindowView"));
    setCentralWidget(m_view);
    m_nameEdit = new QLineEdit;
    m_nameEdit->setObjectName(QStringLiteral("graphWindowNameEdit"));
    // Needs the scene, the view and the name field, which it wires into the menus and the ribbon.
    // It must also run before the connections below, because updateActionState uses the actions
    // made here.
    buildToolBar();

    if (manager)
        connect(manager, &IMaterialManager::materialDeleted, this, &KGraphWindow::onMaterialDeleted);
    connect(m_scene, &KGraphScene::editNode, this, &KGraphWindow::showNodeProperties);
    connect(m_scene, &QGraphicsScene::selectionChanged, this, &KGraphWindow::updateActionState);
    connect(m_propertiesDock, &QDockWidget::visibilityChanged, this, &KGraphWindow::updateActionState);
    connect(m_editWidget, &KMaterialEditWidget::nodeChanged, this, &KGraphWindow::onNodeShown);
    connect(m_typeWindow, &QDockWidget::visibilityChanged, this, &KGraphWindow::updateActionState);
    connect(m_typeWindow, &KShaderTypeWindow::shaderTypeDoubleClicked, this, &KGraphWindow::newNodeFromType);
    // editingFinished comes on Enter and also when the field loses focus, so leaving the field is
    // enough to rename.
    connect(m_nameEdit, &QLineEdit::editingFinished, this, &KGraphWindow::renameMaterial);
    connect(new KShortcut(QString(), QStringLiteral("gen.aUndo"), QKeySequence::Undo, this), &KShortcut::activated,
            this, &KGraphWindow::undo);
    connect(new KShortcut(QString(), QStringLiteral("gen.bRedo"), QKeySequence::Redo, this), &KShortcut::activated,
            this, &KGraphWindow::redo);

    // A fallback size for the first run; stored geometry replaces it.
    resize(1000, 600);
    const KSettings settings(kGroup);
    const QVariant geometry = settings.value(kGeometryKey);
    if (geometry.isValid())
        restoreGeometry(geometry.toByteArray());
    // restoreState finds docks and toolbars by object name, so they must have been created and
    // named before this point.
    const QVariant state = settings.value(kStateKey);
    if (state.isValid())
        restoreState(state.toByteArray(), 0);
    m_propertiesVisible = settings.value(kPropertiesKey, true).toBool();
    m_typeListVisible = settings.value(kTypeListKey, true).toBool();
    m_ribbonVisible = settings.value(kRibbonKey, true).toBool();
    m_screenshotFolder = settings.value(kScreenshotKey, QString()).toString();
    // With no stored folder, screenshots start out on the desktop.
    if (m_screenshotFolder.isEmpty())
        m_screenshotFolder = QStandardPaths::writableLocation(QStandardPaths::DesktopLocation);

    // restoreState may have shown the docks. They stay hidden until showEvent applies the two
    // flags read above, which this hiding does not change.
    m_typeWindow->setVisible(false);
    m_propertiesDock->setVisible(false);
    m_ribbonAction->setChecked(m_ribbonVisible);
    m_ribbon->setVisible(m_ribbonVisible);
    // Keeps the menu bar inside the window on platforms such as macOS that would otherwise move it
    // to the system's bar.
    for (QMenuBar *bar : findChildren<QMenuBar *>())
        bar->setNativeMenuBar(false);
    updateActionState();
}

KGraphWindow::~KGraphWindow()
{
    // The scene and docks can still emit selectionChanged or visibilityChanged while they are torn
    // down, and updateActionState would then read objects that are already gone.
    disconnect(m_scene, nullptr, this, nullptr);
    disconnect(m_propertiesDock, nullptr, this, nullptr);
    disconnect(m_typeWindow, nullptr, this, nullptr);
    // Closing moves the focus: the name field's focus-out would rename
    // through a half-destroyed window.
    if (m_nameEdit)
        disconnect(m_nameEdit, nullptr, this, nullptr);
    // Only a visible window has docks worth asking. When it is hidden, hideEvent has already
    // stored the flags and hidden both docks, so asking them now would save false for both.
    if (isVisible()) {
        m_propertiesVisible = m_propertiesDock->isVisible();
        m_typeListVisible = m_typeWindow->isVisible();
    }
    KSettings settings(kGroup);
    settings.setValue(kGeometryKey, saveGeometry(), QString());
    // The version 0 must match the one given to restoreState, which otherwise rejects the stored
    // state.
    settings.setValue(kStateKey, saveState(0), QString());
    settings.setValue(kPropertiesKey, m_propertiesVisible, QString());
    settings.setValue(kTypeListKey, m_typeListVisible, QString());
    settings.setValue(kRibbonKey, m_ribbonVisible, QString());
    settings.setValue(kScreenshotKey, m_screenshotFolder, QString());
}

// Fills the menu bar and the ribbon. Several actions are made once for a menu and put on the
// ribbon again, so their enabled and checked states agree in both places.
void KGraphWindow::buildToolBar()
{
    // The scene's shortcuts work anywhere in the window.
    for (QAction *action : m_scene->findChildren<QAction *>())
        addAction(action);

    QMenu *material = menuBar()->addMenu(tr("&Material"));
    material->addAction(tr("New"), this, &KGraphWindow::newMaterial);
    material->addAction(tr("New Measured Paint"), this, &KGraphWindow::newMeasuredPaint);
    m_saveAction = new QAction(svg(":ui/project/save_icon"), tr("Save To Library"), this);
    m_saveAction->setIconVisibleInMenu(false);
    connect(m_saveAction, &QAction::triggered, this, &KGraphWindow::saveMaterial);
    material->addAction(m_saveAction);

    QMenu *nodes = menuBar()->addMenu(tr("Nodes"));
    // The entries call newNode, which takes no argument and reads the type name from the data of
    // the action that sent the signal.
    if (m_manager && m_manager->shaderTypeModel()) {
        KTypeMenuBuilder builder(nodes);
        builder.setReceiver(this, SLOT(newNode()));
        m_manager->shaderTypeModel()->accept(&builder, KNodeCategory());
    }

    QMenu *view = menuBar()->addMenu(tr("View"));
    QAction *align = view->addAction(svg(":ui/materialgraph/layout_graph_icon"), tr("Align Nodes"), this,
                                     &KGraphWindow::alignNodes);
    align->setToolTip(tr("Align nodes in work area"));
    QAction *fit = view->addAction(svg(":/ui/output/zoom_to_fit_icon"), tr("Zoom To Fit"), m_view, &KGraphView::zoomToFit);
    fit->setToolTip(tr("Zoom to fit"));
    QAction *full = view->addAction(svg(":ui/output/zoom_to_100_icon"), tr("Zoom to 100%"), m_view, &KGraphView::zoom100);
    full->setToolTip(tr("Zoom to 100%"));
    // These three also go on the ribbon, where the icon is wanted; only the menu entries go
    // without it.
    for (QAction *action : {align, fit, full})
        action->setIconVisibleInMenu(false);
    view->addSeparator();
    view->addActions(m_scene->previewActions(true));
    view->addSeparator();
    QAction *shot = view->addAction(tr("Save Graph Screenshot"), this, &KGraphWindow::saveScreenshot);
    new KAction(QStringLiteral("mat#graph.d_GraphScreenshot"), shot, this);

    QMenu *window = menuBar()->addMenu(tr("Window"));
    // A click flips a checkable action's mark by itself. The dock's visibilityChanged then runs
    // updateActionState, which sets the mark from what the dock really shows.
    m_propertiesAction = window->addAction(tr("Material Properties"), this, &KGraphWindow::toggleProperties);
    m_propertiesAction->setCheckable(true);
    m_propertiesAction->setShortcut(QKeySequence(Qt::Key_Space));
    new KAction(QStringLiteral("mat#graph.a_MatProperties"), m_propertiesAction, this);
    m_typeWindowAction = window->addAction(tr("Materials && Textures"), this, &KGraphWindow::toggleTypeWindow);
    m_typeWindowAction->setCheckable(true);
    new KAction(QStringLiteral("mat#graph.b_MatTexture"), m_typeWindowAction, this);
    // No visibility signal of the ribbon is connected, so toggleRibbon sets this action's mark
    // itself.
    m_ribbonAction = window->addAction(tr("Show/Hide Ribbon"), this, &KGraphWindow::toggleRibbon);
    m_ribbonAction->setCheckable(true);
    m_ribbonAction->setShortcut(QKeySequence(Qt::Key_R));
    new KAction(QStringLiteral("mat#graph.c_Ribbon"), m_ribbonAction, this);

    m_ribbon = new KMaterialGraphToolBar(tr("Advanced Material Editor ToolBar"), this);
    m_ribbon->setObjectName(QStringLiteral("Ribbon"));
    addToolBar(m_ribbon);
    auto *nameBox = new QWidget(m_ribbon);
    nameBox->setMaximumWidth(250);
    auto *nameRow = new QHBoxLayout(nameBox);
    nameRow->setContentsMargins(0, 0, 0, 0);
    nameRow->addWidget(new QLabel(tr("Name:"), nameBox));
    nameRow->addWidget(m_nameEdit);
    m_ribbon->addWidget(nameBox);
    addRibbonButton(m_ribbon, m_saveAction);
    m_ribbon->setReferenceAction(m_saveAction);
    m_ribbon->addSeparator();
    // One row for each button that adds a node. QT_TR_NOOP only marks the texts for translation;
    // tr() looks them up when the button is made.
    struct NodeButton {
        const char *icon, *text, *tip;
        void (KGraphWindow::*slot)();
    };
    const NodeButton buttons[] = {
        {":/ui/library/library_materials_icon", QT_TR_NOOP("Add Material Node"),
         QT_TR_NOOP("Add Material node to work area"), &KGraphWindow::addMaterialNode},
        {":/ui/library/library_textures_icon", QT_TR_NOOP("Add Texture Map Node"),
         QT_TR_NOOP("Add Texture node to work area"), &KGraphWindow::addTextureMapNode},
        {":/ui/toolbar/timeline", QT_TR_NOOP("Add Animation Node"), QT_TR_NOOP("Add Animation node to work area"),
         &KGraphWindow::addColorAnimationNode},
        {":/ui/materialgraph/utilities_icon", QT_TR_NOOP("Add Utility Node"),
         QT_TR_NOOP("Add Utility node to work area"), &KGraphWindow::addUtilityNode},
        {":/ui/materialgraph/geometry_node_icon", QT_TR_NOOP("Add Geometry Node"),
         QT_TR_NOOP("Add Geometry node to work area"), &KGraphWindow::addGeometryNode},
    };
    for (const NodeButton &b : buttons) {
        // The row is captured by copy because the array ends with this method while the buttons
        // live on. The copied text pointers stay valid, as they point to string literals.
        QAction *action = addRibbonAction(m_ribbon, svg(b.icon), tr(b.text), [this, b] { (this->*b.slot)(); });
        action->setToolTip(tr(b.tip));
    }
    m_ribbon->addSeparator();
    m_duplicateAction = addRibbonAction(m_ribbon, svg(":ui/materialgraph/duplicate_icon"),
                                        tr("Duplicated Selected Nodes"), [this] { m_scene->duplicateSelection(); });
    m_duplicateAction->setToolTip(tr("Duplicate selected nodes"));
    m_deleteAction = addRibbonAction(m_ribbon, svg(":ui/project/trash_icon"), tr("Delete Selected Nodes"),
                                     [this] { m_scene->deleteSelection(); });
    m_deleteAction->setToolTip(tr("Delete selected nodes"));
    m_deleteAction->setObjectName(QStringLiteral("ThisDebugDelete"));
    new KAction(QStringLiteral("gen.cDelete"), m_deleteAction, this);
    m_ribbon->addSeparator();
    addRibbonButtons(m_ribbon, m_scene->previewActions(false));
    m_ribbon->addSeparator();
    addRibbonButtons(m_ribbon, {align, fit, full});
    m_ribbon->addSeparator();
    m_multiMaterialAction = addRibbonAction(m_ribbon, svg(":ui/materialgraph/multi-material"),
                                            tr("Create Multi-Material"), [this] { toggleMultiMaterial(); });
    m_multiMaterialAction->setCheckable(true);
    m_ribbon->addSeparator();
    // Names the tool buttons that exist at this point; a button added further down is not reached.
    for (QToolButton *button : m_ribbon->findChildren<QToolButton *>())
        button->setObjectName(QStringLiteral("Ribbon"));
    QAction *geometry = addRibbonAction(m_ribbon, svg(":ui/project/refresh_icon"), tr("Geometry Nodes"),
                                        [this] { executeGeometryShaders(); }, tr("Execute All Geometry Nodes"));
    geometry->setShortcut(QKeySequence(Qt::ALT | Qt::Key_G));
    new KAction(QStringLiteral("mat#graph.d_ExecGeometryShaders"), geometry, this);
    // Qt ignores a shortcut whose widgets are all hidden. Adding the action to the window as well
    // keeps Alt+G working when the ribbon is off.
    addAction(geometry);
}

// ------------------------------------------------------------ IGraphEditor

void KGraphWindow::editNode(NodeId id)
{
    if (!m_graph)
        return;
    showNodeProperties(id);
    if (!isVisible())
        showEditor();
}

void KGraphWindow::setMaterialModel(const QPointer<IMaterialModel> &model)
{
    // A null model means that the graph is being taken away. A model that is not a KShaderGraph is
    // ignored and the current graph stays.
    if (!model) {
        detachGraph();
        return;
    }
    if (auto *graph = qobject_cast<KShaderGraph *>(model.data()))
        setGraph(graph);
}

void KGraphWindow::showEditor()
{
    // showNormal also brings back a minimized window, and raise puts it in front of the others.
    showNormal();
    raise();
}

void KGraphWindow::toggleEditor()
{
    if (isVisible())
        hide();
    else
        showEditor();
}

void KGraphWindow::setGraph(KShaderGraph *graph)
{
    // Setting the current graph again changes nothing, so the canvas is not rebuilt and the view
    // is not fitted again.
    if (!graph || graph == m_graph.data())
        return;
    // The outgoing graph gets its default surface before it is let go. Dropping its connections
    // matters too: if it were destroyed later, its signal would detach the graph that replaced it.
    if (m_graph) {
        m_graph->addDefaultSurface();
        disconnect(m_graph, nullptr, this, nullptr);
    }
    m_graph = graph;
    m_scene->setGraph(QPointer<KShaderGraph>(graph));
    m_editWidget->setGraph(graph);
    m_multiMaterialAction->setChecked(graph->isMultiMaterial());
    m_nameEdit->setText(graph->materialName());
    connect(graph, &QObject::destroyed, this, &KGraphWindow::detachGraph);
    // Successive graphs can share a manager, and the disconnect above covers only the graph.
    // Without UniqueConnection each switch would add one more call to refreshName per rename.
    if (IMaterialManager *manager = graph->materialManager())
        connect(manager, &IMaterialManager::materialRenamed, this, &KGraphWindow::refreshName, Qt::UniqueConnection);
    // The fit is put off until the event loop runs again. The graph may be gone by then, so
    // fitGraph checks for it.
    QTimer::singleShot(5, this, &KGraphWindow::fitGraph);
}

void KGraphWindow::detachGraph()
{
    // Reached in three ways: a null model, the graph's destruction, and the deletion of its
    // material. It may run with no graph set, and the rest still clears the panel and the canvas.
    if (m_graph) {
        m_graph->addDefaultSurface();
        disconnect(m_graph, nullptr, this, nullptr);
    }
    // Cleared before the panel and the scene, so a slot that either of them triggers finds no
    // graph.
    m_graph = nullptr;
    m_editWidget->clearMaterial();
    m_scene->detachGraph();
    hide();
}

void KGraphWindow::fitGraph()
{
    if (!m_graph)
        return;
    // A root with a position means that there is a layout to keep, so the view only centres on it;
    // otherwise the nodes are laid out first. alignNodes centres too, so both paths are centred
    // before the zoom.
    const KMaterialNode *root = m_graph->rootNode();
    if (root && root->hasPosition())
        m_view->center();
    else
        alignNodes();
    m_view->zoomToFit();
}

// ------------------------------------------------------------ slots

void KGraphWindow::newNode()
{
    // sender() is set only while a signal is being delivered, so a direct call to this slot
    // creates nothing.
    auto *action = qobject_cast<QAction *>(sender());
    if (action && m_graph)
        m_graph->createNodeOfType(action->data().toString());
}

void KGraphWindow::newNodeFromType(const QString &name)
{
    if (m_graph)
        m_graph->createNodeOfType(name);
}

void KGraphWindow::showNodeProperties(NodeId nodeId)
{
    // The dock may be hidden or lie behind the type window's tab, so it is both shown and raised.
    m_propertiesDock->show();
    m_propertiesDock->raise();
    m_editWidget->showNode(nodeId);
}

void KGraphWindow::saveMaterial()
{
    if (m_graph)
        m_graph->saveToLibrary();
}

void KGraphWindow::newMaterial()
{
    if (!m_graph)
        return;
    // No is the default button, so pressing Enter by habit keeps the working material.
    if (KMessageBox::warning(this, tr("New Material"),
                             tr("Warning: Creating a new material will replace your working material. Continue?"),
                             QMessageBox::Yes | QMessageBox::No, QMessageBox::No) == QMessageBox::Yes)
        m_graph->newMaterial(QStringLiteral("vyr_diffuse"));
}

void KGraphWindow::newMeasuredPaint()
{
    if (!m_graph)
        return;
    KNodeFromMeasured dialog(m_graph.data(), this);
    // The dialog can name its paint node before it runs, so the node's properties are already on
    // show when exec() blocks.
    editNode(dialog.paintNodeId());
    dialog.exec();
}

void KGraphWindow::toggleProperties()
{
    m_propertiesDock->setVisible(!m_propertiesDock->isVisible());
    m_propertiesDock->raise();
}

void KGraphWindow::toggleTypeWindow()
{
    m_typeWindow->setVisible(!m_typeWindow->isVisible());
    m_typeWindow->raise();
}

void KGraphWindow::toggleRibbon()
{
    // Works from the flag, not from the ribbon's isVisible(), which is also false whenever the
    // window itself is hidden. The destructor saves the same flag.
    m_ribbonVisible = !m_ribbonVisible;
    m_ribbon->setVisible(m_ribbonVisible);
    m_ribbonAction->setChecked(m_ribbonVisible);
}

void KGraphWindow::updateActionState()
{
    // Reads everything afresh instead of tracking changes, so any signal can call it in any order.
    // Duplicate and delete need at least one selected item.
    m_propertiesAction->setChecked(m_propertiesDock->isVisible());
    m_typeWindowAction->setChecked(m_typeWindow->isVisible());
    const bool selected = !m_scene->selectedItems().isEmpty();
    m_duplicateAction->setEnabled(selected);
    m_deleteAction->setEnabled(selected);
}

void KGraphWindow::addNode(const QString &typeName)
{
    if (!m_graph)
        return;
    ShaderNodeDescriptor descriptor;
    descriptor.setType(typeName);
    // The first displacement node is aimed at the root's geometry input. If the graph already has
    // a geometry node, or the type is another one, no target is set.
    if (typeName == QLatin1String("vyr_displace") && !m_graph->geometryNode())
        descriptor.setTarget(m_graph->rootNodeId(), QStringLiteral("geometry"));
    descriptor.setUserData(this);
    // Type, target and position go into the descriptor before createNode reads it; the id that
    // comes back is opened in the properties panel.
    descriptor.setPosition(m_scene->newNodePosition());
    editNode(m_graph->createNode(descriptor));
}

void KGraphWindow::addMaterialNode() { addNode(QStringLiteral("vyr_plastic_simple")); }
void KGraphWindow::addTextureMapNode() { addNode(QStringLiteral("__texture")); }
void KGraphWindow::addColorAnimationNode() { addNode(QStringLiteral("animation_color")); }
void KGraphWindow::addUtilityNode() { addNode(QStringLiteral("vyr_bumpmap_add")); }
void KGraphWindow::addGeometryNode() { addNode(QStringLiteral("vyr_displace")); }

void KGraphWindow::stopPreview()
{
    if (m_graph)
        m_graph->stopPreview();
}

void KGraphWindow::alignNodes()
{
    m_scene->autoAdjustLayout();
    m_view->center();
}

void KGraphWindow::undo()
{
    // The stack belongs to the manager, not to this window or its graph, so undo works even when
    // no graph is set.
    if (KUndoStack *stack = m_manager ? m_manager->undoStack() : nullptr)
        stack->undo();
}

void KGraphWindow::redo()
{
    if (KUndoStack *stack = m_manager ? m_manager->undoStack() : nullptr)
        stack->redo();
}

void KGraphWindow::toggleMultiMaterial()
{
    if (!m_graph)
        return;
    m_graph->createChangeCommand(false, NodeId());
    m_graph->setMultiMaterial(!m_graph->isMultiMaterial());
    // The mark is read back from the graph, because the click has already flipped it and the graph
    // has the last word on its state.
    m_multiMaterialAction->setChecked(m_graph->isMultiMaterial());
}

void KGraphWindow::executeGeometryShaders()
{
    if (m_manager)
        m_manager->executeAllGeometryShaders();
}

void KGraphWindow::onMaterialDeleted(vyr::MaterialId id)
{
    // The manager reports deletions of other materials as well; only the one being edited concerns
    // this window.
    if (!m_graph || m_graph->materialId() != id)
        return;
    // Detaching first leaves m_graph null, so the closeEvent that close() brings about does not
    // touch the graph again.
    detachGraph();
    close();
}

void KGraphWindow::onNodeShown(NodeId id)
{
    // A node that the graph no longer has leaves the dock's title and the canvas's edited node as
    // they were.
    const KShaderNode *node = m_graph ? m_graph->findNode(id) : nullptr;
    if (!node)
        return;
    m_propertiesDock->setWindowTitle(tr("%1 Properties").arg(node->type() ? node->type()->label() : QString()));
    m_scene->setEditedNode(id);
}

// A blank name gets the panel's text, which names that case too.
void KGraphWindow::renameMaterial()
{
    if (m_graph)
        KMaterialEditWidget::renameMaterial(this, m_graph, m_nameEdit);
}

void KGraphWindow::refreshName()
{
    // setText does not emit editingFinished, so showing the new name does not start another
    // rename.
    if (m_graph)
        m_nameEdit->setText(m_graph->materialName());
}

// ------------------------------------------------------------ screenshot

void KGraphWindow::saveScreenshot()
{
    const QString chosen =
        KFileDialog::getSaveFileName(this, tr("Save Graph Screenshot"), m_screenshotFolder, QStringLiteral("*.png"));
    if (chosen.isEmpty())
        return;
    // Remembered before the save, so the next dialog opens in this folder even if writing fails.
    m_screenshotFolder = QFileInfo(chosen).absolutePath();
    saveScreenshotTo(chosen);
}

bool KGraphWindow::saveScreenshotTo(const QString &chosen)
{
    // Renders the whole graph to a PNG and returns whether the file was written. A name without a
    // suffix gets one, so "graph" becomes "graph.png"; a name that has a suffix is kept.
    QString fileName = chosen;
    if (QFileInfo(fileName).suffix().isEmpty())
        fileName += QStringLiteral(".png");
    // The selection and the edited node's mark would show up in the picture, so both are cleared
    // first. The edited node's id is kept to be handed back below; the selection stays cleared.
    m_scene->clearSelection();
    const NodeId edited = m_scene->takeEditedNode();
    const QRectF bounds = m_scene->itemsBoundingRect();
    m_scene->setSceneRect(bounds);
    // An empty graph has empty bounds, and the minimum of 1 by 1 still gives a valid image. When
    // the limit below applies, the shape is kept: a graph four times as wide as high ends up at
    // the full limit in width and a quarter of it in height.
    QSize size = bounds.size().toSize().expandedTo(QSize(1, 1));
    // A huge graph is drawn smaller rather than failing to allocate.
    if (size.width() > kMaxScreenshotSide || size.height() > kMaxScreenshotSide)
        size.scale(kMaxScreenshotSide, kMaxScreenshotSide, Qt::KeepAspectRatio);
    QImage image(size, QImage::Format_ARGB32);
    bool saved = false;
    // An image that could not be allocated is null. Drawing and writing are then skipped, and the
    // warning below reports the failure.
    if (!image.isNull()) {
        // A new QImage holds undefined pixels, so it must be cleared before items are drawn over
        // it.
        image.fill(Qt::transparent);
        {
            // The inner block ends the painter before the image is encoded.
            QPainter painter(&image);
            painter.setRenderHint(QPainter::Antialiasing, true);
            // The empty target rectangle stands for the whole image, onto which the bounds are
            // scaled.
            m_scene->render(&painter, QRectF(), bounds, Qt::KeepAspectRatio);
        }
        vyrSave_file file(fileName);
        // The steps run left to right and stop at the first failure, so commit is reached only
        // once the PNG data has been written without error.
        saved = file.isOpen() && image.save(file.device(), "PNG") && file.commit();
    }
    // Hands the edited node back through the scene's own signal, which showNodeProperties
    // receives, so the properties dock comes to the front too. This runs whether or not the save
    // worked.
    emit m_scene->editNode(edited);
    if (!saved)
        KMessageBox::warning(this, tr("Save Graph Screenshot"),
                             tr("The graph screenshot could not be saved to %1.").arg(QDir::toNativeSeparators(fileName)));
    return saved;
}

// ------------------------------------------------------------ events

void KGraphWindow::closeEvent(QCloseEvent *event)
{
    // Closing adds the default surface, as switching and detaching do, but keeps the graph set, so
    // the window can be shown again with it.
    if (m_graph)
        m_graph->addDefaultSurface();
    QMainWindow::closeEvent(event);
}

void KGraphWindow::showEvent(QShowEvent *event)
{
    QMainWindow::showEvent(event);
    // Puts the docks back as the flags recall them, from the settings the first time and from the
    // last hideEvent after that.
    m_propertiesDock->setVisible(m_propertiesVisible);
    m_typeWindow->setVisible(m_typeListVisible);
    updateActionState();
}

void KGraphWindow::hideEvent(QHideEvent *event)
{
    // The flags must be read before the docks are hidden below; the other way round both would be
    // false and the next showEvent would bring neither back.
    m_propertiesVisible = m_propertiesDock->isVisible();
    m_typeListVisible = m_typeWindow->isVisible();
    m_typeWindow->hide();
    m_propertiesDock->hide();
    QMainWindow::hideEvent(event);
}

} // namespace vyrMaterialGraph
