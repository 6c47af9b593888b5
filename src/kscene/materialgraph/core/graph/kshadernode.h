// One node of a material graph: one engine shader instance of one shader
// type, with its parameter table, value holders, engine shader edit, name,
// editor position and icon, and the lists of edges that enter and leave it
// (the graph owns the edges). Typed nodes derive from it. Nodes live on the
// GUI thread; the render thread sees only their shader edits.
#pragma once

#include <memory>
#include <vector>

#include <QtCore/QHash>
#include <QtCore/QList>
#include <QtCore/QPointF>
#include <QtCore/QPointer>
#include <QtCore/QSharedPointer>
#include <QtCore/QVariantMap>

#include "kscene/materialgraph/core/graph/ishadernode.h"
#include "kscene/materialgraph/core/parameters/shaderparameter.h"
#include "kscene/materialgraph/core/parameters/shaderparameterdecl.h"
#include "vyrrender/math/vyrmath.h"

class KImageInfo;
class KUnitManager;
class QAction;
class QMenu;
class QPoint;
class QWidget;
class vyrRT_api;
struct vyrObject;
struct vyrRT_pick;
struct vyrRay;
struct vyrScene;
struct vyrShader;
struct vyrShader_edit;
struct vyrShader_edit_parm;

namespace vyrMaterialGraph {

class IMaterialManager;
class AnimationParsHandle;
class KAnimationPars;
class KMapping;
class KMaterialNode;
class KMoveController;
class KPropertiesContext;
class KShaderEdge;
class KShaderGraph;
class KShaderProperties;
class KShaderType;
class KShaderTypeModel;
class KSurfaceNode;
class ShaderEditHolder;
struct ShaderNodeDescriptor;
class KGraphLoader;

class KShaderNode : public IShaderNode {
public:
    // A snapshot of a node's values for undo; refers to the graph weakly and
    // to the node by id, so restoring after either went does nothing.
    class Checkpoint {
    public:
        Checkpoint(KShaderGraph *graph, NodeId id);
        virtual ~Checkpoint() = default;
        virtual void restore() = 0;
        // The node while its graph still has it live.
        KShaderNode *node() const;

    private:
        QPointer<KShaderGraph> m_graph;
        NodeId m_id;
    };

    KShaderNode(KShaderGraph *graph, const KShaderType *type);
    ~KShaderNode() override;
    KShaderNode(const KShaderNode &) = delete;
    KShaderNode &operator=(const KShaderNode &) = delete;

    // The factory of types without a node class of their own.
    static KShaderNode *create(KShaderGraph *graph, const KShaderType *type);

    // ---- the node interface, in slot order
    KShaderGraph *graph() const override { return m_graph; }
    NodeId id() const override { return m_id; }
    QString name() const override { return m_name; }
    bool setName(const QString &name) override;
    QPixmap icon() const override { return m_icon; }
    virtual QString caption() const { return QString(); }
    // None for an inline context; otherwise the type's page with the context
    // set (pagefactories), or none.
    virtual KShaderProperties *createPropertiesPage(const KPropertiesContext &context);
    virtual ShaderParameterPtr colorParameter() const;
    virtual ShaderParameterPtr specularParameter() const;
    virtual QString textureFile() const { return QString(); }
    virtual bool setTextureFile(const QString &file) { return false; }
    virtual bool browseTextureFile() { return true; }
    virtual QSharedPointer<AnimationParsHandle> animationParameters() const { return {}; }
    virtual bool usesLengthUnits() const { return true; }
    // Owned by the caller.
    virtual Checkpoint *makeCheckpoint() const;
    // The type code without the array and shader-input bits.
    virtual int32_t parameterType(const ShaderParameterPtr &parameter) const;
    virtual KMapping *mapping() const { return nullptr; }
    // Null until the material manager provides one.
    virtual KUnitManager *unitManager() const;
    virtual KMaterialNode *asMaterialNode() { return nullptr; }
    virtual KSurfaceNode *asSurfaceNode() { return nullptr; }
    // False without an edit; otherwise takes it and pulls.
    virtual bool attachShaderEdit(KGraphLoader *loader, vyrShader_edit *edit);
    // For a node the user makes: its engine shader, the engine's defaults,
    // the descriptor's colour and "sync" on.
    virtual bool initFromType(const ShaderNodeDescriptor &descriptor);
    // `created`: the edge was just made (false: removed or toggled).
    virtual void edgeChanged(KShaderEdge *edge, bool created) {}
    virtual void declareParameters();
    virtual void pushParameters();
    // Called on every live node before any push of a commit.
    virtual void prepareCommit() {}
    virtual void clearShaderValues();
    virtual void pushEdges();
    virtual void pullParameters();
    // False, changing nothing, when the other node's type differs.
    virtual bool syncFrom(KShaderNode *other);
    virtual void copyValuesFrom(KShaderNode *other);
    // Refreshes the icon when the file is the one it shows.
    virtual bool reloadTexture(const QString &file);
    virtual vyrShader_edit *shaderEdit() const;
    virtual const char *shaderAttributes() const;
    // `deferred`: on the edit only, reaching the engine with the next
    // commit; otherwise also on the live shader at once.
    virtual void writeMetadata(bool deferred);

