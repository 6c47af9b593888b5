/*
 * Builds a touch overlay: a bar of thumbnail panels for products, components, materials and
 * studios, at the bottom or right edge, next to a column of tool buttons. The constructor creates
 * the lists, then the layout that holds them, then fills in the products. A product click triggers
 * its action and relists the components; product and component clicks also start a timer that
 * rebuilds the materials from the items checked by then. Changes made elsewhere return through
 * followConfiguration and followStudio, which move check marks without triggering actions. The
 * panel toggles and m_panelsHidden together decide what may fade in and what the mask covers.
 */
#include "viewer/windows/presentation/ktouchpresentationwidget.h"

#include <QtGui/QGuiApplication>
#include <QtGui/QRegion>
#include <QtGui/QScreen>
#include <QtWidgets/QAction>
#include <QtWidgets/QGridLayout>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QVBoxLayout>

#include <cmath>

#include "kscene/configurator/materialgroup.h"
#include "kscene/configurator/products.h"
#include "kscene/scene/document/vyrscenemanager.h"
#include "kscene/studios/istudiomanager.h"
#include "viewer/windows/presentation/kcontainerwidget.h"
#include "viewer/windows/presentation/kgrouplistwidget.h"
#include "vyrcore/kglobaliconcache.h"

namespace {

// Shared as object name by the widget, the bar, the button panel and its buttons, so one style
// sheet selector reaches them all.
const QString kPanelName = QStringLiteral("PresentationMode");

// Turns an icon size in percent of the list into a number of columns, rounded down: 30 gives 3, 50
// gives 2. Anything above 100 would divide to 0 and is raised to 1; zero or a negative size also
// gives 1, which avoids the division.
int itemsAcross(int relativeSize) { return relativeSize > 0 ? std::max(1, 100 / relativeSize) : 1; }

} // namespace

// The order of the calls matters: createLists sets m_counts and the containers that createLayout
// places, and populateProducts may hide the bar and logo frame, which exist only after
// createLayout. The model parameter is moved from in the initialiser list, so the body has to use
// m_model. Without a studio manager the selected studio is -1, meaning none.
KTouchPresentationWidget::KTouchPresentationWidget(QWidget *parent, ICameraModel *cameraModel,
                                                   std::shared_ptr<Configurator::Model> model,
                                                   studios::IStudioManager *studioManager)
    : KPresentationModeWidget(parent, cameraModel, 0), m_model(std::move(model)), m_studioManager(studioManager),
      m_selectedStudio(studioManager ? studioManager->activeStudioId() : -1)
{
    setObjectName(kPanelName);
    setContentsMargins(0, 0, 0, 0);
    m_materialsTimer.setSingleShot(true);
    connect(&m_materialsTimer, &QTimer::timeout, this, &KTouchPresentationWidget::refreshMaterials);
    // One look after a burst of changes.
    m_followTimer.setSingleShot(true);
    // With a zero interval the timer fires once control is back in the event loop, after the
    // signals sent in the current call have all restarted it.
    m_followTimer.setInterval(0);
    connect(&m_followTimer, &QTimer::timeout, this, &KTouchPresentationWidget::followConfiguration);

    Configurator::LayoutSettings &layout = m_model->layoutSettings();
    // Falls back from the parent's screen to the primary one, and to a plain 1920 by 1080
    // rectangle when there is no screen at all.
    QScreen *screen = parent && parent->screen() ? parent->screen() : QGuiApplication::primaryScreen();
    const QRect geometry = screen ? screen->geometry() : QRect(0, 0, 1920, 1080);
    // The same percentage sets the bar's height from the screen height and its width from the
    // screen width, rounded to the nearest pixel. With 12 on a 1920 by 1080 screen the height is
    // 129.6, so 130, and the width 230.4, so 230. createLayout uses just the one that fits the
    // orientation.
    m_barHeight = int(std::floor(float(layout.touchUIHeight) * float(geometry.height()) / 100.0f + 0.5f));
    m_barWidth = int(std::floor(float(layout.touchUIHeight) * float(geometry.width()) / 100.0f + 0.5f));
    m_styleSheet = layout.styleSheet();
    setStyleSheet(m_styleSheet);
    // Fading is set up frame by frame through addFadingWidget, not for this widget as a whole.
    removeFadingWidget(this);
    // Zero puts the bar along the bottom edge; other values put it upright at the right.
    m_horizontal = layout.menuLayout == 0;
    createLists(m_horizontal);
    createStudioList(m_horizontal);
    createLayout(parent, m_horizontal);
    populateProducts();

    auto follow = [this] { m_followTimer.start(); };
    Configurator::Model *configurator = m_model.get();
    connect(configurator, &QAbstractItemModel::dataChanged, this, follow);
    connect(configurator, &QAbstractItemModel::modelReset, this, follow);
    connect(configurator, &Configurator::Model::modelLoaded, this, follow);
    if (vyrScene_manager *scene = configurator->sceneManager())
        connect(scene, &vyrScene_manager::modelSetsActivated, this, follow);
    if (m_studioManager)
        connect(m_studioManager, &studios::IStudioManager::activated, this, &KTouchPresentationWidget::followStudio);
}

