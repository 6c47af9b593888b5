/*
 * Places a floating panel on its view's screen whenever it is shown, and paints its children from
 * cached pixmaps while cacheInForce holds. The panel filters its own events: its paint event runs
 * refreshCache, which renders the changed children and puts the same filter on them. From then on
 * eventFilter answers a child's paint from its pixmap and marks the child dirty on most other
 * events. The next paint of the panel renders the dirty ones again.
 */
#include "kscene/manipulators/tools/krealtimecontroller.h"

#include "kscene/manipulators/overlays/kgraphicsscene.h"

#include <QtCore/QDebug>
#include <QtGui/QPainter>
#include <QtGui/QResizeEvent>
#include <QtGui/QScreen>
#include <QtGui/QWindow>
#include <QtWidgets/QAbstractButton>
#include <QtWidgets/QAbstractSpinBox>
#include <QtWidgets/QApplication>
#include <QtWidgets/QCheckBox>
#include <QtWidgets/QComboBox>
#include <QtWidgets/QGraphicsView>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>

#include <cmath>

KRealtimeController::KRealtimeController() : QWidget(nullptr)
{
    setAutoFillBackground(true);
    // Watching itself is how the panel's own paint event reaches eventFilter and starts the
    // refresh.
    installEventFilter(this);
    // Explicitly hidden, so that a scene embedding the panel keeps it hidden
    // until its tool shows it.
    hide();
}

KRealtimeController::~KRealtimeController()
{
    pixmaps_.clear();
    stateTexts_.clear();
    dirty_.clear();
}

void KRealtimeController::setScene(KGraphicsScene *scene) { scene_ = scene; }

KGraphicsScene *KRealtimeController::scene() const { return scene_; }

void KRealtimeController::ensureCorrectScene()
{
    if (!scene_) {
        qWarning() << "KRealtimeController::ensureCorrectScene() has a nullptr scene";
        return;
    }
    const auto views = scene_->views();
    QWidget *window = views.isEmpty() ? nullptr : views.first()->window();
    if (!window) {
        qWarning() << "Calling KRealtimeController::ensureCorrectScene without a known view?!";
    } else if (QWindow *handle = window->windowHandle(); handle && handle->screen()) {
        QScreen *screen = handle->screen();
        // A child widget has no window handle of its own by default; this attribute asks for one,
        // so that setScreen below has something to act on.
        setAttribute(Qt::WA_NativeWindow);
        move(screen->availableGeometry().center());
        if (QWindow *own = windowHandle())
            own->setScreen(screen);
    }
    // The blank sheet carries no rules, but setting it makes Qt polish the style again before
    // adjustSize measures the panel.
    setStyleSheet(QStringLiteral(" "));
    adjustSize();
}

void KRealtimeController::showEvent(QShowEvent *event)
{
    // Placed before the base handling and the signal, so listeners find the panel on its final
    // screen.
    ensureCorrectScene();
    QWidget::showEvent(event);
    emit visibilityChanged(true);
}

void KRealtimeController::hideEvent(QHideEvent *event)
{
    QWidget::hideEvent(event);
    emit visibilityChanged(false);
}

bool KRealtimeController::cacheInForce() const
{
    if (!QCoreApplication::testAttribute(Qt::AA_EnableHighDpiScaling) || !scene_)
        return false;
    const auto views = scene_->views();
    QWidget *window = views.isEmpty() ? nullptr : views.first()->window();
    return window && window->devicePixelRatioF() == 1.0;
}

QString KRealtimeController::stateText(QWidget *child)
{
    if (auto *label = qobject_cast<QLabel *>(child))
        return label->text();
    if (auto *combo = qobject_cast<QComboBox *>(child))
        return combo->currentText();
    if (auto *button = qobject_cast<QAbstractButton *>(child)) {
        // The check state joins the text so that toggling alone counts as a change: a ticked
        // "Rotate" reads "Rotate/Chk", an unticked one "Rotate/nChk".
        if (button->isCheckable())
            return button->text() + (button->isChecked() ? QStringLiteral("/Chk") : QStringLiteral("/nChk"));
        return button->text();
    }
    if (auto *edit = qobject_cast<QLineEdit *>(child))
        return edit->text();
    if (auto *spin = qobject_cast<QAbstractSpinBox *>(child))
        return spin->text();
    return QString();
}

