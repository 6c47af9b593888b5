/*
 * Lays out the panel once; later calls show, hide or check its widgets instead of rebuilding them.
 * updateFromController reads the controller's flags, centre and mode into the widgets, and clicks
 * on them go back to the controller. Controller and manipulator are held without ownership, so
 * handlers test the pointer before using it. Showing the panel refreshes it and then switches the
 * Pick action off; hiding or destroying it puts back the state the action had.
 */
#include "kscene/materialgraph/ui/mapping/ktexturemappingctrl.h"

#include <QtWidgets/QButtonGroup>
#include <QtWidgets/QFrame>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QRadioButton>
#include <QtWidgets/QVBoxLayout>

#include "kscene/manipulators/handles/kmanipulator.h"
#include "kscene/materialgraph/core/manager/kmovecontroller.h"
#include "vyrwidgets/basic/ktoolbutton.h"
#include "vyrwidgets/panels/kdragindicator.h"
#include "vyrwidgets/view/kmouseactionsettings.h"

namespace vyrMaterialGraph {

namespace {

QFrame *separator()
{
    auto *line = new QFrame;
    line->setContentsMargins(0, 0, 0, 0);
    line->setFrameStyle(QFrame::VLine);
    return line;
}

QHBoxLayout *rowLayout(QWidget *row)
{
    auto *layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    return layout;
}

// Centre modes in the order the row shows them.
struct CenterChoice {
    const char *text;
    int mode;
};
// The mode doubles as the button's id in m_centerGroup, so the order here can change freely while
// the numbers cannot. The texts are just marked here and pass through tr() in the constructor, so
// the context must stay the class's full name.
constexpr CenterChoice kCenters[] = {{QT_TRANSLATE_NOOP("vyrMaterialGraph::KTextureMappingCtrl", "Model"), 1},
                                     {QT_TRANSLATE_NOOP("vyrMaterialGraph::KTextureMappingCtrl", "Part"), 2},
                                     {QT_TRANSLATE_NOOP("vyrMaterialGraph::KTextureMappingCtrl", "Legacy"), 0}};

} // namespace

QString KTextureMappingCtrl::suspendedMouseAction() { return QStringLiteral("Pick"); }

KTextureMappingCtrl::KTextureMappingCtrl()
{
    setObjectName(QStringLiteral("textureMappingPanel"));
    m_fitRow = new QWidget;
    QHBoxLayout *fit = rowLayout(m_fitRow);
    fit->addWidget(new QLabel(tr("Fit to:")));
    const char *axes[] = {QT_TR_NOOP("X"), QT_TR_NOOP("Y"), QT_TR_NOOP("Z")};
    for (int i = 0; i < 3; ++i) {
        m_fit[i] = new KToolButton(1);
        m_fit[i]->setText(tr(axes[i]));
        m_fit[i]->setObjectName(QStringLiteral("fitTo") + QLatin1String(axes[i]));
        connect(m_fit[i], &QAbstractButton::clicked, this, [this, i] {
            if (m_controller)
                m_controller->fitToAxis(i);
        });
        fit->addWidget(m_fit[i]);
    }
    fit->addWidget(separator());

    m_axisRow = new QWidget;
    QHBoxLayout *axis = rowLayout(m_axisRow);
    axis->addWidget(new QLabel(tr("Axis:")), 0, Qt::AlignLeft);
    axis->addWidget(createLocalButton(), 0, Qt::AlignRight);
    axis->addWidget(createGlobalButton(), 0, Qt::AlignRight);

    m_position = new KToolButton(1);
    m_position->setText(tr("Position"));
    m_position->findSvgIcons(QStringLiteral(":/ui/project/select_icon"));
    m_position->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
    m_position->setCheckable(true);
    // Connected to toggled, not clicked, so that setChecked in updateFromController runs the
    // handler too.
    connect(m_position, &QAbstractButton::toggled, this, &KTextureMappingCtrl::positionToggled);

    m_visibilityRow = createVisibilityRow();

    m_centerGroup = new QButtonGroup(this);
    m_centerRow = new QWidget;
    QHBoxLayout *center = rowLayout(m_centerRow);
    center->addWidget(new QLabel(tr("Center On:")), 0, Qt::AlignRight);
    for (const CenterChoice &c : kCenters) {
        auto *radio = new QRadioButton(tr(c.text));
        m_centerGroup->addButton(radio, c.mode);
        const int mode = c.mode;
        // clicked comes from the user, not from setChecked, so showing the controller's centre
        // does not write it back.
        connect(radio, &QAbstractButton::clicked, this, [this, mode] {
            if (m_controller)
                m_controller->setCenterOn(mode);
        });
        center->addWidget(radio, 0, Qt::AlignLeft);
    }
    center->addWidget(separator());

    m_rotateHint = new QLabel(tr("Hold shift to rotate in 15%1 increments").arg(QChar(0x00B0), 0, QLatin1Char(' ')));
    m_rotateHint->setContentsMargins(0, 0, 0, 0);
    m_clickHint = new QLabel(tr("Click to position texture"));
    m_clickHint->hide();
    m_clickHint->setContentsMargins(0, 0, 0, 0);

    auto *lower = new QHBoxLayout;
    lower->setContentsMargins(0, 0, 0, 0);
    lower->addWidget(m_centerRow);
    lower->addWidget(m_fitRow);
    lower->addWidget(m_clickHint);
    KToolButton *cancel = createCancelButton();
    cancel->setObjectName(QStringLiteral("mappingCancel"));
    KToolButton *done = createDoneButton();
    done->setObjectName(QStringLiteral("mappingDone"));
    lower->addWidget(cancel);
    lower->addWidget(done);

    auto *middle = new QHBoxLayout;
    middle->setContentsMargins(0, 0, 0, 0);
    middle->addWidget(m_visibilityRow, 0, Qt::AlignRight);
    middle->addWidget(separator());
    middle->addWidget(m_axisRow, 0, Qt::AlignLeft);

    auto *right = new QVBoxLayout;
    right->setContentsMargins(0, 0, 0, 0);
    right->setSpacing(5);
    right->addWidget(m_rotateHint, 0, Qt::AlignHCenter);
    right->addLayout(middle);
    right->addLayout(lower);

    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(5, 5, 5, 5);
    layout->addWidget(new KDragIndicator);
    layout->addWidget(m_position, 0, Qt::AlignCenter);
    layout->addLayout(right);
    adjustSize();
}

// A hide event sent while the base classes are destroyed no longer reaches this class's hideEvent,
// so the action is restored here. After an earlier hide this does nothing, because m_suspended is
// already false.
KTextureMappingCtrl::~KTextureMappingCtrl()
{
    restoreMouseAction();
    m_controller = nullptr;
    m_manipulator.reset();
}

void KTextureMappingCtrl::setManipulator(const std::shared_ptr<KManipulator> &manipulator)
{
    m_manipulator = manipulator;
}

// Stores the pointer and nothing else; the rows keep their old state until updateFromController
// runs.
void KTextureMappingCtrl::setController(KMoveController *controller) { m_controller = controller; }

KToolButton *KTextureMappingCtrl::fitButton(int axis) const { return axis >= 0 && axis < 3 ? m_fit[axis] : nullptr; }

QRadioButton *KTextureMappingCtrl::centerButton(int mode) const
{
    return qobject_cast<QRadioButton *>(m_centerGroup->button(mode));
}

void KTextureMappingCtrl::updateFromController()
{
    if (!m_controller)
        return;
    // Blocks the panel's own signals, not those of its children, and keeps the former state so
    // that a block set by a caller survives.
    const bool wasBlocked = blockSignals(true);
    const bool handles = m_controller->testFlag(KMoveController::UsesHandles);
    const bool fits = m_controller->testFlag(KMoveController::FitsToAxis);
    const bool clicks = m_controller->testFlag(KMoveController::PositionsByClick);
    m_fitRow->setVisible(fits);
    m_axisRow->setVisible(handles);
    m_visibilityRow->setVisible(handles);
    m_rotateHint->setVisible(handles);
    // With clicking as the sole option there is nothing to toggle, so the hint takes the button's
    // place. With clicks and handles both set, the button shows and the hint hides.
    if (clicks && !handles && !fits) {
        m_position->hide();
        m_clickHint->show();
    } else {
        m_position->setVisible(clicks);
        m_clickHint->hide();
    }
    m_centerRow->setVisible(m_controller->testFlag(KMoveController::ChoosesCenter));
    m_centerGroup->button(0)->setVisible(m_controller->testFlag(KMoveController::OffersLegacyCenter));
    // An id without a button gives null here and leaves the checked radio as it is.
    if (QAbstractButton *center = m_centerGroup->button(m_controller->centerOn()))
        center->setChecked(true);
    // Not blocked: a changed state runs the Position toggle.
    m_position->setChecked(m_controller->mode());
    blockSignals(wasBlocked);
}

// Runs on a user's click and on a state change from updateFromController, which hands the
// controller the mode it just reported. Checking the button hides the translation handles and
// keeps rotation; the two base class calls at the end take the same states even when the
// manipulator is gone.
void KTextureMappingCtrl::positionToggled(bool checked)
{
    if (!m_controller)
        return;
    m_controller->setMode(checked);
    if (const std::shared_ptr<KManipulator> manipulator = m_manipulator.lock()) {
        manipulator->setRotationVisible(true);
        manipulator->setTranslationVisible(!checked);
    }
    setTranslationChecked(!checked);
    setRotationChecked(true);
}

void KTextureMappingCtrl::showEvent(QShowEvent *event)
{
    updateFromController();
    KManipulatorController::showEvent(event);
    suspendMouseAction();
}

void KTextureMappingCtrl::hideEvent(QHideEvent *event)
{
    restoreMouseAction();
    KManipulatorController::hideEvent(event);
}

// The guard protects the saved state on repeated calls. If Pick was enabled, the first call saves
// true and clears the flag; a second one without the guard would save false, and Pick would stay
// off after the restore.
void KTextureMappingCtrl::suspendMouseAction()
{
    if (m_suspended)
        return;
    KMouseAction *action = KMouseActionSettings::instance()->actionNamed(suspendedMouseAction());
    if (!action)
        return;
    m_actionWasEnabled = action->enabled;
    action->enabled = false;
    m_suspended = true;
}

void KTextureMappingCtrl::restoreMouseAction()
{
    if (!m_suspended)
        return;
    m_suspended = false;
    // Looked up again by name, since no pointer is kept, and given its saved value, so an action
    // that was off before stays off.
    if (KMouseAction *action = KMouseActionSettings::instance()->actionNamed(suspendedMouseAction()))
        action->enabled = m_actionWasEnabled;
}

} // namespace vyrMaterialGraph