    // ---- access
    const KShaderType *type() const { return m_type; }
    IMaterialManager *materialManager() const;
    vyrRT_api *renderApi() const;
    vyrScene *scene() const;
    KShaderTypeModel *shaderTypeModel() const;

    bool isDeleted() const { return m_deleted; }
    void setDeleted(bool on) { m_deleted = on; }

    // ---- naming and position
    bool isValidName(const QString &name) const;
    // Without the test, the signal or the metadata write.
    void assignName(const QString &name) { m_name = name; }
    QPointF position() const { return m_position; }
    bool hasPosition() const { return m_hasPosition; }
    void setPosition(const QPointF &position);
    // Null restores the type's icon.
    void setIcon(const QPixmap &icon);

    // ---- parameters
    ShaderParameterPtr parameter(const QString &identifier) const { return m_parameters.value(identifier); }
    bool hasParameter(const QString &identifier) const { return m_parameters.contains(identifier); }
    // Exposed parameters (and Varying too with the flag), highest order
    // first.
    QList<ShaderParameterPtr> parameters(bool varyingOnly) const;
    QList<ShaderParameterPtr> parametersFedBy(const KShaderNode *other) const;
    // In declaration order.
    QList<ShaderParameterPtr> parameterTable() const;
    ShaderParameterPtr addParameter(const ShaderParameterDecl &decl);
    ShaderParameterPtr addParameter(const ShaderParameterPtr &parameter);
    void addParameters(const QList<ShaderParameterDecl> &decls);
    void declareEngineParameters();
    void declareConfigParameters();
    void addSyncParameter();
    void setSync(bool on);
    bool isSynced() const;

    // ---- edges (the graph keeps the lists)
    const QList<KShaderEdge *> &inputEdgeList() const { return m_inputEdges; }
    const QList<KShaderEdge *> &outputEdgeList() const { return m_outputEdges; }
    void addInputEdge(KShaderEdge *edge) { m_inputEdges.append(edge); }
    void addOutputEdge(KShaderEdge *edge) { m_outputEdges.append(edge); }
    void removeInputEdge(KShaderEdge *edge) { m_inputEdges.removeAll(edge); }
    void removeOutputEdge(KShaderEdge *edge) { m_outputEdges.removeAll(edge); }
    // Index -1 matches any index; the oldest matching edge.
    KShaderEdge *inputEdge(const QString &identifier, int32_t index = -1) const;
    bool isParameterConnected(const QString &identifier, int32_t index = -1) const;
    bool isInputEnabled(const QString &identifier, int32_t index = -1) const;
    KShaderNode *inputNode(const QString &identifier, int32_t index = -1) const;
    bool isFedBy(NodeId id) const;
    // True for the node's own id.
    bool dependsOn(NodeId id) const;
    // False for the node's own id.
    bool reaches(NodeId id) const;
    bool hasNoOutputEdges() const { return m_outputEdges.isEmpty(); }

    // ---- announcing changes
    void notifyChanged();
    // Commits at once, without an undo step.
    void notifyChangedNow();

    // ---- metadata
    QVariantMap buildMetadata() const;
    QVariantMap readMetadata() const;
    void applyMetadata(const QVariantMap &map);

    // ---- engine binding
    // A new engine shader of the type for the graph's material and an edit
    // of it; none (with a warning) when it cannot be made.
    vyrShader_edit *createShader(const QString &typeName, bool lock);
    void setShaderEdit(vyrShader_edit *edit);
    ShaderEditHolder *editHolder() const { return m_shaderEdit.get(); }
    void applyDescriptor(const ShaderNodeDescriptor &descriptor);
    vyrShader *engineShader() const;
    void pullParameter(const ShaderParameterPtr &parameter);
    void pullParameter(const QString &identifier);
    void pushParameter(const ShaderParameterPtr &parameter);
    void pushParameter(const QString &identifier);
    void pushEdge(KShaderEdge *edge);
    vyrShader_edit_parm *engineParameter(const ShaderParameterPtr &parameter) const;
    vyrShader_edit_parm *engineParameterByName(const QString &identifier) const;
    int64_t callInfo(vyrRay *ray, int kind, void *out) const;
    int32_t outputType() const;

