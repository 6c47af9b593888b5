/*
 * Maps engine material ids to graph objects and decides, question by question, whether a graph or
 * the engine scene gives the answer. graphOf() is the central path: it returns the graph kept in
 * m_graphs, or loads one, stores it and connects its node signals to the animation filters.
 * Methods that build or alter engine materials work on the scene under the api lock, then go
 * through graphOf() when nodes must change too. Engine feedback arrives in customEvent(), which
 * confirms geometry-shader work or passes a sub-material switch to the graph concerned. The
 * destructor takes all this down in a fixed order, because graphs hold a pointer to the
 * shader-type model.
 */
#include "kscene/materialgraph/core/manager/kmaterialmanager.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QDebug>

#include "kscene/materialgraph/core/editing/kgraphcopier.h"
#include "kscene/materialgraph/core/graph/kmaterialnode.h"
#include "kscene/materialgraph/core/graph/kshadergraph.h"
#include "kscene/materialgraph/core/graph/kshadernode.h"
#include "kscene/materialgraph/core/manager/shadereditcompare.h"
#include "kscene/materialgraph/core/multilayer/specification/tracermultilayerreader.h"
#include "kscene/materialgraph/core/types/kshadertype.h"
#include "kscene/materialgraph/core/types/kshadertypemodel.h"
#include "rtapi/api/vyrrt_api.h"
#include "rtapi/api/vyrrt_apilock.h"
#include "rtapi/api/vyrrt_submaterial_event.h"
#include "rtapi/materials/vyrrt_edit_records.h"
#include "rtapi/materials/vyrrt_parameter_access.h"
#include "rtapi/materials/vyrrt_shader_names.h"
#include "vyrcore/krtengineeventhandler.h"
#include "vyrrender/core/vyrrender.h"
#include "vyrrender/scene/vyrmaterialfind.h"
#include "vyrrender/scene/vyrscene.h"
#include "vyrrender/scene/vyrscenebuild.h"
#include "vyrrender/shaders/vyrshader.h"

