/*
 * Builds a dock with a search line and folder tree in one splitter pane and the matching types in
 * the other. Two proxies sit over the same type model: one feeds the tree, the other feeds the
 * list and holds the chosen category and the search text. Picking a folder maps its index back to
 * the type model and sets the category on the second proxy. The icon size lives in one member
 * shared with the slider, and the view mode lives in the checked state of two exclusive buttons.
 * Both are restored at the end of construction and saved first thing in the destructor.
 */
#include "kscene/materialgraph/ui/editor/types/kshadertypewindow.h"

#include <QtGui/QResizeEvent>
#include <QtWidgets/QButtonGroup>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QSplitter>
#include <QtWidgets/QTreeView>
#include <QtWidgets/QVBoxLayout>

#include "kscene/materialgraph/core/types/kshaderclassproxymodel.h"
#include "kscene/materialgraph/core/types/kshadertypemodel.h"
#include "kscene/materialgraph/core/types/kshadertypeproxymodel.h"
#include "kscene/materialgraph/ui/pages/materialgraphuiresources.h"
#include "vyrcore/ksettings.h"
#include "vyrwidgets/basic/ksearchlineedit.h"
#include "vyrwidgets/basic/kstateicon.h"
#include "vyrwidgets/basic/ktoolbutton.h"
#include "vyrwidgets/editors/knumberedits.h"
#include "vyrwidgets/panels/klistview.h"

