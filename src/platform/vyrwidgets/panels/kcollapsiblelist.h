// A list that folds into a combo box: expanded (state 0) it shows a list
// view above a strip of buttons, collapsed (state 1) only a combo box over
// the same model. Selection and current-row changes made by the user are
// reported; a programmatic setCurrentIndex, a move of the current row
// because the model changed, or the row a view makes current on focus, is
// not.
#pragma once

#include <QtCore/QModelIndex>
#include <QtWidgets/QWidget>

class QAbstractItemDelegate;
class QAbstractItemModel;
class QAction;
class QComboBox;
class QHBoxLayout;
class QListView;
class QToolButton;

class KCollapsibleList : public QWidget {
    Q_OBJECT
public:
    enum State { Expanded = 0, Collapsed = 1 };

    KCollapsibleList(const QString &name, QAbstractItemModel *model, QWidget *parent = nullptr);

    QListView *list() const { return m_list; }
    QComboBox *combo() const { return m_combo; }
    QAbstractItemModel *model() const { return m_model; }
    int state() const { return m_state; }
    void setState(int state);
    void setItemDelegate(QAbstractItemDelegate *delegate);
    void setHeightRange(int minimum, int maximum);
    // A tool button for the action at the end of the strip.
    QToolButton *addButton(QAction *action);
    QModelIndexList currentSelection() const;
    QModelIndex currentIndex() const;
    void setCurrentIndex(const QModelIndex &index);
    // Opens the in-place editor on the row.
    void edit(const QModelIndex &index);

signals:
    void stateChanged(int state);
    void selectionChanged();
    void currentIndexChanged(const QModelIndex &index);

private:
    QAbstractItemModel *m_model;
    QListView *m_list;
    QComboBox *m_combo;
    QWidget *m_buttons;
    QHBoxLayout *m_buttonLayout;
    int m_state = Expanded;
    bool m_settingCurrent = false;
    int m_modelChanging = 0;
};
