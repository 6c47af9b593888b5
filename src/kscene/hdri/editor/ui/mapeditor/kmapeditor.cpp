/*
 * Lets the user edit the elements of an environment map: a tree of them, actions to add, move,
 * lock and reshape them, and a properties panel for the current one. Edits go through the map
 * controller or the current element's controller, whose signals bring the result back to
 * showElement() and updateActions(). m_shown is the controller whose panel and state are
 * displayed, and the actions are enabled from it. A separate click controller lets a click in the
 * image place a highlight. Both outside controllers can be absent, so the handlers test them
 * first.
 */
#include "kscene/hdri/editor/ui/mapeditor/kmapeditor.h"

#include <QtCore/QItemSelectionModel>
#include <QtWidgets/QAction>
#include <QtWidgets/QActionGroup>
#include <QtWidgets/QFileDialog>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QMenu>
#include <QtWidgets/QStyle>
#include <QtWidgets/QToolButton>
#include <QtWidgets/QVBoxLayout>

#include "kscene/hdri/brush.h"
#include "kscene/hdri/editor/controllers/kelementctrl.h"
#include "kscene/hdri/editor/controllers/kmapctrl.h"
#include "kscene/hdri/editor/controllers/kpinctrl.h"
#include "kscene/hdri/editor/models/elementitemmodel.h"
#include "kscene/hdri/editor/panels/backgroundproperties.h"
#include "kscene/hdri/element.h"
#include "kscene/hdri/map.h"
#include "kscene/manipulators/picking/kimageclickcontext.h"
#include "kscene/manipulators/picking/kimageclickcontroller.h"
#include "vyrcore/kimageinfo.h"
#include "vyrwidgets/basic/ktoolbar.h"
#include "vyrwidgets/basic/ktoolbutton.h"
#include "vyrwidgets/basic/kwidgets.h"
#include "vyrwidgets/panels/ktreeitemdelegate.h"
#include "vyrwidgets/view/kmouseactionsettings.h"
#include "vyrwidgets/view/kviewkeyhelper.h"

