/*
 * Keeps an animation node's timing in a record and guards outside access to it through a handle.
 * The record's setters only store and clamp, and its name is kept on the node. The handle's
 * writers mostly go through one helper that makes the change command, applies the change and then
 * sends the notice. Each handle call that touches the record first looks the node up by id,
 * because the record dies with the node while the handle may live on.
 */
#include "kscene/materialgraph/core/animation/kanimationpars.h"

#include <QtCore/QCoreApplication>

#include "kscene/materialgraph/core/graph/kshaderedge.h"
#include "kscene/materialgraph/core/graph/kshadergraph.h"
#include "kscene/materialgraph/core/graph/kshadernode.h"
#include "kscene/materialgraph/core/parameters/shaderparameter.h"
#include "kscene/materialgraph/core/parameters/variant.h"
#include "kscene/materialgraph/core/types/kshadertype.h"
#include "rtapi/api/vyrrt_api.h"
#include "rtapi/api/vyrrt_render_options.h"
#include "vyrcore/knames.h"

namespace vyrMaterialGraph {

namespace {

// Without a node or type this is the null string, so two typeless nodes count as the same type.
QString typeNameOf(const KShaderNode *n) { return n && n->type() ? n->type()->name() : QString(); }

// NaN fails the comparison and so becomes 0 like a negative value.
float notBelowZero(float v) { return v > 0.f ? v : 0.f; }

// The context must stay the one in the QT_TRANSLATE_NOOP marks below, or the lookup misses the
// translations.
QString label(const char *text) { return QCoreApplication::translate("KAnimationPars", text); }

} // namespace

KAnimationPars::KAnimationPars(KShaderNode *node) : m_node(node) {}

void KAnimationPars::setStartTime(float seconds) { m_startTime = notBelowZero(seconds); }

void KAnimationPars::setDuration(float seconds) { m_duration = notBelowZero(seconds); }

QString KAnimationPars::name() const { return m_node ? m_node->name() : QString(); }

QList<ShaderParameterDecl> KAnimationPars::declareParameters()
{
    using vyr::FunctorVariant;
    const auto decl = [](const char *identifier, const char *text, vyr::Variant *holder) {
        return ShaderParameterDecl(QString::fromLatin1(identifier), label(text)).setVariant(holder).setEngineBacked();
    };
    // The functors capture this, so the holders work only while the record lives at its address,
    // which the deleted copying keeps fixed. Writes go through the setters, so a value read back
    // can differ: -2 written to the duration reads 0, and a name may come back numbered.
    return {
        decl("start_time", QT_TRANSLATE_NOOP("KAnimationPars", "Start Time"),
             new FunctorVariant<float>([this] { return startTime(); }, [this](const float &v) { setStartTime(v); })),
        decl("duration", QT_TRANSLATE_NOOP("KAnimationPars", "Duration"),
             new FunctorVariant<float>([this] { return duration(); }, [this](const float &v) { setDuration(v); })),
        decl("ease_mode", QT_TRANSLATE_NOOP("KAnimationPars", "Ease Mode"),
             new FunctorVariant<int32_t>([this] { return easeMode(); }, [this](const int32_t &v) { setEaseMode(v); })),
        decl("index", QT_TRANSLATE_NOOP("KAnimationPars", "Index"),
             new FunctorVariant<int32_t>([this] { return index(); }, [this](const int32_t &v) { setIndex(v); })),
        decl("folder", QT_TRANSLATE_NOOP("KAnimationPars", "Folder"),
             new FunctorVariant<QString>([this] { return folder(); }, [this](const QString &v) { setFolder(v); })),
        decl("name", QT_TRANSLATE_NOOP("KAnimationPars", "Name"),
             new FunctorVariant<QString>([this] { return name(); }, [this](const QString &v) { rename(v); })),
    };
}

float KAnimationPars::animationTime() const
{
    vyrRT_api *api = m_node ? m_node->renderApi() : nullptr;
    vyrRT_render_options options;
    // A failed read also gives 0, so the options are used only once filled.
    if (!api || !api->render_options_get(options))
        return 0.f;
    return options.animation_set_time;
}

void KAnimationPars::initDefaults()
{
    // Goes through the setter so that a negative scene time is stored as 0.
    setStartTime(animationTime());
    m_duration = 1.f;
    m_folder = m_node && m_node->graph() ? m_node->graph()->materialName() : QString();
    m_easeMode = 0;
    // The count includes this node once the graph holds it: with two others of its type it becomes
    // the label followed by 3.
    if (m_node && m_node->type())
        m_node->setName(QStringLiteral("%1 %2").arg(m_node->type()->label()).arg(sameTypeCount()));
    m_disabled = false;
}

void KAnimationPars::assign(const KAnimationPars &other)
{
    // Copied without clamping, since the other record's setters already did it.
    m_startTime = other.m_startTime;
    m_duration = other.m_duration;
    m_folder = other.m_folder;
    m_easeMode = other.m_easeMode;
}

int KAnimationPars::sameTypeCount() const
{
    // Without a graph the owner counts alone, giving 1.
    KShaderGraph *g = m_node ? m_node->graph() : nullptr;
    if (!g)
        return m_node ? 1 : 0;
    const QString type = typeNameOf(m_node);
    int count = 0;
    for (NodeId id : g->nodeIds())
        if (typeNameOf(g->findNode(id)) == type)
            ++count;
    return count;
}

bool KAnimationPars::rename(const QString &name)
{
    if (!m_node)
        return true;
    // Keeping its own name must not renumber the node, even if another one shares that name.
    if (!m_node->name().isEmpty() && m_node->name() == name)
        return true;
    QString wanted = name;
    if (KShaderGraph *g = m_node->graph()) {
        const QString type = typeNameOf(m_node);
        for (NodeId id : g->nodeIds()) {
            const KShaderNode *other = g->findNode(id);
            if (other == m_node || typeNameOf(other) != type)
                continue;
            if (!other->name().isEmpty() && other->name() == name) {
                // With three nodes of the type, renaming one to the name "Fade" held by another
                // gives "Fade 3". The count includes the node being renamed.
                wanted = QStringLiteral("%1 %2").arg(stripTrailingNumber(name)).arg(sameTypeCount());
                break;
            }
        }
    }
    m_node->setName(wanted);
    return true;
}

QSharedPointer<AnimationParsHandle> KAnimationPars::shared()
{
    // Graph and id are taken on the first call and never refreshed, so ask only once the node is
    // in its graph under its lasting id.
    if (!m_handle)
        m_handle = QSharedPointer<AnimationParsHandle>::create(m_node ? m_node->graph() : nullptr,
                                                               m_node ? m_node->id() : NodeId(), this);
    return m_handle;
}

// ------------------------------------------------------------ handle

AnimationParsHandle::AnimationParsHandle(KShaderGraph *graph, NodeId node, KAnimationPars *record)
    : m_graph(graph), m_node(node), m_record(record)
{
}

// The QPointer turns null with the graph, and the lookup fails once the node is gone. m_record
// itself is never cleared, so test this before each use of it.
KShaderNode *AnimationParsHandle::liveNode() const
{
    // The record lives inside the node: no live node, no record.
    return m_graph && m_record ? m_graph->findNode(m_node) : nullptr;
}

bool AnimationParsHandle::isValid() const { return liveNode() != nullptr; }

// The readers cache nothing. A caller that must tell a real 0 from a dead node asks isValid first.
float AnimationParsHandle::startTime() const { return isValid() ? m_record->startTime() : 0.f; }
float AnimationParsHandle::duration() const { return isValid() ? m_record->duration() : 0.f; }
int32_t AnimationParsHandle::index() const { return isValid() ? m_record->index() : 0; }
QString AnimationParsHandle::folder() const { return isValid() ? m_record->folder() : QString(); }
QString AnimationParsHandle::name() const { return isValid() ? m_record->name() : QString(); }

bool AnimationParsHandle::hasEnabledOutput() const
{
    const KShaderNode *n = liveNode();
    if (!n)
        return false;
    for (const KShaderEdge *e : n->outputEdgeList())
        if (e->isEnabled())
            return true;
    return false;
}

vyr::MaterialId AnimationParsHandle::materialId() const
{
    // Needs only the graph, so it still answers after the node is deleted.
    return m_graph ? m_graph->materialId() : vyr::MaterialId(-1);
}

KShaderProperties *AnimationParsHandle::createPropertiesPage(const KPropertiesContext &context) const
{
    KShaderNode *n = liveNode();
    return n ? n->createPropertiesPage(context) : nullptr;
}

// The node is looked up once and apply runs at most once, before the return, so the lambdas may
// capture by reference. The notice comes last so that whoever it reaches reads the new value.
template <typename F> void AnimationParsHandle::change(F &&apply)
{
    KShaderNode *n = liveNode();
    if (!n)
        return;
    m_graph->createChangeCommand(true, m_node);
    apply(n);
    n->notifyChanged();
}

void AnimationParsHandle::setStartTime(float seconds)
{
    change([&](KShaderNode *) { m_record->setStartTime(seconds); });
}

void AnimationParsHandle::setDuration(float seconds)
{
    change([&](KShaderNode *) { m_record->setDuration(seconds); });
}

void AnimationParsHandle::setFolder(const QString &folder)
{
    change([&](KShaderNode *) { m_record->setFolder(folder); });
}

void AnimationParsHandle::setName(const QString &name)
{
    // The name stored may carry a number that the caller did not pass.
    change([&](KShaderNode *) { m_record->rename(name); });
}

void AnimationParsHandle::setIndex(int32_t index)
{
    // Validity is tested first because reading the index touches the record. Leaving on an equal
    // index spares a change command and a notice for nothing.
    if (!isValid() || m_record->index() == index)
        return;
    change([&](KShaderNode *) { m_record->setIndex(index); });
}

void AnimationParsHandle::setEnabled(bool on)
{
    change([&](KShaderNode *n) {
        // A list of its own keeps the loop steady if enabling an edge alters the node's list. One
        // change command covers all the edges.
        const QList<KShaderEdge *> edges = n->outputEdgeList();
        for (KShaderEdge *e : edges)
            e->setEnabled(on);
    });
}

void AnimationParsHandle::setDisabled(bool on)
{
    if (!isValid())
        return;
    // Bypasses change(), so the node sends no notice from here. The flag is set first so that the
    // commit sees it.
    m_record->setDisabled(on);
    m_graph->commitGraph(false);
}

void AnimationParsHandle::remove()
{
    if (!isValid())
        return;
    // The command follows the deletion here, so that a refused one leaves no command behind.
    if (m_graph->deleteNode(m_node))
        m_graph->createChangeCommand(false, m_node);
}

} // namespace vyrMaterialGraph
