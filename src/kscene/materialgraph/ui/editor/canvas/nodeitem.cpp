/*
 * Draws one material graph node and turns mouse and drag input on it into graph edits. The item
 * keeps the graph and a node id and looks the node up when needed, so a removed node shows up as
 * null. updateGeometry lays out the title, caption and sockets; painting, hit tests and drops then
 * read those cached rectangles, so it has to run again after the node's inputs or texts change.
 * Dragging a socket carries the source node's id as mime data, and the NodeItem under the drop
 * makes the connection.
 */
#include "nodeitem.h"

#include <algorithm>

#include <QtCore/QMimeData>
#include <QtCore/QTimer>
#include <QtGui/QCursor>
#include <QtGui/QDrag>
#include <QtGui/QIcon>
#include <QtGui/QFontMetrics>
#include <QtGui/QPainter>
#include <QtWidgets/QApplication>
#include <QtWidgets/QGraphicsSceneContextMenuEvent>
#include <QtWidgets/QMenu>
#include <QtWidgets/QGraphicsSceneDragDropEvent>
#include <QtWidgets/QGraphicsSceneHoverEvent>
#include <QtWidgets/QGraphicsSceneMouseEvent>
#include <QtWidgets/QGraphicsView>

#include "kscene/materialgraph/core/editing/kgraphcopier.h"
#include "kscene/materialgraph/core/graph/kmaterialnode.h"
#include "kscene/materialgraph/core/graph/kshaderedge.h"
#include "kscene/materialgraph/core/graph/kshadergraph.h"
#include "kscene/materialgraph/core/graph/kshadernode.h"
#include "kscene/materialgraph/core/graph/labelstack.h"
#include "kscene/materialgraph/core/manager/kmaterialmanager.h"
#include "vyrcore/kundostack.h"
#include "kscene/materialgraph/core/types/kshadertype.h"
#include "kgraphscene.h"
#include "nodeoutputpayload.h"