namespace vyrMaterialGraph {

IMaterialManager *createMaterialManager(vyrRT_api *api) { return new KMaterialManager(api); }

KMaterialManager::KMaterialManager(vyrRT_api *api) : m_api(api), m_geometryQueue(api)
{
    // The tracer reads multi-layer films through the specification reader
    // and key of this module; without it a loaded film renders as plastic.
    vyr::installTracerMultiLayerReader();
}

KMaterialManager::~KMaterialManager()
{
    // The graph window goes first: it shows graphs deleted below.
    deleteGraphWindow();
    releaseTextureMappingTool();
    // Takes the clipboard graph out of m_graphs and deletes its engine material as well, which the
    // plain loop below would not do.
    removeClipboard();
    // The hash is emptied before the first delete, so code that runs while a graph is destroyed
    // finds no entry for it. A graph that is already gone reads as null, and deleting null does
    // nothing.
    const QList<QPointer<KShaderGraph>> graphs = m_graphs.values();
    m_graphs.clear();
    for (const QPointer<KShaderGraph> &g : graphs)
        delete g.data();
    // The type model goes after the graphs, since each was constructed with a pointer to it.
    m_types.reset();
}

vyrScene *KMaterialManager::scene() const { return m_api ? m_api->scene_get() : nullptr; }

// On a false return the two output arrays are left untouched, so the caller must test the result
// before reading them.
bool KMaterialManager::objectBounds(int objectId, double minimum[3], double maximum[3]) const
{
    vyrScene *s = scene();
    // A negative id is refused before the unsigned cast below, where -1 would become 4294967295.
    if (!s || objectId < 0)
        return false;
    vyrRT_api_lock_unless_held lock(m_api);
    vyrObject *object = vyr_object_from_id(s, uint32_t(objectId));
    if (!object)
        return false;
    vyrVector low(1e20f, 1e20f, 1e20f), high(-1e20f, -1e20f, -1e20f);
    object->bounding_box(low, high);
    const double l[3] = {low.x, low.y, low.z}, h[3] = {high.x, high.y, high.z};
    for (int i = 0; i < 3; ++i) {
        minimum[i] = l[i];
        maximum[i] = h[i];
    }
    return true;
}

KShaderTypeModel *KMaterialManager::shaderTypeModel()
{
    // Made on first need. The pointer handed out stays the same until the destructor, and graphs
    // rely on that.
    if (!m_types)
        m_types = std::make_unique<KShaderTypeModel>(m_api);
    return m_types.get();
}

const KShaderType *KMaterialManager::shaderType(const QString &engineName)
{
    return shaderTypeModel()->typeByName(engineName);
}

KShaderGraph *KMaterialManager::graphOf(vyr::MaterialId id, int part)
{
    if (!id.isValid())
        return nullptr;
    // A missing entry and an entry whose graph has been deleted both give null here, so either way
    // the graph is loaded afresh and the insert below replaces the dead entry.
    if (KShaderGraph *g = m_graphs.value(id.value).data()) {
        // A part of -1 means no particular part was asked for, and the graph keeps the mapping
        // part it has.
        if (part != -1)
            g->setMappingPart(part);
        return g;
    }
    auto *g = new KShaderGraph(this, m_api, shaderTypeModel(), m_units);
    if (!g->loadFromEngine(id, part)) {
        g->deleteLater();
        return nullptr;
    }
    // Stored only after a successful load, so a failed one leaves no entry and is tried again next
    // time. The connections also come after the load, so nodes made while loading are not
    // announced as created animations.
    m_graphs.insert(id.value, g);
    QObject::connect(g, &IMaterialModel::nodeCreated, this, &KMaterialManager::filterNodeCreated);
    QObject::connect(g, &IMaterialModel::nodeDeleted, this, &KMaterialManager::filterNodeDeleted);
    QObject::connect(g, &IMaterialModel::nodeChanged, this, &KMaterialManager::filterNodeChanged);
    return g;
}

IMaterialModel *KMaterialManager::graph(vyr::MaterialId id, vyr::ObjectId part) { return graphOf(id, part.value); }

// Relies on sender(), so it works only while one of the three slots below runs for a graph's
// signal. The node is looked up by id in that graph, and nothing is emitted when it is not found
// or its type is no animation.
void KMaterialManager::filter(NodeId id, void (IMaterialManager::*signal)(vyr::MaterialId, NodeId))
{
    auto *g = qobject_cast<KShaderGraph *>(sender());
    const KShaderNode *n = g ? g->findNode(id) : nullptr;
    if (n && n->type() && n->type()->isAnimation())
        emit(this->*signal)(g->materialId(), id);
}

void KMaterialManager::filterNodeChanged(NodeId id) { filter(id, &IMaterialManager::animationChanged); }
void KMaterialManager::filterNodeCreated(NodeId id) { filter(id, &IMaterialManager::animationCreated); }
void KMaterialManager::filterNodeDeleted(NodeId id) { filter(id, &IMaterialManager::animationDeleted); }

void KMaterialManager::loadGraphs()
{
    if (!m_provider)
        return;
    for (vyr::MaterialId id : m_provider->materialIds())
        if (!m_graphs.contains(id.value))
            graphOf(id, -1);
    // Flushed once after the loop rather than once per graph.
    if (m_api)
        m_api->events_flush(true);
}

vyr::MaterialId KMaterialManager::createMaterial(const QString &typeName, const QString &materialName)
{
    vyrScene *s = scene();
    if (!s)
        return vyr::MaterialId();
    vyrRT_api_lock_unless_held lock(m_api);
    vyrScene_build *build = vyr_get_scene_api(s);
    if (!build)
        return vyr::MaterialId();
    // Kept in a variable because the text is needed again for the lookup after the material is
    // ended.
    const QByteArray name = materialName.toUtf8();
    // The calls up to material_end() form one build sequence: the shader must be ended before it
    // is attached, and the material is ended even without a shader, so the build is not left open.
    build->material_begin(name.constData());
    build->material_flags(VYR_MATERIAL_METER_SCALED);
    vyrShader *shader = nullptr;
    if (build->shader_begin(typeName.toUtf8().constData())) {
        shader = build->shader_current();
        build->shader_end();
    }
    if (shader)
        build->material_shader(0, shader);
    else
        qDebug() << "Failed to create a shader with type" << typeName;
    build->material_end();
    const vyrMaterial *m = vyr_material_find(s, name.constData(), 48);
    return m ? vyr::MaterialId(int32_t(m->id)) : vyr::MaterialId();
}

// Clones in the engine first and loads the copy's graph only when nodes have to be changed. Once
// the clone exists its id is returned in every case, even if the graph cannot be loaded.
vyr::MaterialId KMaterialManager::copyMaterial(vyr::MaterialId source, uint32_t flags, vyr::MaterialId rootSource,
                                               int32_t rootSelection)
{
    if (!m_api || !source.isValid())
        return vyr::MaterialId();
    const uint32_t made = m_api->material_clone(uint32_t(source.value), flags);
    if (made == 0xFFFFFFFFu)
        return vyr::MaterialId();
    const vyr::MaterialId id{int32_t(made)};
    uint32_t materialFlags = 0;
    {
        // The inner block releases the lock before the graph is loaded and edited below.
        vyrRT_api_lock_unless_held lock(m_api);
        vyrMaterial *m = scene() ? vyr_material_get(scene(), made) : nullptr;
        if (m) {
            m->flags |= flags;
            materialFlags = m->flags;
        }
    }
    // With selection 0 and flags 0x01 the copy is complete here. With flags 0x41 the test 0x41 &
    // 0x40 gives 0x40, so the graph is loaded to look for animation nodes.
    if (rootSelection == 0 && !(materialFlags & 0x40))
        return id;
    KShaderGraph *g = graphOf(id, -1);
    if (!g)
        return id;
    // While signals are blocked, the edits below do not reach the animation filters connected in
    // graphOf(). The earlier state is remembered, as the graph may have been blocked already.
    const bool blocked = g->blockSignals(true);
    if (rootSource.isValid() && rootSelection != 0) {
        KGraphCopier copier(g);
        copier.setSourceMaterial(rootSource);
        copier.copyRootInputs(uint32_t(rootSelection));
    }
    if (g->hasAnimationNodes()) {
        const QString name = g->materialName();
        qDebug() << "Setting folder name on " << id.value << " to " << name;
        // Animation nodes with a usable "folder" parameter get the copy's material name as its
        // value; other nodes are passed over.
        for (NodeId nid : g->nodeIds()) {
            KShaderNode *n = g->findNode(nid);
            if (!n || !n->type() || !n->type()->isAnimation())
                continue;
            const ShaderParameterPtr folder = n->parameter(QStringLiteral("folder"));
            if (folder && folder->isValid() && folder->value())
                folder->value()->setString(name);
        }
    }
    // Committed before the signal state is restored, so the commit is silent for connected slots
    // too.
    g->commitGraph(true);
    g->blockSignals(blocked);
    return id;
}

vyr::MaterialId KMaterialManager::copyMaterialDefault(vyr::MaterialId source, uint32_t flags)
{
    return copyMaterial(source, flags, vyr::MaterialId(), 0);
}

QString KMaterialManager::materialName(vyr::MaterialId id) const
{
    // A rename on the render thread frees the text it replaces.
    vyrRT_api_lock_unless_held lock(m_api);
    vyrScene *s = scene();
    const vyrMaterial *m = s && id.isValid() ? vyr_material_get(s, uint32_t(id.value)) : nullptr;
    // fromUtf8() copies the text while the lock is still held, so the result does not point into
    // engine memory.
    return m && m->name ? QString::fromUtf8(m->name) : QString();
}

// A loaded graph answers first. Otherwise the engine's list is read, and no graph is loaded just
// for the question.
std::vector<vyr::MaterialId> KMaterialManager::subMaterials(vyr::MaterialId id) const
{
    if (KShaderGraph *g = m_graphs.value(id.value).data())
        return g->subMaterialIds();
    std::vector<vyr::MaterialId> out;
    vyrScene *s = scene();
    const vyrMaterial *m = s && id.isValid() ? vyr_material_get(s, uint32_t(id.value)) : nullptr;
    if (m && (m->flags & VYR_MATERIAL_SUB) && m->related)
        for (uint32_t sub : *m->related)
            out.push_back(vyr::MaterialId(int32_t(sub)));
    return out;
}

bool KMaterialManager::renameMaterial(vyr::MaterialId id, const QString &name)
{
    KShaderGraph *g = graphOf(id, -1);
    if (g && g->isMultiMaterial())
        return !name.trimmed().isEmpty() && g->setMaterialName(name);
    // The root of a multi-material names a sub-material, not the container.
    KMaterialNode *root = g ? g->rootNode() : nullptr;
    if (!root || name.trimmed().isEmpty())
        return false;
    return root->setName(name);
}

const KShaderType *KMaterialManager::engineMaterialType(vyr::MaterialId id)
{
    vyrScene *s = scene();
    vyrMaterial *m = s && id.isValid() ? vyr_material_get(s, uint32_t(id.value)) : nullptr;
    if (!m)
        return nullptr;
    // For the three shader names below, the type is taken from the material's edit record instead
    // of the shader itself.
    std::string name = shaderDefinitionName(m->shader);
    if (name == "vyr_bumpmap" || name == "vyr_composite" || name == "vyr_texture_preview") {
        vyrShader_edit *edit = m_api->material_edit_get(m->id, nullptr);
        name = vyrShader_edit_view(edit).name();
        // The record was fetched here and is given back here. The name is already copied into the
        // string, so it survives the free.
        if (edit) {
            edit->clear_values();
            m_api->material_edit_free(edit);
        }
    }
    return name.empty() ? nullptr : shaderType(QString::fromStdString(name));
}

const KShaderType *KMaterialManager::materialType(vyr::MaterialId id)
{
    // Asking for a type does not load a graph for a material that has no entry; the engine is
    // asked instead.
    if (m_graphs.contains(id.value)) {
        KShaderGraph *g = graphOf(id, -1);
        const KShaderNode *n = g ? g->surfaceNode() : nullptr;
        return n ? n->type() : nullptr;
    }
    return engineMaterialType(id);
}

QString KMaterialManager::materialTypeName(vyr::MaterialId id) const
{
    // The cast is needed because answering may create the type model or load a graph.
    const KShaderType *t = const_cast<KMaterialManager *>(this)->materialType(id);
    return t ? t->name() : QString();
}

bool KMaterialManager::isAnimated(vyr::MaterialId id) const
{
    QSet<int32_t> visited;
    return isAnimated(id, visited);
}

// If A lists B and B lists A, asking A records A, then B, and the second visit to A returns false,
// which ends the recursion. A multi-material is judged by its sub-materials alone, not by its own
// shaders.
bool KMaterialManager::isAnimated(vyr::MaterialId id, QSet<int32_t> &visited) const
{
    vyrScene *s = scene();
    const vyrMaterial *m = s && id.isValid() ? vyr_material_get(s, uint32_t(id.value)) : nullptr;
    // Multi-materials may list each other: each is asked once.
    if (!m || visited.contains(id.value))
        return false;
    visited.insert(id.value);
    if (m->flags & VYR_MATERIAL_SUB) {
        for (vyr::MaterialId sub : subMaterials(id))
            if (sub != id && isAnimated(sub, visited))
                return true;
        return false;
    }
    return (m->shader && vyr_shader_is_animation_dependent(m->shader))
           || (m->geometry_shader && vyr_shader_is_animation_dependent(m->geometry_shader));
}

// Two null models count as equal, because the pointer comparison comes first; one null model
// equals nothing else.
bool KMaterialManager::equalMaterials(IMaterialModel *a, IMaterialModel *b) const
{
    if (a == b)
        return true;
    if (!a || !b)
        return false;
    auto *ga = qobject_cast<KShaderGraph *>(a);
    auto *gb = qobject_cast<KShaderGraph *>(b);
    if (!ga || !gb)
        return false;
    return shaderEditsEqual(ga->shaderEdit(NodeId()), gb->shaderEdit(NodeId()));
}

void KMaterialManager::reloadTexture(const TextureReload &reload)
{
    for (const QPointer<KShaderGraph> &g : qAsConst(m_graphs)) {
        if (!g)
            continue;
        // Works on the list of ids and looks each node up again, so an id without a node is
        // skipped.
        for (NodeId id : g->nodeIds())
            if (KShaderNode *n = g->findNode(id))
                n->reloadTexture(reload.fileName);
    }
}

void KMaterialManager::markForGeometryShaders(vyr::MaterialId id)
{
    m_geometryQueue.mark(id.value);
    // The action's visibility is computed only in that call, so marking and each of the three
    // execute methods below end with it.
    updateNotificationAction();
}

bool KMaterialManager::postGeometryShadersDone(vyrRT_api *api) { return GeometryShaderQueue::postDone(api, 0, nullptr); }

void KMaterialManager::executeGeometryShaders(vyr::MaterialId id)
{
    m_geometryQueue.executeOne(id.value);
    updateNotificationAction();
}

void KMaterialManager::executeAllGeometryShaders()
{
    m_geometryQueue.executeAll();
    updateNotificationAction();
}

void KMaterialManager::executeMarkedGeometryShaders()
{
    m_geometryQueue.executeMarked();
    updateNotificationAction();
}

void KMaterialManager::customEvent(QEvent *event)
{
    if (!KRTEngineEvent::is(event)) {
        IMaterialManager::customEvent(event);
        return;
    }
    const vyrRT_feedback_event *feedback = static_cast<KRTEngineEvent *>(event)->event();
    if (!feedback)
        return;
    if (feedback->type == kGeometryShadersDoneEvent) {
        const auto *done = dynamic_cast<const vyr::GeometryShaderDoneEvent *>(feedback);
        // An event with this number but another class fails the cast and is confirmed with ticket
        // 0.
        m_geometryQueue.confirm(done ? done->ticket : 0);
    } else if (feedback->type == kSubMaterialSwitchEvent) {
        const auto *sw = static_cast<const vyr::SubMaterialSwitchEvent *>(feedback);
        // sendEvent() delivers at once and leaves ownership of the event with the caller. Without
        // a loaded graph for the material the switch is dropped.
        if (KShaderGraph *g = m_graphs.value(int32_t(sw->materialId)).data())
            QCoreApplication::sendEvent(g, event);
    }
}

} // namespace vyrMaterialGraph
