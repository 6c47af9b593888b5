/*
 * Keeps a list view and a combo box on one model and shows one of them at a time. A new current
 * row in the list is reported only if setCurrentIndex() is not running, the model is not changing,
 * and the view is handling mouse or key input; selectionChanged() has no such filter. The two
 * views do not follow each other: a pick in the combo is only reported, and the list's current row
 * moves when setCurrentIndex() is called, which sets both.
 */
#include "vyrwidgets/panels/kcollapsiblelist.h"

#include <algorithm>

#include <QtCore/QItemSelectionModel>
#include <QtCore/QSignalBlocker>
#include <QtGui/QKeyEvent>
#include <QtGui/QMouseEvent>
#include <QtWidgets/QAction>
#include <QtWidgets/QComboBox>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QListView>
#include <QtWidgets/QToolButton>
#include <QtWidgets/QVBoxLayout>

namespace {

// Marks the time it handles the user's mouse and keys: only then is a new
// current row the user's choice (a view also makes a row current when it
// first gets the focus).
class UserListView : public QListView {
public:
    using QListView::QListView;
    bool handlingInput() const { return m_input > 0; }

protected:
    void mousePressEvent(QMouseEvent *event) override
    {
        // A count rather than a flag, so that a handler nested in another one leaves the mark set
        // for the outer one when it ends.
        ++m_input;
        QListView::mousePressEvent(event);
        --m_input;
    }
    void mouseReleaseEvent(QMouseEvent *event) override
    {
        ++m_input;
        QListView::mouseReleaseEvent(event);
        --m_input;
    }
    void keyPressEvent(QKeyEvent *event) override
    {
        ++m_input;
        QListView::keyPressEvent(event);
        --m_input;
    }

private:
    int m_input = 0;
};

} // namespace

KCollapsibleList::KCollapsibleList(const QString &name, QAbstractItemModel *model, QWidget *parent)
    : QWidget(parent), m_model(model)
{
    setObjectName(name);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(2);
    m_combo = new QComboBox(this);
    m_combo->setModel(model);
    // Matches the initial state, Expanded. setState(Expanded) returns early on a new object, so it
    // would not hide the combo.
    m_combo->hide();
    // The currentChanged handler casts m_list back to UserListView, so the object made here must
    // stay of that class.
    m_list = new UserListView(this);
    // The selection model moves the current row itself when rows go away;
    // that is no choice of the user's. Connected before the view's own
    // selection model, so the mark is set when it reacts.
    if (model) {
        auto hold = [this] { ++m_modelChanging; };
        // Stops at zero: a closing signal without its opening one, as when the list is built in
        // the middle of a change, would otherwise leave -1 and fail the test for 0 from then on.
        auto release = [this] { m_modelChanging = std::max(0, m_modelChanging - 1); };
        connect(model, &QAbstractItemModel::rowsAboutToBeRemoved, this, hold);
        connect(model, &QAbstractItemModel::rowsRemoved, this, release);
        connect(model, &QAbstractItemModel::rowsAboutToBeMoved, this, hold);
        connect(model, &QAbstractItemModel::rowsMoved, this, release);
        connect(model, &QAbstractItemModel::layoutAboutToBeChanged, this, hold);
        connect(model, &QAbstractItemModel::layoutChanged, this, release);
        connect(model, &QAbstractItemModel::modelAboutToBeReset, this, hold);
        connect(model, &QAbstractItemModel::modelReset, this, release);
    }
    // Gives the view a new selection model, so the connections to selectionModel() below must come
    // after it. Setting another model on the view later would leave them on the old selection
    // model.
    m_list->setModel(model);
    m_list->setSelectionMode(QAbstractItemView::ExtendedSelection);
    // Clicks do not open the editor; the platform's edit key and edit() do.
    m_list->setEditTriggers(QAbstractItemView::EditKeyPressed);
    m_buttons = new QWidget(this);
    m_buttonLayout = new QHBoxLayout(m_buttons);
    m_buttonLayout->setContentsMargins(0, 0, 0, 0);
    m_buttonLayout->addStretch(1);
    layout->addWidget(m_combo);
    layout->addWidget(m_list, 1);
    layout->addWidget(m_buttons);

    connect(m_list->selectionModel(), &QItemSelectionModel::selectionChanged, this,
            [this] { emit selectionChanged(); });
    connect(m_list->selectionModel(), &QItemSelectionModel::currentChanged, this,
            [this](const QModelIndex &current) {
                if (!m_settingCurrent && m_modelChanging == 0 && static_cast<UserListView *>(m_list)->handlingInput())
                    emit currentIndexChanged(current);
            });
    // activated() comes only from the user's choice, not from setCurrentIndex() on the combo, so
    // it needs none of the list's tests.
    connect(m_combo, QOverload<int>::of(&QComboBox::activated), this, [this](int row) {
        emit currentIndexChanged(m_model ? m_model->index(row, 0) : QModelIndex());
    });
}

void KCollapsibleList::setState(int state)
{
    if (state == m_state)
        return;
    m_state = state;
    const bool expanded = state == Expanded;
    m_list->setVisible(expanded);
    m_buttons->setVisible(expanded);
    m_combo->setVisible(!expanded);
    emit stateChanged(state);
}

void KCollapsibleList::setItemDelegate(QAbstractItemDelegate *delegate)
{
    m_list->setItemDelegate(delegate);
}

void KCollapsibleList::setHeightRange(int minimum, int maximum)
{
    m_list->setMinimumHeight(minimum);
    m_list->setMaximumHeight(maximum);
}

QToolButton *KCollapsibleList::addButton(QAction *action)
{
    auto *button = new QToolButton(m_buttons);
    button->setDefaultAction(action);
    button->setAutoRaise(true);
    // The menu is looked at only now; one given to the action later does not change the popup
    // mode.
    if (action->menu())
        button->setPopupMode(QToolButton::InstantPopup);
    // The stretch stays the last item and keeps the buttons to the left. With two buttons the
    // count is 3, so the third goes in at 2, just before the stretch.
    m_buttonLayout->insertWidget(m_buttonLayout->count() - 1, button);
    return button;
}

QModelIndexList KCollapsibleList::currentSelection() const
{
    return m_list->selectionModel()->selectedIndexes();
}

QModelIndex KCollapsibleList::currentIndex() const
{
    return m_list->currentIndex();
}

void KCollapsibleList::setCurrentIndex(const QModelIndex &index)
{
    // Holds back currentIndexChanged() only; selectionChanged() is still emitted if the selection
    // changes.
    m_settingCurrent = true;
    // A valid index becomes the whole selection. An invalid one clears both the selection and the
    // current row.
    if (index.isValid())
        m_list->selectionModel()->setCurrentIndex(index, QItemSelectionModel::ClearAndSelect);
    else
        m_list->selectionModel()->clear();
    m_settingCurrent = false;
    // Spares those connected to combo() a change made by code; -1 leaves the combo with no row
    // chosen.
    const QSignalBlocker blocker(m_combo);
    m_combo->setCurrentIndex(index.isValid() ? index.row() : -1);
}

void KCollapsibleList::edit(const QModelIndex &index)
{
    if (index.isValid())
        m_list->edit(index);
}
