/*
 * Fills the rows from the root material's label edges and reports the user's actions as signals;
 * of the graph itself it changes nothing. Rows hold edge ids, not edge pointers, and look the edge
 * up in the label stack when they need it. refresh() rebuilds the rows, while onNodeChanged()
 * updates the touched ones in place. Both block signals and set m_filling meanwhile, so that
 * filling a row is not taken for a click on its check box.
 */
#include "kscene/materialgraph/ui/editor/labels/klabellist.h"

#include <QtCore/QDataStream>
#include <QtCore/QDir>
#include <QtCore/QMimeData>
#include <QtGui/QDragEnterEvent>
#include <QtGui/QDropEvent>
#include <QtGui/QHelpEvent>
#include <QtWidgets/QFrame>
#include <QtWidgets/QLabel>
#include <QtWidgets/QVBoxLayout>

#include "kscene/materialgraph/core/graph/kmaterialnode.h"
#include "kscene/materialgraph/core/graph/kshaderedge.h"
#include "kscene/materialgraph/core/graph/kshadergraph.h"
#include "kscene/materialgraph/core/graph/kshadernode.h"
#include "kscene/materialgraph/core/graph/labelstack.h"
#include "kscene/materialgraph/core/manager/kmaterialmanager.h"
#include "kscene/materialgraph/core/types/kshadertype.h"
#include "vyrcore/kimageinfo.h"
#include "vyrcore/kmimetypes.h"

namespace vyrMaterialGraph {

namespace {

// Takes the node's own name, then its caption, then its type's label. A caption that is empty but
// not null still wins over the type's label.
QString captionOf(const KShaderNode *node)
{
    if (!node->name().isEmpty())
        return node->name();
    const QString caption = node->caption();
    if (!caption.isNull())
        return caption;
    return node->type() ? node->type()->label() : QString();
}

// The node feeding the material's colour input; null without a material, a valid colour parameter
// or a connection.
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
    // Cleared first, because an updated row may have lost its texture since the last call.
    m_file.clear();
    m_thumbnail = QPixmap();
    QString text = QObject::tr("Label");
    if (const KShaderNode *material = edge->source()) {
        const KShaderNode *texture = textureOf(material);
        if (texture) {
            m_thumbnail = texture->icon();
            m_file = texture->textureFile();
        }
        // A named material shows just its name. An unnamed one joins two captions: "Glossy" fed by
        // "Bitmap" reads "Glossy/Bitmap".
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
    // Setting text, icon or check state makes the list emit itemChanged once the row is in it, so
    // callers guard update() for rows already listed.
    setCheckState(edge->isEnabled() ? Qt::Checked : Qt::Unchecked);
}

bool KLabelListItem::operator<(const QListWidgetItem &other) const
{
    // Compares stack indices as numbers, so 10 sorts after 9, which a comparison of texts would
    // not do.
    const auto *item = dynamic_cast<const KLabelListItem *>(&other);
    return item ? m_index < item->m_index : QListWidgetItem::operator<(other);
}

KLabelList::KLabelList(KMaterialNode *root, QWidget *parent) : QListWidget(parent)
{
    // The root is kept as a guarded graph pointer and an id, so root() gives null once either is
    // gone.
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
    // The popup's row goes with the rows.
    closePopup();
    // Row and edge are read before clear(), which deletes the items.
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
    // When the current label is gone, the same row number is taken, cut to the last row: with row
    // 4 current and 4 rows left, min(4, 3) picks row 3.
    if (!remembered && row >= 0 && count() > 0)
        remembered = item(qMin(row, count() - 1));
    m_filling = false;
    blockSignals(blocked);
    if (remembered) {
        setCurrentItem(remembered);
        // Selection signals were off while the rows were made.
        onSelectionChanged();
    } else {
        // With no row to select, the invalid id is announced even if nothing was current before,
        // so listeners drop what they show.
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
    // item() gives null outside the list and itemEdge() turns that into an invalid id: from row 0,
    // step -1 asks for item(-1).
    return row < 0 ? EdgeId() : itemEdge(item(row + step));
}

EdgeId KLabelList::edgeAbove() const { return neighbour(-1); }

EdgeId KLabelList::edgeBelow() const { return neighbour(1); }

EdgeId KLabelList::itemEdge(const QListWidgetItem *item)
{
    const auto *label = dynamic_cast<const KLabelListItem *>(item);
    return label ? label->edgeId() : EdgeId();
}

// Reduces an extended selection to one current label, whatever order the rows were clicked in.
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
    // Stops repeated signals, also when a listener selects the same row again.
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
    // itemChanged also comes for new texts and icons, so a signal goes out only when the box
    // differs from the edge's own state.
    if (edge && edge->isEnabled() != on)
        emit labelEnabledChanged(label->edgeId(), on);
}

// A row is touched when the changed node is its label's material or the texture feeding that
// material's colour. Rows are neither added, removed nor sorted here; that takes refresh().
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
    // MATERIAL wins when the drag carries both formats.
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
    // The id travels as a streamed string of digits. An unreadable stream leaves the text empty,
    // which fails the conversion too.
    const qulonglong id = text.toULongLong(&ok);
    // "4294967295" still passes as 0xFFFFFFFF, while "4294967296" gives -1. Callers treat
    // 0xFFFFFFFF separately.
    return ok && id <= 0xFFFFFFFFull ? qint64(id) : -1;
}

bool KLabelList::acceptsMaterial(const QMimeData *data) const
{
    const qint64 id = droppedMaterialId(data);
    return id >= 0 && id != 0xFFFFFFFFll && m_graph;
}

// Looks at the formats only; a material's id is decoded in dragMoveEvent().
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
    // Other kinds of data were already sorted out on entry, so only materials need a second look.
    if (!material || acceptsMaterial(data))
        event->acceptProposedAction();
    else
        event->ignore();
}

