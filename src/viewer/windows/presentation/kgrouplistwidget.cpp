/*
 * Presents action groups as pages of icon lists, with one list for a group and one item for an
 * action. addGroup() fills a list, selects the item of the checked action and hands the list to
 * the container; from then on a new selection, or a click on a page's title, comes out as
 * actionClicked. The actions are not triggered here: that is left to the receiver, and
 * showChecked() brings their checked state back into the lists without a signal. Item sizes come
 * from the delegate, which derives them from the viewport, the icon's proportions and the
 * captions.
 */
#include "viewer/windows/presentation/kgrouplistwidget.h"

#include <QtGui/QPainter>
#include <QtWidgets/QAction>
#include <QtWidgets/QScroller>
#include <QtWidgets/QStyleOptionSlider>
#include <QtWidgets/QVBoxLayout>

#include <algorithm>

#include "viewer/windows/presentation/kcontainerwidget.h"
#include "vyrwidgets/basic/kshowntext.h"

namespace {
const QString kContainerName = QStringLiteral("PresentationModeContainer");
// QIcon does not enlarge pixmaps, so a request this large makes a smaller pixmap icon answer with
// its own largest size, from which the proportions are taken.
constexpr QSize kIconRequest(2048, 2048);
constexpr int kWholeCaptionCharacters = 12;
} // namespace

// ---- CustomScrollBar

void CustomScrollBar::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    QStyleOptionSlider option;
    initStyleOption(&option);
    // Leaves out the arrow buttons: only groove and slider are drawn.
    option.subControls = QStyle::SC_ScrollBarSlider | QStyle::SC_ScrollBarGroove;
    style()->drawComplexControl(QStyle::CC_ScrollBar, &option, &painter, this);
}

// ---- PresentationModeListWidget

PresentationModeListWidget::PresentationModeListWidget(int orientation, int itemsAcross)
    : m_orientation(orientation), m_itemsAcross(std::max(1, itemsAcross))
{
    auto *bar = new CustomScrollBar(Qt::Vertical);
    bar->setObjectName(kContainerName);
    bar->setSingleStep(1);
    setObjectName(kContainerName);
    setContentsMargins(0, 0, 0, 0);
    viewport()->setContentsMargins(0, 0, 0, 0);
    setAttribute(Qt::WA_MacShowFocusRect, false);
    setViewMode(QListView::IconMode);
    // One item's size hint serves for the whole list. Icons of other proportions are fitted into
    // that size by iconRect().
    setUniformItemSizes(true);
    setFlow(QListView::LeftToRight);
    // A resize lays the items out again, which the delegate relies on because its sizes depend on
    // the viewport.
    setResizeMode(QListView::Adjust);
    setSelectionMode(QAbstractItemView::SingleSelection);
    // Icon mode would otherwise let the user drag items about.
    setMovement(QListView::Static);
    setTextElideMode(Qt::ElideRight);
    setWrapping(true);
    setSelectionRectVisible(false);
    setItemDelegate(new ListItemDelegate(this, m_orientation, m_itemsAcross));
    setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    setVerticalScrollBar(bar);
    // A bar that came and went would change the viewport's width, from which the item sizes are
    // computed, and so the height that decides whether a bar is needed.
    if (orientation == Qt::Vertical)
        setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setSpacing(0);
    // Lets a drag with the left button scroll the list, as a finger would.
    QScroller::grabGesture(viewport(), QScroller::LeftMouseButtonGesture);
}

QAction *PresentationModeListWidget::actionOf(const QListWidgetItem *item)
{
    // A guarded pointer: the action's group may be gone before the list.
    return item ? item->data(Qt::UserRole).value<QPointer<QAction>>().data() : nullptr;
}

// ---- ListItemDelegate

ListItemDelegate::ListItemDelegate(PresentationModeListWidget *list, int orientation, int itemsAcross)
    : QStyledItemDelegate(list), m_list(list), m_orientation(orientation), m_itemsAcross(std::max(1, itemsAcross))
{
}

void ListItemDelegate::paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    QStyleOptionViewItem opt = option;
    initStyleOption(&opt, index);
    // The selection's background covers the whole item, not just the caption.
    opt.showDecorationSelected = true;
    QStyle *style = m_list->style();
    painter->save();
    style->drawPrimitive(QStyle::PE_PanelItemViewItem, &opt, painter, m_list);
    const QRect target = iconRect(opt.rect, opt.icon);
    const QPixmap pixmap = opt.icon.pixmap(kIconRequest, QIcon::Normal, QIcon::Off)
                               .scaled(target.size(), Qt::KeepAspectRatio, Qt::SmoothTransformation);
    style->drawItemPixmap(painter, target, Qt::AlignCenter, pixmap);
    const QString caption = opt.fontMetrics.elidedText(opt.text, Qt::ElideRight, opt.rect.width() - 2);
    // Selected goes before hovered. An invalid colour leaves the painter's pen as it was.
    if (opt.state & QStyle::State_Selected) {
        if (m_list->itemTextSelectedColor().isValid())
            painter->setPen(m_list->itemTextSelectedColor());
    } else if (opt.state & QStyle::State_MouseOver) {
        if (m_list->itemTextHoverColor().isValid())
            painter->setPen(m_list->itemTextHoverColor());
    }
    // NoRole makes the style draw with the pen chosen above instead of a palette colour.
    style->drawItemText(painter, opt.rect.adjusted(1, 0, -1, -m_textMargin), Qt::AlignHCenter | Qt::AlignBottom,
                        opt.palette, opt.state & QStyle::State_Enabled, caption, QPalette::NoRole);
    painter->restore();
}

