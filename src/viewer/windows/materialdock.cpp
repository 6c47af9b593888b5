/*
 * Shows the property page of one node of the chosen material, with a second tab when that node has
 * texture inputs. Control runs downwards: a loaded document supplies the manager, the manager its
 * materials, the chosen material its graph, the graph its nodes and the chosen node its page.
 * Signals from the manager and the graph refill the two choices while the page stays, unless the
 * material or node it belongs to is gone. m_pageNode records whose page is up and steers those
 * refills.
 */
#include "viewer/windows/materialdock.h"

#include <QtCore/QDebug>
#include <QtWidgets/QScrollArea>
#include <QtWidgets/QTabBar>
#include <QtWidgets/QTabWidget>
#include <QtWidgets/QVBoxLayout>

#include "kscene/materialgraph/core/graph/kpropertiescontext.h"
#include "kscene/materialgraph/core/graph/kshadergraph.h"
#include "kscene/materialgraph/core/graph/kshadernode.h"
#include "kscene/materialgraph/core/iprojectmaterialmodel.h"
#include "kscene/materialgraph/core/manager/kmaterialmanager.h"
#include "kscene/materialgraph/core/types/kshadertype.h"
#include "kscene/materialgraph/ui/pages/kshaderproperties.h"
#include "kscene/materialgraph/ui/pages/materialgraphuiresources.h"
#include "kscene/materialgraph/ui/pages/textures/ktexturepage.h"
#include "viewer/document/viewerscene.h"
#include "viewer/windows/materialchoice.h"
#include "vyrwidgets/basic/kwidgets.h"

