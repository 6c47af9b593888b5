// The presentation's thumbnail lists and titled containers (offscreen):
// titles shown and hidden, equal tabs, picks and re-announced selections,
// item sizes, and actions that go while their list is shown.
#include <gtest/gtest.h>

#include <QtTest/QSignalSpy>
#include <QtWidgets/QAction>

#include <memory>

#include "support/qtapp.h"
#include "viewer/windows/presentation/kcontainerwidget.h"
#include "viewer/windows/presentation/kgrouplistwidget.h"

namespace {

// Drives the list and container widgets through their public calls and checks what they show and
// which signals they send. The helper here builds checkable action groups; a checked index of -1
// matches no action, so by default none is checked. Its parent owns the group, and the QPointer
// returned turns null if that parent goes first. In the selection test one spy counts
// actionClicked through to the end, so each count includes the clicks of the steps before it.
QPointer<QActionGroup> group(QObject *parent, int n, int checked = -1)
{
    auto *g = new QActionGroup(parent);
    for (int i = 0; i < n; ++i) {
        QAction *a = g->addAction(QStringLiteral("Item %1").arg(i));
        a->setCheckable(true);
        a->setChecked(i == checked);
    }
    return g;
}

} // namespace

TEST(ConfiguratorPresentationLists, ContainerTitles)
{
    testsupport::widgetApp();
    KContainerWidget dropDown(KContainerWidget::DropDown | KContainerWidget::HideSingleTitle);
    // isVisible() is true only when the ancestors are shown as well, so the container is shown
    // before its combo box is asked.
    dropDown.show();
    dropDown.addPage(QStringLiteral("One"), new QWidget);
    EXPECT_FALSE(dropDown.comboBox()->isEnabled());
    EXPECT_FALSE(dropDown.comboBox()->isVisible());
    dropDown.addPage(QStringLiteral("Two"), new QWidget);
    EXPECT_TRUE(dropDown.comboBox()->isEnabled());
    EXPECT_TRUE(dropDown.comboBox()->isVisible());

    KContainerWidget tabs(KContainerWidget::ExpandingTabs);
    tabs.resize(600, 200);
    tabs.show();
    for (const char *title : {"A", "B", "C"})
        tabs.addPage(QString::fromLatin1(title), new QWidget);
    // Equal tabs across 600 pixels are 600 / 3 = 200 wide each. The tab widget gets its size
    // directly, so the sum does not hang on the container's layout.
    tabs.tabWidget()->resize(600, 200);
    EXPECT_EQ(tabs.tabWidget()->tabBar()->tabRect(1).width(), 200);

    QSignalSpy activated(&tabs, &KContainerWidget::widgetActivated);
    // Qt signals are public, so emitting the tab bar's own signal stands in for a mouse click.
    emit tabs.tabWidget()->tabBarClicked(0);
    ASSERT_EQ(activated.count(), 1);
    EXPECT_EQ(activated.at(0).at(0).value<QWidget *>(), tabs.widget(0));
}

