// The measured material's page: the data file (chosen or dropped), then
// the editors that fit what the file holds: the mapping for measured
// materials, tints, gains, roughness and bump for the SVBRDF kind, flakes
// and the clear coat's bump when the data has them.
#pragma once

#include <QtCore/QMap>

#include "kscene/materialgraph/ui/pages/kshaderproperties.h"

class KFileNameDisplay;

namespace vyrMaterialGraph {

class KMeasuredMaterial;

class KBSDFProperties : public KShaderProperties {
    Q_OBJECT
public:
    explicit KBSDFProperties(KShaderNode *node);
    static KShaderProperties *create(KShaderNode *node);

    void buildPage() override;
    void updatePage() override;

    void browseBsdf();
    // Reads the file into the node; a failure says so and pushes nothing.
    void loadBsdf(const QString &path);

    KFileNameDisplay *fileDisplay() const { return m_file; }
    KMapping2DEdit *mappingEdit() const { return m_mapping; }
    QWidget *editorOf(const QString &name) const { return m_editors.value(name); }

private:
    KMeasuredMaterial *measured() const;

    KFileNameDisplay *m_file = nullptr;
    KMapping2DEdit *m_mapping = nullptr;
    QMap<QString, QWidget *> m_editors;
};

} // namespace vyrMaterialGraph
