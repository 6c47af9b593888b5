/*
 * Turns a shader graph's sub-materials into rows backed by m_ids, a cached list of ids, and looks
 * names, icons and types up in the graph whenever data is asked for. Edits, drops and sorting
 * change the graph, and the cache follows through the graph's signals, inside the matching begin
 * and end calls so that views and selections can keep up. A single material is the special case:
 * m_ids holds one id while rowCount reports two rows, the second being a placeholder with no id or
 * root.
 */
#include "kscene/materialgraph/ui/editor/multimaterial/ksubmaterialitemmodel.h"

#include <algorithm>

#include <QtCore/QMimeData>
#include <QtCore/QSize>
#include <QtGui/QIcon>

#include "kscene/materialgraph/core/graph/kmaterialnode.h"
#include "kscene/materialgraph/core/graph/kshadergraph.h"
#include "kscene/materialgraph/core/graph/kshadernode.h"
#include "kscene/materialgraph/core/types/kshadertype.h"
#include "kscene/materialgraph/ui/drop/kgraphdrophandler.h"
#include "vyrcore/kmimetypes.h"

namespace vyrMaterialGraph {

namespace {

// mimeTypes and canDropMimeData both read this list, so a format added here is advertised and
// accepted alike.
constexpr const char *kDropFormats[] = {KMimeTypes::INPROJECT_MATERIAL, KMimeTypes::MATERIAL,
                                        KMimeTypes::MULTI_INPROJECT_MATERIAL, KMimeTypes::MULTI_MATERIAL};

} // namespace

KSubMaterialItemModel::KSubMaterialItemModel(QObject *parent) : QAbstractListModel(parent) {}

void KSubMaterialItemModel::setGraph(KShaderGraph *graph)
{
    beginResetModel();
    if (m_graph)
        disconnect(m_graph, nullptr, this, nullptr);
    m_ids.clear();
    m_graph = graph;
    if (graph) {
        connect(graph, &IMaterialModel::materialAdded, this, &KSubMaterialItemModel::onMaterialAdded);
        connect(graph, &IMaterialModel::materialDeleted, this, &KSubMaterialItemModel::onMaterialDeleted);
        connect(graph, &IMaterialModel::materialActivated, this, &KSubMaterialItemModel::onMaterialActivated);
        connect(graph, &IMaterialModel::nodeChanged, this, &KSubMaterialItemModel::onNodeChanged);
        connect(graph, &IMaterialModel::materialOrderingChanged, this, &KSubMaterialItemModel::onOrderingChanged);
        // A destroyed graph reads as null; the rows go with it.
        connect(graph, &QObject::destroyed, this, [this] {
            beginResetModel();
            m_ids.clear();
            endResetModel();
        });
        reload();
    }
    endResetModel();
}

// Callers wrap this in a model reset, as it replaces m_ids without telling the views.
// Sub-materials start out sorted by id; the graph's own order is taken over when onOrderingChanged
// runs.
void KSubMaterialItemModel::reload()
{
    m_ids.clear();
    if (!m_graph)
        return;
    if (!m_graph->isMultiMaterial()) {
        m_ids.append(m_graph->materialId());
        return;
    }
    for (vyr::MaterialId id : m_graph->subMaterialIds())
        m_ids.append(id);
    std::sort(m_ids.begin(), m_ids.end());
}

bool KSubMaterialItemModel::isPlaceholder(int row) const
{
    return m_graph && !m_graph->isMultiMaterial() && row == 1;
}

vyr::MaterialId KSubMaterialItemModel::rowId(int row) const
{
    if (!m_graph || row < 0 || row >= m_ids.size())
        return vyr::MaterialId();
    return m_ids.at(row);
}

int KSubMaterialItemModel::rowOf(vyr::MaterialId id) const { return m_graph ? m_ids.indexOf(id) : -1; }

KMaterialNode *KSubMaterialItemModel::rootAt(int row) const
{
    // The placeholder fails this range check, because a single material has one id and the
    // placeholder is row 1.
    if (!m_graph || row < 0 || row >= m_ids.size())
        return nullptr;
    if (!m_graph->isMultiMaterial())
        return m_graph->rootNode();
    return m_graph->subMaterialRoot(m_ids.at(row));
}

int KSubMaterialItemModel::rowCount(const QModelIndex &parent) const
{
    if (parent.isValid() || !m_graph)
        return 0;
    return m_graph->isMultiMaterial() ? m_ids.size() : 2;
}

int KSubMaterialItemModel::columnCount(const QModelIndex &parent) const { return parent.isValid() ? 0 : 2; }

QString KSubMaterialItemModel::typeText(int row) const
{
    const KMaterialNode *root = rootAt(row);
    const KShaderNode *surface = root ? root->surfaceNode() : nullptr;
    return surface && surface->type() ? surface->type()->label() : QString();
}

QVariant KSubMaterialItemModel::data(const QModelIndex &index, int role) const
{
    if (!m_graph || !index.isValid() || index.row() >= rowCount())
        return QVariant();
    const int row = index.row();
    // The placeholder is answered first, since it has no root and would otherwise come back empty.
    // Its text is returned for both columns because the delegate paints one string across the two
    // cells.
    if (isPlaceholder(row)) {
        switch (role) {
        case Qt::DisplayRole:
            return tr("Drop Materials Here");
        case Qt::SizeHintRole:
            return QSize(-1, 50);
        case kPlaceholderRole:
            return true;
        default:
            return QVariant();
        }
    }
    const KMaterialNode *root = rootAt(row);
    if (!root)
        return QVariant();
    if (index.column() == 0) {
        if (role == Qt::DisplayRole || role == Qt::EditRole)
            return m_graph->isMultiMaterial() ? root->name() : m_graph->materialName();
        if (role == Qt::DecorationRole)
            return QIcon(root->icon());
        return QVariant();
    }
    if (index.column() == 1 && role == Qt::DisplayRole) {
        const QString text = typeText(row);
        return text.isEmpty() ? QVariant() : QVariant(text);
    }
    return QVariant();
}

bool KSubMaterialItemModel::setData(const QModelIndex &index, const QVariant &value, int role)
{
    if (!m_graph || role != Qt::EditRole || index.column() != 0 || isPlaceholder(index.row()))
        return false;
    KMaterialNode *root = rootAt(index.row());
    if (!root)
        return false;
    // For a multi-material the name belongs to the sub-material's root, for a single one to the
    // material itself. A refused name returns false and emits nothing.
    const bool done = m_graph->isMultiMaterial() ? root->setName(value.toString())
                                                 : m_graph->setMaterialName(value.toString());
    if (done)
        emit dataChanged(index, index);
    return done;
}

QVariant KSubMaterialItemModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole)
        return QVariant();
    if (section == 0)
        return tr("Name");
    if (section == 1)
        return tr("Type");
    return QVariant();
}