QRect ListItemDelegate::iconRect(const QRect &itemRect, const QIcon &icon)
{
    // As wide as the item inside its margin, at the top, centred across.
    const QRect area = itemRect.adjusted(2, 2, -2, 0);
    // Fitted into a square of the area's width, so a tall icon is limited too. In an item 100 wide
    // the area is 96: an icon of 200 by 100 becomes 96 by 48, one of 100 by 200 becomes 48 by 96.
    const QSize size = icon.actualSize(kIconRequest, QIcon::Normal, QIcon::Off)
                           .scaled(area.width(), area.width(), Qt::KeepAspectRatio);
    return QStyle::alignedRect(Qt::LeftToRight, Qt::AlignHCenter | Qt::AlignTop, size, area);
}

int ListItemDelegate::captionWidth(const QFontMetrics &metrics) const
{
    // Any caption of up to this many characters shows whole.
    const int longest = metrics.horizontalAdvance(QString(kWholeCaptionCharacters, QLatin1Char('M')));
    int widest = 0;
    // Takes all rows, so that every item of the list gets the same width. If the limit is 120, a
    // widest caption of 90 gives 94 and one of 200 gives 124 and is elided; with no captions the
    // result is 0.
    for (int row = 0; row < m_list->count(); ++row)
        widest = std::max(widest, metrics.horizontalAdvance(m_list->item(row)->text()));
    // The caption is drawn inside a margin of one pixel each side and elided
    // two pixels short of the item's width.
    return widest > 0 ? std::min(widest, longest) + 4 : 0;
}

QSize ListItemDelegate::sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    // Without a caption no height is kept for one, and the icon has the item to itself.
    const int textHeight = index.data(Qt::DisplayRole).toString().isEmpty() ? 0 : option.fontMetrics.height() + 2 * m_textMargin;
    QSize iconSize(-1, -1);
    if (QListWidgetItem *item = m_list->item(index.row()))
        iconSize = item->icon().actualSize(kIconRequest, QIcon::Normal, QIcon::Off);
    // An icon without extent is sized as a square one.
    if (iconSize.width() <= 0 || iconSize.height() <= 0)
        iconSize = QSize(1, 1);
    const QSize viewport = m_list->viewport()->size();
    if (m_orientation == Qt::Horizontal) {
        // As many rows as the relative size asks for, but fewer and larger
        // items where all of them fit across in fewer rows; an item is as
        // wide as its caption needs.
        const int caption = textHeight > 0 ? captionWidth(option.fontMetrics) : 0;
        const int count = std::max(1, m_list->count());
        QSize size;
        // Tries one row first and stops at the first count that fits across. In a viewport of 700
        // by 200 without spacing, with square icons, text height 20 and captions of 60, three
        // items fit in one row at 180 by 200. Six would need 1080, so they go to two rows at 80 by
        // 100. If nothing fits, the size for the most rows stays and the list scrolls.
        for (int rows = 1; rows <= m_itemsAcross; ++rows) {
            const int height = (viewport.height() - m_list->spacing() * (rows + 1)) / rows;
            size = QSize(std::max(caption, iconSize.width() * (height - textHeight) / iconSize.height()), height);
            // Rounded up: 7 items in 2 rows need 4 columns.
            const int across = (count + rows - 1) / rows;
            if (across * (size.width() + m_list->spacing()) + m_list->spacing() <= viewport.width())
                break;
        }
        return size;
    }
    const int spacingTotal = m_list->spacing() * (m_itemsAcross + 1);
    // The pixel taken off leaves slack, so that the last item of a row does not wrap. Three across
    // in 302 get 99 each, 297 in all; with an icon of 200 by 100 and text height 20 the item is 69
    // high.
    const int width = (viewport.width() - spacingTotal) / m_itemsAcross - 1;
    return QSize(width, textHeight + width * iconSize.height() / iconSize.width());
}

// ---- KGroupListWidget

KGroupListWidget::KGroupListWidget(int orientation, int itemsAcross, int flags)
    : m_orientation(orientation), m_itemsAcross(itemsAcross), m_flags(flags)
{
    setObjectName(kContainerName);
    setAttribute(Qt::WA_MacShowFocusRect, false);
    setContentsMargins(0, 0, 0, 0);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    // Passes on only HideSingleTitle (1) and DropDown (2).
    m_container = new KContainerWidget(flags & 3);
    layout->addWidget(m_container);
    connect(m_container, &KContainerWidget::widgetActivated, this, [this](QWidget *page) { reemitSelection(page); });
}