TEST(ConfiguratorPresentationLists, PicksAndReannouncedSelections)
{
    testsupport::widgetApp();
    QObject owner;
    // Declared after the owner and so destroyed before it: the actions outlive the list that shows
    // them.
    KGroupListWidget list(Qt::Horizontal, 1, KContainerWidget::HideSingleTitle);
    QSignalSpy clicked(&list, &KGroupListWidget::actionClicked);
    list.addGroup(QStringLiteral("None checked"), group(&owner, 2), true, true);
    EXPECT_EQ(clicked.count(), 0);
    list.addGroup(QStringLiteral("Empty"), group(&owner, 0), true, true);
    EXPECT_EQ(list.container()->count(), 1) << "an empty group adds no page";

    // Adding a group with a checked action announces that action at once, with the second argument
    // true to tell it from a fresh pick.
    const QPointer<QActionGroup> checked = group(&owner, 3, 1);
    list.addGroup(QStringLiteral("Checked"), checked, true, true);
    ASSERT_EQ(clicked.count(), 1);
    EXPECT_EQ(clicked.at(0).at(0).value<QAction *>(), checked->actions()[1]);
    EXPECT_TRUE(clicked.at(0).at(1).toBool()) << "a repeated selection";

    // The empty group took no index, so the group added third is page 1.
    auto *page = qobject_cast<PresentationModeListWidget *>(list.container()->widget(1));
    ASSERT_TRUE(page);
    page->item(1)->setSelected(true);
    EXPECT_EQ(clicked.count(), 1) << "the selected item again emits nothing";
    // Another item is a real pick: the total goes to 2 and the second argument is false.
    page->item(2)->setSelected(true);
    ASSERT_EQ(clicked.count(), 2);
    EXPECT_FALSE(clicked.at(1).at(1).toBool());
    list.reemitSelection(page);
    EXPECT_EQ(clicked.count(), 3);

    // An action that goes while its item is shown leaves the item silent.
    delete checked->actions()[0];
    // This does change the selection, but the item's action is gone, so the total stays at 3.
    page->item(0)->setSelected(true);
    EXPECT_EQ(clicked.count(), 3);
    EXPECT_EQ(PresentationModeListWidget::actionOf(page->item(0)), nullptr);

    // Runs while the second page's first item has no action left.
    list.selectFirstItems();
    list.clear();
    EXPECT_TRUE(list.isEmpty());
}

TEST(ConfiguratorPresentationLists, ItemsFitTheirCountAcrossTheList)
{
    testsupport::widgetApp();
    QObject owner;
    PresentationModeListWidget list(Qt::Horizontal, 1);
    // The frame counts at the top and at the bottom. The expected sizes use the viewport's real
    // height, so they hold even if a scroll bar takes some of it.
    list.resize(400, 162 + 2 * list.frameWidth());
    list.show();
    QPixmap icon(256, 256);
    icon.fill(Qt::red);
    auto *item = new QListWidgetItem(QIcon(icon), QStringLiteral("Caption"));
    list.addItem(item);
    auto *blank = new QListWidgetItem(QIcon(), QString());
    list.addItem(blank);
    QStyleOptionViewItem option;
    option.initFrom(&list);
    const int height = list.viewport()->height();
    // The caption takes the font's height plus 10 pixels and the square icon the rest. With a font
    // 17 high in a viewport of 162, that is 27 for the text and a hint of 135 by 162.
    const int textHeight = option.fontMetrics.height() + 10;
    const QSize hint = list.itemDelegate()->sizeHint(option, list.model()->index(0, 0));
    EXPECT_EQ(hint, QSize(height - textHeight, height));
    // A null icon is sized like a square one.
    EXPECT_EQ(list.itemDelegate()->sizeHint(option, list.model()->index(1, 0)), QSize(height, height));
}

// A name from the package shows its invisible characters as codes and is cut
// when long; the tooltip holds it whole.
TEST(ConfiguratorPresentationLists, NamesAreShownSafelyWithTheWholeNameInTheTooltip)
{
    testsupport::widgetApp();
    QObject owner;
    auto *products = new QActionGroup(&owner);
    const QString forged = QStringLiteral("Lamp\nForged line\x1b[2J");
    const QString longName = QString(10000, QLatin1Char('n'));
    for (const QString &name : {forged, longName})
        products->addAction(name)->setCheckable(true);
    KGroupListWidget list(Qt::Horizontal, 1, 0);
    list.addGroup(QStringLiteral("Title\nForged") + longName, products, false, true);
    const auto *page = qobject_cast<QListWidget *>(list.container()->widget(0));
    ASSERT_NE(page, nullptr);
    ASSERT_EQ(page->count(), 2);
    // The doubled backslashes are single ones in the string, so each control character becomes six
    // visible characters. The whole name comes to 30, short enough to stay uncut.
    EXPECT_EQ(page->item(0)->text(), QStringLiteral("Lamp\\u000aForged line\\u001b[2J"));
    EXPECT_EQ(page->item(0)->toolTip(), page->item(0)->text());
    EXPECT_LE(page->item(1)->text().size(), 80);
    EXPECT_EQ(page->item(1)->toolTip(), longName);
    const QString title = list.container()->tabWidget()->tabText(0);
    EXPECT_FALSE(title.contains(QLatin1Char('\n')));
    EXPECT_LE(title.size(), 80);
}