QStringList KSubMaterialItemModel::mimeTypes() const
{
    QStringList types;
    for (const char *format : kDropFormats)
        types << QLatin1String(format);
    return types;
}

bool KSubMaterialItemModel::canDropMimeData(const QMimeData *data, Qt::DropAction, int, int,
                                            const QModelIndex &) const
{
    if (!m_graph || !data)
        return false;
    for (const char *format : kDropFormats)
        if (data->hasFormat(QLatin1String(format)))
            return true;
    return false;
}

bool KSubMaterialItemModel::dropMimeData(const QMimeData *data, Qt::DropAction action, int row, int column,
                                         const QModelIndex &parent)
{
    if (!canDropMimeData(data, action, row, column, parent))
        return false;
    KShaderGraph *graph = m_graph.data();
    graph->createChangeCommand(false, NodeId());
    // A single material is converted first so that the handler has a multi-material to add to. The
    // drop position is ignored.
    if (!graph->isMultiMaterial())
        graph->setMultiMaterial(true);
    KGraphDropHandler handler(graph);
    handler.setAddAsSubMaterial(true);
    return handler.drop(data, action);
}

Qt::ItemFlags KSubMaterialItemModel::flags(const QModelIndex &index) const
{
    if (!m_graph)
        return Qt::NoItemFlags;
    // Drops are enabled on the invalid root index and not on the items, so a material is dropped
    // on the list as a whole or between rows, not onto a row.
    if (!index.isValid())
        return Qt::ItemIsDropEnabled;
    if (isPlaceholder(index.row()) || index.column() == 1)
        return Qt::ItemIsSelectable | Qt::ItemIsEnabled;
    return Qt::ItemIsSelectable | Qt::ItemIsEditable | Qt::ItemIsEnabled;
}

