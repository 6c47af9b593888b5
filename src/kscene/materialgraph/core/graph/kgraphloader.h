// Turns an engine material's shader edit into graph nodes and edges: one
// node per engine shader, one edge per link, looking through the wrappers
// the graph itself puts into engine materials (conversion shaders, the
// root's composite and bump wrappers, the preview wrapper). Length values
// are converted into the scene's unit once per material, and a legacy form
// of disabled texture maps becomes disabled edges. Lives for one load.
#pragma once

#include <QtCore/QList>
#include <QtCore/QString>

struct vyrShader_edit;

namespace vyrMaterialGraph {

class KMaterialNode;
class KShaderEdge;
class KShaderGraph;
class KShaderNode;

class KGraphLoader {
public:
    enum Mode { FullLoad = 0, PlainLoad = 1 };

    KGraphLoader(KShaderGraph *graph, vyrShader_edit *materialEdit, vyrShader_edit *geometryEdit = nullptr);
    KGraphLoader(const KGraphLoader &) = delete;
    KGraphLoader &operator=(const KGraphLoader &) = delete;

    // Whether length values are converted; by default exactly when the
    // material is not flagged as converted already.
    void setFlag(bool convertUnits) { m_convertUnits = convertUnits; }
    void setMode(int mode) { m_mode = mode; }

    KShaderNode *load();
    KMaterialNode *root() const { return m_root; }
    bool hasChanges() const { return m_changed; }
    KShaderNode *resultNode() const { return m_result; }
    KShaderNode *geometryNode() const { return m_geometry; }
    const QList<KShaderNode *> &createdNodes() const { return m_created; }

    // The node of the edit and the edge from it into the parameter; null
    // when no node could be made.
    KShaderEdge *connectShader(KShaderNode *target, const QString &parameter, vyrShader_edit *edit, int index);
    // The node of an edit; a new one has its inputs loaded.
    KShaderNode *nodeForShader(vyrShader_edit *edit);

private:
    KShaderNode *resolve(vyrShader_edit *edit, bool &created);
    KShaderNode *createFor(const QString &typeName, vyrShader_edit *edit);
    KShaderNode *wrappedSurface(vyrShader_edit *edit);
    vyrShader_edit *unwrapPreview(vyrShader_edit *edit);
    void fixLegacyDisabled(KShaderNode *node);
    void convertUnits(KShaderNode *node);

    KShaderGraph *m_graph;
    vyrShader_edit *m_materialEdit;
    vyrShader_edit *m_geometryEdit;
    KShaderNode *m_result = nullptr;
    KShaderNode *m_geometry = nullptr;
    KMaterialNode *m_root = nullptr;
    QList<KShaderNode *> m_created;
    bool m_convertUnits = true;
    int m_mode = FullLoad;
    bool m_changed = false;
    float m_unitScale = 0.f;
};

} // namespace vyrMaterialGraph
