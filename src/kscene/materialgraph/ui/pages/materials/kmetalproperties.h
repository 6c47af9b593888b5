// The metal's page: the metal type, then either the colour editor (colour
// metal) or the preset combo with its file button (measured metal), the
// roughness with its samples, and the anodized film's section with its
// switch in the header.
#pragma once

#include "kscene/materialgraph/ui/pages/kshaderproperties.h"

class KAccordionWidget;
class KToolButton;

namespace vyrMaterialGraph {

class KComboEdit;
class KMetalNode;
class KParameterEdit;
class KRadioEdit;

class KMetalProperties : public KShaderProperties {
    Q_OBJECT
public:
    explicit KMetalProperties(KMetalNode *node);
    ~KMetalProperties() override;
    // Null unless the node is a metal.
    static KShaderProperties *create(KShaderNode *node);

    void buildPage() override;
    void updatePage() override;

    KRadioEdit *typeEdit() const { return m_typeEdit; }
    KComboEdit *presetEdit() const { return m_presetEdit; }
    KParameterEdit *colorEdit() const { return m_colorEdit; }
    KToolButton *fileButton() const { return m_fileButton; }
    KAccordionWidget *anodized() const { return m_anodized; }
    QString lastIorFolder() const { return m_lastIorPath; }

private:
    KMetalNode *metal() const;
    void chooseIorFile();

    KRadioEdit *m_typeEdit = nullptr;
    KToolButton *m_fileButton = nullptr;
    KComboEdit *m_presetEdit = nullptr;
    KParameterEdit *m_colorEdit = nullptr;
    KAccordionWidget *m_anodized = nullptr;
    QString m_lastIorPath;
};

} // namespace vyrMaterialGraph
