// Parameter access by node id and name, the colour setter that hands a
// colour on to the node feeding it, the name lists offered to the user,
// path lookup, the XML form of a node's parameters and the library request.
#include <cmath>
#include <cstring>

#include <QtCore/QDebug>
#include <QtCore/QXmlStreamWriter>

#include "kscene/materialgraph/core/graph/kmaterialnode.h"
#include "kscene/materialgraph/core/graph/kshaderedge.h"
#include "kscene/materialgraph/core/graph/kshadergraph.h"
#include "kscene/materialgraph/core/graph/kshadernode.h"
#include "kscene/materialgraph/core/imaterialmanager.h"
#include "kscene/materialgraph/core/services/materialpath.h"
#include "kscene/materialgraph/core/types/edgeconversion.h"
#include "kscene/materialgraph/core/types/kshadertype.h"

namespace vyrMaterialGraph {

namespace {

using P = ShaderParameter;

// Not-a-number with a payload of its own, so that a miss reads apart from
// any computed not-a-number.
float missNaN(uint32_t bits)
{
    // Copying the bytes keeps the exact bit pattern without breaking the aliasing rules.
    float f;
    std::memcpy(&f, &bits, sizeof f);
    return f;
}

// Both are quiet NaNs that differ in the lowest bit. NaN compares unequal even to itself, so
// telling them apart takes a comparison of the bits, not of the floats.
constexpr uint32_t kMissBits = 0x7FC00001u;
constexpr uint32_t kNoValueBits = 0x7FC00000u;

// Drops the array and shader-input bits so that a connectable input compares like a plain value:
// 0x10003 becomes 3.
int32_t typeCode(const ShaderParameter &p) { return p.type() & ~P::TypeShaderList; }

// A wanted type of 0 accepts any parameter. Codes 1 and 2 stand in for each other, so a lookup for
// KindColor (1) also finds a parameter of code 2; other codes must be equal.
bool typeMatches(int32_t have, int32_t want)
{
    if (want == 0)
        return true;
    if (want == 1 || want == 2)
        return have == 1 || have == 2 || have == want;
    return have == want;
}

QString typeName(const KShaderNode *n) { return n && n->type() ? n->type()->name() : QString(); }

QList<QPair<QString, QString>> namesOf(const QList<ShaderParameterPtr> &parameters)
{
    QList<QPair<QString, QString>> out;
    for (const ShaderParameterPtr &p : parameters)
        out.append(qMakePair(p->name(), p->label()));
    return out;
}

// Keeps six significant digits: 0.1234567 is written as 0.123457 and 1234567 as 1.23457e+06.
QString generalNumber(float v) { return QString::number(double(v), 'g', 6); }

} // namespace

// The common lookup behind the typed getters and setColorParameter(). A missing node, an unknown
// name, an invalid parameter and a wrong type all end in a warning and a null pointer. The result
// may still have no value holder, so callers test value() themselves.
ShaderParameterPtr KShaderGraph::typedParameter(NodeId id, const QString &name, int32_t type,
                                                KShaderNode **out) const
{
    KShaderNode *n = findNode(id);
    // Written before the parameter is looked up: the caller gets the node even if the parameter
    // fails, and null if the node is missing.
    if (out)
        *out = n;
    if (!n) {
        qWarning() << "Node" << id.value << "not found";
        return ShaderParameterPtr();
    }
    const ShaderParameterPtr p = n->parameter(name);
    if (!p || !p->isValid() || !typeMatches(typeCode(*p), type)) {
        qWarning() << "Parameter" << name << "with type" << type << "not found on node" << id.value << "of type"
                   << typeName(n);
        return ShaderParameterPtr();
    }
    return p;
}

QString KShaderGraph::stringParameter(NodeId id, const QString &name) const
{
    const ShaderParameterPtr p = typedParameter(id, name, vyr::KindString);
    return p && p->value() ? p->value()->toString() : QString();
}

// A miss gives 0, which a caller cannot tell from a stored 0; the float and colour getters return
// a marked NaN instead.
int32_t KShaderGraph::intParameter(NodeId id, const QString &name) const
{
    const ShaderParameterPtr p = typedParameter(id, name, vyr::KindInt);
    return p && p->value() ? p->value()->toInt() : 0;
}

float KShaderGraph::floatParameter(NodeId id, const QString &name) const
{
    const ShaderParameterPtr p = typedParameter(id, name, vyr::KindFloat);
    return p && p->value() ? p->value()->toFloat() : missNaN(kMissBits);
}

bool KShaderGraph::boolParameter(NodeId id, const QString &name) const
{
    const ShaderParameterPtr p = typedParameter(id, name, vyr::KindBool);
    return p && p->value() ? p->value()->toBool() : false;
}

vyrColor KShaderGraph::colorParameter(NodeId id, const QString &name) const
{
    // Serves two cases: no usable parameter or holder, and, as the fallback of toColor(), a holder
    // of another kind.
    const vyrColor miss(missNaN(kMissBits), missNaN(kMissBits), missNaN(kMissBits));
    const ShaderParameterPtr p = typedParameter(id, name, vyr::KindColor);
    return p && p->value() ? p->value()->toColor(miss) : miss;
}

bool KShaderGraph::setColorParameter(NodeId id, const QString &name, const vyrColor &colour,
                                     const QString &colourName)
{
    // A chain of texture nodes feeding colours ends; a loop cannot form
    // through edges, but the walk stays bounded all the same.
    KShaderNode *n = nullptr;
    // Fills n as well, since the node has to be notified after the write.
    ShaderParameterPtr p = typedParameter(id, name, vyr::KindColor, &n);
    // Each pass writes one node and moves to the node feeding it. With three nodes in the table
    // the loop makes at most four passes, then gives up with false.
    for (int depth = 0; depth <= m_nodeTable.size(); ++depth) {
        // On a later pass this returns false after the nodes before it have already taken the
        // colour.
        if (!n || !p || p->hasFlag(P::InputOnly) || !p->value())
            return false;
        p->value()->setColor(colour);
        p->setAttached(colourName);
        n->notifyChanged();
        // The edge into this parameter decides where the colour goes next. The value was set here
        // as well, so node and feeding texture carry the same colour.
        KShaderNode *feeding = n->inputNode(p->name(), -1);
        const ShaderParameterPtr next = feeding ? feeding->colorParameter() : ShaderParameterPtr();
        // The normal end of the walk: nothing feeds the parameter, or the feeding node has no
        // valid colour of its own.
        if (!next || !next->isValid())
            return true;
        // Cleared so that the check at the top of the loop sees only what this lookup finds, not
        // the previous node.
        n = nullptr;
        p = typedParameter(feeding->id(), next->name(), vyr::KindColor, &n);
    }
    return false;
}

// On false, out is left untouched. A valid parameter without a colour holder still counts as
// success and yields NaNs of the plain pattern, distinct from the miss pattern of
// colorParameter().
bool KShaderGraph::materialColor(vyrColor &out) const
{
    if (!m_currentRoot)
        return false;
    const ShaderParameterPtr p = m_currentRoot->colorParameter();
    if (!p || !p->isValid())
        return false;
    const vyrColor none(missNaN(kNoValueBits), missNaN(kNoValueBits), missNaN(kNoValueBits));
    out = p->value() ? p->value()->toColor(none) : none;
    return true;
}

// Starts at the surface node, whereas materialColor() reads from the current root. Validity and
// type are checked by setColorParameter(), which looks the parameter up again by name.
bool KShaderGraph::setMaterialColor(const vyrColor &colour, const QString &colourName)
{
    KShaderNode *surface = surfaceNode();
    const ShaderParameterPtr p = surface ? surface->colorParameter() : ShaderParameterPtr();
    if (!p)
        return false;
    return setColorParameter(surface->id(), p->name(), colour, colourName);
}

QList<QPair<QString, QString>> KShaderGraph::colorParameterNames(NodeId id) const
{
    const KShaderNode *n = findNode(id);
    QList<ShaderParameterPtr> out;
    if (n)
        for (const ShaderParameterPtr &p : n->parameters(false)) {
            const int32_t t = typeCode(*p);
            if ((t == 1 || t == 2) && !p->hasFlag(P::InputOnly))
                out.append(p);
        }
    return namesOf(out);
}

// Offers inputs that a source of type 1 can be converted to. With all set, inputs without
// ShowSocket are listed too, but the conversion test still applies.
QList<QPair<QString, QString>> KShaderGraph::connectableParameterNames(NodeId id, bool all) const
{
    const KShaderNode *n = findNode(id);
    QList<ShaderParameterPtr> out;
    if (n)
        for (const ShaderParameterPtr &p : n->parameters(true)) {
            if (!isConvertible(1, n->parameterType(p)))
                continue;
            if (!all && !p->hasFlag(P::ShowSocket))
                continue;
            out.append(p);
        }
    return namesOf(out);
}

// The target decides what it accepts from the source; if either id is unknown the list is empty
// without a warning.
QList<ShaderParameterPtr> KShaderGraph::connectableParameters(NodeId source, NodeId target) const
{
    const KShaderNode *s = findNode(source);
    const KShaderNode *t = findNode(target);
    return s && t ? t->parametersFedBy(s) : QList<ShaderParameterPtr>();
}

QString KShaderGraph::nodeTypeName(NodeId id) const
{
    const KShaderNode *n = findNode(id);
    if (!n) {
        qWarning() << "Node" << id.value << "not found";
        return QString();
    }
    return typeName(n);
}

// The surface's own texture file wins; without one, the file of the node feeding its colour
// parameter is used. The search goes one edge deep.
QString KShaderGraph::surfaceDisplayName() const
{
    const KShaderNode *surface = surfaceNode();
    if (!surface)
        return QString();
    const QString own = surface->textureFile();
    if (!own.isEmpty())
        return own;
    const ShaderParameterPtr p = surface->colorParameter();
    const KShaderNode *feeding = p ? surface->inputNode(p->name(), -1) : nullptr;
    return feeding ? feeding->textureFile() : QString();
}

// Walks from a root against the edge direction, one input per path part, and returns the node
// reached. A path that does not parse or a step that leads nowhere gives an empty id.
NodeId KShaderGraph::nodeFromPath(const QString &path) const
{
    const std::optional<QStringList> parts = splitMaterialPath(path);
    if (!parts)
        return NodeId();
    // A path without parts names the root, so this must come before parts->first() is read below.
    if (parts->isEmpty())
        return rootNodeId();
    KShaderNode *current = m_currentRoot;
    int first = 0;
    // In a multi-material the first part selects the sub-material and is used up: for parts "1"
    // and "x" the walk starts at m_subMaterialRoots.at(1) and the loop begins with "x".
    if (m_multiMaterial) {
        const std::optional<int32_t> index = parseSubMaterialIndex(parts->first());
        if (!index) {
            qDebug() << "Invalid multi-material index " << parts->first();
            return NodeId();
        }
        if (*index < 0 || *index >= m_subMaterialRoots.size()) {
            qDebug() << "No sub-material with index " << *index;
            return NodeId();
        }
        current = m_subMaterialRoots.at(*index);
        first = 1;
    }
    QString walked = QStringLiteral("/");
    // The test of current covers a sub-material slot without a root; the loop is then skipped and
    // the empty id returned.
    for (int i = first; i < parts->size() && current; ++i) {
        const QString &part = parts->at(i);
        const std::optional<MaterialPathStep> step = parseMaterialPathStep(part);
        const ShaderParameterPtr p = step ? current->parameter(step->parameter) : ShaderParameterPtr();
        if (!p || !p->isValid()) {
            qDebug() << "Unknown parameter" << (step ? step->parameter : part) << " on " << walked << "of type"
                     << typeName(current);
            return NodeId();
        }
        const KShaderEdge *e = current->inputEdge(step->parameter, step->index);
        if (!e || !e->source()) {
            qDebug() << "No edge from" << walked << "to" << part;
            return NodeId();
        }
        // The source of the edge becomes the node whose inputs the next part names; walked only
        // serves the messages.
        current = e->source();
        walked += part + QLatin1Char('/');
    }
    return current ? current->id() : NodeId();
}

// Writes the type and parameters elements side by side, so the caller must have an enclosing
// element open. An unknown id writes nothing.
void KShaderGraph::writeNodeXml(NodeId id, QXmlStreamWriter &writer) const
{
    const KShaderNode *n = findNode(id);
    if (!n)
        return;
    writer.writeTextElement(QStringLiteral("type"), typeName(n));
    writer.writeStartElement(QStringLiteral("parameters"));
    for (const ShaderParameterPtr &p : n->parameters(false)) {
        // Inputs that only take edges have no value of their own to write.
        if (!p->isValid() || p->hasFlag(P::InputOnly))
            continue;
        const vyr::Variant *v = p->value();
        writer.writeStartElement(QStringLiteral("parameter"));
        writer.writeAttribute(QStringLiteral("name"), p->name());
        switch (typeCode(*p)) {
        case 1:
        case 2: {
            // A missing holder or one of another kind shows up as NaN in the output rather than as
            // a plausible black.
            const float nan = std::nanf("");
            const vyrColor c = v ? v->toColor(vyrColor(nan, nan, nan)) : vyrColor(nan, nan, nan);
            writer.writeAttribute(QStringLiteral("type"), QStringLiteral("vyrCOLOR"));
            writer.writeAttribute(QStringLiteral("red"), generalNumber(c.r));
            writer.writeAttribute(QStringLiteral("green"), generalNumber(c.g));
            writer.writeAttribute(QStringLiteral("blue"), generalNumber(c.b));
            break;
        }
        case 3:
            writer.writeAttribute(QStringLiteral("type"), QStringLiteral("vyrFLOAT"));
            writer.writeAttribute(QStringLiteral("value"), generalNumber(v ? v->toFloat() : std::nanf("")));
            break;
        case 6:
            writer.writeAttribute(QStringLiteral("type"), QStringLiteral("vyrINT"));
            writer.writeAttribute(QStringLiteral("value"), QString::number(v ? v->toInt() : 0));
            break;
        case 7:
            writer.writeAttribute(QStringLiteral("type"), QStringLiteral("vyrBOOLEAN"));
            writer.writeAttribute(QStringLiteral("value"),
                                  v && v->toBool() ? QStringLiteral("true") : QStringLiteral("false"));
            break;
        case 10:
            writer.writeAttribute(QStringLiteral("type"), QStringLiteral("vyrSTRING"));
            writer.writeAttribute(QStringLiteral("value"), v ? v->toString() : QString());
            break;
        // Other types, such as a matrix (9), leave an element that carries the name alone.
        default:
            break;
        }
        writer.writeEndElement();
    }
    writer.writeEndElement();
}

// Emits a signal on the manager and leaves the saving to whoever is connected. The result is true
// with or without a manager, so it does not confirm a save.
bool KShaderGraph::saveToLibrary()
{
    if (m_manager)
        emit m_manager->saveMaterialToLibrary(materialId());
    return true;
}

} // namespace vyrMaterialGraph