// Hands back the frames while they still exist, since the child widgets are deleted only after
// this body has run. The button panel is registered only when the layout hides the tool bar, yet
// it is removed here in either case.
KTouchPresentationWidget::~KTouchPresentationWidget()
{
    removeFadingWidget(m_buttonPanel);
    removeFadingWidget(m_bar);
    removeFadingWidget(m_logoFrame);
}

// Creates the product list in every case, because populateProducts and followConfiguration use it
// without a null check. The component and material lists stay null when the model has nothing for
// them, so code elsewhere has to test those two pointers first.
void KTouchPresentationWidget::createLists(bool horizontal)
{
    const Configurator::LayoutSettings &layout = m_model->layoutSettings();
    m_counts = m_model->configurationCounts();
    const int orientation = horizontal ? Qt::Horizontal : Qt::Vertical;
    const int single = layout.showSingleTopLevelTitles ? 0 : KContainerWidget::HideSingleTitle;
    // Product and component lists are pages inside m_modelsContainer and always hide a single
    // title. The materials list stands in the bar by itself, so it follows
    // showSingleTopLevelTitles instead, as the container does.
    const int listFlags = horizontal ? KContainerWidget::HideSingleTitle
                                     : KContainerWidget::HideSingleTitle | KContainerWidget::DropDown;
    m_productsList = new KGroupListWidget(orientation, itemsAcross(layout.modelIconRelativeSize), listFlags);
    connect(m_productsList, &KGroupListWidget::actionClicked, this, &KTouchPresentationWidget::onProductClicked);
    if (m_counts.components > 0) {
        m_componentsList = new KGroupListWidget(orientation, itemsAcross(layout.modelIconRelativeSize), listFlags);
        connect(m_componentsList, &KGroupListWidget::actionClicked, this,
                &KTouchPresentationWidget::onComponentClicked);
    }
    if (m_counts.productMaterials > 0 || m_counts.componentMaterials > 0) {
        m_materialsList = new KGroupListWidget(orientation, itemsAcross(layout.materialIconRelativeSize),
                                               single | (horizontal ? 0 : KContainerWidget::DropDown));
        connect(m_materialsList, &KGroupListWidget::actionClicked, this, &KTouchPresentationWidget::onMaterialClicked);
    }
    m_modelsContainer = new KContainerWidget(single | (horizontal ? 0 : KContainerWidget::ExpandingTabs));
    // With fewer than two products there is nothing to choose, so the list gets no page. It is
    // still filled later, and its selection still drives the components and materials.
    if (m_counts.products < 2) {
        // Not on a page, so the widget keeps it.
        m_productsList->setParent(this);
        m_productsList->hide();
    } else
        m_modelsContainer->addPage(layout.parentTabName, m_productsList);
    if (m_componentsList)
        m_modelsContainer->addPage(layout.componentTabName, m_componentsList);
    // Switching between the product and component pages announces that page's selection again,
    // which runs its click handler and so restarts the materials timer. Without a materials list
    // there is nothing to bring up to date.
    if (m_materialsList)
        connect(m_modelsContainer, &KContainerWidget::widgetActivated, this, [this](QWidget *page) {
            if (page == m_productsList || page == m_componentsList)
                static_cast<KGroupListWidget *>(page)->reemitSelection();
        });
}

