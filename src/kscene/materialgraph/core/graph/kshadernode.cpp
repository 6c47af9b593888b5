/*
 * Keeps the editor side of one graph node: it enters itself in the graph, holds name, position,
 * icon and parameter values, and answers questions about its edges. Values sit in a hash by
 * identifier, while a separate list of identifiers gives them a stable order. After a change of
 * values, notifyChanged() or notifyChangedNow() passes it to synced nodes, schedules or runs the
 * commit and then sends the graph's nodeChanged signal. Names and positions skip that path and go
 * straight to writeMetadata(). A node without a graph has no engine services and announces
 * nothing.
 */
#include "kscene/materialgraph/core/graph/kshadernode.h"

#include <algorithm>

#include <QtCore/QDebug>

#include "kscene/materialgraph/core/graph/kshaderedge.h"
#include "kscene/materialgraph/core/graph/kshadergraph.h"
#include "kscene/materialgraph/core/graph/kshadernodecheckpoint.h"
#include "kscene/materialgraph/core/graph/kpropertiescontext.h"
#include "kscene/materialgraph/core/graph/shadereditholder.h"
#include "kscene/materialgraph/core/types/kshadertype.h"
#include "kscene/materialgraph/core/types/pagefactories.h"

namespace vyrMaterialGraph {

KShaderNode::Checkpoint::Checkpoint(KShaderGraph *graph, NodeId id) : m_graph(graph), m_id(id) {}

// Looks the node up afresh at each call, so a restore has to test for null and must not keep the
// pointer across changes to the graph.
KShaderNode *KShaderNode::Checkpoint::node() const { return m_graph ? m_graph->findNode(m_id) : nullptr; }

KShaderNode::KShaderNode(KShaderGraph *graph, const KShaderType *type)
    : m_id(NodeId::next()), m_type(type), m_graph(graph), m_icon(type ? type->icon() : QPixmap())
{
    // The node is entered before a derived class's constructor body has run, so virtual calls made
    // from addNode() reach this class's versions.
    if (m_graph)
        m_graph->addNode(this);
}

KShaderNode::~KShaderNode()
{
    // Parameters are shared pointers and may outlive the node, so each is told that its node is
    // going. The argument is true only for a valid parameter that is not InputOnly.
    for (const ShaderParameterPtr &p : qAsConst(m_parameters))
        p->invalidate(p->isValid() && !p->hasFlag(ShaderParameter::InputOnly));
    if (m_shaderEdit)
        m_shaderEdit->release();
    // The edit goes before the node leaves the graph: during removeNode() shaderEdit() gives null,
    // while the id and the edge lists can still be read.
    m_shaderEdit.reset();
    if (m_graph)
        m_graph->removeNode(this);
}

KShaderNode *KShaderNode::create(KShaderGraph *graph, const KShaderType *type)
{
    return new KShaderNode(graph, type);
}

IMaterialManager *KShaderNode::materialManager() const { return m_graph ? m_graph->materialManager() : nullptr; }
vyrRT_api *KShaderNode::renderApi() const { return m_graph ? m_graph->renderApi() : nullptr; }
vyrScene *KShaderNode::scene() const { return m_graph ? m_graph->scene() : nullptr; }
KShaderTypeModel *KShaderNode::shaderTypeModel() const { return m_graph ? m_graph->shaderTypeModel() : nullptr; }
KUnitManager *KShaderNode::unitManager() const { return m_graph ? m_graph->unitManager() : nullptr; }

KShaderProperties *KShaderNode::createPropertiesPage(const KPropertiesContext &context)
{
    if (context.isInline())
        return nullptr;
    return pagefactories::makePage(this, context);
}

namespace {
ShaderParameterPtr firstWithFlag(const QHash<QString, ShaderParameterPtr> &table, int32_t flag)
{
    // The hash has no fixed order, so the answer is only definite when a single parameter carries
    // the flag.
    for (const ShaderParameterPtr &p : table)
        if (p->hasFlag(flag))
            return p;
    return ShaderParameterPtr();
}
} // namespace

ShaderParameterPtr KShaderNode::colorParameter() const { return firstWithFlag(m_parameters, ShaderParameter::Color); }
ShaderParameterPtr KShaderNode::specularParameter() const
{
    return firstWithFlag(m_parameters, ShaderParameter::Specular);
}

int32_t KShaderNode::parameterType(const ShaderParameterPtr &parameter) const
{
    return parameter ? ShaderParameter::valueKind(parameter->type()) : 0;
}

vyrShader_edit *KShaderNode::shaderEdit() const { return m_shaderEdit ? m_shaderEdit->edit() : nullptr; }

bool KShaderNode::setName(const QString &name)
{
    if (name == m_name)
        return true;
    if (!isValidName(name))
        return false;
    m_name = name;
    emitChanged();
    writeMetadata(false);
    return true;
}

bool KShaderNode::isValidName(const QString &name) const
{
    // Several nodes may be unnamed. Other names are compared exactly, so "Gold" and "gold" can
    // stand side by side while a second "Gold" is refused.
    if (name.isEmpty())
        return true;
    if (name.trimmed().isEmpty())
        return false;
    if (!m_graph)
        return true;
    for (NodeId id : m_graph->nodeIds()) {
        const KShaderNode *other = m_graph->findNode(id);
        if (other && other != this && other->name() == name)
            return false;
    }
    return true;
}

void KShaderNode::setPosition(const QPointF &position)
{
    // Measured from the stored position, which a skipped move leaves alone, so small steps add up
    // until they count. From (10, 10), a move to (10.4, 10.5) has length 0.9 and is dropped. The
    // first position is stored whatever it is.
    if (m_hasPosition && (position - m_position).manhattanLength() < 1.0)
        return;
    m_position = position;
    m_hasPosition = true;
    writeMetadata(false);
}

void KShaderNode::setIcon(const QPixmap &icon)
{
    // Equal cache keys mean the same pixmap data, so setting a copy of the current icon sends no
    // signal.
    if (icon.cacheKey() == m_icon.cacheKey())
        return;
    m_icon = icon.isNull() && m_type ? m_type->icon() : icon;
    emitChanged();
}

QList<ShaderParameterPtr> KShaderNode::parameterTable() const
{
    QList<ShaderParameterPtr> out;
    for (const QString &identifier : m_declared)
        if (const ShaderParameterPtr p = m_parameters.value(identifier))
            out.append(p);
    return out;
}

namespace {
void sortByOrder(QList<ShaderParameterPtr> &list)
{
    // Highest order first. The sort is stable, so equal orders keep their declaration order: A(1),
    // B(3), C(3) becomes B, C, A.
    std::stable_sort(list.begin(), list.end(),
                     [](const ShaderParameterPtr &a, const ShaderParameterPtr &b) { return a->order() > b->order(); });
}
} // namespace

QList<ShaderParameterPtr> KShaderNode::parameters(bool varyingOnly) const
{
    QList<ShaderParameterPtr> out;
    for (const ShaderParameterPtr &p : parameterTable()) {
        if (!p->hasFlag(ShaderParameter::Exposed))
            continue;
        if (varyingOnly && !p->hasFlag(ShaderParameter::Varying))
            continue;
        out.append(p);
    }
    sortByOrder(out);
    return out;
}

QList<ShaderParameterPtr> KShaderNode::parametersFedBy(const KShaderNode *other) const
{
    QList<ShaderParameterPtr> out;
    if (!other || !other->type() || !m_type)
        return out;
    // The other node's type decides, parameter by parameter. Unlike parameters(), this does not
    // ask for the Exposed flag.
    for (const ShaderParameterPtr &p : parameterTable())
        if (p->isValid() && other->type()->canFeed(*m_type, *p))
            out.append(p);
    sortByOrder(out);
    return out;
}

KShaderEdge *KShaderNode::inputEdge(const QString &identifier, int32_t index) const
{
    for (KShaderEdge *e : m_inputEdges)
        if (e->parameterName() == identifier && (index == -1 || e->index() == index))
            return e;
    return nullptr;
}

bool KShaderNode::isParameterConnected(const QString &identifier, int32_t index) const
{
    return inputEdge(identifier, index) != nullptr;
}

bool KShaderNode::isInputEnabled(const QString &identifier, int32_t index) const
{
    // With index -1 only the first matching edge is tested; a later one that is enabled does not
    // count.
    const KShaderEdge *e = inputEdge(identifier, index);
    return e && e->isEnabled();
}

KShaderNode *KShaderNode::inputNode(const QString &identifier, int32_t index) const
{
    const KShaderEdge *e = inputEdge(identifier, index);
    return e ? e->source() : nullptr;
}

bool KShaderNode::isFedBy(NodeId id) const
{
    for (const KShaderEdge *e : m_inputEdges)
        if (e->source() && e->source()->id() == id)
            return true;
    return false;
}

bool KShaderNode::dependsOn(NodeId id) const
{
    // Walks upstream depth first with its own stack, starting at this node. If A feeds B and B
    // feeds C, C depends on A, B and itself. Visited nodes are not recorded, so the walk relies on
    // the edges forming no cycle.
    std::vector<const KShaderNode *> stack{this};
    while (!stack.empty()) {
        const KShaderNode *n = stack.back();
        stack.pop_back();
        for (const KShaderEdge *e : n->m_inputEdges)
            if (e->source())
                stack.push_back(e->source());
        if (n->id() == id)
            return true;
    }
    return false;
}

bool KShaderNode::reaches(NodeId id) const
{
    // Only the outermost call can end here: in the recursion, a target with this id is found
    // before reaches() is called on it.
    if (id == m_id)
        return false;
    for (const KShaderEdge *e : m_outputEdges)
        if (e->target() && (e->target()->id() == id || e->target()->reaches(id)))
            return true;
    return false;
}

void KShaderNode::emitChanged()
{
    if (m_graph)
        emit m_graph->nodeChanged(m_id);
}

void KShaderNode::notifyChanged()
{
    if (!m_graph)
        return;
    // Synced nodes take the change before the commit is scheduled, so one commit can cover them
    // all.
    m_graph->propagateSync(this);
    m_graph->scheduleCommit();
    emitChanged();
}

void KShaderNode::notifyChangedNow()
{
    if (!m_graph)
        return;
    m_graph->propagateSync(this);
    // Runs before the signal, so listeners are told after the commit rather than ahead of it.
    m_graph->commit(false);
    emitChanged();
}

// ---------------------------------------------------------------- values

KShaderNode::Checkpoint *KShaderNode::makeCheckpoint() const { return new KShaderNodeCheckpoint(this); }

void KShaderNode::copyValuesFrom(KShaderNode *other)
{
    if (!other)
        return;
    using P = ShaderParameter;
    for (const ShaderParameterPtr &p : parameterTable()) {
        const ShaderParameterPtr q = other->parameter(p->name());
        if (!q || !q->isValid() || q->hasFlag(P::InputOnly) || p->hasFlag(P::InputOnly))
            continue;
        // A name match is not enough: without the same value kind and unit, a number would be
        // copied with another meaning.
        if (P::valueKind(p->type()) != P::valueKind(q->type()) || p->unit() != q->unit())
            continue;
        vyr::copyVariantValue(q->value(), p->value());
    }
    // The two nodes may name their main colour and specular parameters differently, so these are
    // paired by role after the pass by name. The attached state goes along only here.
    const auto carry = [](const ShaderParameterPtr &to, const ShaderParameterPtr &from) {
        if (to && from && to->isValid() && from->isValid()) {
            vyr::copyVariantValue(from->value(), to->value());
            to->setAttached(from->attached());
        }
    };
    carry(colorParameter(), other->colorParameter());
    carry(specularParameter(), other->specularParameter());
    emitChanged();
}

bool KShaderNode::syncFrom(KShaderNode *other)
{
    using P = ShaderParameter;
    if (!other || !m_type || !other->type() || *m_type != *other->type())
        return false;
    for (const ShaderParameterPtr &p : parameterTable()) {
        const ShaderParameterPtr q = other->parameter(p->name());
        // An input without a value of its own is no failure and is passed over without a log line.
        if (q && q->hasFlag(P::InputOnly))
            continue;
        bool copied = false;
        if (q && q->isValid() && P::valueKind(p->type()) == P::valueKind(q->type()))
            copied = vyr::copyVariantValue(q->value(), p->value());
        // A parameter that cannot be copied is logged and the rest go on; the result is still
        // true, since false is kept for differing types.
        if (!copied)
            qDebug() << "Failed to sync parameter" << p->name() << "on node" << m_id;
    }
    emitChanged();
    return true;
}

void KShaderNode::setSync(bool on)
{
    const ShaderParameterPtr p = parameter(QStringLiteral("sync"));
    if (p && p->isValid() && p->value())
        p->value()->setBool(on);
}

bool KShaderNode::isSynced() const
{
    const ShaderParameterPtr p = parameter(QStringLiteral("sync"));
    return p && p->isValid() && p->value() && p->value()->toBool();
}

} // namespace vyrMaterialGraph
