// Chooses an entry of a combo box the way a user does: a click opens the
// popup, a click on the entry picks it.
#pragma once

#include <QtTest/QTest>
#include <QtWidgets/QAbstractItemView>
#include <QtWidgets/QApplication>
#include <QtWidgets/QComboBox>

namespace editortest {

// False when no entry carries the data or the popup did not open.
inline bool clickComboEntry(QComboBox *combo, const QVariant &data, int role = Qt::UserRole)
{
    const int row = combo->findData(data, role);
    if (row < 0)
        return false;
    QTest::mouseClick(combo, Qt::LeftButton);
    QAbstractItemView *view = combo->view();
    for (int i = 0; i < 100 && !view->isVisible(); ++i)
        QTest::qWait(5);
    if (!view->isVisible())
        return false;
    const QModelIndex index = view->model()->index(row, combo->modelColumn(), view->rootIndex());
    view->scrollTo(index);
    // A release too soon after the popup opened counts as the opening click.
    QTest::qWait(QApplication::doubleClickInterval() + 20);
    // The popup picks the entry under the pointer, which a move makes current.
    const QPoint at = view->visualRect(index).center();
    QTest::mouseMove(view->viewport(), at);
    QTest::mouseClick(view->viewport(), Qt::LeftButton, Qt::NoModifier, at);
    for (int i = 0; i < 100 && view->isVisible(); ++i)
        QTest::qWait(5);
    return !view->isVisible();
}

} // namespace editortest
