// A line edit for search text: a "Search" placeholder and a clear button.
#pragma once

#include <QtWidgets/QLineEdit>

class KSearchLineEdit : public QLineEdit {
    Q_OBJECT
public:
    explicit KSearchLineEdit(QWidget *parent = nullptr);
};
