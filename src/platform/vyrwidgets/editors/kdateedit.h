// A date field; a QDateEdit in the C locale, so that month names read the
// same under every user locale.
#pragma once

#include <QtWidgets/QDateTimeEdit>

class KDateEdit : public QDateEdit {
    Q_OBJECT
public:
    explicit KDateEdit(QWidget *parent = nullptr) : QDateEdit(parent) { setLocale(QLocale::c()); }
};
