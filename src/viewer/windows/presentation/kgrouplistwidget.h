// Pages of large thumbnails picked by touch or click, one page per action
// group: the list of a page with its item delegate and its slim scroll
// bar, and the titled set of pages that reports the picked action.
#pragma once

#include <QtCore/QList>
#include <QtCore/QPointer>
#include <QtGui/QColor>
#include <QtWidgets/QActionGroup>
#include <QtWidgets/QFrame>
#include <QtWidgets/QListWidget>
#include <QtWidgets/QScrollBar>
#include <QtWidgets/QStyledItemDelegate>

class KContainerWidget;

class CustomScrollBar : public QScrollBar {
public:
    using QScrollBar::QScrollBar;

protected:
    void paintEvent(QPaintEvent *event) override;
};

class PresentationModeListWidget : public QListWidget {
    Q_OBJECT
    Q_PROPERTY(QColor itemTextSelectedColor READ itemTextSelectedColor WRITE setItemTextSelectedColor)
    Q_PROPERTY(QColor itemTextHoverColor READ itemTextHoverColor WRITE setItemTextHoverColor)
public:
    PresentationModeListWidget(int orientation, int itemsAcross);

    int orientation() const { return m_orientation; }
    int itemsAcross() const { return m_itemsAcross; }
    QColor itemTextSelectedColor() const { return m_selectedColor; }
    void setItemTextSelectedColor(const QColor &c) { m_selectedColor = c; }
    QColor itemTextHoverColor() const { return m_hoverColor; }
    void setItemTextHoverColor(const QColor &c) { m_hoverColor = c; }
    // The action an item stands for; null when it is gone.
    static QAction *actionOf(const QListWidgetItem *item);

private:
    int m_orientation;
    int m_itemsAcross;
    QColor m_selectedColor;
    QColor m_hoverColor;
};

class ListItemDelegate : public QStyledItemDelegate {
public:
    ListItemDelegate(PresentationModeListWidget *list, int orientation, int itemsAcross);

    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    // Where paint draws the icon's picture in an item's rectangle.
    static QRect iconRect(const QRect &itemRect, const QIcon &icon);

private:
    // What the widest caption of the list needs, or 0 without captions.
    int captionWidth(const QFontMetrics &metrics) const;

    PresentationModeListWidget *m_list;
    int m_orientation;
    int m_itemsAcross;
    int m_textMargin = 5;
};

class KGroupListWidget : public QFrame {
    Q_OBJECT
public:
    KGroupListWidget(int orientation, int itemsAcross, int flags);

    void addGroup(const QString &title, QPointer<QActionGroup> group, bool emitChecked, bool showText);
    void clear();
    void selectFirstItems();
    bool isEmpty() const;
    // Re-announces the selection of a page (the current one for null).
    void reemitSelection(QWidget *page = nullptr);
    // Marks on every page the item whose action is checked now (none when
    // none is), announcing nothing.
    void showChecked();
    KContainerWidget *container() const { return m_container; }
    QList<PresentationModeListWidget *> lists() const;

signals:
    void actionClicked(QAction *action, bool fromTabBar = false);

private:
    void onSelectionChanged(PresentationModeListWidget *list);

    KContainerWidget *m_container;
    int m_orientation;
    int m_itemsAcross;
    int m_flags;
    QList<QPointer<QActionGroup>> m_groups;
    QList<QPointer<PresentationModeListWidget>> m_pages;
};
