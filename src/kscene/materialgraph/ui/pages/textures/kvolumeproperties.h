// The volume map's page: the volume file (open, drop, remove), the texture
// space, the mapping tool, the scale, the transform where the mapping
// offers it and "Fit to Part".
#pragma once

#include "kscene/materialgraph/ui/pages/kshaderproperties.h"

class KFileNameDisplay;
class KToolButton;

namespace vyrMaterialGraph {

class KVolumeProperties : public KShaderProperties {
    Q_OBJECT
public:
    explicit KVolumeProperties(KShaderNode *node);
    ~KVolumeProperties() override;
    // Null unless the node is a volume map.
    static KShaderProperties *create(KShaderNode *node);

    void buildPage() override;
    void updatePage() override;

    KFileNameDisplay *fileDisplay() const { return m_fileDisplay; }
    KToolButton *fitButton() const { return m_fitButton; }

private:
    void loadFile(const QString &file);

    KFileNameDisplay *m_fileDisplay = nullptr;
    KToolButton *m_fitButton = nullptr;
};

} // namespace vyrMaterialGraph
