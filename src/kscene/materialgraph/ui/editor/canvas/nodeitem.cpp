#include "nodeitem.h"

#include <algorithm>

#include <QtGui/QCursor>
#include <QtGui/QFontMetrics>
#include <QtGui/QPainter>
#include <QtWidgets/QGraphicsSceneHoverEvent>
#include <QtWidgets/QGraphicsView>

#include "kscene/materialgraph/core/graph/kmaterialnode.h"
#include "kscene/materialgraph/core/graph/kshaderedge.h"
#include "kscene/materialgraph/core/graph/kshadergraph.h"
#include "kscene/materialgraph/core/graph/kshadernode.h"
#include "kscene/materialgraph/core/types/kshadertype.h"
#include "kgraphscene.h"

namespace vyrMaterialGraph {

namespace {
constexpr double kWidth = 200;
constexpr double kSocketStep = 24;
const QString kLabels = QStringLiteral("labels");
} // namespace

NodeItem::NodeItem(const QPointer<KShaderGraph> &graph, NodeId id) : m_graph(graph), m_id(id)
{
    setFlags(ItemIsMovable | ItemIsSelectable | ItemSendsGeometryChanges);
    setAcceptDrops(true);
    setAcceptHoverEvents(true);
}

NodeItem::~NodeItem() = default;

KShaderNode *NodeItem::node() const { return m_graph ? m_graph->findNode(m_id) : nullptr; }

KGraphScene *NodeItem::graphScene() const { return qobject_cast<KGraphScene *>(scene()); }

QColor NodeItem::viewColor(const char *name, const QColor &fallback) const
{
    KGraphScene *s = graphScene();
    if (!s || s->views().isEmpty())
        return fallback;
    return s->views().first()->property(name).value<QColor>();
}

QRectF NodeItem::boundingRect() const { return m_bodyRect.adjusted(-21, -21, 21, 21); }

int NodeItem::socketIndex(EdgeId edge) const
{
    for (size_t i = 0; i < m_sockets.size(); ++i)
        if (m_sockets[i].edgeId == edge)
            return int(i);
    return -1;
}

QRectF NodeItem::socketRect(EdgeId edge) const
{
    const int i = socketIndex(edge);
    return i < 0 ? QRectF() : m_sockets[size_t(i)].rect;
}

const NodeSocket *NodeItem::socketAt(const QPointF &point) const
{
    for (const NodeSocket &s : m_sockets)
        if (s.rect.contains(point))
            return &s;
    return nullptr;
}

bool NodeItem::hasOutputSocket() const
{
    KShaderNode *n = node();
    if (!n)
        return false;
    if (n == m_graph->rootNode())
        return false;
    if (KMaterialNode *m = n->asMaterialNode())
        if (m->isSubMaterialRoot())
            return false;
    if (n->type() && n->type()->isLabelComposite() && n->hasNoOutputEdges())
        return false;
    return true;
}

QRectF NodeItem::outputSocketRect() const
{
    if (!hasOutputSocket())
        return QRectF();
    return QRectF(192, m_titleRect.center().y(), 16, 16);
}

void NodeItem::setEdited(bool on)
{
    if (m_edited == on)
        return;
    m_edited = on;
    update();
}

void NodeItem::updateGeometry()
{
    KShaderNode *n = node();
    if (!n)
        return;
    prepareGeometryChange();
    m_icon = n->icon();
    m_nameRect = n->name().isEmpty() ? QRectF(0, 0, 0, 0) : QRectF(10, 4, 180, 20);
    m_titleRect = QRectF(10, m_nameRect.bottom() + 4, 180, 20);
    m_captionRect = n->caption().isEmpty() ? QRectF(0, m_titleRect.bottom(), kWidth, 0)
                                           : QRectF(10, m_titleRect.bottom() + 4, 180, 16);
    const double y0 = m_captionRect.bottom();
    const double s = rebuildSockets(y0);
    m_bodyRect = QRectF(0, 0, kWidth, std::max(y0 + 68, y0 + s));
    if (KGraphScene *scene = graphScene())
        scene->nodeMoved(m_id);
}

double NodeItem::rebuildSockets(double y0)
{
    m_sockets.clear();
    KShaderNode *n = node();
    QSet<QString> remembered;
    for (const KShaderEdge *e : n->inputEdgeList()) {
        if (!e || e->isDeleted())
            continue;
        NodeSocket socket;
        socket.parameter = e->parameter();
        socket.edgeId = e->id();
        socket.parameterIndex = e->parameterIndex();
        socket.number = e->parameterIndex();
        if (socket.parameter)
            m_sockets.push_back(socket);
        remembered.insert(e->parameterName());
    }
    const ShaderParameterPtr labels = n->parameter(kLabels);
    if (labels && labels->isValid() && labels->hasFlag(ShaderParameter::Exposed)) {
        NodeSocket socket;
        socket.parameter = labels;
        m_sockets.push_back(socket);
        remembered.insert(kLabels);
    }
    m_hasHiddenInputs = false;
    for (const ShaderParameterPtr &p : n->parameters(true)) {
        if (!p || remembered.contains(p->name()))
            continue;
        if (p->hasFlag(ShaderParameter::ShowSocket)) {
            NodeSocket socket;
            socket.parameter = p;
            m_sockets.push_back(socket);
        } else {
            m_hasHiddenInputs = true;
        }
    }
    std::sort(m_sockets.begin(), m_sockets.end(), [](const NodeSocket &a, const NodeSocket &b) {
        if (a.parameter == b.parameter)
            return a.parameterIndex < b.parameterIndex;
        return a.parameter->order() > b.parameter->order();
    });
    double y = y0 + 12;
    QString kept;
    int counter = -1;
    for (NodeSocket &s : m_sockets) {
        s.rect = QRectF(-8, y - 8, 16, 16);
        y += kSocketStep;
        const QString &name = s.parameter->name();
        if (s.number == -1) {
            if (name != kept)
                counter = -1;
        } else {
            counter = name == kept ? counter + 1 : 0;
            s.number = counter;
            kept = name;
        }
    }
    m_plusRect = QRectF();
    if (m_hasHiddenInputs) {
        m_plusRect = QRectF(-8, y - 8, 16, 16);
        y += kSocketStep;
    }
    return y - y0;
}

void NodeItem::paint(QPainter *painter, const QStyleOptionGraphicsItem *, QWidget *)
{
    KShaderNode *n = node();
    if (!n)
        return;
    const bool viewed = graphScene() && !graphScene()->views().isEmpty();
    QPen outline(Qt::black);
    KMaterialNode *material = n->asMaterialNode();
    if (n == m_graph->rootNode() || (material && material->isSubMaterialRoot())) {
        outline.setWidth(2);
        if (material && m_graph->isMultiMaterial() && material->subMaterialId() == m_graph->activeSubMaterialId())
            outline.setColor(viewColor("activeMaterialColor", Qt::black));
    }
    if (m_edited)
        outline.setColor(viewColor("editColor", Qt::black));
    QColor fill = m_graph->previewNode() == m_id ? viewColor("previewNodeColor", Qt::darkGray)
                                                 : viewColor("nodeBackgroundColor", Qt::darkGray);
    if (isSelected() && viewed)
        fill = fill.lighter(110);
    painter->setPen(outline);
    painter->setBrush(fill);
    painter->drawRoundedRect(m_bodyRect, 5, 5);
    const NodeId previewed = m_graph->previewNode();
    if (previewed.isValid() && previewed != m_id && !n->reaches(previewed)) {
        painter->setBrush(QBrush(Qt::darkGray, Qt::DiagCrossPattern));
        painter->drawRoundedRect(m_bodyRect, 5, 5);
    }
    const QColor text = viewColor("nodeTextColor", Qt::black);
    QFont font = painter->font();
    font.setPixelSize(12);
    if (!n->name().isEmpty()) {
        QFont bold = font;
        bold.setWeight(75);
        painter->setFont(bold);
        painter->setPen(text);
        painter->drawText(m_nameRect, Qt::AlignHCenter,
                          QFontMetrics(bold).elidedText(n->name(), Qt::ElideRight, int(m_nameRect.width())));
        painter->setPen(QPen());
        painter->drawLine(QPointF(0, m_nameRect.bottom()), QPointF(kWidth, m_nameRect.bottom()));
    }
    QFont title = font;
    title.setPixelSize(16);
    title.setWeight(75);
    painter->setFont(title);
    painter->setPen(text);
    const QString label = n->type() ? n->type()->label() : QString();
    painter->drawText(m_titleRect, Qt::AlignLeft,
                      QFontMetrics(title).elidedText(label, Qt::ElideRight, int(m_titleRect.width())));
    painter->setFont(font);
    painter->drawText(m_captionRect,
                      QFontMetrics(font).elidedText(n->caption(), Qt::ElideRight, int(m_captionRect.width())),
                      QTextOption());
    if (!m_icon.isNull()) {
        const QSize size = m_icon.size().scaled(60, 60, Qt::KeepAspectRatio);
        const QPointF corner = m_bodyRect.bottomRight() - QPointF(size.width() + 14, size.height() + 10);
        painter->drawPixmap(QRectF(corner, QSizeF(size)), m_icon, QRectF(m_icon.rect()));
    }
    painter->setBrush(Qt::transparent);
    const QPen socketPen = viewed ? QPen(viewColor("nodeSocketBorderColor", Qt::black), 2) : QPen(Qt::black, 1);
    const QColor open = viewColor("nodeSocketColor", Qt::yellow);
    const QColor connected = viewColor("nodeSocketConnectedColor", Qt::yellow);
    painter->setPen(socketPen);
    if (hasOutputSocket()) {
        painter->setBrush(open);
        painter->drawEllipse(outputSocketRect());
    }
    const auto drawSocket = [&](const QRectF &rect, const QColor &colour, const QString &caption) {
        painter->setPen(socketPen);
        painter->setBrush(colour);
        painter->drawEllipse(rect);
        painter->setPen(text);
        painter->drawText(QRectF(rect.center().x() + 16, rect.top(), m_bodyRect.width() - 24, rect.height()), caption,
                          QTextOption());
    };
    for (const NodeSocket &s : m_sockets) {
        QString caption = s.parameter->label();
        if (s.number >= 0)
            caption += QLatin1Char(' ') + QString::number(s.number + 1);
        drawSocket(s.rect, s.edgeId.isValid() ? connected : open, caption);
    }
    if (m_hasHiddenInputs)
        drawSocket(m_plusRect, open, QStringLiteral("+"));
}

void NodeItem::hoverMoveEvent(QGraphicsSceneHoverEvent *event)
{
    const QPointF p = event->pos();
    const NodeSocket *s = socketAt(p);
    const bool arrow = (hasOutputSocket() && outputSocketRect().contains(p)) || (s && s->edgeId.isValid());
    setCursor(arrow ? Qt::ArrowCursor : Qt::OpenHandCursor);
    QGraphicsItem::hoverMoveEvent(event);
}

QVariant NodeItem::itemChange(GraphicsItemChange change, const QVariant &value)
{
    KGraphScene *s = graphScene();
    if (change == ItemSceneHasChanged && s) {
        updateGeometry();
        if (KShaderNode *n = node())
            if (n->hasPosition())
                setPos(n->position());
    } else if (change == ItemPositionHasChanged && s) {
        s->nodeMoved(m_id);
        if (KShaderNode *n = node())
            n->setPosition(pos());
    }
    return QGraphicsItem::itemChange(change, value);
}

} // namespace vyrMaterialGraph