namespace vyrMaterialGraph {

namespace {
// Item units. Sockets are 16 high, so a step of 24 leaves a gap of 8 between neighbours.
constexpr double kWidth = 200;
constexpr double kSocketStep = 24;
const QString kLabels = QStringLiteral("labels");
} // namespace

// No geometry is computed here: the rectangles are filled by itemChange once the item has joined a
// scene. ItemSendsGeometryChanges is what makes Qt report position changes to itemChange.
NodeItem::NodeItem(const QPointer<KShaderGraph> &graph, NodeId id) : m_graph(graph), m_id(id)
{
    setFlags(ItemIsMovable | ItemIsSelectable | ItemSendsGeometryChanges);
    setAcceptDrops(true);
    setAcceptHoverEvents(true);
}

NodeItem::~NodeItem() = default;

// Null once the graph is gone or no longer finds the id. The pointer should not be kept across an
// event loop, where the node may be deleted.
KShaderNode *NodeItem::node() const { return m_graph ? m_graph->findNode(m_id) : nullptr; }

// Null while the item is in no scene or in one that is not a KGraphScene.
KGraphScene *NodeItem::graphScene() const { return qobject_cast<KGraphScene *>(scene()); }

// The fallback serves only when there is no view. A misspelt property name yields an invalid
// QColor, not the fallback.
QColor NodeItem::viewColor(const char *name, const QColor &fallback) const
{
    KGraphScene *s = graphScene();
    if (!s || s->views().isEmpty())
        return fallback;
    return s->views().first()->property(name).value<QColor>();
}

// Sockets stick out 8 beyond the body on either side and have a pen up to 2 wide; the margin of 21
// covers that, so moving the item leaves no traces.
QRectF NodeItem::boundingRect() const { return m_bodyRect.adjusted(-21, -21, 21, 21); }

int NodeItem::socketIndex(EdgeId edge) const
{
    for (size_t i = 0; i < m_sockets.size(); ++i)
        if (m_sockets[i].edgeId == edge)
            return int(i);
    return -1;
}

// An edge without a socket here gives an empty rectangle, which callers have to expect.
QRectF NodeItem::socketRect(EdgeId edge) const
{
    const int i = socketIndex(edge);
    return i < 0 ? QRectF() : m_sockets[size_t(i)].rect;
}

// The result points into m_sockets and becomes invalid at the next rebuildSockets. The "+" socket
// is not in that list, so it is never returned.
const NodeSocket *NodeItem::socketAt(const QPointF &point) const
{
    for (const NodeSocket &s : m_sockets)
        if (s.rect.contains(point))
            return &s;
    return nullptr;
}

// The graph root and sub-material roots have no output, and a label composite shows one only while
// it has output edges. Painting, hovering and pressing all ask here, so a hidden socket cannot be
// dragged either.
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
    // 192 is kWidth - 8, so the circle straddles the right edge of the body.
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
    // Must come before any rectangle changes, because the scene's index still relies on the old
    // boundingRect.
    prepareGeometryChange();
    m_icon = n->icon();
    // The rows stack from the top. With a name and no caption: name 4 to 24, title 28 to 48, and
    // the empty caption rectangle ends at 48, so sockets start from y0 = 48. Without a name the
    // title moves up to 4.
    m_nameRect = n->name().isEmpty() ? QRectF(0, 0, 0, 0) : QRectF(10, 4, 180, 20);
    m_titleRect = QRectF(10, m_nameRect.bottom() + 4, 180, 20);
    m_captionRect = n->caption().isEmpty() ? QRectF(0, m_titleRect.bottom(), kWidth, 0)
                                           : QRectF(10, m_titleRect.bottom() + 4, 180, 16);
    const double y0 = m_captionRect.bottom();
    const double s = rebuildSockets(y0);
    // At least 68 is kept below the texts. Two socket rows need 12 + 2 * 24 = 60, so 68 wins;
    // three need 84 and make the body grow.
    m_bodyRect = QRectF(0, 0, kWidth, std::max(y0 + 68, y0 + s));
    // Sent after the layout is complete, so whatever the scene derives from the socket positions
    // sees the new ones.
    if (KGraphScene *scene = graphScene())
        scene->nodeMoved(m_id);
}