void KGroupListWidget::addGroup(const QString &title, QPointer<QActionGroup> group, bool emitChecked, bool showText)
{
    if (!group)
        return;
    auto *list = new PresentationModeListWidget(m_orientation, m_itemsAcross);
    // Holds every list, also one for an empty group that never becomes a page, so clear() can
    // delete them all.
    m_pages.append(list);
    if (!group->actions().isEmpty())
        m_container->addPage(KShownText::elided(title), list);
    m_groups.append(group);
    QListWidgetItem *candidate = nullptr;
    QAction *checked = nullptr;
    for (QAction *action : group->actions()) {
        // A name from the package: codes for its invisible characters, cut
        // when long, whole in the tooltip.
        auto *item = new QListWidgetItem(action->icon(), showText ? KShownText::elided(action->text()) : QString());
        item->setToolTip(KShownText::codes(action->text()));
        item->setData(Qt::UserRole, QVariant::fromValue(QPointer<QAction>(action)));
        list->addItem(item);
        if (action->isChecked()) {
            // If several actions are checked, the last one is taken.
            candidate = item;
            checked = action;
        }
    }
    if (candidate) {
        // Selected before the connection below is made, so filling a list emits nothing by itself;
        // emitChecked alone decides that.
        candidate->setSelected(true);
        list->scrollToItem(candidate);
    }
    connect(list, &QListWidget::itemSelectionChanged, this, [this, list] { onSelectionChanged(list); });
    if (list->count() == 0) {
        list->hide();
        // Never a page: nothing else would delete it.
        list->setParent(this);
    }
    // Emitted last, when the list is complete and connected, since a receiver may call back into
    // this widget.
    if (emitChecked && checked)
        emit actionClicked(checked, true);
}

void KGroupListWidget::onSelectionChanged(PresentationModeListWidget *list)
{
    const QList<QListWidgetItem *> selected = list->selectedItems();
    // Clearing a selection also signals a change, and is passed over here. The false tells a fresh
    // selection from the true sent when a checked or already selected action is announced.
    if (selected.isEmpty())
        return;
    if (QAction *action = PresentationModeListWidget::actionOf(selected.first()))
        emit actionClicked(action, false);
}

// Returning to a page changes no selection, so its selected action is announced again from here. A
// null page, from a click beside the tabs, stands for the current one.
void KGroupListWidget::reemitSelection(QWidget *page)
{
    if (!page)
        page = m_container->currentWidget();
    auto *list = qobject_cast<PresentationModeListWidget *>(page);
    if (!list || list->selectedItems().size() != 1)
        return;
    if (QAction *action = PresentationModeListWidget::actionOf(list->selectedItems().first()))
        emit actionClicked(action, true);
}

void KGroupListWidget::showChecked()
{
    for (const QPointer<PresentationModeListWidget> &list : m_pages) {
        if (!list)
            continue;
        QListWidgetItem *checked = nullptr;
        for (int row = 0; row < list->count() && !checked; ++row) {
            QAction *action = PresentationModeListWidget::actionOf(list->item(row));
            if (action && action->isChecked())
                checked = list->item(row);
        }
        // Already right: leaving it alone also keeps the user's scroll position.
        if (checked && checked->isSelected() && list->selectedItems().size() == 1)
            continue;
        // Without this the selection would come out as actionClicked, as if the user had chosen
        // it. A list with no checked action ends with nothing selected.
        const QSignalBlocker quiet(list.data());
        list->clearSelection();
        if (checked) {
            checked->setSelected(true);
            list->scrollToItem(checked);
        }
    }
}

void KGroupListWidget::clear()
{
    m_groups.clear();
    m_container->clear();
    // The tab pages are only taken out by the container: they go here.
    for (const QPointer<PresentationModeListWidget> &page : m_pages)
        if (page)
            page->deleteLater();
    // In the drop-down form the container has already scheduled its pages for deletion; the second
    // deleteLater() does no harm.
    m_pages.clear();
}

void KGroupListWidget::selectFirstItems()
{
    m_container->setCurrentIndex(0);
    for (int i = 0; i < m_container->count(); ++i) {
        auto *list = qobject_cast<PresentationModeListWidget *>(m_container->widget(i));
        if (!list || list->count() == 0)
            continue;
        // Signals are not blocked here. Clearing first makes the next line a change even where the
        // first item was selected already, so each filled page announces its first action.
        list->clearSelection();
        list->item(0)->setSelected(true);
    }
}

bool KGroupListWidget::isEmpty() const { return m_container->isEmpty(); }

// The container's pages in their order; lists of empty groups are not among them, though m_pages
// has them.
QList<PresentationModeListWidget *> KGroupListWidget::lists() const
{
    QList<PresentationModeListWidget *> lists;
    for (int i = 0; i < m_container->count(); ++i)
        if (auto *list = qobject_cast<PresentationModeListWidget *>(m_container->widget(i)))
            lists.append(list);
    return lists;
}