// The studios panel lists the studios the layout settings name, with their
// thumbnails (or the icon the layout keeps for them), in hierarchy order.
void KTouchPresentationWidget::createStudioList(bool horizontal)
{
    // Returning early leaves m_studiosContainer, m_studiosList and m_studioActions null; the
    // toggle, divider and follow code rely on that to recognise that there is no studios panel.
    const Configurator::LayoutSettings &layout = m_model->layoutSettings();
    if (!m_studioManager || layout.studio_selection == 1)
        return;
    // The studios are collected before any widget is made, so that an empty selection creates no
    // panel.
    std::vector<studios::StudioPtr> kept;
    for (const vyr::StudioId id : m_studioManager->hierarchyStudioIds()) {
        const studios::StudioPtr studio = m_studioManager->studio(id);
        if (studio && !studio->isEmpty() && layout.isStudioListed(id))
            kept.push_back(studio);
    }
    if (kept.empty())
        return;
    const int orientation = horizontal ? Qt::Horizontal : Qt::Vertical;
    const int single = layout.showSingleTopLevelTitles ? 0 : KContainerWidget::HideSingleTitle;
    m_studiosList = new KGroupListWidget(orientation, itemsAcross(layout.studioIconRelativeSize),
                                         horizontal ? KContainerWidget::HideSingleTitle
                                                    : KContainerWidget::HideSingleTitle | KContainerWidget::DropDown);
    m_studiosContainer = new KContainerWidget(single | (horizontal ? 0 : KContainerWidget::DropDown));
    const QString title = layout.studioTabName.isEmpty() ? tr("Studios") : layout.studioTabName;
    m_studiosContainer->addPage(title, m_studiosList);
    m_studioActions = new QActionGroup(this);
    const vyr::StudioId active = m_studioManager->activeStudioId();
    for (const studios::StudioPtr &studio : kept) {
        QPixmap pixmap = m_studioManager->thumbnail(studio->id());
        if (pixmap.isNull())
            pixmap = layout.studioIcons.value(studio->id());
        QAction *action = m_studioActions->addAction(QIcon(pixmap), QString::fromStdString(studio->name()));
        action->setData(QVariant::fromValue<vyr::StudioId>(studio->id()));
        action->setCheckable(true);
        // setChecked marks the active studio without emitting triggered, so building the panel
        // activates nothing.
        action->setChecked(studio->id() == active);
    }
    connect(m_studioActions, &QActionGroup::triggered, this, &KTouchPresentationWidget::onStudioTriggered);
    // A click in the list goes through the action, so the group emits triggered and
    // onStudioTriggered does the work. The tab bar flag is ignored here.
    connect(m_studiosList, &KGroupListWidget::actionClicked, this,
            [](QAction *action, bool) { action->activate(QAction::Trigger); });
    m_studiosList->addGroup(title, m_studioActions, false, layout.thumbnailText);
    // The chosen studio is activated again ahead of each product or option activation, so the
    // model's change follows the studio's and not the other way round.
    connect(m_model.get(), &Configurator::Model::aboutToActivateProduct, this, [this] { reapplyStudio(); });
    connect(m_model.get(), &Configurator::Model::aboutToActivateProductOption, this, [this] { reapplyStudio(); });
}

// An action whose data is not a number resets the choice to -1. reapplyStudio then does nothing,
// but the model sets are still applied and the scene redrawn. The studio goes first so that the
// active model sets are applied on top of it.
void KTouchPresentationWidget::onStudioTriggered(QAction *action)
{
    bool ok = false;
    const int id = action ? action->data().toInt(&ok) : -1;
    m_selectedStudio = ok ? id : -1;
    reapplyStudio();
    m_model->applyActiveModelSets();
    if (vyrScene_manager *scene = m_model->sceneManager())
        scene->refreshRender(true);
}

// The configurator's own multi-materials keep their choices.
void KTouchPresentationWidget::reapplyStudio()
{
    // Nothing is activated while no studio has been chosen, which lets the signal handlers call
    // this unconditionally.
    if (m_selectedStudio == -1 || !m_studioManager)
        return;
    studios::StudioExclusion exclusion;
    exclusion.multiMaterials = m_model->configuredMultiMaterials();
    m_studioManager->activateStudio(m_selectedStudio, exclusion);
}

QFrame *KTouchPresentationWidget::createDivider(Qt::Orientation orientation)
{
    auto *divider = new QFrame;
    divider->setObjectName(QStringLiteral("PresentationModeDivider"));
    divider->setFrameStyle(orientation == Qt::Vertical ? QFrame::VLine : QFrame::HLine);
    return divider;
}

// The button is recorded in m_buttons, where buttonFor looks it up by its default action. It has
// no parent yet; the caller has to add it to a layout, which gives it one.
QToolButton *KTouchPresentationWidget::createToolButton(QAction *action)
{
    auto *button = new QToolButton;
    button->setObjectName(kPanelName);
    button->setAutoRaise(true);
    button->setDefaultAction(action);
    button->setIconSize(QSize(32, 32));
    m_buttons.append(button);
    return button;
}

