// The graph editor's widgets as the material manager asks for them.
#pragma once

#include "kscene/materialgraph/core/manager/imaterialeditorservices.h"

namespace vyrMaterialGraph {

// Holds no data, so one instance can serve any number of editors. Objects made here come back as
// base pointers to graphEditor(), chosenParameterIndex() and setTextureMappingManipulator(), which
// check the class at run time and answer null, 0 or nothing for a foreign object. The edit widget
// and the tree view are created without a parent argument.
class KMaterialEditorFactory : public IMaterialEditorFactory {
public:
    KMaterialEditorFactory() = default;

    QWidget *createGraphWindow(KMaterialManager *manager, QWidget *parent) override;
    IGraphEditor *graphEditor(QWidget *window) const override;
    QWidget *createMaterialEditWidget(KMaterialManager *manager) override;
    QWidget *createMaterialTreeView(KShaderGraph *graph, QWidget *editWidget) override;
    QObject *createMultiMaterialManager(KMaterialManager *manager, QObject *parent) override;
    QDialog *createTextureDropDialog(KMaterialNode *root, const QString &file, const QVariant &passThrough,
                                     QWidget *parent) override;
    int chosenParameterIndex(QDialog *dialog) const override;
    KManipulatorController *createTextureMappingCtrl() override;
    void setTextureMappingManipulator(KManipulatorController *panel,
                                      const std::weak_ptr<KManipulator> &manipulator) override;
};

} // namespace vyrMaterialGraph
