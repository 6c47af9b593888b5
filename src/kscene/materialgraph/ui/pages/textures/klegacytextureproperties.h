// The pages of the textures kept from older scenes: the legacy image map
// (file row, legacy mapping editor, colour or bump settings and "Upgrade To
// New Node"; inline only the file row and the background colour) and the
// legacy 2D procedural textures (the mapping editor and the rest of the
// node's parameters).
#pragma once

#include "kscene/materialgraph/ui/pages/kshaderproperties.h"

class KFileNameDisplay;
class QToolButton;

namespace vyrMaterialGraph {

class KMapping2DLegacyEdit;

class KTexturePropLegacy : public KShaderProperties {
    Q_OBJECT
public:
    explicit KTexturePropLegacy(KShaderNode *node);
    // Also for an inline context; null for another node class.
    static KShaderProperties *create(KShaderNode *node);

    void setEnabled(bool enabled) override;
    void buildPage() override;
    void updatePage() override;

    KFileNameDisplay *fileDisplay() const { return m_fileDisplay; }
    KMapping2DLegacyEdit *mappingEdit() const { return m_mappingEdit; }
    QToolButton *upgradeButton() const { return m_upgrade; }
    QWidget *editor(const char *name) const;

public slots:
    void loadTexture();
    void refreshTexture();
    void removeTexture();

public:
    // The new node's id, invalid when nothing was made.
    NodeId upgradeToNewNode();
    void textureDropped(const QString &file);

private:
    KFileNameDisplay *m_fileDisplay = nullptr;
    KMapping2DLegacyEdit *m_mappingEdit = nullptr;
    QToolButton *m_upgrade = nullptr;
    QHash<QString, QWidget *> m_editors;
};

class K2DLegacyProperties : public KShaderProperties {
    Q_OBJECT
public:
    explicit K2DLegacyProperties(KShaderNode *node);
    static KShaderProperties *create(KShaderNode *node);

    void buildPage() override;
    void updatePage() override;
    KMapping2DLegacyEdit *mappingEdit();

private:
    KMapping2DLegacyEdit *m_mappingEdit = nullptr;
};

} // namespace vyrMaterialGraph
