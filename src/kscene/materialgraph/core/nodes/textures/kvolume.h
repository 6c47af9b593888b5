// The volume map: a 3D texture reading a volume file, whose mapping fits
// the part's smallest box edge when the file changes.
#pragma once

#include "kscene/materialgraph/core/nodes/textures/ktexture3dnode.h"

class QWidget;

namespace vyrMaterialGraph {

class KVolume : public KTexture3DNode {
public:
    KVolume(KShaderGraph *graph, const KShaderType *type);
    static KShaderNode *create(KShaderGraph *graph, const KShaderType *type);

    QString volumeFile() const { return m_volumeFile; }
    QString textureFile() const override { return m_volumeFile; }
    QString caption() const override;
    // Refused, logged, for a missing file that is not a resource path; a
    // new path refits, and renames a node named after the old file.
    bool setTextureFile(const QString &file) override;
    bool browseTextureFile() override { return browseTextureFile(nullptr); }
    bool browseTextureFile(QWidget *parent);
    QString askVolumeFile(QWidget *parent);
    void fitToPart();
    void declareParameters() override;
    void pushParameters() override;
    void pullParameters() override;
    void copyValuesFrom(KShaderNode *other) override;

private:
    QString m_volumeFile;
};

} // namespace vyrMaterialGraph