    // By-name access to engine parameters; a name the edit lacks is logged
    // and reads give the default.
    float engineFloat(const char *name) const;
    int32_t engineInt(const char *name) const;
    vyrColor engineColor(const char *name) const;
    vyrColor_rgba engineColor4(const char *name) const;
    bool engineBool(const char *name) const;
    QString engineStringValue(const char *name) const;
    QString engineString(const char *name) const;
    vyrShader_edit_parm *setEngineInt(const char *name, int32_t value);
    vyrShader_edit_parm *setEngineFloat(const char *name, float value);
    vyrShader_edit_parm *setEngineColor(const char *name, const vyrColor &value);
    vyrShader_edit_parm *setEngineColor4(const char *name, const vyrColor_rgba &value);
    vyrShader_edit_parm *setEngineBool(const char *name, bool value);
    void setEngineString(const char *name, const QString &text);

    // ---- editor services
    // A loaded texture's file and thumbnail become the node's icon; nothing
    // for invalid information or the file it shows already.
    void setTextureImage(const KImageInfo &info);
    // The file's information through the material manager's image cache,
    // which reads it again with `reload`.
    void loadTexture(const QString &fileName, bool reload);
    // The file whose thumbnail the icon shows.
    QString iconTextureFile() const { return m_textureFile; }
    // The manager's texture-mapping tool on the node's mapping, while the
    // graph has a mapping part; null otherwise.
    KMoveController *startMoveTool();
    void endMoveTool();

    // A change of the scene's length unit: lengths are multiplied by the
    // factor, per-length values divided by it (through the node's mapping
    // when it scales itself); true when a value changed.
    virtual bool scaleLengths(double factor);
    // The socket menu of a parameter: "Delete" when an edge feeds it, then
    // one action per type that may feed it, carrying the type's name. False,
    // leaving the menu alone, for an empty or invalid parameter.
    bool fillParameterMenu(const ShaderParameterPtr &parameter, QMenu &menu) const;
    // Carries out a choice of that menu: deletes the feeding edge and what
    // it leaves unconnected (no node), or creates a node of the chosen type
    // connected to the parameter and answers its id.
    NodeId applyParameterMenuChoice(const ShaderParameterPtr &parameter, const QAction *choice, QWidget *parent);
    // Fills the menu, shows it at the point of the parent and carries out
    // the user's choice.
    NodeId showParameterMenu(const ShaderParameterPtr &parameter, const QPoint &point, QWidget *parent);

    // Where a texture mapping is shown: the bounds (world space), their
    // centre and the object-to-world transform (row by row) of the part.
    struct MappingFrame {
        double minimum[3];
        double maximum[3];
        double centre[3];
        double transform[16];
    };
    // The render library's object of the graph's mapping part; none
    // without one.
    vyrObject *mappingObject() const;
    // False without a mapping object or when it has no placement.
    bool mappingObjectCenter(MappingFrame &out) const;
    // The part under the view pixel becomes the mapping part when it
    // carries this material; false otherwise, leaving it as it was.
    bool pickMappingPart(int32_t x, int32_t y, vyrRT_pick &hit);
    // The view pixel of a world point; false when it is not in view.
    bool pixelLocation(const vyrVector &point, double &x, double &y) const;

private:
    void emitChanged();

    NodeId m_id;
    const KShaderType *m_type;
    QString m_name;
    QPointF m_position;
    bool m_hasPosition = false;
    std::unique_ptr<ShaderEditHolder> m_shaderEdit;
    KShaderGraph *m_graph;
    bool m_deleted = false;
    QPixmap m_icon;
    QString m_textureFile;
    QList<KShaderEdge *> m_inputEdges;
    QList<KShaderEdge *> m_outputEdges;
    QHash<QString, ShaderParameterPtr> m_parameters;
    // Identifiers in declaration order: pulls, pushes and copies walk it.
    std::vector<QString> m_declared;
};

// Sets a kind-10 entry of the node's own edit to a copy of the text, unless
// it already holds those bytes; empty text clears it.
void setEngineStringValue(KShaderNode *node, vyrShader_edit_parm *parameter, const QString &text);
// A file path for the engine's text; the text itself when it names none.
QString engineFilePath(const char *text);

} // namespace vyrMaterialGraph
