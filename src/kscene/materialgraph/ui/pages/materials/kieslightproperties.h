// The IES light's page: the profile file (chosen or dropped), the colour,
// multiplier and radius, and the axis the light points along.
#pragma once

#include "kscene/materialgraph/ui/pages/kshaderproperties.h"

class KFileNameDisplay;

namespace vyrMaterialGraph {

class KIESLightProperties : public KShaderProperties {
    Q_OBJECT
public:
    explicit KIESLightProperties(KShaderNode *node);
    static KShaderProperties *create(KShaderNode *node);

    void buildPage() override;
    void updatePage() override;

    void browseProfile();
    // A step of its own in the undo history.
    void setProfileFile(const QString &path);

    KFileNameDisplay *fileDisplay() const { return m_display; }
    KRadioEdit *axisEdit() const { return m_axis; }

private:
    ShaderParameterPtr m_file;
    KFileNameDisplay *m_display = nullptr;
    KRadioEdit *m_axis = nullptr;
};

} // namespace vyrMaterialGraph