// A linear search that returns null for an action without a button, for instance the exit action
// when the layout settings leave its button out.
QToolButton *KTouchPresentationWidget::buttonFor(QAction *action) const
{
    for (QToolButton *button : m_buttons)
        if (button->defaultAction() == action)
            return button;
    return nullptr;
}

// Must run after createLists and createStudioList, because a panel gets a toggle only if it exists
// by now, and before createLayout places m_buttonPanel.
void KTouchPresentationWidget::createButtonPanel()
{
    const Configurator::LayoutSettings &layout = m_model->layoutSettings();
    m_buttonPanel = new QFrame;
    m_buttonPanel->setFrameShape(QFrame::NoFrame);
    m_buttonPanel->setObjectName(kPanelName);
    auto *column = new QVBoxLayout(m_buttonPanel);
    column->addStretch();
    auto toggle = [this, column](const char *icon, const char *tip, QWidget *panel) {
        auto *action = new QAction(KGlobalIconCache::getSvg(QLatin1String(icon)), QString(), this);
        action->setToolTip(tr(tip));
        action->setCheckable(true);
        // Checked before the connection is made, so togglePanel does not run during construction.
        // The panels are not on screen yet, isVisible() would be false for them, and togglePanel
        // would hide the bar.
        action->setChecked(true);
        connect(action, &QAction::toggled, this, [this, panel](bool on) { togglePanel(panel, on); });
        column->addWidget(createToolButton(action));
        return action;
    };
    if (m_modelsContainer->count() > 0)
        m_modelSetsToggle = toggle(":ui/realtime/model_sets_icon", QT_TR_NOOP("Toggle Model Sets Panel"), m_modelsContainer);
    if (m_materialsList)
        m_materialsToggle =
            toggle(":ui/realtime/library_material_icon", QT_TR_NOOP("Toggle Materials Panel"), m_materialsList);
    if (m_studiosContainer)
        m_studiosToggle = toggle(":ui/toolbar/studios_icon", QT_TR_NOOP("Toggle Studios Panel"), m_studiosContainer);
    column->addWidget(createDivider(Qt::Horizontal));
    if (layout.showAutoHideButton) {
        column->addWidget(createToolButton(autoHideAction()));
        column->addWidget(createDivider(Qt::Horizontal));
    } else {
        // Without the button the user could not switch auto-hide off again, so it is turned off
        // here.
        setAutoHide(false);
    }
    column->addWidget(createToolButton(tumbleAction()));
    column->addWidget(createToolButton(panAction()));
    column->addWidget(createToolButton(dollyAction()));
    column->addWidget(createDivider(Qt::Horizontal));
    // Resetting the configuration makes sense only when the model holds items; the camera reset
    // below is offered regardless.
    if (m_model->root()->childCount() > 0)
        column->addWidget(createToolButton(resetConfigurationAction()));
    column->addWidget(createToolButton(resetCameraAction()));
    if (layout.showScreenshotButton) {
        column->addWidget(createDivider(Qt::Horizontal));
        column->addWidget(createToolButton(screenshotAction()));
    }
    if (layout.showExitButton) {
        column->addWidget(createDivider(Qt::Horizontal));
        m_exitButton = createToolButton(exitAction());
        column->addWidget(m_exitButton);
    }
    m_configuratorButton = createToolButton(configuratorAction());
    column->addWidget(m_configuratorButton);
    // Starts hidden: enterPresentationMode and leavePresentationMode show either this button or
    // the exit button.
    m_configuratorButton->hide();
    m_buttonPanel->setStyleSheet(m_styleSheet);
    m_buttonPanel->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Expanding);
}

