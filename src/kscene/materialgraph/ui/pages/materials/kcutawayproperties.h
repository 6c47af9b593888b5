// The cutaway material's page: the caps style (none, solid colour, the cut
// part's material, a chosen material) and the list of objects the cut
// leaves alone. Without the host's selection provider or exclude list the
// list's buttons are disabled.
#pragma once

#include <memory>

#include "kscene/materialgraph/core/manager/icutawayhost.h"
#include "kscene/materialgraph/ui/pages/kshaderproperties.h"

class KToolButton;
class QButtonGroup;
class QListView;
class QRadioButton;

namespace vyrMaterialGraph {

class KExcludeList : public QWidget {
    Q_OBJECT
public:
    KExcludeList(IExcludeList *list, IObjectSelectionProvider *provider, QWidget *parent = nullptr);
    ~KExcludeList() override;

    QListView *view() const { return m_view; }
    KToolButton *addButton() const { return m_add; }
    KToolButton *removeButton() const { return m_remove; }
    void removeSelected();

signals:
    void requestElementSelectionDialog();
    void updated();
    void selectionChanged(const QList<int> &ids);

protected:
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    void onSelectionChanged();
    void release();

    IExcludeList *m_list;
    QListView *m_view = nullptr;
    IObjectSelectionProvider *m_provider;
    KToolButton *m_add = nullptr;
    KToolButton *m_remove = nullptr;
    bool m_active = false;
};

class KCutawayProperties : public KShaderProperties {
    Q_OBJECT
public:
    explicit KCutawayProperties(KShaderNode *node);
    ~KCutawayProperties() override;
    // Null for another node class.
    static KShaderProperties *create(KShaderNode *node);

    void buildPage() override;
    void updatePage() override;

    enum CapsStyle { NoCaps = 1, ColorCaps = 2, InheritCaps = 3, MaterialCaps = 4 };
    int capsStyle() const { return m_capsStyle; }
    QRadioButton *styleButton(int style) const;
    QWidget *colorEditor() const { return m_colorEditor; }
    QWidget *materialEditor() const { return m_materialEditor; }
    KExcludeList *excludeList() const { return m_excludeList; }

private:
    void setCapsStyle(int style);
    void capsWarning();
    void openSelection();

    ShaderParameterPtr m_caps;
    ShaderParameterPtr m_inherit;
    ShaderParameterPtr m_capsShader;
    int m_capsStyle = 0;
    std::unique_ptr<IObjectSelectionDialog> m_dialog;
    KExcludeList *m_excludeList = nullptr;
    QWidget *m_colorEditor = nullptr;
    QWidget *m_materialEditor = nullptr;
    QButtonGroup *m_group = nullptr;
};

} // namespace vyrMaterialGraph
