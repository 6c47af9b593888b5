// Timing and grouping of an animation node (colour and float fades, video
// textures): start time, duration, ease mode, index, folder and a disabled
// flag; the node's name is the animation's name. The record lives inside
// its node and exposes six parameters bound to its getters and setters, so
// that pull, push, property pages and undo reach it like any other value.
#pragma once

#include <cstdint>

#include <QtCore/QList>
#include <QtCore/QPointer>
#include <QtCore/QSharedPointer>
#include <QtCore/QString>

#include "kscene/materialgraph/core/ids/graphid.h"
#include "kscene/materialgraph/core/parameters/shaderparameterdecl.h"
#include "rtapi/values/vyrids.h"

namespace vyrMaterialGraph {

class AnimationParsHandle;
class KPropertiesContext;
class KShaderGraph;
class KShaderNode;
class KShaderProperties;

class KAnimationPars {
public:
    explicit KAnimationPars(KShaderNode *node);
    KAnimationPars(const KAnimationPars &) = delete;
    KAnimationPars &operator=(const KAnimationPars &) = delete;

    // "start_time", "duration", "ease_mode", "index", "folder" and "name",
    // engine-backed, over holders that the node takes and deletes.
    QList<ShaderParameterDecl> declareParameters();
    // A node the user makes: starts now, lasts a second, lies in the
    // material's folder and is named after its type and count.
    void initDefaults();
    // Start time, duration, folder and ease mode; not index, name or the
    // disabled flag.
    void assign(const KAnimationPars &other);

    KShaderNode *node() const { return m_node; }
    float startTime() const { return m_startTime; }
    // Not above 0 (NaN included) stores 0.
    void setStartTime(float seconds);
    float duration() const { return m_duration; }
    void setDuration(float seconds);
    int32_t easeMode() const { return m_easeMode; }
    void setEaseMode(int32_t mode) { m_easeMode = mode; }
    int32_t index() const { return m_index; }
    void setIndex(int32_t index) { m_index = index; }
    QString folder() const { return m_folder; }
    void setFolder(const QString &folder) { m_folder = folder; }
    // The owning node's name.
    QString name() const;
    // A name another animation of the type holds gets the count of such
    // nodes as its number; the node may still refuse it. Always true.
    bool rename(const QString &name);
    bool isDisabled() const { return m_disabled; }
    void setDisabled(bool on) { m_disabled = on; }
    // Live nodes of the owner's type in its graph, the owner included.
    int sameTypeCount() const;
    // The scene's present animation time; 0 without node or facade.
    float animationTime() const;

    // Made on the first call, then the same.
    QSharedPointer<AnimationParsHandle> shared();

private:
    KShaderNode *m_node;
    float m_startTime = 0.f;
    float m_duration = 0.f;
    int32_t m_easeMode = 0;
    int32_t m_index = 0;
    QString m_folder;
    bool m_disabled = false;
    QSharedPointer<AnimationParsHandle> m_handle;
};

// What the animation lists and timelines hold of an animation node: the
// graph weakly and the node by id, so that it acts only while both live.
// Once either is gone the readers give neutral values and the writers do
// nothing.
class AnimationParsHandle {
public:
    AnimationParsHandle(KShaderGraph *graph, NodeId node, KAnimationPars *record);

    bool isValid() const;
    NodeId nodeId() const { return m_node; }
    float startTime() const;
    float duration() const;
    int32_t index() const;
    QString folder() const;
    QString name() const;
    bool hasEnabledOutput() const;
    // -1 once the graph is gone.
    vyr::MaterialId materialId() const;
    KShaderGraph *graph() const { return m_graph.data(); }
    KShaderProperties *createPropertiesPage(const KPropertiesContext &context) const;

    // Each an undo step merged with the last one of the node.
    void setStartTime(float seconds);
    void setDuration(float seconds);
    void setFolder(const QString &folder);
    void setName(const QString &name);
    // Only when the index differs.
    void setIndex(int32_t index);
    // Enables or disables every output edge of the node.
    void setEnabled(bool on);
    // Commits at once, without an undo step.
    void setDisabled(bool on);
    void remove();

private:
    KShaderNode *liveNode() const;
    // Change command, the change, the notice; nothing once invalid.
    template <typename F> void change(F &&apply);

    QPointer<KShaderGraph> m_graph;
    NodeId m_node;
    KAnimationPars *m_record;
};

} // namespace vyrMaterialGraph
