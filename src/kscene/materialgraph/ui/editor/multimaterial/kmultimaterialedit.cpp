/*
 * Shows the sub-materials of a graph in a sortable tree beside a column of action buttons. The
 * model, selection, delegate and actions come from a KMultiMaterialManager, and this widget mostly
 * wires them to the view. Selecting a single row leads to a showNode signal for that
 * sub-material's root, and a newly added row is opened for editing. The first column's width is
 * kept in the settings from one instance to the next.
 */
#include "kscene/materialgraph/ui/editor/multimaterial/kmultimaterialedit.h"

#include <QtCore/QItemSelectionModel>
#include <QtCore/QTimer>
#include <QtWidgets/QAbstractItemDelegate>
#include <QtWidgets/QAction>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QHeaderView>
#include <QtWidgets/QVBoxLayout>

#include "kscene/materialgraph/core/graph/kshadergraph.h"
#include "kscene/materialgraph/ui/editor/multimaterial/kmultimaterialmanager.h"
#include "vyrcore/ksettings.h"
#include "vyrwidgets/basic/ktoolbutton.h"
#include "vyrwidgets/basic/kwidgets.h"
#include "vyrwidgets/view/kviewkeyhelper.h"

namespace vyrMaterialGraph {

namespace {

const QString kGroup = QStringLiteral("ui.matgraph");
const QString kNameColumnKey = QStringLiteral("MultiMaterialNameColumn");

} // namespace

KMultiMaterialEdit::KMultiMaterialEdit(KMaterialManager *manager, QWidget *parent)
    : QWidget(parent), m_manager(new KMultiMaterialManager(manager, this)), m_view(new KTreeView(this))
{
    setObjectName(QStringLiteral("multiMaterialEdit"));
    m_view->setObjectName(QStringLiteral("subMaterialList"));
    m_view->setModel(m_manager->itemModel());
    m_delegate = m_manager->styledItemDelegate();
    m_view->setItemDelegate(m_delegate.get());
    // setModel() gave the view a selection model of its own. It is fetched before being replaced,
    // because setSelectionModel() does not delete the old one. Calling setModel() after this would
    // put a fresh selection model in place of the manager's.
    QItemSelectionModel *own = m_view->selectionModel();
    m_view->setSelectionModel(m_manager->selectionModel());
    if (own)
        own->deleteLater();
    m_view->setIconSize(QSize(16, 16));
    m_view->setDragDropMode(QAbstractItemView::DragDrop);
    // Set before sorting is enabled, since setSortingEnabled(true) sorts at once by the header's
    // current column and order.
    m_view->sortByColumn(0, Qt::AscendingOrder);
    m_view->setSortingEnabled(true);
    m_view->setIndentation(0);
    m_view->setSelectionMode(QAbstractItemView::ExtendedSelection);
    m_view->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_view->setRootIsDecorated(false);
    m_view->setAlternatingRowColors(true);
    // -1 stands for no saved width; that, or a saved 0, leaves the view's default.
    const int width = KSettings(kGroup).value(kNameColumnKey, -1).toInt();
    if (width > 0)
        m_view->setColumnWidth(0, width);
    auto *keys = new KViewKeyHelper(m_view);
    connect(keys, &KViewKeyHelper::deletePressed, m_manager, &KMultiMaterialManager::removeSubMaterials);

    auto *buttons = new QVBoxLayout;
    // Each name serves twice: as the key of the manager's action and as the start of the button's
    // object name, for example "newSubMaterialButton". Changing one here breaks the lookup unless
    // the manager changes too.
    for (const char *name : {"new", "duplicate", "duplicateLinked", "remove"}) {
        auto *button = new KToolButton(0, this);
        button->setObjectName(QLatin1String(name) + QStringLiteral("SubMaterialButton"));
        button->setDefaultAction(m_manager->action(QLatin1String(name)));
        buttons->addWidget(button);
    }
    buttons->addStretch();
    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addLayout(buttons);
    layout->addWidget(m_view, 1);

    connect(m_manager->selectionModel(), &QItemSelectionModel::selectionChanged, this,
            &KMultiMaterialEdit::showSelectedNode);
    connect(m_manager, &IMultiMaterialManager::subMaterialAdded, this, &KMultiMaterialEdit::editAdded);
    // This action has no button; adding it to the widget is what makes it available here.
    addAction(m_manager->action(QStringLiteral("cycle")));
}

KMultiMaterialEdit::~KMultiMaterialEdit()
{
    // The view is a child, which Qt deletes in the base destructor, so it can still be used here.
    // It also outlives the m_delegate member, hence the detaching below.
    KSettings(kGroup).setValue(kNameColumnKey, m_view->columnWidth(0), QString());
    // The view must not paint with the delegate once it is gone.
    m_view->setItemDelegate(nullptr);
}

void KMultiMaterialEdit::setGraph(IMaterialModel *graph) { m_manager->setGraph(graph); }

void KMultiMaterialEdit::showSelectedNode()
{
    const std::vector<vyr::MaterialId> ids = m_manager->selectedMaterialIds();
    KShaderGraph *graph = m_manager->shaderGraph();
    // With none or several rows selected no signal is sent, so whatever node was shown stays.
    if (ids.size() != 1 || !graph)
        return;
    const NodeId root = graph->rootNodeOfSubMaterial(ids.front());
    if (root.isValid())
        emit showNode(root);
}

void KMultiMaterialEdit::editAdded(const QModelIndex &index)
{
    if (!index.isValid())
        return;
    // Sorting may move the new row, or it may be removed, before the timer fires. A persistent
    // index follows the move and turns invalid on removal, which a plain QModelIndex would not.
    const QPersistentModelIndex kept(index);
    // The delay lets the current insertion finish before an editor opens. Passing this as context
    // drops the call if the widget is destroyed first.
    QTimer::singleShot(10, this, [this, kept] {
        if (kept.isValid())
            m_view->edit(kept);
    });
}

} // namespace vyrMaterialGraph
