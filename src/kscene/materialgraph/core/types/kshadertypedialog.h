// Asks the user for a node type of one category.
#pragma once

#include <QtWidgets/QDialog>

class KComboBox;

namespace vyrMaterialGraph {

class KShaderTypeModel;

class KShaderTypeDialog : public QDialog {
    Q_OBJECT
public:
    KShaderTypeDialog(KShaderTypeModel *types, int32_t category, QWidget *parent = nullptr);

    // The engine name on the current row; empty on a header.
    QString chosenType() const;
    KComboBox *comboBox() const { return m_combo; }

private:
    KComboBox *m_combo;
};

} // namespace vyrMaterialGraph
