// The page of an image texture map: the file row, the 2D mapping editor and
// the colour and bump settings. Inline under a colour editor it shows only
// the file row and the background colour with its blend switch.
#pragma once

#include "kscene/materialgraph/ui/pages/kshaderproperties.h"

#include <array>

class KFileNameDisplay;

namespace vyrMaterialGraph {

class KTextureProperties : public KShaderProperties {
    Q_OBJECT
public:
    explicit KTextureProperties(KShaderNode *node);
    // Also for an inline context.
    static KShaderProperties *create(KShaderNode *node);

    void setEnabled(bool enabled) override;
    void buildPage() override;
    void updatePage() override;

    KFileNameDisplay *fileDisplay() const { return m_fileDisplay; }
    KMapping2DEdit *mappingEdit() const { return m_mappingEdit; }

private:
    void openFile();
    void loadFile(const QString &file);
    void replaceFile();

    KFileNameDisplay *m_fileDisplay = nullptr;
    KMapping2DEdit *m_mappingEdit = nullptr;
    QWidget *m_blendColorEdit = nullptr;
    QWidget *m_defaultColorEdit = nullptr;
};

// The page of a MatCap node: the mode, the capture image and, in texture
// mode, the texture shown instead.
class KMatCapProperties : public KShaderProperties {
    Q_OBJECT
public:
    explicit KMatCapProperties(KShaderNode *node);
    static KShaderProperties *create(KShaderNode *node);

    void buildPage() override;
    void updatePage() override;

    KFileNameDisplay *matcapDisplay() const { return m_matcapDisplay; }
    KFileNameDisplay *textureDisplay() const { return m_textureDisplay; }

private:
    void setMatcap(const QString &file);
    void setTexture(const QString &file);

    KFileNameDisplay *m_matcapDisplay = nullptr;
    KFileNameDisplay *m_textureDisplay = nullptr;
};

class KFloatParameterEdit;
class KSizeParameterEdit;

// The page of a tri-planar texture: its 3D mapping, then one section per
// projection axis with its image row, size, angle and normal-map switch.
class KTriPlanarProperties : public KShaderProperties {
    Q_OBJECT
public:
    explicit KTriPlanarProperties(KShaderNode *node);
    static KShaderProperties *create(KShaderNode *node);

    void buildPage() override;
    void updatePage() override;

    // Axis 0 x, 1 y, 2 z.
    KFileNameDisplay *projectionFile(int axis) const { return m_files[size_t(axis)]; }
    KSizeParameterEdit *projectionSize(int axis) const { return m_sizes[size_t(axis)]; }
    KFloatParameterEdit *projectionAngle(int axis) const { return m_angles[size_t(axis)]; }

private:
    void buildProjection(int axis);
    void setAxisFile(int axis, const QString &file);

    std::array<KFileNameDisplay *, 3> m_files{};
    std::array<KSizeParameterEdit *, 3> m_sizes{};
    std::array<KFloatParameterEdit *, 3> m_angles{};
};

} // namespace vyrMaterialGraph