namespace vyrMaterialGraph {

namespace {

const QString &settingsGroup()
{
    static const QString group = QStringLiteral("ui.matgraph");
    return group;
}
const QString kIconModeKey = QStringLiteral("ShaderTypeWindow.IconMode");
const QString kIconSizeKey = QStringLiteral("ShaderTypeWindow.IconSize");

// The "Textures" folder of the catalogue.
constexpr KNodeCategory kInitialCategory(2, 0);

// Makes one half of the list/icon pair. It is only checkable here; that just one of the two is
// down comes from the button group in buildTypePane.
KToolButton *modeButton(const QString &tip, const QString &iconBase, QWidget *parent)
{
    auto *b = new KToolButton(0, parent);
    b->setCheckable(true);
    b->setToolTip(tip);
    b->setIcon(kStateIcon(iconBase));
    return b;
}

} // namespace

KShaderTypeWindow::KShaderTypeWindow(KShaderTypeModel *types, QWidget *parent)
    : KDockWidget(tr("Materials && Textures"), QStringLiteral("KShaderTypeWindow"), false, parent), m_types(types),
      m_classProxy(new KShaderClassProxyModel), m_typeProxy(new KShaderTypeProxyModel(types))
{
    initMaterialGraphUiResources();
    setAllowedAreas(Qt::LeftDockWidgetArea | Qt::RightDockWidgetArea | Qt::BottomDockWidgetArea);
    setMinimumWidth(200);
    m_classProxy->setSourceModel(types);

    // Both proxies must exist by now, since the pane builders connect to them. The stretch factors
    // go by index, so they rely on the folder pane being added first.
    m_splitter = new QSplitter(this);
    m_splitter->addWidget(buildFolderPane());
    m_splitter->addWidget(buildTypePane());
    m_splitter->setStretchFactor(0, 1);
    m_splitter->setStretchFactor(1, 3);
    m_splitter->setContentsMargins(8, 8, 8, 8);
    setWidget(m_splitter);

    // setCurrentIndex emits neither activated nor clicked, so the list's category and the tree's
    // highlight are set separately here and must name the same category.
    m_typeProxy->setCategory(kInitialCategory);
    if (m_types)
        m_folderTree->setCurrentIndex(m_classProxy->mapFromSource(m_types->indexOfCategory(kInitialCategory)));

    connect(m_folderTree, &QTreeView::activated, this, &KShaderTypeWindow::setFolderViewRootIndex);
    connect(m_folderTree, &QTreeView::clicked, this, &KShaderTypeWindow::setFolderViewRootIndex);
    connect(m_typeList, &QListView::doubleClicked, this, &KShaderTypeWindow::shaderViewDoubleClicked);
    // Comes last because it replaces the icon mode and default size that buildTypePane set, and
    // needs the list, the slider and both mode buttons.
    restoreViewState();
}

KShaderTypeWindow::~KShaderTypeWindow()
{
    saveViewState();
    // The views go with the dock's children after this body: detach them
    // from the proxies first.
    m_typeList->setModel(nullptr);
    // With both views detached the proxies can be deleted. The window made them and frees them by
    // hand; the type model beneath stays alive.
    m_folderTree->setModel(nullptr);
    delete m_typeProxy;
    delete m_classProxy;
}

QWidget *KShaderTypeWindow::buildFolderPane()
{
    auto *pane = new QWidget;
    auto *layout = new QVBoxLayout(pane);
    layout->setContentsMargins(0, 0, 0, 0);
    m_search = new KSearchLineEdit(pane);
    layout->addWidget(m_search);
    layout->addSpacing(4);
    m_folderTree = new QTreeView(pane);
    m_folderTree->setModel(m_classProxy);
    m_folderTree->setHeaderHidden(true);
    m_folderTree->setDragEnabled(true);
    m_folderTree->setAlternatingRowColors(true);
    m_folderTree->expandAll();
    layout->addWidget(m_folderTree);
    // The text goes straight to the type proxy, so a search narrows the type list and leaves the
    // folder tree as it is.
    connect(m_search, &QLineEdit::textChanged, m_typeProxy, &KShaderTypeProxyModel::setFilterText);
    return pane;
}

QWidget *KShaderTypeWindow::buildTypePane()
{
    auto *pane = new QWidget;
    m_typeList = new KListView(pane);
    m_typeList->setModel(m_typeProxy);
    m_typeList->setViewMode(QListView::IconMode);
    m_typeList->setUniformItemSizes(true);
    m_typeList->setWordWrap(true);
    m_typeList->setDragEnabled(true);
    m_typeList->setResizeMode(QListView::Adjust);
    m_typeList->setSelectionMode(QAbstractItemView::SingleSelection);

    // The slider is given the address of m_iconSize, which is why the handler below reads the
    // member instead of a signal argument. Sizes run from 16 to 128 in steps of 16, so the default
    // of 32 lies one step above the smallest.
    m_sizeSlider = new KIntegerSlider(pane, kMinIconSize, kMaxIconSize, &m_iconSize);
    m_sizeSlider->setSingleStep(kIconStep);
    m_sizeSlider->setMaximumWidth(200);
    connect(m_sizeSlider, &KIntegerSlider::valueUpdated, this, [this] { setIconSize(m_iconSize); });
    setIconSize(kDefaultIconSize);

    m_listButton = modeButton(tr("List view"), QStringLiteral(":/ui/library/list_toggle_icon"), pane);
    m_iconButton = modeButton(tr("Icon view"), QStringLiteral(":/ui/library/thumbnail_toggle_icon"), pane);
    connect(m_listButton, &QToolButton::clicked, this, &KShaderTypeWindow::setListMode);
    connect(m_iconButton, &QToolButton::clicked, this, &KShaderTypeWindow::setIconMode);
    m_modeButtons = new QButtonGroup(pane);
    // Checking one button unchecks the other, so setIconMode and setListMode each check only their
    // own, and isIconMode needs to ask only one.
    m_modeButtons->setExclusive(true);
    m_modeButtons->addButton(m_listButton, 0);
    m_modeButtons->addButton(m_iconButton, 1);
    setIconMode();

    m_zoomOut = new KToolButton(0, pane);
    m_zoomOut->setIcon(kStateIcon(QStringLiteral(":/ui/timeline/animation_zoom_out_icon")));
    m_zoomOut->setToolTip(tr("Smaller icons"));
    m_zoomIn = new KToolButton(0, pane);
    m_zoomIn->setIcon(kStateIcon(QStringLiteral(":/ui/timeline/animation_zoom_in_icon")));
    m_zoomIn->setToolTip(tr("Larger icons"));
    // The zoom buttons step the slider instead of setting a size themselves, which leaves the
    // slider as the one control that changes it.
    connect(m_zoomOut, &QToolButton::clicked, m_sizeSlider, &KIntegerSlider::singleStepDecrease);
    connect(m_zoomIn, &QToolButton::clicked, m_sizeSlider, &KIntegerSlider::singleStepIncrease);

    auto *tools = new QHBoxLayout;
    tools->setContentsMargins(0, 0, 0, 0);
    tools->addWidget(m_listButton);
    tools->addWidget(m_iconButton);
    tools->addStretch();
    tools->addWidget(m_zoomOut);
    tools->addSpacing(4);
    tools->addWidget(m_sizeSlider, 1);
    tools->addSpacing(4);
    tools->addWidget(m_zoomIn);

    // Kept in a member because resizeEvent flips its direction. The tools are added first, so they
    // sit above the list in TopToBottom and below it in BottomToTop.
    m_typePaneLayout = new QVBoxLayout(pane);
    m_typePaneLayout->setContentsMargins(0, 0, 0, 0);
    m_typePaneLayout->addLayout(tools);
    m_typePaneLayout->addWidget(m_typeList);
    return pane;
}

bool KShaderTypeWindow::isIconMode() const { return m_iconButton->isChecked(); }

void KShaderTypeWindow::setIconMode()
{
    // QListView::setViewMode switches dragging on or off to suit the new mode, so dragging must be
    // enabled after it. Wrapping and flow that were once set explicitly survive a mode change,
    // which is why each mode sets them again.
    m_typeList->setViewMode(QListView::IconMode);
    m_typeList->setDragEnabled(true);
    m_typeList->setSpacing(8);
    m_typeList->setWrapping(true);
    m_typeList->setFlow(QListView::LeftToRight);
    m_iconButton->setChecked(true);
}

// Counterpart of setIconMode: one unwrapped column without gaps. It has to set the same
// properties, or values from icon mode would linger.
void KShaderTypeWindow::setListMode()
{
    m_typeList->setViewMode(QListView::ListMode);
    m_typeList->setDragEnabled(true);
    m_typeList->setSpacing(0);
    m_typeList->setWrapping(false);
    m_typeList->setFlow(QListView::TopToBottom);
    m_listButton->setChecked(true);
}

// Does not move the slider. A caller that did not get the size from the slider must call
// updateValue on it afterwards, as restoreViewState does.
void KShaderTypeWindow::setIconSize(int size)
{
    m_iconSize = size;
    m_typeList->setIconSize(QSize(size, size));
}

void KShaderTypeWindow::restoreViewState()
{
    KSettings settings(settingsGroup());
    if (settings.value(kIconModeKey, true).toBool())
        setIconMode();
    else
        setListMode();
    // A stored size outside the slider's range would leave the slider and
    // the list disagreeing.
    bool ok = false;
    // A value that is not a number becomes 32, while a number is clamped: a stored 200 gives 128
    // and a stored 4 gives 16.
    int size = settings.value(kIconSizeKey, kDefaultIconSize).toInt(&ok);
    if (!ok)
        size = kDefaultIconSize;
    setIconSize(qBound(kMinIconSize, size, kMaxIconSize));
    m_sizeSlider->updateValue();
}

void KShaderTypeWindow::saveViewState()
{
    KSettings settings(settingsGroup());
    settings.setValue(kIconModeKey, m_iconButton->isChecked(), QString());
    settings.setValue(kIconSizeKey, m_iconSize, QString());
}

// The tree hands out indexes of the class proxy, while setFolder asks the type model, which needs
// indexes of its own.
void KShaderTypeWindow::setFolderViewRootIndex(const QModelIndex &proxyIndex)
{
    setFolder(m_classProxy->mapToSource(proxyIndex));
}

// Expects an index of the type model, not of a proxy. Anything but a folder leaves the current
// category in place.
void KShaderTypeWindow::setFolder(const QModelIndex &index)
{
    if (!m_types || !m_types->isFolder(index))
        return;
    m_typeProxy->setCategory(m_types->categoryAt(index));
}

void KShaderTypeWindow::shaderViewDoubleClicked(const QModelIndex &index)
{
    if (!m_types)
        return;
    // The list's index belongs to the type proxy and is mapped back first. An index without a type
    // name is expected to give a null string, and then nothing is emitted.
    const QString name = m_types->typeNameAt(m_typeProxy->mapToSource(index));
    if (!name.isNull())
        emit shaderTypeDoubleClicked(name);
}

void KShaderTypeWindow::resizeEvent(QResizeEvent *event)
{
    // A dock of 600 by 400 puts the panes side by side with the tools above the list; one of 300
    // by 700 stacks the panes and moves the tools below the list. A square counts as tall, as the
    // comparison is strict.
    const bool wide = event->size().height() < event->size().width();
    m_splitter->setOrientation(wide ? Qt::Horizontal : Qt::Vertical);
    m_typePaneLayout->setDirection(wide ? QBoxLayout::TopToBottom : QBoxLayout::BottomToTop);
    KDockWidget::resizeEvent(event);
}

} // namespace vyrMaterialGraph
