/*
 * Draws a gradient as a bar with a handle for each stop, and turns mouse and key input into edits
 * of the KGradient. The ramp edits the gradient, whose signals then repaint the ramp and refresh
 * the view's colour field, so both also follow edits made elsewhere. A left press selects or adds
 * a stop and starts a drag that lasts until release. The view's setGradient() hands the gradient
 * on to the ramp, and each keeps its own connections to it.
 */
#include "vyrwidgets/editors/kgradientview.h"

#include <algorithm>

#include <QtGui/QKeyEvent>
#include <QtGui/QMouseEvent>
#include <QtGui/QPainter>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QVBoxLayout>

#include "vyrwidgets/editors/kcolorwidget.h"

namespace {

QColor shown(const vyrColor &c)
{
    auto u = [](float v) { return double(std::min(1.f, std::max(0.f, v))); };
    return QColor::fromRgbF(u(c.r), u(c.g), u(c.b));
}

} // namespace

KGradientRamp::KGradientRamp(QWidget *parent) : QWidget(parent)
{
    // The ramp gets key presses only while it has the focus, so a click on a stop must give it
    // before Delete can work.
    setFocusPolicy(Qt::ClickFocus);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

void KGradientRamp::setGradient(KGradient *gradient)
{
    if (m_gradient)
        disconnect(m_gradient, nullptr, this, nullptr);
    m_gradient = gradient;
    if (gradient) {
        connect(gradient, &KGradient::gradientChanged, this, qOverload<>(&QWidget::update));
        connect(gradient, &KGradient::selectionChanged, this, qOverload<>(&QWidget::update));
    }
    update();
}

QRect KGradientRamp::barRect() const
{
    // Half a handle is left free on each side, so handles at 0 and 1 are not cut off, and a strip
    // above holds the alpha handles.
    return QRect(kHandle / 2, kHandle + 2, std::max(1, width() - kHandle), kBar);
}

int KGradientRamp::xOf(double location) const
{
    const QRect bar = barRect();
    // With left 5 and width 101, location 0.25 gives 5 + 25 = 30, the 0.5 rounding to the nearest
    // pixel. locationAt() goes back: (30 - 5) / 100 = 0.25.
    return bar.left() + int(location * (bar.width() - 1) + 0.5);
}

double KGradientRamp::locationAt(int x) const
{
    const QRect bar = barRect();
    // The clamp holds a drag past either end at 0 or 1, and the divisor stays at least 1 for a bar
    // one pixel wide.
    return std::min(1.0, std::max(0.0, double(x - bar.left()) / std::max(1, bar.width() - 1)));
}

QRect KGradientRamp::handleRect(const KGradient::Stop &stop) const
{
    const int x = xOf(stop.location);
    const int y = stop.alpha ? 0 : barRect().bottom() + 2;
    return QRect(x - kHandle / 2, y, kHandle, kHandle);
}

void KGradientRamp::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    const QRect bar = barRect();
    if (!m_gradient) {
        p.fillRect(bar, Qt::gray);
        return;
    }
    for (int x = bar.left(); x <= bar.right(); ++x) {
        p.setPen(shown(m_gradient->colorAt(locationAt(x))));
        p.drawLine(x, bar.top(), x, bar.bottom());
    }
    p.setPen(palette().color(QPalette::Mid));
    // drawRect() with a pen reaches one pixel past the given width and height, so the rectangle is
    // shrunk to stay on the bar.
    p.drawRect(bar.adjusted(0, 0, -1, -1));
    const KGradientStop selected = m_gradient->selected();
    for (const KGradient::Stop &s : m_gradient->stops()) {
        const QRect r = handleRect(s);
        QPolygon shape;
        if (s.alpha)
            shape << QPoint(r.left(), r.top()) << QPoint(r.right(), r.top()) << QPoint(r.center().x(), r.bottom());
        else
            shape << QPoint(r.center().x(), r.top()) << QPoint(r.right(), r.bottom()) << QPoint(r.left(), r.bottom());
        // Stop ids start at 1 and an empty handle has id 0, so without a selection no stop is
        // highlighted.
        const bool isSelected = selected.id() == s.id;
        p.setPen(isSelected ? palette().color(QPalette::Highlight) : palette().color(QPalette::Text));
        p.setBrush(s.alpha ? QColor::fromRgbF(s.color.alphaF(), s.color.alphaF(), s.color.alphaF()) : shown(s.rgb));
        p.drawPolygon(shape);
    }
}

