// The multi-layer material's page: the list of layers (outermost first,
// the substrate last) with buttons to add and delete them, the current
// layer's thickness and material with that material's fields, a window with
// the raw specification, and the lock and clear actions. Every edit of the
// model is written back into the node as compact JSON and pushed; a change
// of the node from elsewhere reloads the model.
#pragma once

#include <QtWidgets/QWidget>

#include "kscene/materialgraph/ui/pages/kshaderproperties.h"

class KComboBox;
class KDoubleSliderEdit;
class KFileNameDisplay;
class KToolButton;
class KTreeView;
class QLineEdit;
class QMenu;

namespace vyrMaterialGraph {

class KMultiLayerModel;
class KMultiLayerNode;
class KStringParameterEdit;

class KMLLayerList : public QWidget {
    Q_OBJECT
public:
    explicit KMLLayerList(KMultiLayerModel *model, QWidget *parent = nullptr);

    int currentLayer() const { return m_current; }
    // Outside the list: no selection (-1). Announces the index.
    void setCurrentLayer(int index);
    void deleteSelected();
    // The add menu; shown at the cursor by the add button.
    QMenu *makeAddMenu();
    KTreeView *view() const { return m_view; }
    KToolButton *addButton() const { return m_add; }
    KToolButton *deleteButton() const { return m_delete; }

signals:
    void currentLayerChanged(int index);
    void addDielectricAction();
    void addFromFileAction();
    void addFromKey(const QString &key);

private:
    void showAddMenu();
    void onSelectionChanged();

    KMultiLayerModel *m_model;
    KTreeView *m_view;
    KToolButton *m_add;
    KToolButton *m_delete;
    int m_current = -1;
};

class KMLMaterialEdit : public QWidget {
    Q_OBJECT
public:
    explicit KMLMaterialEdit(KMultiLayerModel *model, QWidget *parent = nullptr);

    QString currentName() const;
    void setCurrentMaterial(const QString &name);
    void showMaterial();
    KComboBox *comboBox() const { return m_combo; }
    KToolButton *deleteButton() const { return m_delete; }
    QLineEdit *nameField() const { return m_name; }
    KFileNameDisplay *fileField() const { return m_file; }
    KDoubleSliderEdit *iorEdit() const { return m_ior; }
    KDoubleSliderEdit *abbeEdit() const { return m_abbe; }

signals:
    void currentMaterialChanged(const QString &name);

private:
    void applyFields();
    void removeCurrentMaterial();
    void renameCurrentMaterial();

    KMultiLayerModel *m_model;
    KComboBox *m_combo;
    KToolButton *m_delete;
    QLineEdit *m_name;
    KFileNameDisplay *m_file;
    float m_iorValue = 1.5f;
    float m_abbeValue = 0.f;
    KDoubleSliderEdit *m_ior;
    KDoubleSliderEdit *m_abbe;
};

class KMultiLayerProperties : public KShaderProperties {
    Q_OBJECT
public:
    explicit KMultiLayerProperties(KMultiLayerNode *node);
    ~KMultiLayerProperties() override;
    // Null unless the node is a multi-layer material.
    static KShaderProperties *create(KShaderNode *node);

    void buildPage() override;
    void updatePage() override;

    void addNewDielectric();
    void addMaterialFromFile();
    void addLayerWithMaterial(const QString &name);
    void toggleSpecificationWindow();
    void confirmLock();
    void confirmClear();

    KMultiLayerModel *model() const { return m_model; }
    KMLLayerList *layerList() const { return m_layerList; }
    KMLMaterialEdit *materialEdit() const { return m_materialEdit; }
    KDoubleSliderEdit *thicknessEdit() const { return m_thicknessEdit; }
    KToolButton *editButton() const { return m_editButton; }
    KToolButton *lockButton() const { return m_lockButton; }
    KToolButton *clearButton() const { return m_clearButton; }
    KStringParameterEdit *specificationWindow() const { return m_specWindow; }

private:
    KMultiLayerNode *multiLayer() const;
    void writeSpecification();
    // A text that does not read leaves the model as it was; with report
    // the reader's complaint is shown.
    void reloadModel(bool report);
    void applyLayerEdit();
    void showLayer(int index);

    KMultiLayerModel *m_model;
    KMLLayerList *m_layerList = nullptr;
    KMLMaterialEdit *m_materialEdit = nullptr;
    float m_thickness = 50.f;
    KDoubleSliderEdit *m_thicknessEdit = nullptr;
    KToolButton *m_editButton = nullptr;
    KToolButton *m_lockButton = nullptr;
    KToolButton *m_clearButton = nullptr;
    KStringParameterEdit *m_specWindow = nullptr;
    QString m_lastPath;
    int m_currentLayer = -1;
    bool m_firstLoad = true;
};

} // namespace vyrMaterialGraph
