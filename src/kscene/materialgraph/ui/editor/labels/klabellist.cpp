#include "kscene/materialgraph/ui/editor/labels/klabellist.h"

#include <QtCore/QDataStream>
#include <QtCore/QMimeData>
#include <QtGui/QDragEnterEvent>
#include <QtGui/QDropEvent>

#include "kscene/materialgraph/core/graph/kmaterialnode.h"
#include "kscene/materialgraph/core/graph/kshaderedge.h"
#include "kscene/materialgraph/core/graph/kshadergraph.h"
#include "kscene/materialgraph/core/graph/kshadernode.h"
#include "kscene/materialgraph/core/graph/labelstack.h"
#include "kscene/materialgraph/core/types/kshadertype.h"
#include "vyrcore/kmimetypes.h"

namespace vyrMaterialGraph {

namespace {

QString captionOf(const KShaderNode *node)
{
    if (!node->name().isEmpty())
        return node->name();
    const QString caption = node->caption();
    if (!caption.isNull())
        return caption;
    return node->type() ? node->type()->label() : QString();
}

KShaderNode *textureOf(const KShaderNode *material)
{
    const ShaderParameterPtr colour = material ? material->colorParameter() : ShaderParameterPtr();
    return colour && colour->isValid() ? material->inputNode(colour->name(), -1) : nullptr;
}

} // namespace

KLabelListItem::KLabelListItem(const KShaderEdge *edge)
{
    setFlags(Qt::ItemIsSelectable | Qt::ItemIsUserCheckable | Qt::ItemIsEnabled);
    update(edge);
}

void KLabelListItem::update(const KShaderEdge *edge)
{
    if (!edge)
        return;
    m_index = edge->parameterIndex();
    m_edge = edge->id();
    m_file.clear();
    m_thumbnail = QPixmap();
    QString text = QObject::tr("Label");
    if (const KShaderNode *material = edge->source()) {
        const KShaderNode *texture = textureOf(material);
        if (texture) {
            m_thumbnail = texture->icon();
            m_file = texture->iconTextureFile();
        }
        if (!material->name().isEmpty()) {
            text = material->name();
        } else {
            text = captionOf(material);
            if (texture)
                text += QLatin1Char('/') + captionOf(texture);
        }
    }
    setText(text);
    setIcon(QIcon(m_thumbnail));
    setCheckState(edge->isEnabled() ? Qt::Checked : Qt::Unchecked);
}

bool KLabelListItem::operator<(const QListWidgetItem &other) const
{
    const auto *item = dynamic_cast<const KLabelListItem *>(&other);
    return item ? m_index < item->m_index : QListWidgetItem::operator<(other);
}

KLabelList::KLabelList(KMaterialNode *root, QWidget *parent) : QListWidget(parent)
{
    if (root) {
        m_graph = root->graph();
        m_root = root->id();
    }
    setAcceptDrops(true);
    setDropIndicatorShown(true);
    setSortingEnabled(true);
    setSelectionMode(QAbstractItemView::ExtendedSelection);
    setIconSize(QSize(32, 32));
    connect(this, &QListWidget::itemSelectionChanged, this, &KLabelList::onSelectionChanged);
    connect(this, &QListWidget::itemChanged, this, &KLabelList::onItemChanged);
    connect(this, &QListWidget::itemDoubleClicked, this, [this](QListWidgetItem *item) {
        const EdgeId id = itemEdge(item);
        if (id.isValid())
            emit labelDoubleClicked(id);
    });
}

KMaterialNode *KLabelList::root() const
{
    KShaderNode *node = m_graph ? m_graph->findNode(m_root) : nullptr;
    return node ? node->asMaterialNode() : nullptr;
}

void KLabelList::refresh()
{
    const int row = currentRow();
    const EdgeId current = m_current;
    const bool blocked = blockSignals(true);
    m_filling = true;
    clearSelection();
    clear();
    QListWidgetItem *remembered = nullptr;
    if (KMaterialNode *r = root())
        for (KShaderEdge *edge : r->labelStack().labelEdges()) {
            auto *item = new KLabelListItem(edge);
            addItem(item);
            if (edge->id() == current)
                remembered = item;
        }
    sortItems(Qt::AscendingOrder);
    if (!remembered && row >= 0 && count() > 0)
        remembered = item(qMin(row, count() - 1));
    m_filling = false;
    blockSignals(blocked);
    if (remembered) {
        setCurrentItem(remembered);
        // Selection signals were off while the rows were made.
        onSelectionChanged();
    } else {
        m_current = EdgeId();
        emit currentLabelChanged(EdgeId());
    }
}

bool KLabelList::selectLabel(EdgeId id)
{
    for (int i = 0; i < count(); ++i)
        if (itemEdge(item(i)) == id) {
            setCurrentRow(i);
            return true;
        }
    return false;
}

EdgeId KLabelList::neighbour(int step) const
{
    const int row = currentRow();
    return row < 0 ? EdgeId() : itemEdge(item(row + step));
}

EdgeId KLabelList::edgeAbove() const { return neighbour(-1); }

EdgeId KLabelList::edgeBelow() const { return neighbour(1); }

EdgeId KLabelList::itemEdge(const QListWidgetItem *item)
{
    const auto *label = dynamic_cast<const KLabelListItem *>(item);
    return label ? label->edgeId() : EdgeId();
}

void KLabelList::onSelectionChanged()
{
    const QList<QListWidgetItem *> selected = selectedItems();
    EdgeId id;
    // The first selected row in list order.
    for (int i = 0; i < count() && !id.isValid(); ++i)
        if (item(i)->isSelected())
            id = itemEdge(item(i));
    if (selected.isEmpty())
        id = EdgeId();
    if (id == m_current)
        return;
    m_current = id;
    emit currentLabelChanged(id);
}

void KLabelList::onItemChanged(QListWidgetItem *item)
{
    const auto *label = dynamic_cast<const KLabelListItem *>(item);
    KMaterialNode *r = root();
    if (m_filling || !label || !r)
        return;
    const KShaderEdge *edge = r->labelStack().labelEdge(label->edgeId());
    const bool on = item->checkState() == Qt::Checked;
    if (edge && edge->isEnabled() != on)
        emit labelEnabledChanged(label->edgeId(), on);
}

void KLabelList::onNodeChanged(NodeId id)
{
    KMaterialNode *r = root();
    if (!r)
        return;
    const LabelStack &stack = r->labelStack();
    const EdgeId changed = stack.labelEdgeOfNode(id);
    const bool blocked = blockSignals(true);
    m_filling = true;
    for (int i = 0; i < count(); ++i) {
        auto *label = dynamic_cast<KLabelListItem *>(item(i));
        const KShaderEdge *edge = label ? stack.labelEdge(label->edgeId()) : nullptr;
        if (!edge)
            continue;
        const KShaderNode *texture = textureOf(edge->source());
        if (edge->id() == changed || (texture && texture->id() == id))
            label->update(edge);
    }
    m_filling = false;
    blockSignals(blocked);
}

qint64 KLabelList::droppedMaterialId(const QMimeData *data)
{
    const char *format = data->hasFormat(QLatin1String(KMimeTypes::MATERIAL)) ? KMimeTypes::MATERIAL
                         : data->hasFormat(QLatin1String(KMimeTypes::INPROJECT_MATERIAL))
                             ? KMimeTypes::INPROJECT_MATERIAL
                             : nullptr;
    if (!format)
        return -1;
    QByteArray bytes = data->data(QLatin1String(format));
    QDataStream in(&bytes, QIODevice::ReadOnly);
    QString text;
    in >> text;
    bool ok = false;
    const qulonglong id = text.toULongLong(&ok);
    return ok && id <= 0xFFFFFFFFull ? qint64(id) : -1;
}

bool KLabelList::acceptsMaterial(const QMimeData *data) const
{
    const qint64 id = droppedMaterialId(data);
    return id >= 0 && id != 0xFFFFFFFFll && m_graph;
}

void KLabelList::dragEnterEvent(QDragEnterEvent *event)
{
    const QMimeData *data = event->mimeData();
    if (data->hasFormat(QLatin1String(KMimeTypes::MATERIAL)) ||
        data->hasFormat(QLatin1String(KMimeTypes::INPROJECT_MATERIAL)) ||
        data->hasFormat(QLatin1String(KMimeTypes::TEXTURE)) ||
        data->hasFormat(QLatin1String(KMimeTypes::SHADER_TYPE)) || data->hasUrls())
        event->acceptProposedAction();
    else
        event->ignore();
}

void KLabelList::dragMoveEvent(QDragMoveEvent *event)
{
    const QMimeData *data = event->mimeData();
    const bool material = data->hasFormat(QLatin1String(KMimeTypes::MATERIAL)) ||
                          data->hasFormat(QLatin1String(KMimeTypes::INPROJECT_MATERIAL));
    if (!material || acceptsMaterial(data))
        event->acceptProposedAction();
    else
        event->ignore();
}

void KLabelList::dropEvent(QDropEvent *event)
{
    const EdgeId target = itemEdge(itemAt(event->pos()));
    event->acceptProposedAction();
    emit dataDropped(event->mimeData(), target);
}

} // namespace vyrMaterialGraph