void KGradientRamp::mousePressEvent(QMouseEvent *event)
{
    if (!m_gradient || event->button() != Qt::LeftButton)
        return;
    // Later stops are painted on top, so the search runs backwards to find the handle the user
    // sees.
    const auto &stops = m_gradient->stops();
    for (auto it = stops.rbegin(); it != stops.rend(); ++it)
        if (handleRect(*it).adjusted(-2, -2, 2, 2).contains(event->pos())) {
            m_dragged = KGradientStop(m_gradient, it->id);
            m_gradient->setSelected(m_dragged);
            return;
        }
    if (barRect().contains(event->pos())) {
        // The new stop takes the colour the bar already has there, so adding it does not change
        // the look at that place. It also becomes the dragged stop, so the same press can move it
        // on.
        const double at = locationAt(event->pos().x());
        const KGradientStop made = m_gradient->addColorStop(at, KColor(m_gradient->colorAt(at)), 1.f);
        m_gradient->setSelected(made);
        m_dragged = made;
    }
}

void KGradientRamp::mouseMoveEvent(QMouseEvent *event)
{
    if (m_dragged && (event->buttons() & Qt::LeftButton)) {
        const double at = locationAt(event->pos().x());
        // A move that gives the same location, such as one straight up or down, would otherwise
        // emit gradientChanged() and repaint for nothing.
        if (at != m_dragged.location())
            m_dragged.setLocation(at);
    }
}

void KGradientRamp::mouseReleaseEvent(QMouseEvent *) { m_dragged = KGradientStop(); }

void KGradientRamp::keyPressEvent(QKeyEvent *event)
{
    if (m_gradient && (event->key() == Qt::Key_Delete || event->key() == Qt::Key_Backspace)) {
        const KGradientStop s = m_gradient->selected();
        // The last colour stop stays, while alpha stops may all go. The key is consumed either
        // way.
        if (s && (s.isAlpha() || m_gradient->colorStopCount() > 1))
            m_gradient->removeStop(s);
        return;
    }
    QWidget::keyPressEvent(event);
}

KGradientView::KGradientView(QWidget *locationEditor, QWidget *parent) : QWidget(parent)
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    m_ramp = new KGradientRamp(this);
    m_ramp->setObjectName(QStringLiteral("gradientRamp"));
    layout->addWidget(m_ramp);
    auto *row = new QHBoxLayout;
    m_color = new KColorWidget(QSize(48, 20), KColor(vyrColor(1, 1, 1)), this);
    m_color->setCaption(tr("Stop Color"));
    m_color->setEnabled(false);
    row->addWidget(m_color);
    if (locationEditor)
        row->addWidget(locationEditor, 1);
    else
        row->addStretch(1);
    layout->addLayout(row);
    connect(m_color, &KColorWidget::colorUpdated, this, [this](const KColor &c) {
        if (!m_gradient)
            return;
        KGradientStop s = m_gradient->selected();
        if (s && !s.isAlpha())
            s.setColor(c);
    });
}

QWidget *KGradientView::ramp() const { return m_ramp; }

void KGradientView::setGradient(KGradient *gradient)
{
    if (m_gradient)
        disconnect(m_gradient, nullptr, this, nullptr);
    m_gradient = gradient;
    m_ramp->setGradient(gradient);
    if (gradient) {
        connect(gradient, &KGradient::selectionChanged, this, &KGradientView::showSelection);
        connect(gradient, &KGradient::gradientChanged, this, &KGradientView::showSelection);
    }
    showSelection();
}

// The rectangle is in the ramp's coordinates, and null for a stop that is gone or belongs to
// another gradient.
QRect KGradientView::handleRect(const KGradientStop &stop) const
{
    const KGradient::Stop *s = m_gradient && stop.gradient() == m_gradient ? m_gradient->find(stop.id()) : nullptr;
    return s ? m_ramp->handleRect(*s) : QRect();
}

// Runs on gradientChanged() too, since the selected stop's own colour may have changed. With no
// colour stop selected the field is disabled and its colour is left as it was.
void KGradientView::showSelection()
{
    const KGradientStop s = m_gradient ? m_gradient->selected() : KGradientStop();
    const bool colour = s && !s.isAlpha();
    m_color->setEnabled(colour);
    if (colour)
        m_color->setColor(s.color());
}