// Places the panels in the bar and the bar, logo frame and button column in this widget. The bar's
// thickness is fixed by orientation, while its panels share the length through equal stretch
// factors. The parent argument is not used.
void KTouchPresentationWidget::createLayout(QWidget *, bool horizontal)
{
    const Configurator::LayoutSettings &layout = m_model->layoutSettings();
    m_bar = new QFrame;
    m_bar->setFrameShape(QFrame::NoFrame);
    m_bar->setObjectName(kPanelName);
    m_bar->setStyleSheet(m_styleSheet);
    if (horizontal) {
        m_bar->setFixedHeight(m_barHeight);
        m_bar->setContentsMargins(10, 0, 0, 0);
    } else {
        m_bar->setFixedWidth(m_barWidth);
        m_bar->setContentsMargins(0, 0, 0, 0);
    }
    addFadingWidget(m_bar);
    QBoxLayout *barLayout = horizontal ? static_cast<QBoxLayout *>(new QHBoxLayout(m_bar))
                                       : static_cast<QBoxLayout *>(new QVBoxLayout(m_bar));
    barLayout->setContentsMargins(0, 0, 0, 0);
    barLayout->setSpacing(0);
    const Qt::Orientation dividerOrientation = horizontal ? Qt::Vertical : Qt::Horizontal;
    barLayout->addWidget(m_modelsContainer, 64);
    m_modelsDivider = createDivider(dividerOrientation);
    barLayout->addWidget(m_modelsDivider);
    if (m_materialsList) {
        barLayout->addWidget(m_materialsList, 64);
        m_materialsDivider = createDivider(dividerOrientation);
        barLayout->addWidget(m_materialsDivider);
    }
    // Only a horizontal bar gets a divider after the studios, so m_studiosDivider can be null even
    // though the panel exists.
    if (m_studiosContainer) {
        barLayout->addWidget(m_studiosContainer, 64);
        if (horizontal) {
            m_studiosDivider = createDivider(dividerOrientation);
            barLayout->addWidget(m_studiosDivider);
        }
    }
    createButtonPanel();
    // This is exactly the case in which the container has no page, so createButtonPanel made no
    // toggle that could bring it back.
    if (m_counts.products <= 1 && m_counts.components <= 0) {
        m_modelsContainer->hide();
        m_modelsDivider->hide();
    }
    if (m_materialsList && m_counts.productMaterials <= 0 && m_counts.componentMaterials <= 0) {
        m_materialsList->hide();
        m_materialsDivider->hide();
    }
    if (layout.hideToolBar)
        addFadingWidget(m_buttonPanel);
    m_logoFrame = new QFrame;
    m_logoFrame->setFixedSize(200, 70);
    // The frame takes its own name only if the style sheet mentions it; otherwise it shares the
    // panel name and with it the general panel style.
    m_logoFrame->setObjectName(m_styleSheet.contains(QLatin1String("PresentationModeLogo"))
                                   ? QStringLiteral("PresentationModeLogo")
                                   : kPanelName);
    // The layout starts empty. setLogo adds the label to it, and updateMask counts its items to
    // tell whether there is a logo.
    new QVBoxLayout(m_logoFrame);
    m_logoFrame->setStyleSheet(m_styleSheet);
    m_logoFrame->hide();
    if (horizontal) {
        auto *grid = new QGridLayout(this);
        grid->setContentsMargins(0, 0, 0, 0);
        // Column 1 and row 1 take the spare space, which pushes the buttons to the right edge and
        // the bar to the bottom. The button column spans rows 0 to 4 and the bar only columns 0
        // and 1, so the two never overlap.
        grid->setColumnStretch(1, 1);
        grid->setRowStretch(1, 1);
        grid->setHorizontalSpacing(0);
        grid->addWidget(m_logoFrame, 0, 1, Qt::AlignRight);
        grid->addWidget(m_buttonPanel, 0, 2, 5, 1, Qt::AlignRight);
        grid->addWidget(m_bar, 4, 0, 1, 2, Qt::AlignBottom);
    } else {
        auto *row = new QHBoxLayout(this);
        row->setContentsMargins(0, 0, 0, 0);
        row->setSpacing(1);
        row->addStretch();
        row->addWidget(m_logoFrame);
        row->addWidget(m_bar);
        row->addWidget(m_buttonPanel);
        // The bar is the context object of the timer, so the repaint is dropped if the bar is
        // deleted within that second.
        QTimer::singleShot(1000, m_bar, [bar = m_bar] { bar->update(); });
    }
}

// Without products the bar and logo frame are hidden and no group is fetched. Otherwise the group
// is reparented to this widget and lives as long as it does, unlike the component and material
// groups, which are replaced while the widget runs.
void KTouchPresentationWidget::populateProducts()
{
    if (m_model->root()->childCount() == 0) {
        setPanelsHidden(true);
        return;
    }
    const QPointer<QActionGroup> group = m_model->productActions();
    m_productGroup = group;
    group->setParent(this);
    connect(group, &QActionGroup::triggered, this, &KPresentationModeWidget::selectionChanged, Qt::UniqueConnection);
    m_productsList->addGroup(m_model->layoutSettings().parentTabName, group, true,
                             m_model->layoutSettings().thumbnailText);
    if (m_modelsContainer->count() > 0)
        m_modelsContainer->setCurrentIndex(0);
}

