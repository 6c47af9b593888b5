// Declaring a node's parameters: the labelled ones of its type first, then
// the rest of the engine definition in the engine's order.
#include <cstring>

#include <QtCore/QCoreApplication>
#include <QtCore/QDebug>
#include <QtCore/QSet>

#include "kscene/materialgraph/core/engine/enginedefinition.h"
#include "kscene/materialgraph/core/graph/kshadergraph.h"
#include "kscene/materialgraph/core/graph/kshadernode.h"
#include "kscene/materialgraph/core/types/kshadertype.h"

namespace vyrMaterialGraph {

namespace {

// Either marker may stand anywhere in the help text. A null help text means not hidden.
bool isHiddenHelp(const char *help)
{
    return help && (strstr(help, "-hide-") || strstr(help, "-noshow-"));
}

const char *qstrstrSafe(const char *haystack, const char *needle) { return haystack ? strstr(haystack, needle) : nullptr; }

} // namespace

// Without an order of its own, a declaration gets the negated count of parameters so far: the
// first gets 0, and one added after three others gets -3.
ShaderParameterPtr KShaderNode::addParameter(const ShaderParameterDecl &decl)
{
    ShaderParameterDecl d = decl;
    if (!d.hasOrder)
        d.order = -int32_t(m_parameters.size());
    return addParameter(ShaderParameter::create(d));
}

// Adding under a name already in use replaces the parameter but keeps its first place in
// m_declared, so the list never holds a name twice. An invalid parameter is logged and gives a
// null result, with nothing stored.
ShaderParameterPtr KShaderNode::addParameter(const ShaderParameterPtr &parameter)
{
    if (!parameter || !parameter->isValid()) {
        qDebug() << "** Trying to add invalid parameter" << (parameter ? parameter->name() : QString()) << "to"
                 << (m_type ? m_type->name() : QString());
        return ShaderParameterPtr();
    }
    const QString &identifier = parameter->name();
    if (!m_parameters.contains(identifier))
        m_declared.push_back(identifier);
    m_parameters.insert(identifier, parameter);
    return parameter;
}

void KShaderNode::addParameters(const QList<ShaderParameterDecl> &decls)
{
    for (const ShaderParameterDecl &d : decls)
        addParameter(d);
}

void KShaderNode::declareParameters() { declareEngineParameters(); }

// Walks the type's own rows, which end at a null key, and declares those that the engine
// definition also has. Rows without an engine entry, or whose name is already declared, are logged
// and skipped.
void KShaderNode::declareConfigParameters()
{
    const ShaderParameterInfo *row = m_type ? m_type->parameterInfo() : nullptr;
    if (!row || !m_graph)
        return;
    const std::vector<EngineParameterDef> defs = engineParameters(m_graph->shaderDefinition(*m_type));
    int32_t order = 0;
    for (; row->key; ++row) {
        const QString key = QString::fromUtf8(row->key);
        if (hasParameter(key)) {
            qDebug() << "Parameter" << key << "already exists. Skipping.";
            continue;
        }
        const EngineParameterDef *def = nullptr;
        // With duplicate engine names the first entry is taken.
        for (const EngineParameterDef &d : defs)
            if (d.name && qstrcmp(d.name, row->key) == 0) {
                def = &d;
                break;
            }
        if (!def) {
            qDebug() << "Config parameter" << key << "does not exist on shader type" << m_type->name();
            continue;
        }
        const bool hidden = isHiddenHelp(def->help);
        if (hidden)
            qDebug() << "Config parameter" << key << "is hidden on" << m_type->name();
        // A row type of 0 means the engine's type is used; any other value overrides it.
        ShaderParameterPtr p =
            ShaderParameter::fromEngineParameter(row->type != 0 ? row->type : def->type, def->name, def->help, order);
        // The order steps down just for rows that are declared, so skipped rows leave no gap: if
        // the second of three rows is missing in the engine, the other two get 0 and -1.
        --order;
        p->setLabel(QCoreApplication::translate("ShaderEditor", row->label));
        // The engine-backed flag is also what lets declareEngineParameters find this parameter's
        // engine name and not declare the same entry again.
        p->addFlags(row->flags | ShaderParameter::EngineBacked | (hidden ? ShaderParameter::Hidden : 0));
        p->setToolTip(row->help);
        addParameter(p);
    }
}

void KShaderNode::declareEngineParameters()
{
    if (!m_graph || !m_type)
        return;
    const vyrShader_definition *definition = m_graph->shaderDefinition(*m_type);
    const std::vector<EngineParameterDef> defs = engineParameters(definition);
    if (!definition || defs.empty())
        return;
    // Has to come before the loop below, which skips names that are already declared. That is how
    // a labelled row takes precedence over the plain engine entry.
    declareConfigParameters();
    bool hasSync = false;
    // Entries a declared parameter already moves under another identifier.
    QSet<QByteArray> moved;
    for (const ShaderParameterPtr &p : qAsConst(m_parameters))
        if (p && p->hasFlag(ShaderParameter::EngineBacked))
            moved.insert(p->engineName());
    for (const EngineParameterDef &d : defs) {
        if (!d.name)
            continue;
        // The engine keeps "sync" internal; the node declares it itself.
        hasSync = hasSync || qstrcmp(d.name, "sync") == 0;
        // Three reasons to skip: the name is declared, a parameter with another identifier already
        // drives this entry, or the name starts with an underscore. The last also keeps engine
        // names away from the node's "__name" and "__pos" metadata keys.
        const QString name = QString::fromLatin1(d.name);
        if (hasParameter(name) || moved.contains(QByteArray(d.name)) || name.startsWith(QLatin1Char('_')))
            continue;
        if (qstrstrSafe(d.help, "-internal-"))
            continue;
        // Entries of these types get no parameter here. The labelled pass has no such filter, so a
        // row that names one is still declared.
        switch (d.type) {
        case 8: case 11: case 12: case 13: case 0x2000: case 0x4000:
            continue;
        default:
            break;
        }
        // Continues the numbering of the labelled rows when those are the node's only parameters:
        // after three of them, at 0, -1 and -2, the next gets -3.
        ShaderParameterPtr p =
            ShaderParameter::fromEngineParameter(d.type, d.name, d.help, -int32_t(m_parameters.size()));
        if (p->isValid())
            p->addFlags(ShaderParameter::EngineBacked | (isHiddenHelp(d.help) ? ShaderParameter::Hidden : 0));
        // An invalid parameter is passed on as well; addParameter logs and drops it.
        addParameter(p);
    }
    // Done after the loop, so this declaration replaces a "sync" parameter that the loop may have
    // added from the engine entry.
    if (hasSync)
        addSyncParameter();
}

void KShaderNode::addSyncParameter()
{
    addParameter(ShaderParameterDecl(QStringLiteral("sync"), QCoreApplication::translate("ShaderEditor", "Sync"))
                     .setOrder(-10000)
                     .setType(7)
                     .setEngineBacked());
}

} // namespace vyrMaterialGraph
