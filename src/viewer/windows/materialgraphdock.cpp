/*
 * Shows a material's graph on a canvas, beside a tree of it, an editor for one node and a browser
 * of node types. Loading a document leads through the manager and the material choice to a graph,
 * which the canvas and the tree share and whose root node is edited first. A hidden dock only
 * notes in m_pending that a document waits and loads it when it becomes visible. Graph changes
 * pass through refreshEditor, which replaces an outdated editor from the event loop. Before a
 * graph or manager is let go, the views are detached from it.
 */
#include "viewer/windows/materialgraphdock.h"

#include <algorithm>

#include <QtCore/QTimer>
#include <QtGui/QGuiApplication>
#include <QtGui/QScreen>
#include <QtGui/QWindow>
#include <QtWidgets/QSplitter>
#include <QtWidgets/QVBoxLayout>

#include "kscene/materialgraph/core/graph/kshadergraph.h"
#include "kscene/materialgraph/core/graph/kshadernode.h"
#include "kscene/materialgraph/core/iprojectmaterialmodel.h"
#include "kscene/materialgraph/core/manager/kmaterialmanager.h"
#include "kscene/materialgraph/ui/editor/canvas/kgraphscene.h"
#include "kscene/materialgraph/ui/editor/canvas/kgraphview.h"
#include "kscene/materialgraph/ui/editor/nodeedit/knodeeditwidget.h"
#include "kscene/materialgraph/ui/editor/tree/kmaterialtreeview.h"
#include "kscene/materialgraph/ui/editor/types/kshadertypewindow.h"
#include "kscene/materialgraph/ui/pages/materialgraphuiresources.h"
#include "viewer/document/viewerscene.h"
#include "viewer/windows/materialchoice.h"
#include "vyrwidgets/basic/kwidgets.h"

