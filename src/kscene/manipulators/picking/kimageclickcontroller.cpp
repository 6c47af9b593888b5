/*
 * Builds the prompt panel of a click mode and ties its visibility to being the context's active
 * controller. activate shows the panel and registers it, which makes the context deactivate the
 * previous one; deactivate, also reached from the Done button and the destructor, undoes both and
 * emits deactivated.
 */
#include "kscene/manipulators/picking/kimageclickcontroller.h"

#include "kscene/manipulators/overlays/kgraphicsscene.h"
#include "kscene/manipulators/picking/kimageclickcontext.h"
#include "vyrwidgets/panels/kdragindicator.h"
#include "vyrwidgets/basic/ktoolbutton.h"

#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QLabel>

KImageClickController::KImageClickController(const QString &prompt, KImageClickContext *context,
                                             KGraphicsScene *scene, bool hidden, bool withDone)
    : context_(context), ownScene_(scene), hidden_(hidden)
{
    hide();
    QFont bold = font();
    bold.setWeight(75);
    bold.setPixelSize(12);

    auto *layout = new QHBoxLayout;
    layout->setContentsMargins(5, 5, 5, 5);
    layout->addWidget(new KDragIndicator);
    layout->addStretch();
    label_ = new QLabel(prompt);
    label_->setFont(bold);
    layout->addWidget(label_);
    if (withDone) {
        auto *done = new KToolButton(1);
        done->setText(tr("Done"));
        done->setFont(bold);
        connect(done, &QAbstractButton::clicked, this, &KImageClickController::deactivate);
        layout->addWidget(done);
    }
    layout->addStretch();
    setLayout(layout);
    adjustSize();
    // The scene is optional; without one the panel isn't registered anywhere here.
    if (ownScene_)
        ownScene_->addController(this);
}

KImageClickController::~KImageClickController()
{
    if (ownScene_)
        ownScene_->removeController(this);
    deactivate();
}

void KImageClickController::activate()
{
    // A hidden mode still becomes active and receives clicks, just without its panel.
    if (!hidden_)
        show();
    if (context_)
        context_->setActiveController(this);
}

void KImageClickController::deactivate()
{
    hide();
    // The context compares pointers, so deactivating an inactive panel leaves another active mode
    // alone. The signal below goes out in either case.
    if (context_)
        context_->clearActiveController(this);
    emit deactivated();
}

bool KImageClickController::isActive() const { return context_ && context_->activeController() == this; }

void KImageClickController::setLabelText(const QString &text) { label_->setText(text); }

QString KImageClickController::labelText() const { return label_->text(); }