// For a selection that comes from switching tabs, this widget's own signals are blocked while the
// action runs, so the group's triggered signal is not passed on as selectionChanged. The action
// itself still takes effect. The earlier blocking state is put back afterwards, which keeps an
// outer block in force.
void KTouchPresentationWidget::trigger(QAction *action, bool fromTabBar)
{
    if (!action)
        return;
    const bool blocked = fromTabBar ? blockSignals(true) : signalsBlocked();
    action->trigger();
    if (fromTabBar)
        blockSignals(blocked);
}

// The action is triggered first, so the model already holds the new product when its components
// are listed. The materials wait for the timer: each further click restarts it, and a quick series
// of clicks ends in one rebuild.
void KTouchPresentationWidget::onProductClicked(QAction *action, bool fromTabBar)
{
    trigger(action, fromTabBar);
    Configurator::ProductItem *item = m_model->itemForAction(action);
    if (Configurator::Product *product = item ? item->toProduct() : nullptr)
        listComponents(product);
    m_materialsTimer.start(m_materialsDelay);
}

void KTouchPresentationWidget::listComponents(Configurator::Product *product)
{
    if (!m_componentsList || !product)
        return;
    // The id is remembered so that followConfiguration can tell whether these pages still belong
    // to the checked product.
    m_componentsProduct = m_model->itemId(product);
    // The list is emptied before its groups are dropped, so no page is left showing actions about
    // to be deleted.
    m_componentsList->clear();
    dropActionGroups(m_componentGroups);
    for (Configurator::ProductOptionsGroup *g : product->componentGroups()) {
        const QPointer<QActionGroup> group = m_model->productOptionActions(g);
        // Owned by this widget until the next dropActionGroups.
        group->setParent(this);
        m_componentGroups.append(group);
        connect(group, &QActionGroup::triggered, this, &KPresentationModeWidget::selectionChanged,
                Qt::UniqueConnection);
        m_componentsList->addGroup(g->name(), group, true, m_model->layoutSettings().thumbnailText);
    }
}

void KTouchPresentationWidget::onComponentClicked(QAction *action, bool fromTabBar)
{
    trigger(action, fromTabBar);
    m_materialsTimer.start(m_materialsDelay);
}

void KTouchPresentationWidget::onMaterialClicked(QAction *action, bool fromTabBar) { trigger(action, fromTabBar); }

// Rebuilds the material pages from the items checked at this moment. Stopping the timer first
// means that a direct call also cancels a pending rebuild.
void KTouchPresentationWidget::refreshMaterials()
{
    m_materialsTimer.stop();
    if (!m_materialsList)
        return;
    m_materialsList->clear();
    dropActionGroups(m_materialGroups);
    // Kept for followConfiguration, which compares it with the current ids to choose between a
    // rebuild and new check marks.
    m_materialsFor = checkedItemIds();
    QStringList added;
    for (Configurator::ProductItem *item : m_model->checkedItems())
        for (Configurator::MaterialGroup *g : item->materialGroups()) {
            // Groups are merged by name and the first one wins: if two checked items both have a
            // group called Body, only the first item's options get a page.
            if (added.contains(g->name()))
                continue;
            added.append(g->name());
            const QPointer<QActionGroup> group = g->materialOptionActions();
            m_materialGroups.append(group);
            connect(group, &QActionGroup::triggered, this, &KPresentationModeWidget::selectionChanged,
                    Qt::UniqueConnection);
            m_materialsList->addGroup(g->name(), group, true, m_model->layoutSettings().thumbnailText);
        }
}

// The ids keep the order of checkedItems, and callers compare whole lists, so the same items in
// another order count as a change.
QList<int> KTouchPresentationWidget::checkedItemIds()
{
    QList<int> ids;
    for (Configurator::ProductItem *item : m_model->checkedItems())
        ids.append(m_model->itemId(item));
    return ids;
}