void KRealtimeController::refreshCache()
{
    const QList<QWidget *> children = findChildren<QWidget *>();
    // A different number of children drops the whole cache, so entries of removed widgets don't
    // linger.
    if (pixmaps_.size() != children.size()) {
        pixmaps_.clear();
        stateTexts_.clear();
    }
    for (QWidget *child : children) {
        // The filter comes off during rendering; otherwise the paint event sent by render would be
        // answered from the old pixmap.
        child->removeEventFilter(this);
        const QString text = stateText(child);
        const QString cached = stateTexts_.value(child);
        const bool unchanged = !text.isEmpty() && text == cached;
        // Reuse takes a stored pixmap, no dirty mark and the same non-empty text. A widget for
        // which stateText returns nothing is therefore rendered at every refresh.
        if (!(pixmaps_.contains(child) && !dirty_.contains(child) && unchanged)) {
            const qreal ratio = child->devicePixelRatioF();
            QPixmap pixmap(int(std::round(child->width() * ratio)), int(std::round(child->height() * ratio)));
            pixmap.setDevicePixelRatio(ratio);
            if (qobject_cast<QCheckBox *>(child))
                pixmap.fill(palette().color(QPalette::Current, QPalette::Window));
            else
                pixmap.fill(Qt::transparent);
            // A child of zero size has a null pixmap, which can't be painted on. It is stored all
            // the same, which keeps the cache count equal to the child count.
            if (!pixmap.isNull())
                child->render(&pixmap, QPoint(), QRegion(), QWidget::DrawWindowBackground | QWidget::DrawChildren);
            pixmaps_.insert(child, pixmap);
            stateTexts_.insert(child, text);
        }
        child->installEventFilter(this);
    }
    // Emptied after the loop, which still tests the marks.
    dirty_.clear();
}

bool KRealtimeController::eventFilter(QObject *watched, QEvent *event)
{
    if (!cacheInForce())
        return QWidget::eventFilter(watched, event);
    if (watched == this) {
        // Runs ahead of the panel's own painting, so the pixmaps are up to date when the children
        // paint.
        if (event->type() == QEvent::Paint)
            refreshCache();
        return QWidget::eventFilter(watched, event);
    }
    auto *child = qobject_cast<QWidget *>(watched);
    if (!child)
        return QWidget::eventFilter(watched, event);
    switch (event->type()) {
    case QEvent::Paint:
        // Returning true keeps the event from the child, so its own paintEvent doesn't run.
        if (pixmaps_.contains(child)) {
            QPainter painter(child);
            painter.drawPixmap(0, 0, pixmaps_.value(child));
            event->accept();
            return true;
        }
        // Without a pixmap the child paints itself this time and is rendered at the next refresh.
        dirty_.insert(child);
        break;
    case QEvent::Move:
        break;
    case QEvent::Resize: {
        auto *resize = static_cast<QResizeEvent *>(event);
        const QPixmap cached = pixmaps_.value(child);
        const qreal ratio = child->devicePixelRatioF();
        const QSize cachedSize(int(std::round(cached.width() / ratio)), int(std::round(cached.height() / ratio)));
        // Growing from an empty size to the one already cached keeps the pixmap: 0x0 to 80x20 with
        // an 80x20 pixmap stays clean, while 60x20 to 80x20 is marked dirty.
        if (!(resize->oldSize().isEmpty() && !cached.isNull() && cachedSize == resize->size()))
            dirty_.insert(child);
        break;
    }
    default:
        // Other events, such as hover, focus or a press, may alter the look, so they count as
        // changes.
        dirty_.insert(child);
        break;
    }
    return QWidget::eventFilter(watched, event);
}
