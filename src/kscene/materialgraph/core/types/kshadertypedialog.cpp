/*
 * Shows a combo box filled from the type model, with OK and Cancel. The constructor sends a
 * builder through the model, which writes the rows into the combo's own item model; after the
 * dialog closes, the caller reads the choice with chosenType.
 */
#include "kscene/materialgraph/core/types/kshadertypedialog.h"

#include <QtCore/QCoreApplication>
#include <QtGui/QStandardItemModel>
#include <QtWidgets/QDialogButtonBox>
#include <QtWidgets/QVBoxLayout>

#include "kscene/materialgraph/core/types/kshadertypemodel.h"
#include "kscene/materialgraph/core/types/kstandardmodelbuilder.h"
#include "vyrwidgets/basic/kwidgets.h"

namespace vyrMaterialGraph {

KShaderTypeDialog::KShaderTypeDialog(KShaderTypeModel *types, int32_t category, QWidget *parent)
    : QDialog(parent, Qt::Dialog | Qt::WindowTitleHint | Qt::CustomizeWindowHint), m_combo(new KComboBox(this))
{
    setWindowTitle(QCoreApplication::translate("vyrMaterialGraph::KShaderTypeDialog", "Select Material Type"));
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(m_combo);
    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    layout->addWidget(buttons);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);

    // Without a type model, or with a combo on another kind of item model, the list stays empty.
    if (auto *items = qobject_cast<QStandardItemModel *>(m_combo->model()); items && types) {
        KStandardModelBuilder builder(items);
        // The walk ends before this returns, so the builder can live on the stack. A category
        // without a folder in the model starts the walk at all top folders.
        types->accept(&builder, KNodeCategory(category, 0));
    }
    // One more than the rows present, so the popup need not scroll.
    m_combo->setMaxVisibleItems(m_combo->count() + 1);
}

QString KShaderTypeDialog::chosenType() const { return m_combo->currentData(Qt::UserRole).toString(); }

} // namespace vyrMaterialGraph