namespace vyr {
namespace hdri {

namespace {

constexpr int kClickEvent = KMouseShortcut::Click;

// An absent or disabled action matches nothing. Buttons and modifiers are both compared, which
// tells the plain left click from the one with Ctrl.
bool clickMatches(const KMouseAction *action, const KImageClickData &click)
{
    return action && action->enabled && action->getShortcut().clickMatch(click.buttons, click.modifiers);
}

} // namespace

// Builds the tree, actions, buttons and the empty container for the properties panel. The editor
// starts disabled and is enabled when setMapCtrl() receives a controller.
KMapEditor::KMapEditor(QWidget *parent) : QWidget(parent)
{
    registerElementPointerTypes();
    m_tree = new KTreeView;
    m_tree->setObjectName(QStringLiteral("EnvMapEditorTreeView"));
    m_tree->setHeaderHidden(true);
    m_tree->setAlternatingRowColors(true);
    m_tree->setDropIndicatorShown(true);
    m_tree->setDefaultDropAction(Qt::MoveAction);
    m_tree->setDragDropMode(QAbstractItemView::DragDrop);
    m_tree->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_tree->setSelectionMode(QAbstractItemView::ExtendedSelection);
    m_tree->setContextMenuPolicy(Qt::CustomContextMenu);
    // setItemDelegate() does not delete the delegate it replaces. The old one is removed here, but
    // only if the tree is its parent, since another owner would still need it.
    QAbstractItemDelegate *previous = m_tree->itemDelegate();
    m_delegate = new KTreeItemDelegate(ElementItemModel::LockedRole, m_tree);
    m_tree->setItemDelegate(m_delegate);
    if (previous && previous->parent() == m_tree)
        previous->deleteLater();
    connect(m_tree, &QAbstractItemView::clicked, this, &KMapEditor::onItemClicked);
    connect(m_tree, &QWidget::customContextMenuRequested, this, &KMapEditor::showContextMenu);

    m_addPin = makeAction(tr("Add Pin"), "map.addPin", false);
    m_addGradientPin = makeAction(tr("Add Gradient Pin"), "map.addGradientPin", false);
    m_addImagePin = makeAction(tr("Add Image Pin"), "map.addImagePin", false);
    m_addCopyPin = makeAction(tr("Add Copy Pin"), "map.addCopyPin", false);
    m_toggleLock = makeAction(tr("Lock/Unlock"), "map.toggleLock", true);
    m_setHighlight = makeAction(tr("Set Highlight"), "map.setHighlight", true);
    // Two mouse actions share the click in the image: plain left click moves the current element's
    // highlight, Ctrl and left click makes another pin there. onHighlightClick() tells them apart.
    m_setHighlightMouse = std::make_unique<KMouseAction>(QStringLiteral("env.setHighlight"), kClickEvent,
                                                         Qt::LeftButton, Qt::NoModifier);
    m_addHighlightMouse = std::make_unique<KMouseAction>(QStringLiteral("env.cloneHighlight"), kClickEvent,
                                                         Qt::LeftButton, Qt::ControlModifier);
    m_deletePin = makeAction(tr("Delete Pin"), "map.deletePin", false);
    m_pinUp = makeAction(tr("Move Pin Up"), "map.pinUp", false);
    m_pinDown = makeAction(tr("Move Pin Down"), "map.pinDown", false);
    m_setCircle = makeAction(tr("Circular Pin"), "map.setCircle", true);
    m_setRectangle = makeAction(tr("Rectangular Pin"), "map.setRectangle", true);
    // The exclusive group keeps at most one of the two shapes checked and lets updateActions()
    // enable or disable both with one call.
    m_shapeGroup = new QActionGroup(this);
    m_shapeGroup->setExclusive(true);
    m_shapeGroup->addAction(m_setCircle);
    m_shapeGroup->addAction(m_setRectangle);
    m_toggleHalf = makeAction(tr("Half Pin"), "map.toggleHalf", true);
    m_addGroup = makeAction(tr("Add Folder"), "map.addGroup", false);
    QStyle *s = style();
    m_deletePin->setIcon(s->standardIcon(QStyle::SP_TrashIcon));
    m_pinUp->setIcon(s->standardIcon(QStyle::SP_ArrowUp));
    m_pinDown->setIcon(s->standardIcon(QStyle::SP_ArrowDown));
    m_addGroup->setIcon(s->standardIcon(QStyle::SP_FileDialogNewFolder));
    m_setHighlight->setIcon(s->standardIcon(QStyle::SP_DialogApplyButton));
    for (QAction *a : {m_addPin, m_addGradientPin, m_addImagePin, m_addCopyPin})
        a->setIcon(s->standardIcon(QStyle::SP_FileIcon));

    connect(m_addPin, &QAction::triggered, this, [this] {
        if (m_mapCtrl)
            added(m_mapCtrl->addPin());
    });
    connect(m_addGradientPin, &QAction::triggered, this, [this] {
        if (m_mapCtrl)
            added(m_mapCtrl->addGradientPin());
    });
    connect(m_addCopyPin, &QAction::triggered, this, [this] {
        if (m_mapCtrl)
            added(m_mapCtrl->addCopyPin());
    });
    connect(m_addImagePin, &QAction::triggered, this, [this] {
        if (!m_mapCtrl)
            return;
        // The dialog runs its own event loop, in which the map controller may be destroyed, so it
        // is tested again afterwards. A cancelled dialog returns an empty name and adds nothing.
        const QString file = QFileDialog::getOpenFileName(this, tr("Add Image Pin"), QString(),
                                                          KImageInfo::imageFileTypesFilter());
        if (!file.isEmpty() && m_mapCtrl)
            added(m_mapCtrl->addImagePin(file));
    });
    connect(m_toggleLock, &QAction::triggered, this, [this] {
        if (KElementCtrl *c = m_mapCtrl ? m_mapCtrl->currentController() : nullptr)
            c->setLocked(!c->isLocked());
    });
    connect(m_deletePin, &QAction::triggered, this, [this] {
        if (m_mapCtrl)
            m_mapCtrl->removeSelected();
    });
    // The tree lists the last element on top: "up" is one index further.
    connect(m_pinUp, &QAction::triggered, this, [this] {
        if (m_mapCtrl)
            m_mapCtrl->moveCurrentDown();
    });
    connect(m_pinDown, &QAction::triggered, this, [this] {
        if (m_mapCtrl)
            m_mapCtrl->moveCurrentUp();
    });
    connect(m_setCircle, &QAction::triggered, this, [this] { setShape(int(PinShape::Circle)); });
    connect(m_setRectangle, &QAction::triggered, this, [this] { setShape(int(PinShape::Rectangle)); });
    // The cast gives null when nothing is current or the current element is not a pin, so the
    // action then does nothing.
    connect(m_toggleHalf, &QAction::triggered, this, [this] {
        auto *pin = qobject_cast<KPinCtrl *>(m_mapCtrl ? m_mapCtrl->currentController() : nullptr);
        if (pin && pin->pin())
            pin->setHalf(!pin->pin()->isHalf());
    });
    connect(m_setHighlight, &QAction::triggered, this, &KMapEditor::toggleHighlightMode);
    connect(m_addGroup, &QAction::triggered, this, [this] {
        if (m_mapCtrl)
            m_mapCtrl->addGroup();
    });

    m_toolBar = new KToolBar(0);
    m_toolBar->setObjectName(QStringLiteral("EnvMapEditorToolBar"));
    for (QAction *a : {m_addPin, m_addGradientPin, m_addImagePin, m_addCopyPin})
        addToolBarAction(a);
    m_toolBar->addSeparator();

    auto *column = new QVBoxLayout;
    column->setContentsMargins(0, 0, 0, 0);
    // These actions get buttons beside the tree. The lock, shape and half actions are put on no
    // button here and can be reached by name through action().
    for (QAction *a : {m_deletePin, m_pinUp, m_pinDown, m_addGroup, m_setHighlight}) {
        auto *button = new KToolButton(0);
        button->setDefaultAction(a);
        button->setFixedWidth(35);
        button->setAutoRaise(true);
        column->addWidget(button);
    }
    auto *row = new QHBoxLayout;
    row->setContentsMargins(0, 0, 0, 0);
    row->addLayout(column, 0);
    row->setAlignment(column, Qt::AlignTop);
    row->addWidget(m_tree, 1);
    auto *keys = new KViewKeyHelper(m_tree);
    connect(keys, &KViewKeyHelper::deletePressed, this, [this] {
        if (m_mapCtrl)
            m_mapCtrl->removeSelected();
    });

    // Holds the properties panel of the shown element. showElement() adds it to this layout and
    // clearProperties() deletes it, so there is at most one.
    m_container = new QWidget;
    auto *properties = new QVBoxLayout(m_container);
    properties->setContentsMargins(0, 0, 0, 0);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, style()->pixelMetric(QStyle::PM_LayoutRightMargin), 0);
    layout->setSpacing(0);
    layout->addWidget(m_toolBar, 0, Qt::AlignHCenter);
    layout->addLayout(row);
    layout->addWidget(m_container);
    setEnabled(false);
}

// The editor deletes the click controller it holds at the end. It is disconnected first, so that a
// signal sent during its destruction cannot reach an editor that is being torn down itself.
KMapEditor::~KMapEditor()
{
    clearProperties();
    if (m_clickController) {
        disconnect(m_clickController, nullptr, this, nullptr);
        delete m_clickController.data();
    }
}

KMapCtrl *KMapEditor::mapCtrl() const { return m_mapCtrl.data(); }

// The editor has to be the direct parent and the name has to be set, because action() finds the
// actions by exactly these two.
QAction *KMapEditor::makeAction(const QString &text, const char *name, bool checkable)
{
    auto *a = new QAction(text, this);
    a->setObjectName(QLatin1String(name));
    a->setCheckable(checkable);
    return a;
}

// Returns the first direct child action with this name, or null if there is none. Actions made for
// the context menu belong to the menu and are not found.
QAction *KMapEditor::action(const QString &name) const
{
    for (QAction *a : findChildren<QAction *>(name, Qt::FindDirectChildrenOnly))
        return a;
    return nullptr;
}

void KMapEditor::addToolBarAction(QAction *action)
{
    auto *button = new KToolButton(0);
    button->setDefaultAction(action);
    m_toolBar->addWidget(button);
    button->setupSizeAdjustedIcons();
}

QTreeView *KMapEditor::tree() const { return m_tree; }

// The clicked signal carries no position, so the delegate is asked whether the remembered press
// position hit the lock symbol of this row. A click elsewhere in the row leaves the lock alone.
void KMapEditor::onItemClicked(const QModelIndex &index)
{
    if (m_mapCtrl && m_delegate->hitLock(m_tree->pressPosition(), index))
        m_mapCtrl->toggleLock(index);
}

// Offers the menu for one element, so it does nothing during a multiple selection or where there
// is no controller for the row. The controller puts in its own entries first, then renaming and
// the highlight follow.
void KMapEditor::showContextMenu(const QPoint &point)
{
    if (!m_mapCtrl || m_mapCtrl->hasMultipleSelection())
        return;
    const QModelIndex index = m_tree->indexAt(point);
    KElementCtrl *ctrl = m_mapCtrl->controllerAt(index);
    if (!ctrl)
        return;
    QMenu menu(this);
    ctrl->fillContextMenu(&menu);
    QAction *rename = menu.addAction(tr("Rename"));
    rename->setEnabled(index.flags() & Qt::ItemIsEditable);
    connect(rename, &QAction::triggered, this, [this, index] { m_tree->edit(index); });
    if (ctrl->supportsHighlight()) {
        QAction *highlight = menu.addAction(tr("Set Highlight"));
        highlight->setEnabled(!ctrl->isLocked());
        // The menu runs an event loop, and the element may be removed while it is open. The
        // QPointer then becomes null and the handler returns, where a plain pointer would dangle.
        QPointer<KElementCtrl> guarded(ctrl);
        connect(highlight, &QAction::triggered, this, [this, guarded] {
            if (!guarded || !m_mapCtrl)
                return;
            // The row under the mouse need not be the current one, while onHighlightClick() works
            // on the current controller. The element therefore has to be made current before the
            // mode is switched.
            m_mapCtrl->setCurrentElement(guarded->element());
            toggleHighlightMode();
        });
    }
    menu.exec(m_tree->viewport()->mapToGlobal(point));
}

// Switches the editor to another map, or to none with null. The old controller is only
// disconnected, not deleted. The order matters: highlight mode ends while the old map is still
// set, the old panel goes next, and the new model, connections and element come last.
void KMapEditor::setMapCtrl(KMapCtrl *controller)
{
    if (controller == m_mapCtrl)
        return;
    if (m_mapCtrl)
        disconnect(m_mapCtrl, nullptr, this, nullptr);
    if (isHighlightModeOn())
        m_clickController->deactivate();
    m_mapCtrl = controller;
    // This also resets m_shown. Otherwise showElement() could take an element for already shown
    // and return early, with the panel of the old controller gone or stale.
    clearProperties();
    if (!controller) {
        m_tree->setModel(nullptr);
        setEnabled(false);
        return;
    }
    setEnabled(true);
    m_tree->setModel(controller->itemModel());
    // setModel() gives the view a new selection model, so the controller's own has to be set after
    // it, or the tree and the controller would not share one selection.
    m_tree->setSelectionModel(controller->selectionModel());
    m_tree->expandAll();
    connect(controller, &KMapCtrl::currentChanged, this, &KMapEditor::showElement);
    connect(controller, &KMapCtrl::selectionChanged, this, &KMapEditor::onSelectionChanged);
    connect(controller, &KMapCtrl::elementChanged, this, &KMapEditor::updateActions);
    connect(controller, &KMapCtrl::elementAdded, m_tree, &QTreeView::expandAll);
    showElement(controller->currentElement());
    updateActions();
}

// Drops the shown element: its signals are cut and the panel is deleted at once, not later. It
// must therefore not run from a signal handler of that same panel. Calling it with nothing shown
// is harmless, as deleting null does nothing.
void KMapEditor::clearProperties()
{
    if (m_shown)
        disconnect(m_shown, nullptr, this, nullptr);
    m_shown = nullptr;
    delete m_properties.data();
    m_properties = nullptr;
}

// Makes the panel match the current element. The element already shown keeps its panel, a null
// element only clears it, and another element gets a new panel from its controller.
void KMapEditor::showElement(const ConstElementPtr &element)
{
    if (m_shown && m_shown->element() == element)
        return;
    // The background panel follows a replaced background itself, and the
    // replacement may come from one of its own buttons: it stays.
    if (m_mapCtrl && element && qobject_cast<BackgroundProperties *>(m_properties.data()) &&
        element.get() == m_mapCtrl->background().get()) {
        // Only the followed controller is exchanged here: the old one is disconnected and the new
        // one keeps the actions up to date, while the panel on screen is left untouched.
        if (m_shown)
            disconnect(m_shown, nullptr, this, nullptr);
        m_shown = m_mapCtrl->controller(element);
        if (m_shown)
            connect(m_shown, &KElementCtrl::changed, this, &KMapEditor::updateActions);
        updateActions();
        return;
    }
    clearProperties();
    if (m_mapCtrl && element) {
        m_shown = m_mapCtrl->controller(element);
        if (m_shown) {
            // The background panel is given the map controller instead of the element's own, so it
            // can outlast a replacement of the background. For other elements the controller
            // creates the panel and may return null, which leaves the container empty.
            m_properties = m_shown->isBackground() ? new BackgroundProperties(m_mapCtrl)
                                                   : m_shown->createPropertiesWidget();
            if (m_properties) {
                m_container->layout()->addWidget(m_properties);
                m_container->adjustSize();
            }
        }
        if (m_shown)
            connect(m_shown, &KElementCtrl::changed, this, &KMapEditor::updateActions);
    }
    updateActions();
}

// One panel cannot stand for several elements, so it is removed. m_shown is cleared with it, and
// updateActions() then disables the move, shape and half actions.
void KMapEditor::onSelectionChanged()
{
    if (m_mapCtrl && m_mapCtrl->hasMultipleSelection())
        clearProperties();
    updateActions();
}

// Common end of the add actions: the new element becomes current and highlight mode is toggled,
// since a click acts on the current element. Null means that nothing was added and changes
// nothing.
void KMapEditor::added(const ElementPtr &element)
{
    if (!element || !m_mapCtrl)
        return;
    m_mapCtrl->setCurrentElement(element);
    toggleHighlightMode();
}

// The former controller is only disconnected, not deleted. The mode can also end outside this
// editor, so the deactivated signal is used to uncheck the action.
void KMapEditor::setClickController(KImageClickController *controller)
{
    if (m_clickController)
        disconnect(m_clickController, nullptr, this, nullptr);
    m_clickController = controller;
    if (!controller)
        return;
    connect(controller, &KImageClickController::imageClicked, this, &KMapEditor::onHighlightClick);
    connect(controller, &KImageClickController::deactivated, this, [this] { m_setHighlight->setChecked(false); });
}

KImageClickController *KMapEditor::clickController() const { return m_clickController; }

// True implies that m_clickController is not null, so callers use the pointer after this test
// without checking it again.
bool KMapEditor::isHighlightModeOn() const { return m_clickController && m_clickController->isActive(); }

void KMapEditor::toggleHighlightMode()
{
    if (!m_clickController) {
        // The action is checkable, so a click has already checked it. Without a controller the
        // mode cannot start, and the mark has to be taken back.
        m_setHighlight->setChecked(false);
        return;
    }
    // Built anew on each toggle from the mouse actions, so the text names their present shortcuts.
    // The arg() call with two strings fills both places in one pass and leaves a percent sign in a
    // shortcut's text alone.
    m_clickController->setLabelText(tr("%1 to add highlight, %2 and drag to position")
                                        .arg(m_addHighlightMouse->publicShortcutText(),
                                             m_setHighlightMouse->publicShortcutText()));
    if (m_clickController->isActive())
        m_clickController->deactivate();
    else
        m_clickController->activate();
    // The check mark is taken from the controller's real state, not from the click that triggered
    // the action, so it is right whichever way the mode was switched.
    m_setHighlight->setChecked(isHighlightModeOn());
}

// Handles a click in the image while the editor listens to the click controller. The click comes
// by reference, and its accepted flag reports back that it was used. A plain click sets the
// highlight of the current element; a click with Ctrl makes another pin and sets its highlight.
void KMapEditor::onHighlightClick(KImageClickData &click)
{
    if (!m_mapCtrl)
        return;
    // A click with object id -1 is marked as accepted but places nothing, for either mouse action.
    if (click.objectId == -1) {
        click.accepted = true;
        return;
    }
    if (clickMatches(m_setHighlightMouse.get(), click)) {
        KElementCtrl *current = m_mapCtrl->currentController();
        if (current && !current->isLocked() && current->supportsHighlight()) {
            current->setHighlight(click);
            click.accepted = true;
        }
        // The click belonged to this action even if the current element is locked or has no
        // highlight, so it ends here, unaccepted, and the second action is not tried.
        return;
    }
    if (!clickMatches(m_addHighlightMouse.get(), click))
        return;
    KElementCtrl *current = m_mapCtrl->currentController();
    const auto pin = current ? std::dynamic_pointer_cast<Pin>(current->mutableElement()) : nullptr;
    // A current pin is duplicated, so the new one starts with its settings; with any other or no
    // current element a default pin is added. Both results are converted to ElementPtr because the
    // two branches of the condition need one common type.
    const ElementPtr made = pin ? ElementPtr(m_mapCtrl->duplicate(pin)) : ElementPtr(m_mapCtrl->addPin());
    KElementCtrl *ctrl = made ? m_mapCtrl->controller(made) : nullptr;
    if (!ctrl)
        return;
    // The highlight is set through the new pin's own controller, so it does not depend on the pin
    // being current yet.
    ctrl->setHighlight(click);
    m_mapCtrl->setCurrentElement(made);
    click.accepted = true;
}

// Converts the current pin. It does nothing if the pin already has this shape, so choosing the
// checked action again sends no needless edit to the controller.
void KMapEditor::setShape(int shape)
{
    auto *pin = qobject_cast<KPinCtrl *>(m_mapCtrl ? m_mapCtrl->currentController() : nullptr);
    if (!pin || !pin->pin() || int(pin->pin()->shape()) == shape)
        return;
    if (PinShape(shape) == PinShape::Circle)
        pin->makeCircle();
    else
        pin->makeRectangle();
}

// Sets the enabled and checked states from the map's lock and the shown element. There are three
// cases: an unlocked element, handled first and left by return; a locked one; and none. The last
// two share the end, where the move, delete, half and shape actions are disabled.
void KMapEditor::updateActions()
{
    if (!m_mapCtrl)
        return;
    const bool mapLocked = m_mapCtrl->map() && m_mapCtrl->map()->isLocked();
    // The lock action depends on the map's lock and not on the element's. It stays usable for a
    // locked element, which could not be unlocked otherwise.
    for (QAction *a : {m_addPin, m_addGradientPin, m_addImagePin, m_addCopyPin, m_setHighlight, m_addGroup, m_toggleLock})
        a->setEnabled(!mapLocked);
    KElementCtrl *shown = m_shown.data();
    if (shown && !shown->isLocked()) {
        m_toggleLock->setChecked(false);
        const bool background = shown->isBackground();
        m_deletePin->setEnabled(!background);
        const auto drawn = std::dynamic_pointer_cast<const DrawElement>(shown->element());
        const GroupPtr group = drawn ? drawn->parent() : nullptr;
        // The background, and an element without a parent group, has no neighbours to change
        // places with.
        if (background || !group) {
            m_pinUp->setEnabled(false);
            m_pinDown->setEnabled(false);
        } else {
            // Index 0 is the lowest row in the tree. With n = 3, index 0 cannot go down, index 2
            // cannot go up because 2 + 1 is not below 3, and index 1 can do both.
            const int i = drawn->indexInParent(), n = group->childCount();
            m_pinDown->setEnabled(i != 0);
            m_pinUp->setEnabled(i + 1 < n);
        }
        auto *pin = qobject_cast<KPinCtrl *>(shown);
        const bool isPin = pin && pin->pin();
        m_shapeGroup->setEnabled(isPin);
        m_toggleHalf->setEnabled(isPin);
        if (isPin) {
            // setChecked() does not send triggered, so showing the pin's state here does not run
            // setShape() or setHalf().
            m_setCircle->setChecked(pin->pin()->shape() == PinShape::Circle);
            m_setRectangle->setChecked(pin->pin()->shape() == PinShape::Rectangle);
            m_toggleHalf->setChecked(pin->pin()->isHalf());
        }
        return;
    }
    if (shown) {
        m_toggleLock->setChecked(true);
        // A locked element must not receive a highlight, so the mode is ended as soon as such an
        // element is shown or the shown one becomes locked.
        if (isHighlightModeOn())
            m_clickController->deactivate();
        m_setHighlight->setChecked(false);
    }
    for (QAction *a : {m_pinUp, m_pinDown, m_deletePin, m_toggleHalf})
        a->setEnabled(false);
    m_shapeGroup->setEnabled(false);
}

} // namespace hdri
} // namespace vyr