namespace viewer {

using namespace vyrMaterialGraph;

MaterialDock::MaterialDock(Scene *scene, QWidget *parent) : QDockWidget(tr("Material"), parent), m_scene(scene)
{
    initMaterialGraphPages();
    setObjectName(QStringLiteral("materialDock"));
    auto *body = new QWidget(this);
    auto *layout = new QVBoxLayout(body);
    m_materials = new KComboBox(body);
    m_materials->setObjectName(QStringLiteral("materialChoice"));
    m_nodes = new KComboBox(body);
    m_nodes->setObjectName(QStringLiteral("nodeChoice"));
    m_scroll = new QScrollArea(body);
    m_scroll->setObjectName(QStringLiteral("materialPageArea"));
    m_scroll->setWidgetResizable(true);
    m_scroll->setMinimumWidth(320);
    // The texture area exists from the start but gets its tab only in nodeChosen, for a node with
    // texture inputs; clearPage takes the tab away again.
    m_textureScroll = new QScrollArea(body);
    m_textureScroll->setObjectName(QStringLiteral("texturePageArea"));
    m_textureScroll->setWidgetResizable(true);
    m_tabs = new QTabWidget(body);
    m_tabs->setObjectName(QStringLiteral("materialTabs"));
    m_tabs->tabBar()->setObjectName(QStringLiteral("materialTabBar"));
    m_tabs->addTab(m_scroll, tr("Properties"));
    layout->addWidget(m_materials);
    layout->addWidget(m_nodes);
    layout->addWidget(m_tabs, 1);
    setWidget(body);
    // QComboBox emits activated only when the user picks an entry, so code that refills a choice
    // has to call materialChosen or nodeChosen itself.
    connect(m_materials, QOverload<int>::of(&QComboBox::activated), this, &MaterialDock::materialChosen);
    connect(m_nodes, QOverload<int>::of(&QComboBox::activated), this, &MaterialDock::nodeChosen);
    connect(scene, &Scene::loaded, this, &MaterialDock::documentLoaded);
    connect(scene, &Scene::unloaded, this, &MaterialDock::documentUnloaded);
    // The scene may already hold a document when the dock is made, and its loaded signal would
    // then have passed.
    documentLoaded();
}

MaterialDock::~MaterialDock() { clearPage(); }

void MaterialDock::documentLoaded()
{
    // Emptying the choice before the refill makes refillMaterialChoice return false, since nothing
    // was shown. So materialChosen runs even if the new document has a material with the same id
    // as the old one.
    clearPage();
    m_materials->clear();
    if (m_manager)
        disconnect(m_manager, nullptr, this, nullptr);
    m_manager = materialManagerOf(m_scene);
    if (m_manager) {
        connect(m_manager, &IMaterialManager::materialAdded, this, &MaterialDock::fillMaterials);
        connect(m_manager, &IMaterialManager::materialDeleted, this, &MaterialDock::fillMaterials);
    }
    fillMaterials();
}

void MaterialDock::fillMaterials()
{
    // When the shown material is still listed, its page and graph stay untouched, so adding
    // another material doesn't disturb the user's work.
    if (!refillMaterialChoice(m_materials, m_manager))
        materialChosen();
}

void MaterialDock::documentUnloaded()
{
    clearPage();
    m_materials->clear();
    m_nodes->clear();
    if (m_manager)
        disconnect(m_manager, nullptr, this, nullptr);
    m_manager = nullptr;
    m_graph = nullptr;
}

void MaterialDock::materialChosen()
{
    clearPage();
    if (m_graph)
        disconnect(m_graph, nullptr, this, nullptr);
    // The old graph is let go before the checks below, so a choice without a current entry leaves
    // none behind.
    m_graph = nullptr;
    KMaterialManager *manager = m_manager.data();
    if (!manager || m_materials->currentIndex() < 0)
        return;
    const vyr::MaterialId id(m_materials->currentData().toInt());
    const IProjectMaterialModel *provider = manager->materialProvider();
    // The graph is asked for with the object that carries the material; without a provider a
    // default ObjectId stands in.
    const vyr::ObjectId part = provider ? provider->findObjectWithMaterial(id) : vyr::ObjectId();
    m_graph = manager->graphOf(id, part.value);
    if (m_graph) {
        connect(m_graph, &IMaterialModel::nodeCreated, this, &MaterialDock::fillNodes);
        connect(m_graph, &IMaterialModel::nodeDeleted, this, &MaterialDock::nodeDeleted);
    }
    // The node list has to be filled first, because nodeChosen reads the node from the list's
    // current entry.
    fillNodes();
    nodeChosen();
}

void MaterialDock::fillNodes()
{
    // Read before clear(), which drops the current entry and its data.
    const int shown = m_nodes->currentData().toInt();
    m_nodes->clear();
    if (!m_graph)
        return;
    const KShaderNode *surface = m_graph->surfaceNode();
    for (NodeId id : m_graph->nodeIds()) {
        const KShaderNode *node = m_graph->findNode(id);
        if (!node || node->isDeleted() || !node->type())
            continue;
        // A node without a name of its own is listed under its type's label, which is why nodes
        // without a type are skipped above.
        const QString text = node->name().isEmpty() ? node->type()->label() : node->name();
        // The surface goes to the top whatever its place in the graph: ids 3, 5 and 8 with surface
        // 5 are listed as 5, 3, 8.
        if (node == surface)
            m_nodes->insertItem(0, text, id.value);
        else
            m_nodes->addItem(text, id.value);
    }
    // The node on the page wins over the entry that was current, so list and page agree after a
    // refill. If neither is found, the first entry is taken, which is the surface when it is
    // listed.
    const int again = m_nodes->findData(m_pageNode.isValid() ? m_pageNode.value : shown);
    m_nodes->setCurrentIndex(again >= 0 ? again : 0);
}

void MaterialDock::nodeChosen()
{
    // The page up to now goes first, so a node that isn't found or offers no page leaves the area
    // empty.
    clearPage();
    KShaderNode *node = m_graph ? m_graph->findNode(NodeId(m_nodes->currentData().toInt())) : nullptr;
    if (!node)
        return;
    KShaderProperties *page = node->createPropertiesPage(KPropertiesContext());
    if (!page) {
        qWarning() << "No property page for" << node->type()->name();
        return;
    }
    page->setObjectName(QStringLiteral("materialPage"));
    m_page = page;
    m_pageNode = node->id();
    m_scroll->setWidget(page);
    if (KTexturePage::hasTextureInputs(node)) {
        auto *textures = new KTexturePage(node);
        textures->setObjectName(QStringLiteral("texturePage"));
        m_texturePage = textures;
        m_textureScroll->setWidget(textures);
        m_tabs->addTab(m_textureScroll, tr("Textures"));
        // The texture page picks its first connected input only when its tab is opened and no node
        // is current there. With textures as the context object, Qt drops the connection when
        // clearPage deletes the page.
        connect(m_tabs, &QTabWidget::currentChanged, textures, [this, textures](int index) {
            if (m_tabs->widget(index) == m_textureScroll && !textures->currentNode().isValid())
                textures->showFirstConnected();
        });
    }
}

void MaterialDock::nodeDeleted(NodeId id)
{
    // Compared before clearPage, which resets m_pageNode. Deleting another node only refreshes the
    // list; deleting the shown one also opens the page of whichever entry is current afterwards.
    const bool shown = id == m_pageNode;
    if (shown)
        clearPage();
    fillNodes();
    if (shown)
        nodeChosen();
}

void MaterialDock::clearPage()
{
    m_pageNode = NodeId();
    // takeWidget hands ownership to the caller, so the page is deleted here. It goes at once, not
    // through deleteLater, so no old page outlives this call.
    if (QWidget *old = m_scroll->takeWidget())
        delete old;
    m_page = nullptr;
    const int textures = m_tabs->indexOf(m_textureScroll);
    // removeTab only takes the area out of the tab bar and doesn't delete it, so it can be added
    // again for the next node.
    if (textures >= 0)
        m_tabs->removeTab(textures);
    if (QWidget *old = m_textureScroll->takeWidget())
        delete old;
    m_texturePage = nullptr;
}

} // namespace viewer