// Brings the lists in line with the model after a change made elsewhere. It uses setChecked, which
// emits no triggered signal, so the model is not asked to activate again what it already holds.
// Pages are rebuilt only when they belong to other items; otherwise just the marks move.
void KTouchPresentationWidget::followConfiguration()
{
    if (m_model->root()->childCount() == 0)
        return;
    auto followItems = [this](const QPointer<QActionGroup> &group) {
        if (!group)
            return;
        for (QAction *action : group->actions()) {
            Configurator::ProductItem *item = m_model->itemForAction(action);
            if (Configurator::Product *product = item ? item->toProduct() : nullptr)
                action->setChecked(product->checked());
            else if (Configurator::ProductOption *option = item ? item->toProductOption() : nullptr)
                action->setChecked(option->checked());
        }
    };
    followItems(m_productGroup);
    m_productsList->showChecked();

    Configurator::Product *product = nullptr;
    // Picks the first checked product; once one is found, later ones are passed over.
    for (Configurator::Product *p : m_model->root()->products())
        if (!product && p->checked())
            product = p;
    if (m_componentsList) {
        if (product && m_model->itemId(product) != m_componentsProduct) {
            // The components' own announcements change nothing: they are
            // what the configurator holds.
            const QSignalBlocker quiet(m_componentsList);
            listComponents(product);
        } else {
            for (const QPointer<QActionGroup> &group : m_componentGroups)
                followItems(group);
            m_componentsList->showChecked();
        }
    }
    if (m_materialsList) {
        // If the pages were built for items 3 and 7 and now 3 and 9 are checked, the timer is
        // started for a rebuild. With the same ids, only the option marks are read again.
        if (checkedItemIds() != m_materialsFor) {
            m_materialsTimer.start(m_materialsDelay);
        } else {
            for (const QPointer<QActionGroup> &group : m_materialGroups)
                if (group)
                    for (QAction *action : group->actions())
                        if (const auto option = action->data().value<QPointer<Configurator::MaterialOption>>())
                            action->setChecked(option->isChecked());
            m_materialsList->showChecked();
        }
    }
}

// A studio chosen elsewhere (the Studios dock, an undo) is the one the
// panel marks and keeps.
void KTouchPresentationWidget::followStudio(int32_t id)
{
    // An id of -1 leaves the remembered studio alone, so reapplyStudio can still bring it back. A
    // studio the panel does not list is remembered too, though no item gets marked for it.
    if (id != -1)
        m_selectedStudio = id;
    if (!m_studioActions || !m_studiosList)
        return;
    for (QAction *action : m_studioActions->actions()) {
        bool ok = false;
        const int studio = action->data().toInt(&ok);
        // setChecked does not emit triggered, so following a studio does not lead back into
        // onStudioTriggered.
        action->setChecked(ok && studio == id);
    }
    m_studiosList->showChecked();
}

// deleteLater puts off the deletion until control returns to the event loop, so a group whose
// signal is still being handled further up the call stack outlives that call.
void KTouchPresentationWidget::dropActionGroups(QList<QPointer<QActionGroup>> &groups)
{
    // The lists no longer show them; a group whose owner went is gone already.
    for (const QPointer<QActionGroup> &group : groups)
        if (group)
            group->deleteLater();
    groups.clear();
}

// Products come before components because a product click relists the components, which would
// discard a selection made there earlier.
void KTouchPresentationWidget::resetConfiguration()
{
    for (KGroupListWidget *list : {m_productsList, m_componentsList, m_materialsList})
        if (list)
            list->selectFirstItems();
    m_modelsContainer->setCurrentIndex(0);
    if (m_materialsList)
        m_materialsList->selectFirstItems();
}

// Dividers follow their panels, and the bar goes away with its last visible panel: with models and
// materials off, it stays as long as the studios show. The mask comes last, since it depends on
// the new state.
void KTouchPresentationWidget::togglePanel(QWidget *panel, bool visible)
{
    panel->setVisible(visible);
    if (m_modelsDivider)
        m_modelsDivider->setVisible(m_modelsContainer->isVisible());
    if (m_materialsDivider)
        m_materialsDivider->setVisible(m_materialsList && m_materialsList->isVisible());
    if (m_studiosDivider)
        m_studiosDivider->setVisible(m_studiosContainer->isVisible());
    m_bar->setVisible(m_modelsContainer->isVisible() || (m_materialsList && m_materialsList->isVisible()) ||
                      (m_studiosContainer && m_studiosContainer->isVisible()));
    fadeIn();
    updateMask();
}