bool KSubMaterialItemModel::lessThan(int column, vyr::MaterialId a, vyr::MaterialId b) const
{
    // Ids are compared, not rows, since sort() reorders a copy while m_ids keeps its order and its
    // rows stay valid for lookups.
    const int ra = m_ids.indexOf(a), rb = m_ids.indexOf(b);
    if (column == 1)
        return typeText(ra) < typeText(rb);
    const KMaterialNode *na = rootAt(ra), *nb = rootAt(rb);
    return (na ? na->name() : QString()) < (nb ? nb->name() : QString());
}

void KSubMaterialItemModel::sort(int column, Qt::SortOrder order)
{
    if (!m_graph || !m_graph->isMultiMaterial() || (column != 0 && column != 1))
        return;
    // The cache is not touched here: the graph gets the new order and onOrderingChanged moves the
    // rows. Descending order swaps the arguments instead of reversing the result, so equal names
    // keep their relative order: ids 1, 2, 3 named B, A, B become 1, 3, 2.
    std::vector<vyr::MaterialId> sorted(m_ids.cbegin(), m_ids.cend());
    std::stable_sort(sorted.begin(), sorted.end(), [&](vyr::MaterialId a, vyr::MaterialId b) {
        return order == Qt::AscendingOrder ? lessThan(column, a, b) : lessThan(column, b, a);
    });
    const std::vector<vyr::MaterialId> current = m_graph->subMaterialIds();
    if (sorted != current)
        m_graph->setSubMaterialOrder(sorted);
}

void KSubMaterialItemModel::onMaterialAdded(vyr::MaterialId id)
{
    // A list holding just the graph's own id was built for a single material. The step to a
    // multi-material replaces that id and removes the placeholder, which a plain insertion can't
    // express, so the model is reset.
    if (m_ids.size() == 1 && m_graph && m_ids.first() == m_graph->materialId()) {
        beginResetModel();
        reload();
        endResetModel();
        return;
    }
    if (m_ids.contains(id))
        return;
    // The new row goes to the end, so with three ids it is row 3; the sorting done by reload is
    // not applied.
    beginInsertRows(QModelIndex(), m_ids.size(), m_ids.size());
    m_ids.append(id);
    endInsertRows();
}

void KSubMaterialItemModel::onMaterialDeleted(vyr::MaterialId id)
{
    const int row = m_ids.indexOf(id);
    if (row < 0)
        return;
    beginRemoveRows(QModelIndex(), row, row);
    m_ids.removeAt(row);
    endRemoveRows();
}

void KSubMaterialItemModel::rowChanged(vyr::MaterialId id)
{
    const int row = m_ids.indexOf(id);
    if (row >= 0)
        emit dataChanged(index(row, 0), index(row, 1));
}

void KSubMaterialItemModel::onMaterialActivated(vyr::MaterialId id) { rowChanged(id); }

void KSubMaterialItemModel::onNodeChanged(NodeId nodeId)
{
    KShaderNode *node = m_graph ? m_graph->findNode(nodeId) : nullptr;
    KMaterialNode *root = node ? node->asMaterialNode() : nullptr;
    // Changes to nodes other than material roots are ignored. A root without a valid sub-material
    // id stands for a single material's row, found under the graph's own id.
    if (root && root->subMaterialId().isValid())
        rowChanged(root->subMaterialId());
    else if (root && !m_graph->isMultiMaterial())
        rowChanged(m_graph->materialId());
}

void KSubMaterialItemModel::onOrderingChanged()
{
    if (!m_graph || !m_graph->isMultiMaterial())
        return;
    emit layoutAboutToBeChanged();
    // Persistent indexes, which the selection model holds, have to follow their material. Their
    // ids are read before m_ids is rebuilt and looked up in the new order afterwards: if 5, 7, 9
    // becomes 9, 5, 7, an index on row 0 moves to row 1. An id that is gone leaves an invalid
    // index.
    const QModelIndexList before = persistentIndexList();
    QList<vyr::MaterialId> ids;
    for (const QModelIndex &index : before)
        ids.append(rowId(index.row()));
    m_ids.clear();
    for (vyr::MaterialId id : m_graph->subMaterialIds())
        m_ids.append(id);
    QModelIndexList after;
    for (int i = 0; i < before.size(); ++i) {
        const int row = m_ids.indexOf(ids.at(i));
        after.append(row < 0 ? QModelIndex() : index(row, before.at(i).column()));
    }
    changePersistentIndexList(before, after);
    emit layoutChanged();
}

} // namespace vyrMaterialGraph
