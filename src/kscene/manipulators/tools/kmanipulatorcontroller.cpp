/*
 * Supplies the widgets of a manipulator's panel and turns their clicks and toggles into the
 * panel's own signals. A subclass calls the builders and lays out the results itself, or
 * createDefaultLayout assembles the axis choice with cancel and done. The Local and Global buttons
 * share one flag, which isGlobal reads, while the visibility boxes hold their own state.
 */
#include "kscene/manipulators/tools/kmanipulatorcontroller.h"

#include "vyrwidgets/panels/kdragindicator.h"
#include "vyrwidgets/basic/ktoolbutton.h"

#include <QtGui/QIcon>
#include <QtWidgets/QCheckBox>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QRadioButton>

namespace {

KToolButton *iconButton(const char *icon)
{
    auto *button = new KToolButton(1);
    button->setIcon(QIcon(QString::fromLatin1(icon)));
    button->setToolButtonStyle(Qt::ToolButtonIconOnly);
    return button;
}

} // namespace

KManipulatorController::KManipulatorController() = default;

KToolButton *KManipulatorController::createCancelButton()
{
    KToolButton *button = iconButton(":ui/x.png");
    connect(button, &QAbstractButton::clicked, this, &KManipulatorController::cancelClicked);
    return button;
}

KToolButton *KManipulatorController::createDoneButton()
{
    KToolButton *button = iconButton(":ui/check.png");
    connect(button, &QAbstractButton::clicked, this, &KManipulatorController::doneClicked);
    return button;
}

QRadioButton *KManipulatorController::createLocalButton()
{
    auto *button = new QRadioButton(tr("Local"));
    button->setStyleSheet(QStringLiteral("margin-bottom: 0px"));
    // Matches the initial value of local_; the two must agree, since setting the check here
    // doesn't touch the flag.
    button->setChecked(true);
    // Tied to clicked rather than toggled, so a setChecked from code changes neither local_ nor
    // emits localClicked. The flag is set before the signal, so slots already read the new choice
    // from isGlobal.
    connect(button, &QAbstractButton::clicked, this, [this] {
        local_ = true;
        emit localClicked();
    });
    return button;
}

// Qt makes radio buttons exclusive among siblings, so this button and the Local one need the same
// parent widget to switch each other off.
QRadioButton *KManipulatorController::createGlobalButton()
{
    auto *button = new QRadioButton(tr("Global"));
    button->setStyleSheet(QStringLiteral("margin-bottom: 0px"));
    button->setChecked(false);
    connect(button, &QAbstractButton::clicked, this, [this] {
        local_ = false;
        emit globalClicked();
    });
    return button;
}

QWidget *KManipulatorController::createVisibilityRow()
{
    translateBox_ = new QCheckBox(tr("Translate"));
    rotateBox_ = new QCheckBox(tr("Rotate"));
    // Checked before the connections are made, so building the row emits no visibility signals.
    translateBox_->setChecked(true);
    rotateBox_->setChecked(true);
    // toggled also fires for changes made in code, so setTranslationChecked and setRotationChecked
    // emit these signals when the state really changes.
    connect(translateBox_, &QCheckBox::toggled, this, &KManipulatorController::translationVisibilityChanged);
    connect(rotateBox_, &QCheckBox::toggled, this, &KManipulatorController::rotationVisibilityChanged);
    auto *row = new QWidget;
    auto *layout = new QHBoxLayout(row);
    layout->setContentsMargins(10, 0, 10, 0);
    layout->addWidget(new QLabel(tr("Show:")));
    layout->addSpacing(5);
    layout->addWidget(translateBox_);
    layout->addSpacing(5);
    layout->addWidget(rotateBox_);
    return row;
}

void KManipulatorController::createDefaultLayout()
{
    auto *layout = new QHBoxLayout;
    layout->setContentsMargins(5, 5, 5, 5);
    layout->addWidget(new KDragIndicator);

    auto *axis = new QHBoxLayout;
    axis->addWidget(new QLabel(tr("Axis:")), 0, Qt::AlignRight);
    axis->addSpacing(5);
    axis->addWidget(createLocalButton(), 0, Qt::AlignRight);
    axis->addWidget(createGlobalButton(), 0, Qt::AlignRight);
    layout->addLayout(axis);

    auto *buttons = new QHBoxLayout;
    buttons->addWidget(createCancelButton());
    buttons->addWidget(createDoneButton());
    layout->addLayout(buttons);

    // Installing the layout gives the widgets in it, nested layouts included, this panel as their
    // parent and so their owner.
    setLayout(layout);
    adjustSize();
}

void KManipulatorController::setTranslationChecked(bool checked)
{
    if (translateBox_)
        translateBox_->setChecked(checked);
}

void KManipulatorController::setRotationChecked(bool checked)
{
    if (rotateBox_)
        rotateBox_->setChecked(checked);
}

// False until the row exists, although its boxes start out checked.
bool KManipulatorController::isTranslationChecked() const { return translateBox_ && translateBox_->isChecked(); }

bool KManipulatorController::isRotationChecked() const { return rotateBox_ && rotateBox_->isChecked(); }
