/*
 * Sets up a line edit for searching, entirely in its constructor.
 */
#include "vyrwidgets/basic/ksearchlineedit.h"

KSearchLineEdit::KSearchLineEdit(QWidget *parent) : QLineEdit(parent)
{
    setPlaceholderText(tr("Search"));
    setClearButtonEnabled(true);
}
