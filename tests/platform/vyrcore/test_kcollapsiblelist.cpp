// The collapsible list reports the current row only when the user moves it:
// a click does, a programmatic choice or a row taken out from under it
// does not; the key watcher reports Delete.
#include <gtest/gtest.h>

#include <QtGui/QStandardItemModel>
#include <QtTest/QSignalSpy>
#include <QtTest/QTest>
#include <QtWidgets/QListView>

#include "support/qtapp.h"
#include "vyrwidgets/panels/kcollapsiblelist.h"
#include "vyrwidgets/view/kviewkeyhelper.h"

namespace {

TEST(KCollapsibleList, OnlyTheUsersChoiceOfRowIsReported)
{
    testsupport::widgetApp();
    QStandardItemModel model;
    for (const char *name : {"A", "B", "C"})
        model.appendRow(new QStandardItem(QString::fromLatin1(name)));
    KCollapsibleList list(QStringLiteral("List"), &model);
    list.resize(200, 200);
    list.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&list));
    QSignalSpy current(&list, &KCollapsibleList::currentIndexChanged);

    list.setCurrentIndex(model.index(1, 0));
    EXPECT_EQ(list.currentIndex().row(), 1);
    EXPECT_EQ(current.count(), 0) << "a programmatic choice";

    // The current row goes; the selection model moves on by itself.
    model.removeRow(1);
    EXPECT_EQ(current.count(), 0) << "a removed row";

    QListView *view = list.list();
    QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, view->visualRect(model.index(1, 0)).center());
    ASSERT_EQ(current.count(), 1) << "a click";
    EXPECT_EQ(current.takeFirst().at(0).value<QModelIndex>().data().toString(), QStringLiteral("C"));

    KViewKeyHelper keys(view);
    QSignalSpy deleted(&keys, &KViewKeyHelper::deletePressed);
    QTest::keyClick(view, Qt::Key_Delete);
    QTest::keyClick(view, Qt::Key_A);
    EXPECT_EQ(deleted.count(), 1);
}

} // namespace
