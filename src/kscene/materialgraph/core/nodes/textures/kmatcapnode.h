// The MatCap node: a material-capture image, with a secondary texture shown
// in texture mode.
#pragma once

#include <QtCore/QString>

#include "kscene/materialgraph/core/graph/kshadernode.h"

namespace vyrMaterialGraph {

class KMatCapNode : public KShaderNode {
public:
    using KShaderNode::KShaderNode;
    static KShaderNode *create(KShaderGraph *graph, const KShaderType *type);

    QString caption() const override;
    QString matcapFile() const { return m_matcapFile; }
    QString textureFile() const override { return m_textureFile; }
    // False for an empty path or a file that does not exist; an unnamed
    // node takes the capture's base name.
    bool setMatcapFile(const QString &file);
    bool setTextureFile(const QString &file) override;
    int mode() const { return m_mode; }
    void setMode(int mode) { m_mode = mode; }
    bool isMode2() const { return m_mode == 2; }
    void reloadTextures();
    void declareParameters() override;

private:
    bool storeFile(QString &slot, const QString &file, bool rename);
    void loadPreview(bool reload);

    QString m_matcapFile;
    QString m_textureFile;
    int32_t m_mode = 0;
    bool m_applyMatcap = true;
    float m_brightness = 1.f;
    float m_contrast = 1.f;
};

} // namespace vyrMaterialGraph
