// The combo box of the program's editing widgets.
#pragma once

#include <QtWidgets/QComboBox>

class KComboBox : public QComboBox {
    Q_OBJECT
public:
    using QComboBox::QComboBox;
};