// Rebuilds the socket list in three passes: live input edges, an open labels socket, then
// unconnected parameters. Returns the height used below y0. The node is not tested for null here;
// updateGeometry has done so.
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
        // Remembered even if the edge has no parameter object, so the last pass does not add an
        // open socket for the same name.
        remembered.insert(e->parameterName());
    }
    // Labels get an open socket besides those of their connected edges, so that a further label
    // can be dropped.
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
            // A parameter without ShowSocket gets no socket of its own; one or more of them
            // together produce the single "+" row.
            m_hasHiddenInputs = true;
        }
    }
    // Higher order() comes first; sockets sharing a parameter follow their edge index.
    std::sort(m_sockets.begin(), m_sockets.end(), [](const NodeSocket &a, const NodeSocket &b) {
        if (a.parameter == b.parameter)
            return a.parameterIndex < b.parameterIndex;
        return a.parameter->order() > b.parameter->order();
    });
    double y = y0 + 12;
    QString kept;
    int counter = -1;
    for (NodeSocket &s : m_sockets) {
        // The centre lies on x = 0, so half of the circle sticks out of the body's left edge.
        s.rect = QRectF(-8, y - 8, 16, 16);
        y += kSocketStep;
        const QString &name = s.parameter->name();
        // -1 marks a socket without a number. It restarts the count only when its name differs
        // from the last numbered one.
        if (s.number == -1) {
            if (name != kept)
                counter = -1;
        } else {
            // Numbers close the gaps left by removed edges: indexes 0, 3 and 5 of one parameter
            // become 0, 1 and 2. parameterIndex keeps the real index, which connecting needs.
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

// Paints from the cached rectangles but asks the graph for preview and active sub-material, so a
// change of those needs only a repaint, not a new layout.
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
    // Set after the active-material colour, so being edited wins when both apply.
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
    // With a preview node set, nodes that do not reach it are hatched. mouseDoubleClickEvent
    // applies a similar test before it opens a node for editing.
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
        // The icon fits a 60 x 60 box with its proportions kept: 128 x 64 becomes 60 x 30 and
        // starts 74 left of and 40 above the body's bottom right corner.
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
    // Sets pen and brush itself, because the caption of the previous socket leaves the text pen
    // active.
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
        // Numbers are stored from 0 and shown from 1.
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
    // The same two cases in which mousePressEvent starts a connection drag; an open input is not a
    // drag source.
    const bool arrow = (hasOutputSocket() && outputSocketRect().contains(p)) || (s && s->edgeId.isValid());
    setCursor(arrow ? Qt::ArrowCursor : Qt::OpenHandCursor);
    QGraphicsItem::hoverMoveEvent(event);
}

// Joining a scene triggers the first layout and takes over the node's stored position; later moves
// are written back to the node. When the item leaves its scene, s is null and nothing is touched.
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

// Does nothing unless this node is a material node.
void NodeItem::addLabel(NodeId source)
{
    KShaderNode *n = node();
    if (KMaterialNode *material = n ? n->asMaterialNode() : nullptr)
        material->labelStack().addLabel(source);
}

void NodeItem::contextMenuEvent(QGraphicsSceneContextMenuEvent *event)
{
    KShaderNode *n = node();
    QPointer<KGraphScene> s = graphScene();
    if (!n || !s) {
        event->accept();
        return;
    }
    // The scene's shared actions work on the selection, so this item has to be selected before
    // updateActions runs.
    setSelected(true);
    s->updateActions();
    QMenu menu;
    const bool root = n->type() && n->type()->isRoot();
    QAction *remove = menu.addAction(QCoreApplication::translate("NodeItem", "Delete"));
    QAction *duplicate = menu.addAction(QCoreApplication::translate("NodeItem", "Duplicate"));
    QAction *duplicateKeep = menu.addAction(QCoreApplication::translate("NodeItem", "Duplicate (Keep Inputs)"));
    for (QAction *a : {remove, duplicate, duplicateKeep})
        a->setEnabled(!root);
    // These actions belong to the scene and act through their own handlers; when one is chosen,
    // none of the branches below matches.
    menu.addActions(s->clipboardActions());
    menu.addSeparator();
    QAction *disable = menu.addAction(QCoreApplication::translate("NodeItem", "Disable"));
    QAction *enable = menu.addAction(QCoreApplication::translate("NodeItem", "Enable"));
    menu.addSeparator();
    menu.addActions(s->previewActions(false));
    QAction *activate = nullptr;
    KMaterialNode *material = n->asMaterialNode();
    if (material && material->isSubMaterialRoot()) {
        menu.addSeparator();
        activate = menu.addAction(QCoreApplication::translate("NodeItem", "Activate Sub-Material"));
    }
    QPointer<KShaderGraph> graph = m_graph;
    const NodeId id = m_id;
    QAction *chosen = menu.exec(event->screenPos());
    event->accept();
    // The menu's loop may have removed this node, this item or the scene:
    // only guarded objects and copied ids are used from here on.
    KShaderNode *live = graph ? graph->findNode(id) : nullptr;
    if (!chosen || !live || !s)
        return;
    if (chosen == remove) {
        // Looked up again by id, since the item now standing for the node may be another one than
        // at the start.
        if (NodeItem *self = s->itemForNode(id))
            s->deleteSelectionChecked({self});
    } else if (chosen == duplicate || chosen == duplicateKeep) {
        KGraphCopier copier(graph);
        copier.setKeepExternalInputs(chosen == duplicateKeep);
        copier.copyNode(id);
        const NodeId copy = copier.finish();
        // An invalid id means there is no copy to select or open.
        if (copy.isValid()) {
            s->selectNode(copy);
            emit s->editNode(copy);
        }
    } else if (chosen == disable || chosen == enable) {
        // Disabling a node means disabling its outgoing edges; a node without any is unaffected.
        for (KShaderEdge *e : live->outputEdgeList())
            if (e && !e->isDeleted())
                e->setEnabled(chosen == enable);
    } else if (chosen == activate) {
        KMaterialNode *m = live->asMaterialNode();
        if (m) {
            graph->createChangeCommand(false, NodeId());
            graph->activateSubMaterial(m->subMaterialId());
        }
    }
}

void NodeItem::mousePressEvent(QGraphicsSceneMouseEvent *event)
{
    const QPointF p = event->pos();
    const bool onOutput = hasOutputSocket() && outputSocketRect().contains(p);
    EdgeId pressedEdge;
    for (const NodeSocket &s : m_sockets)
        if (s.edgeId.isValid() && s.rect.contains(p)) {
            pressedEdge = s.edgeId;
            break;
        }
    if (event->button() == Qt::LeftButton && (onOutput || pressedEdge.isValid()) && m_graph) {
        // Returns without the base handler, so pressing a socket neither selects nor moves the
        // node.
        dragNodeOutput(event, onOutput, pressedEdge);
        return;
    }
    // Alt only records where the press began; mouseMoveEvent starts the duplication once the
    // pointer has moved far enough.
    if (event->button() == Qt::LeftButton && (event->modifiers() & Qt::AltModifier)) {
        m_altPressPos = event->scenePos();
        m_duplicating = false;
    } else {
        setCursor(Qt::ClosedHandCursor);
    }
    QGraphicsItem::mousePressEvent(event);
}

// Starts a connection drag from the output, or from a connected input on behalf of the node
// feeding it. Order matters: open the macro, open the change command, detach the edge, run the
// drag, commit, close the macro. This makes detaching and reconnecting a single undo step.
void NodeItem::dragNodeOutput(QGraphicsSceneMouseEvent *event, bool onOutput, EdgeId pressedEdge)
{
    QPointer<KShaderGraph> graph = m_graph;
    NodeId source = m_id;
    if (!onOutput) {
        NodeId target;
        // Overwrites source with the edge's start node. Failing here is harmless to the undo
        // stack, as the macro is not open yet.
        if (!graph->edgeEndpoints(pressedEdge, source, target))
            return;
    }
    KUndoStack *stack = graph->materialManager() ? graph->materialManager()->undoStack() : nullptr;
    if (stack)
        stack->beginMacro(QString());
    graph->createChangeCommand(true, m_id);
    // Shift copies the connection; without it the edge comes off the input.
    if (!onOutput && !(event->modifiers() & Qt::ShiftModifier))
        graph->deleteEdge(pressedEdge);
    auto *data = new QMimeData;
    data->setData(QLatin1String(kNodeOutputMime), encodeNodeOutput(source));
    QPointer<KGraphScene> scene = graphScene();
    // The drag takes ownership of the mime data, and Qt disposes of the drag object itself, so
    // neither is deleted here.
    auto *drag = new QDrag(event->widget());
    drag->setMimeData(data);
    if (onOutput && !m_icon.isNull())
        drag->setPixmap(QIcon(m_icon).pixmap(32, 32, QIcon::Normal, QIcon::Off));
    if (scene)
        scene->showHalfEdge(source, event->scenePos());
    // The nested loop may delete this item: touch only what was guarded.
    const Qt::DropAction action = drag->exec(Qt::MoveAction);
    // An accepted drop leaves the preview edge to the drop handler, which may still need it while
    // its menu is open.
    if (action == Qt::IgnoreAction && scene)
        scene->hideHalfEdge();
    if (graph)
        graph->commit(true);
    if (stack)
        stack->endMacro();
}

void NodeItem::mouseMoveEvent(QGraphicsSceneMouseEvent *event)
{
    // Without a recorded Alt press this is an ordinary move. Otherwise the base handler is
    // skipped, so the original stays in place while its copy is dragged.
    if (m_altPressPos.isNull() || !isSelected()) {
        QGraphicsItem::mouseMoveEvent(event);
        return;
    }
    if (m_duplicating)
        return;
    // Manhattan distance: with a start distance of 10, a move of (6, 5) counts 11 and starts.
    // m_duplicating then stops further moves from requesting another copy.
    if ((m_altPressPos - event->scenePos()).manhattanLength() >= QApplication::startDragDistance()) {
        m_duplicating = true;
        // Deferred so that the mouse grab does not change hands inside this item's own move
        // handler.
        if (KGraphScene *s = graphScene())
            QTimer::singleShot(1, s, &KGraphScene::duplicateSelectionAndGrab);
    }
}

void NodeItem::mouseReleaseEvent(QGraphicsSceneMouseEvent *event)
{
    m_duplicating = false;
    m_altPressPos = QPointF();
    // The grabber need not be this item: after an Alt drag it may be a duplicate.
    if (QGraphicsScene *s = scene())
        if (QGraphicsItem *grabber = s->mouseGrabberItem())
            grabber->ungrabMouse();
    QGraphicsItem::mouseReleaseEvent(event);
}

void NodeItem::mouseDoubleClickEvent(QGraphicsSceneMouseEvent *)
{
    KShaderNode *n = node();
    KGraphScene *s = graphScene();
    if (!n || !s)
        return;
    // During a preview only the previewed node and nodes reaching it can be opened.
    if (m_graph->previewMode() != -1 && m_graph->previewNode() != m_id && !n->reaches(m_graph->previewNode()))
        return;
    emit s->editNode(m_id);
}

void NodeItem::dragEnterEvent(QGraphicsSceneDragDropEvent *event)
{
    if (hasNodeOutput(event->mimeData()))
        event->acceptProposedAction();
    QGraphicsItem::dragEnterEvent(event);
}

void NodeItem::dragMoveEvent(QGraphicsSceneDragDropEvent *event)
{
    if (hasNodeOutput(event->mimeData()))
        event->acceptProposedAction();
    QGraphicsItem::dragMoveEvent(event);
}

void NodeItem::dropEvent(QGraphicsSceneDragDropEvent *event)
{
    QGraphicsItem::dropEvent(event);
    if (!hasNodeOutput(event->mimeData()))
        return;
    dropNodeOutput(event->mimeData()->data(QLatin1String(kNodeOutputMime)), event->pos(), event->screenPos());
    event->accept();
}

// Returns whether the payload was accepted, not whether an edge was made: a drop on the body only
// schedules a menu and still gives true.
bool NodeItem::dropNodeOutput(const QByteArray &payload, const QPointF &pos, const QPoint &screenPos)
{
    KGraphScene *s = graphScene();
    NodeId source;
    // Only a live node of this graph other than this one may feed it.
    if (!m_graph || !decodeNodeOutput(payload, source) || source == m_id || !m_graph->findNode(source)) {
        // dropEvent accepts the event even for a refused payload, so the cleanup for ignored drags
        // in dragNodeOutput cannot be relied on here.
        if (s)
            s->hideHalfEdge();
        return false;
    }
    if (const NodeSocket *socket = socketAt(pos)) {
        // An open label socket appends to the label stack; other sockets connect by parameter name
        // and real index, not by the number shown.
        if (!socket->edgeId.isValid() && socket->parameter->hasFlag(ShaderParameter::LabelInput))
            addLabel(source);
        else
            m_graph->connect(source, m_id, socket->parameter->name(), socket->parameterIndex);
        if (s)
            s->hideHalfEdge();
        return true;
    }
    if (s) {
        const NodeId target = m_id;
        QPointer<KGraphScene> guard(s);
        // The delay lets the drop handler return before the menu opens. Ids and the screen
        // position are copied because this item may be gone by then, and the half edge stays
        // visible until the menu call returns.
        QTimer::singleShot(25, s, [guard, source, target, screenPos] {
            if (!guard)
                return;
            guard->addLabelMenu(source, target, screenPos);
            guard->hideHalfEdge();
        });
    }
    return true;
}

} // namespace vyrMaterialGraph