// Goes by the toggles and not by isVisible(), because a panel inside a hidden bar counts as not
// visible even if it is switched on. A panel without a toggle may not fade in, and the bar needs
// at least one toggle that is on. Other widgets, such as the button panel, may always fade in.
bool KTouchPresentationWidget::mayFadeIn(QWidget *widget)
{
    if (widget == m_bar)
        return (m_modelSetsToggle && m_modelSetsToggle->isChecked()) ||
               (m_materialsToggle && m_materialsToggle->isChecked()) ||
               (m_studiosToggle && m_studiosToggle->isChecked());
    if (widget == m_modelsContainer)
        return m_modelSetsToggle && m_modelSetsToggle->isChecked();
    if (widget == m_materialsList)
        return m_materialsToggle && m_materialsToggle->isChecked();
    if (widget == m_studiosContainer)
        return m_studiosToggle && m_studiosToggle->isChecked();
    return true;
}

void KTouchPresentationWidget::setPanelsHidden(bool hidden)
{
    m_panelsHidden = hidden;
    if (hidden) {
        // The frames leave the fading set before they are hidden, so the fadeIn call below no
        // longer deals with them.
        removeFadingWidget(m_logoFrame);
        removeFadingWidget(m_bar);
        m_logoFrame->hide();
        m_bar->hide();
    } else {
        if (m_model->root()->childCount() == 0)
            return;
        addFadingWidget(m_logoFrame);
        addFadingWidget(m_bar);
    }
    fadeIn();
    updateMask();
}

void KTouchPresentationWidget::setLogo(const QPixmap &logo)
{
    auto *label = new QLabel;
    label->setPixmap(logo);
    label->setAttribute(Qt::WA_TranslucentBackground);
    // The layout makes the frame the label's owner. The mask has to be updated afterwards, because
    // the logo area counts only once the layout holds an item.
    m_logoFrame->layout()->addWidget(label);
    // A scene without products shows no logo frame (nor bar) at all.
    if (!m_panelsHidden)
        m_logoFrame->show();
    updateMask();
}

// Swaps the configurator button for the exit button, which is null when the layout settings leave
// it out, and lets the bar and logo return.
void KTouchPresentationWidget::enterPresentationMode()
{
    if (m_exitButton)
        m_exitButton->show();
    m_configuratorButton->hide();
    setPanelsHidden(false);
}

// The reverse of enterPresentationMode: the bar and logo go, but the button column stays, now with
// the configurator button in it.
void KTouchPresentationWidget::leavePresentationMode()
{
    if (m_exitButton)
        m_exitButton->hide();
    m_configuratorButton->show();
    setPanelsHidden(true);
}

// The size is fixed, so the widget does not follow its parent by itself; this has to be called
// again when the parent is resized.
void KTouchPresentationWidget::fitToParent()
{
    if (QWidget *p = parentWidget()) {
        move(0, 0);
        setFixedSize(p->rect().size());
    }
}

// The part of the widget that the visible frames leave uncovered; the logo frame is not
// subtracted. At 1920 by 1080, with a 50 pixel button column and a bar 162 high, 1870 by 918
// remains. An upright bar is taken off the right side together with the buttons.
QRect KTouchPresentationWidget::freeViewArea()
{
    QRect area = rect();
    if (!m_buttonPanel || !m_bar)
        return area;
    if (m_buttonPanel->isVisible())
        area.setRight(area.right() - m_buttonPanel->width());
    if (m_bar->isVisible()) {
        if (m_horizontal)
            area.setBottom(area.bottom() - m_bar->height());
        else
            area.setRight(area.right() - m_bar->width());
    }
    return area;
}

void KTouchPresentationWidget::updateMask()
{
    // Pointer input outside the frames reaches the view below. A frame that
    // has faded out keeps its place, so that activity there brings it back.
    if (!m_buttonPanel || !m_bar || !m_logoFrame)
        return;
    // The button panel is always part of the mask, so its buttons can be reached even while the
    // other panels are hidden.
    QRegion region = m_buttonPanel->geometry();
    if (!m_panelsHidden && mayFadeIn(m_bar))
        region += m_bar->geometry();
    if (!m_panelsHidden && m_logoFrame->layout()->count() > 0)
        region += m_logoFrame->geometry();
    setMask(region);
}

// The layout is activated at once because updateMask reads the frames' geometry, which would
// otherwise still be that of the old size. The mask therefore has to come last.
void KTouchPresentationWidget::resizeEvent(QResizeEvent *event)
{
    fadeIn();
    KPresentationModeWidget::resizeEvent(event);
    if (layout())
        layout()->activate();
    updateMask();
}
