/*
 * Builds the editor's windows, widgets and controllers behind base-class pointers, so the material
 * manager needs none of the concrete classes. Some methods create an object; others take one back
 * later and cast it to its concrete class to reach what the base type does not offer. No state is
 * kept between calls.
 */
#include "kscene/materialgraph/ui/editor/kmaterialeditorfactory.h"

#include "kscene/materialgraph/core/graph/kmaterialnode.h"
#include "kscene/materialgraph/core/graph/kshadergraph.h"
#include "kscene/materialgraph/core/manager/imaterialeditwidget.h"
#include "kscene/materialgraph/ui/editor/materialedit/kmaterialeditwidget.h"
#include "kscene/materialgraph/ui/editor/multimaterial/kmultimaterialmanager.h"
#include "kscene/materialgraph/ui/editor/texturedrop/ktexturedropdialog.h"
#include "kscene/materialgraph/ui/editor/tree/kmaterialtreeview.h"
#include "kscene/materialgraph/ui/editor/window/kgraphwindow.h"
#include "kscene/materialgraph/ui/mapping/ktexturemappingctrl.h"

namespace vyrMaterialGraph {

QWidget *KMaterialEditorFactory::createGraphWindow(KMaterialManager *manager, QWidget *parent)
{
    // A window of its own, not a child drawn inside the parent.
    auto *window = new KGraphWindow(manager, parent);
    window->setWindowFlags(Qt::Window);
    return window;
}

IGraphEditor *KMaterialEditorFactory::graphEditor(QWidget *window) const
{
    // A null window or one of another class gives null.
    return qobject_cast<KGraphWindow *>(window);
}

QWidget *KMaterialEditorFactory::createMaterialEditWidget(KMaterialManager *manager)
{
    return new KMaterialEditWidget(false, manager);
}

QWidget *KMaterialEditorFactory::createMaterialTreeView(KShaderGraph *graph, QWidget *editWidget)
{
    // The tree is made without a parent, so the caller has to place or delete it.
    auto *tree = new KMaterialTreeView;
    tree->setGraph(graph);
    // An edit widget that is null or of another class still gets a tree, only without the
    // double-click link.
    if (auto *edit = qobject_cast<IMaterialEditWidget *>(editWidget))
        QObject::connect(tree, &KMaterialTreeView::nodeDoubleClicked, edit, &IMaterialEditWidget::showNodeOrParent);
    return tree;
}

QObject *KMaterialEditorFactory::createMultiMaterialManager(KMaterialManager *manager, QObject *parent)
{
    return new KMultiMaterialManager(manager, parent);
}

// The value handed through is the drop position.
QDialog *KMaterialEditorFactory::createTextureDropDialog(KMaterialNode *root, const QString &file,
                                                         const QVariant &passThrough, QWidget *parent)
{
    // A variant that holds no point turns into (0, 0).
    return new KTextureDropDialog(root, file, passThrough.toPoint(), parent);
}

// The node that took the texture; 0 when none was kept.
int KMaterialEditorFactory::chosenParameterIndex(QDialog *dialog) const
{
    const auto *drop = qobject_cast<KTextureDropDialog *>(dialog);
    // A dialog of another class also gives 0.
    return drop ? drop->resultNodeId().value : 0;
}

KManipulatorController *KMaterialEditorFactory::createTextureMappingCtrl() { return new KTextureMappingCtrl; }

void KMaterialEditorFactory::setTextureMappingManipulator(KManipulatorController *panel,
                                                          const std::weak_ptr<KManipulator> &manipulator)
{
    // An expired manipulator locks to null, and that null is still passed on.
    if (auto *mapping = qobject_cast<KTextureMappingCtrl *>(panel))
        mapping->setManipulator(manipulator.lock());
}

} // namespace vyrMaterialGraph
