// What a node offers the graph editors: the socket menu of a parameter and
// the rescaling of its lengths when the scene's unit changes.
#include <QtCore/QCoreApplication>
#include <QtCore/QDebug>
#include <QtWidgets/QAction>
#include <QtWidgets/QMenu>
#include <QtWidgets/QWidget>

#include "kscene/materialgraph/core/graph/kmapping.h"
#include "kscene/materialgraph/core/graph/kshaderedge.h"
#include "kscene/materialgraph/core/graph/kshadergraph.h"
#include "kscene/materialgraph/core/graph/kshadernode.h"
#include "kscene/materialgraph/core/graph/shadernodedescriptor.h"
#include "kscene/materialgraph/core/types/kshadertypemodel.h"
#include "kscene/materialgraph/core/types/ktypemenubuilder.h"
#include "kscene/materialgraph/core/types/validedgefilter.h"

namespace vyrMaterialGraph {

namespace {

// Object name that ties the action made in fillParameterMenu() to its handling in
// applyParameterMenuChoice(). The visible text is translated and cannot serve as a key.
const char kDeleteAction[] = "deleteFeedingEdge";

bool usable(const ShaderParameterPtr &p) { return p && p->isValid(); }

} // namespace

// Multiplies lengths and divides per-metre values, which keeps their product: with factor 0.01, 2
// m becomes 0.02 and 3 per metre becomes 300, and both pairs give 6. The factor must not be zero.
// Returns true once a value was written, even if a 0 stayed 0.
bool KShaderNode::scaleLengths(double factor)
{
    if (!usesLengthUnits())
        return false;
    // A mapping that scales itself leaves the parameters alone.
    if (KMapping *m = mapping(); m && m->scale(float(factor)))
        return true;
    const float f = float(factor);
    bool changed = false;
    for (const ShaderParameterPtr &p : parameterTable()) {
        vyr::Variant *v = p->value();
        // valueKind() strips the shader-input bit, so a connectable float input is scaled like a
        // plain one.
        if (!v || ShaderParameter::valueKind(p->type()) != vyr::KindFloat || p->hasFlag(ShaderParameter::InputOnly))
            continue;
        const float old = v->toFloat();
        if (p->unit() == ShaderParameter::UnitMeter) {
            const float scaled = old * f;
            qDebug().nospace().noquote() << "Changing " << p->label() << ":" << old << " m to " << scaled << " m";
            v->setFloat(scaled);
            changed = true;
        } else if (p->unit() == ShaderParameter::UnitPerMeter) {
            v->setFloat(old / f);
            changed = true;
        }
    }
    return changed;
}

// Returns false just for an unusable parameter; a menu that stayed empty still gives true, so
// showParameterMenu() tests for that separately.
bool KShaderNode::fillParameterMenu(const ShaderParameterPtr &parameter, QMenu &menu) const
{
    if (!usable(parameter))
        return false;
    if (inputEdge(parameter->name(), -1)) {
        QAction *remove = menu.addAction(QCoreApplication::translate("ShaderEditor", "Delete"));
        remove->setObjectName(QLatin1String(kDeleteAction));
        menu.addSeparator();
    }
    KShaderTypeModel *types = shaderTypeModel();
    if (types && m_type) {
        // The filter limits the offered types according to this node's type and the parameter.
        ValidEdgeFilter filter(m_type, parameter);
        KTypeMenuBuilder builder(&menu, &filter);
        types->accept(&builder, KNodeCategory());
    }
    return true;
}

NodeId KShaderNode::applyParameterMenuChoice(const ShaderParameterPtr &parameter, const QAction *choice,
                                             QWidget *parent)
{
    if (!usable(parameter) || !choice || !m_graph)
        return NodeId();
    if (choice->objectName() == QLatin1String(kDeleteAction)) {
        // The edge is looked up afresh, so a connection that has gone since the menu was filled is
        // simply skipped.
        if (KShaderEdge *e = inputEdge(parameter->name(), -1)) {
            e->remove(true);
            // Runs after the removal, because only then can the former source count as
            // unconnected.
            m_graph->pruneUnconnectedNodes(NodeId());
        }
        return NodeId();
    }
    // The action's data carries the type name; an action without one creates nothing.
    const QString typeName = choice->data().toString();
    if (typeName.isEmpty())
        return NodeId();
    ShaderNodeDescriptor descriptor(typeName);
    // Names this node's input as the target of the new node.
    descriptor.setTarget(m_id, parameter->name()).setUserData(parent);
    return m_graph->createNode(descriptor);
}

NodeId KShaderNode::showParameterMenu(const ShaderParameterPtr &parameter, const QPoint &point, QWidget *parent)
{
    QMenu menu(parent);
    if (!fillParameterMenu(parameter, menu) || menu.isEmpty())
        return NodeId();
    // exec() blocks until the menu closes and gives null when it is dismissed, which
    // applyParameterMenuChoice() turns into an empty id. The point is relative to parent, or
    // global without one. The choice must be applied before menu goes out of scope, since the menu
    // owns its delete action.
    const QAction *choice = menu.exec(parent ? parent->mapToGlobal(point) : point);
    return applyParameterMenuChoice(parameter, choice, parent);
}

} // namespace vyrMaterialGraph