void KLabelList::dropEvent(QDropEvent *event)
{
    // The id is invalid when the drop hits no row; the receiver then adds a label instead of
    // replacing one.
    const EdgeId target = itemEdge(itemAt(event->pos()));
    event->acceptProposedAction();
    // The mime data belongs to the drag, so a receiver has to use it during the signal and not
    // keep the pointer.
    emit dataDropped(event->mimeData(), target);
}

void KLabelList::hideEvent(QHideEvent *event)
{
    QListWidget::hideEvent(event);
    closePopup();
}

void KLabelList::leaveEvent(QEvent *event)
{
    QListWidget::leaveEvent(event);
    closePopup();
}

void KLabelList::closePopup()
{
    if (m_popup)
        m_popup->deleteLater();
    // Both are reset at once, since deleteLater() leaves the frame alive until the event loop
    // runs; the same row can then open a new popup.
    m_popup = nullptr;
    m_popupItem = nullptr;
}

// Answers tooltip events itself. While the pointer rests on one row, further events leave its
// popup alone.
bool KLabelList::viewportEvent(QEvent *event)
{
    if (event->type() != QEvent::ToolTip)
        return QListWidget::viewportEvent(event);
    const auto *help = static_cast<QHelpEvent *>(event);
    auto *item = dynamic_cast<KLabelListItem *>(itemAt(help->pos()));
    if (!item)
        closePopup();
    else if (item != m_popupItem)
        showTexturePopup(item, help->globalPos());
    return true;
}

void KLabelList::showTexturePopup(KLabelListItem *item, const QPoint &globalPos)
{
    closePopup();
    // Remembered before the texture is looked up, so a row without one is not searched again at
    // each tooltip event.
    m_popupItem = item;
    KMaterialNode *r = root();
    const KShaderNode *texture = r ? r->labelStack().labelTextureNode(item->edgeId()) : nullptr;
    if (!texture)
        return;
    auto *manager = m_graph ? qobject_cast<KMaterialManager *>(m_graph->materialManager()) : nullptr;
    const QString file = item->textureFile();
    // Without a manager or a file the info stays empty, and the picture below falls back to the
    // node's icon.
    const KImageInfo info = manager && !file.isEmpty() ? manager->loadImageInfo(file, false) : KImageInfo();

    auto *popup = new QFrame(this, Qt::ToolTip);
    popup->setObjectName(QStringLiteral("labelTexturePopup"));
    popup->setFrameShape(QFrame::Box);
    auto *layout = new QVBoxLayout(popup);
    const auto addRow = [popup, layout](const QString &text) {
        auto *label = new QLabel(text, popup);
        layout->addWidget(label, 0, Qt::AlignHCenter);
        return label;
    };
    QPixmap picture = info.hasThumbnail() ? QPixmap::fromImage(info.thumbnail()) : texture->icon();
    QLabel *image = addRow(QString());
    if (!picture.isNull()) {
        image->setPixmap(picture);
    } else {
        image->setText(tr("Could not load image"));
        QFont italic = image->font();
        italic.setItalic(true);
        image->setFont(italic);
    }
    if (!texture->name().isEmpty())
        addRow(texture->name());
    if (texture->type())
        addRow(texture->type()->label());
    // A texture without a file shows its caption in place of the path.
    addRow(file.isEmpty() ? texture->caption() : QDir::toNativeSeparators(file));
    if (info.size().width() > 0 && info.size().height() > 0)
        addRow(QStringLiteral("%1 x %2").arg(info.size().width()).arg(info.size().height()));
    // Set 20 pixels below the pointer, so the popup does not lie under it.
    popup->move(globalPos + QPoint(0, 20));
    popup->show();
    m_popup = popup;
}

} // namespace vyrMaterialGraph