namespace viewer {

using namespace vyrMaterialGraph;

MaterialGraphDock::MaterialGraphDock(Scene *scene, QWidget *parent)
    : QDockWidget(tr("Material Graph"), parent), m_scene(scene)
{
    initMaterialGraphPages();
    setObjectName(QStringLiteral("materialGraphDock"));
    auto *body = new QWidget(this);
    auto *layout = new QVBoxLayout(body);
    m_materials = new KComboBox(body);
    m_materials->setObjectName(QStringLiteral("materialGraphChoice"));
    layout->addWidget(m_materials);

    auto *split = new QSplitter(Qt::Horizontal, body);
    // The canvas scene belongs to the dock, while the view on it belongs to the splitter.
    m_graphScene = new KGraphScene(this);
    m_view = new KGraphView(m_graphScene, split);
    m_view->setObjectName(QStringLiteral("materialGraphView"));
    m_view->setMinimumSize(360, 300);
    auto *side = new QSplitter(Qt::Vertical, split);
    m_tree = new KMaterialTreeView(side);
    auto *editorArea = new QWidget(side);
    editorArea->setObjectName(QStringLiteral("nodeEditorArea"));
    m_editorLayout = new QVBoxLayout(editorArea);
    m_editorLayout->setContentsMargins(0, 0, 0, 0);
    split->addWidget(m_view);
    split->addWidget(side);
    split->setStretchFactor(0, 3);
    split->setStretchFactor(1, 2);
    layout->addWidget(split, 1);
    setWidget(body);

    connect(m_materials, QOverload<int>::of(&QComboBox::activated), this, &MaterialGraphDock::materialChosen);
    connect(m_tree, &KMaterialTreeView::nodeDoubleClicked, this, &MaterialGraphDock::showNode);
    connect(m_graphScene, &KGraphScene::editNode, this, &MaterialGraphDock::showNode);
    connect(scene, &Scene::loaded, this, &MaterialGraphDock::documentLoaded);
    connect(scene, &Scene::unloaded, this, &MaterialGraphDock::documentUnloaded);
    // Laying out a graph writes its node positions into the material, which
    // restarts the render: a hidden dock leaves the graph alone.
    connect(this, &QDockWidget::visibilityChanged, this, [this](bool visible) {
        // documentLoaded clears m_pending once the dock is visible, so showing it again later
        // doesn't reload the document.
        if (visible && m_pending)
            documentLoaded();
        // A canvas needs room the view should not give up: the first time it
        // is shown the dock becomes a window of its own, which the user may
        // dock again. Floating it before the main window shows would spoil
        // the main window's first frame.
        if (visible && !m_placed) {
            m_placed = true;
            // A zero timer runs once control is back in the event loop, so the dock isn't turned
            // into a window in the middle of its own visibility change.
            QTimer::singleShot(0, this, [this] { floatOnScreen(); });
        }
    });
    // The dock isn't visible yet during construction, so this only marks the load as pending.
    documentLoaded();
}

void MaterialGraphDock::floatOnScreen()
{
    setFloating(true);
    // Where the dock was docked its window may reach past the screen's
    // edge, hiding the lower editors of a long page.
    const QScreen *screen = windowHandle() && windowHandle()->screen() ? windowHandle()->screen()
                                                                       : QGuiApplication::primaryScreen();
    // The available geometry leaves out task bars and the like; without a screen a plain 1100 by
    // 800 area is assumed.
    const QRect room = screen ? screen->availableGeometry() : QRect(0, 0, 1100, 800);
    const QSize size(std::min(1100, room.width()), std::min(800, room.height()));
    resize(size);
    const QRect frame = frameGeometry();
    // QRect::right() is left + width - 1, hence the + 1. In a room 1920 wide starting at 0, a
    // frame 1100 wide at x 1500 is moved to 820. The inner max keeps the upper bound from falling
    // below the lower one, which std::clamp requires, so a frame wider than the room sits at its
    // left edge.
    const int x = std::clamp(frame.x(), room.left(), std::max(room.left(), room.right() + 1 - frame.width()));
    const int y = std::clamp(frame.y(), room.top(), std::max(room.top(), room.bottom() + 1 - frame.height()));
    // The frame's corner was clamped, so the window is moved by the difference and not to x and y
    // themselves.
    move(pos() + QPoint(x - frame.x(), y - frame.y()));
}

MaterialGraphDock::~MaterialGraphDock()
{
    // The editor, tree and canvas let go of the graph here, while the child widgets still exist;
    // QWidget's destructor deletes those only afterwards.
    clearEditor();
    m_tree->setGraph(nullptr);
    m_graphScene->detachGraph();
}

void MaterialGraphDock::documentLoaded()
{
    // Clearing first makes a repeated load harmless to the connections and the type browser, which
    // would otherwise double up. It also empties the choice, so the refill below always leads to
    // materialChosen.
    documentUnloaded();
    m_pending = !isVisible();
    if (m_pending)
        return;
    m_manager = materialManagerOf(m_scene);
    if (!m_manager)
        return;
    connect(m_manager, &IMaterialManager::materialAdded, this, &MaterialGraphDock::fillMaterials);
    connect(m_manager, &IMaterialManager::materialDeleted, this, &MaterialGraphDock::fillMaterials);
    // The browser shows the manager's types, so it lives with the manager.
    m_typeWindow = new KShaderTypeWindow(m_manager->shaderTypeModel(), this);
    // The browser is a dock widget used as a plain pane: without features the user can't close,
    // move or float it out of the splitter.
    m_typeWindow->setFeatures(QDockWidget::NoDockWidgetFeatures);
    connect(m_typeWindow, &KShaderTypeWindow::shaderTypeDoubleClicked, this, &MaterialGraphDock::addNodeOfType);
    // Index 0 puts it ahead of the canvas in the horizontal splitter.
    if (auto *split = widget()->findChild<QSplitter *>())
        split->insertWidget(0, m_typeWindow);
    fillMaterials();
}

void MaterialGraphDock::documentUnloaded()
{
    // The editor, tree and canvas are cleared while m_graph is still held; only then are the
    // pointers dropped and the browser deleted.
    clearEditor();
    m_tree->setGraph(nullptr);
    m_graphScene->detachGraph();
    m_materials->clear();
    if (m_graph)
        disconnect(m_graph, nullptr, this, nullptr);
    if (m_manager)
        disconnect(m_manager, nullptr, this, nullptr);
    m_graph = nullptr;
    m_manager = nullptr;
    delete m_typeWindow;
    m_typeWindow = nullptr;
}

void MaterialGraphDock::fillMaterials()
{
    // If the shown material survives the refill, its graph and the open editor stay as they are.
    if (!refillMaterialChoice(m_materials, m_manager))
        materialChosen();
}

void MaterialGraphDock::materialChosen()
{
    clearEditor();
    if (m_graph)
        disconnect(m_graph, nullptr, this, nullptr);
    m_graph = nullptr;
    // An empty material list has current index -1, so the views are emptied here instead of
    // looking up a material.
    if (!m_manager || m_materials->currentIndex() < 0) {
        m_tree->setGraph(nullptr);
        m_graphScene->detachGraph();
        return;
    }
    const vyr::MaterialId id(m_materials->currentData().toInt());
    const IProjectMaterialModel *provider = m_manager->materialProvider();
    const vyr::ObjectId part = provider ? provider->findObjectWithMaterial(id) : vyr::ObjectId();
    m_graph = m_manager->graphOf(id, part.value);
    // Canvas and tree are given the result even when it is null, so the previous material's graph
    // is replaced in both before the return below.
    m_graphScene->setGraph(m_graph);
    m_tree->setGraph(m_graph.data());
    if (!m_graph)
        return;
    // Edges count as well as nodes, since either kind of change can leave the open editor
    // outdated.
    connect(m_graph, &IMaterialModel::nodeCreated, this, &MaterialGraphDock::refreshEditor);
    connect(m_graph, &IMaterialModel::nodeDeleted, this, &MaterialGraphDock::refreshEditor);
    connect(m_graph, &IMaterialModel::edgeCreated, this, &MaterialGraphDock::refreshEditor);
    connect(m_graph, &IMaterialModel::edgeDeleted, this, &MaterialGraphDock::refreshEditor);
    m_graphScene->autoAdjustLayout();
    showNode(m_graph->rootNodeId());
}

void MaterialGraphDock::showNode(NodeId id)
{
    KShaderNode *node = m_graph ? m_graph->findNode(id) : nullptr;
    // An unknown id leaves the current editor in place, as the check comes before clearEditor.
    if (!node)
        return;
    clearEditor();
    // Set after clearEditor, which resets it.
    m_shown = id;
    auto *editor = new KNodeEditWidget(node, nullptr);
    editor->setObjectName(QStringLiteral("nodeEditor"));
    if (editor->typeCombo())
        editor->typeCombo()->setObjectName(QStringLiteral("nodeTypeChoice"));
    m_editorLayout->addWidget(editor);
    m_editor = editor;
    // The editor can itself ask for another node, which comes back into this method and replaces
    // the editor that sent the signal. That is why clearEditor uses deleteLater.
    connect(editor, &KNodeEditWidget::showNode, this, &MaterialGraphDock::showNode);
    m_graphScene->setEditedNode(id);
}

void MaterialGraphDock::refreshEditor()
{
    if (!m_editor || m_editor->isUpToDate())
        return;
    // The editor may be the sender's receiver right now: replace it later.
    const NodeId shown = m_shown;
    QMetaObject::invokeMethod(
        this,
        [this, shown] {
            // One edit can send several signals and so queue several calls. Once the first has put
            // up a current editor, the others end here.
            if (m_editor && m_editor->isUpToDate())
                return;
            // A shown node that has been deleted gives way to the graph's root; without a graph
            // the editor area stays empty.
            if (m_graph && m_graph->findNode(shown))
                showNode(shown);
            else if (m_graph)
                showNode(m_graph->rootNodeId());
            else
                clearEditor();
        },
        Qt::QueuedConnection);
}

void MaterialGraphDock::clearEditor()
{
    m_shown = NodeId();
    if (m_editor) {
        // Hidden at once because deletion waits for the event loop, and the old editor would
        // otherwise show beside its successor in the same layout.
        m_editor->hide();
        m_editor->deleteLater();
    }
    m_editor = nullptr;
}

void MaterialGraphDock::addNodeOfType(const QString &typeName)
{
    // Only the graph is changed here; the editor hears of it through nodeCreated.
    if (m_graph)
        m_graph->createNodeOfType(typeName);
}

} // namespace viewer
