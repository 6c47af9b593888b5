/*
 * Edits the thread crossings of a cloth node's weave, by hand in a separate window or from a
 * picture. The pattern lives in the node; the page, the window and the grid work on that one
 * object, so an edit is written straight into it and then announced. A click or a new thread count
 * travels through weaveChanged to the page's pushNoMerge(), while pushSignal leads to
 * updateWeave(), which copies the thread colours, widths and counts from the node into the window.
 * buildPage() has to run first, since it creates that window.
 */
#include "kscene/materialgraph/ui/pages/materials/kclothproperties.h"

#include <cmath>
#include <limits>

#include <QtGui/QImage>
#include <QtGui/QMouseEvent>
#include <QtGui/QPainter>
#include <QtWidgets/QBoxLayout>
#include <QtWidgets/QLabel>

#include "kscene/materialgraph/core/nodes/materials/kclothnode.h"
#include "kscene/materialgraph/core/nodes/materials/kweavepattern.h"
#include "vyrcore/kcolor.h"
#include "vyrwidgets/basic/ktoolbutton.h"
#include "vyrwidgets/dialogs/kfiledialog.h"
#include "vyrwidgets/editors/knumberedits.h"

using vyrMaterialGraph::KWeavePattern;

KWeaveEdit::KWeaveEdit(QWidget *parent) : QWidget(parent) { setAutoFillBackground(true); }

// The pattern is borrowed, so it has to stay alive until it is replaced here or the widget is
// gone. With null the widget paints no threads and ignores clicks.
void KWeaveEdit::setWeave(KWeavePattern *pattern)
{
    m_pattern = pattern;
    update();
}

void KWeaveEdit::setThreadColor(int index, const QColor &color)
{
    (index ? m_weftColor : m_warpColor) = color;
    update();
}

void KWeaveEdit::setThreadWidth(int index, float fraction)
{
    // Negated so that NaN, which fails both comparisons, is rejected too. updateWeave() relies on
    // this when it passes NaN for a width without a value: the former width stays.
    if (!(fraction >= 0.f && fraction <= 1.f))
        return;
    (index ? m_weftWidth : m_warpWidth) = fraction;
    update();
}

void KWeaveEdit::updateCellSize()
{
    // Fitting the larger thread count into the shorter side keeps the cells square and the whole
    // weave visible. A 10 by 4 pattern in a 400 by 300 widget gets cells of 300 / 10 = 30 and
    // covers 300 by 120.
    const int cells = m_pattern ? std::max(m_pattern->width(), m_pattern->height()) : 0;
    m_cellWidth = m_cellHeight = cells > 0 ? double(std::min(width(), height())) / cells : 0.0;
}

void KWeaveEdit::paintEvent(QPaintEvent *)
{
    if (!m_pattern || m_pattern->isEmpty())
        return;
    updateCellSize();
    QPainter painter(this);
    painter.setPen(Qt::black);
    const double cw = m_cellWidth, ch = m_cellHeight;
    // Draws a vertical thread centred in its cell. Only the long edges get a line, so cells above
    // each other join into one strand. With a cell of 30 and a width of 0.8, g is 24 and the strip
    // starts 3 into the cell.
    auto warp = [&](int x, int y) {
        const int g = int(m_warpWidth * cw);
        const double x0 = x * cw + (cw - g) * 0.5;
        painter.fillRect(QRectF(x0, y * ch, g, ch), m_warpColor);
        painter.drawLine(QPointF(x0, y * ch), QPointF(x0, (y + 1) * ch));
        painter.drawLine(QPointF(x0 + g, y * ch), QPointF(x0 + g, (y + 1) * ch));
    };
    auto weft = [&](int x, int y) {
        const int g = int(m_weftWidth * ch);
        const double y0 = y * ch + (ch - g) * 0.5;
        painter.fillRect(QRectF(x * cw, y0, cw, g), m_weftColor);
        painter.drawLine(QPointF(x * cw, y0), QPointF((x + 1) * cw, y0));
        painter.drawLine(QPointF(x * cw, y0 + g), QPointF((x + 1) * cw, y0 + g));
    };
    for (int y = 0; y < m_pattern->height(); ++y)
        for (int x = 0; x < m_pattern->width(); ++x) {
            // The thread of the cell's value is painted last, on top.
            if (m_pattern->cell(x, y)) {
                warp(x, y);
                weft(x, y);
            } else {
                weft(x, y);
                warp(x, y);
            }
        }
}

void KWeaveEdit::mouseReleaseEvent(QMouseEvent *event)
{
    if (!m_pattern || m_pattern->isEmpty())
        return;
    // The widget may have been resized since the last paint. The test below stops a division by
    // zero in a widget without area; the height is equal to the width and needs no test of its
    // own.
    updateCellSize();
    if (m_cellWidth <= 0)
        return;
    // Truncation gives the cell index: with cells of 30, a click at (95, 40) toggles cell (3, 1).
    m_pattern->toggle(int(event->pos().x() / m_cellWidth), int(event->pos().y() / m_cellHeight));
    emit weaveChanged();
    update();
}

namespace vyrMaterialGraph {

// The edits are given the addresses of m_width and m_height, so those members must stay declared,
// and thus initialised, ahead of them.
KWeaveProperties::KWeaveProperties(KWeavePattern *pattern, QWidget *parent)
    : QWidget(parent), m_pattern(pattern), m_width(pattern->width()), m_height(pattern->height()),
      m_widthEdit(new KIntegerEdit(nullptr, 2, 100, &m_width)),
      m_heightEdit(new KIntegerEdit(nullptr, 2, 100, &m_height)), m_editor(new KWeaveEdit(this))
{
    m_editor->setWeave(pattern);
    auto *row = new QHBoxLayout;
    row->addWidget(new QLabel(tr("Threads")));
    row->addWidget(m_widthEdit);
    row->addWidget(m_heightEdit);
    auto *box = new QVBoxLayout(this);
    box->addLayout(row);
    box->addWidget(m_editor, 1);
    connect(m_widthEdit, &KIntegerEdit::valueUpdated, this, &KWeaveProperties::countsEdited);
    connect(m_heightEdit, &KIntegerEdit::valueUpdated, this, &KWeaveProperties::countsEdited);
    connect(m_editor, &KWeaveEdit::weaveChanged, this, &KWeaveProperties::weaveChanged);
}

void KWeaveProperties::setThreadColor(int index, const QColor &color) { m_editor->setThreadColor(index, color); }

void KWeaveProperties::setThreadWidth(int index, float fraction) { m_editor->setThreadWidth(index, fraction); }

void KWeaveProperties::updateCounts()
{
    // The members come first, because updateValue() has the edits show what these hold.
    m_width = m_pattern->width();
    m_height = m_pattern->height();
    m_widthEdit->updateValue();
    m_heightEdit->updateValue();
    m_editor->update();
}

void KWeaveProperties::countsEdited()
{
    m_pattern->resize(m_width, m_height);
    m_editor->update();
    emit weaveChanged();
}

namespace {

const float kNaN = std::numeric_limits<float>::quiet_NaN();

vyrColor colorOf(const ShaderParameterPtr &p)
{
    // NaN marks a colour that can't be read, so that updateWeave() can tell it from a real one
    // such as black.
    const vyrColor missing{kNaN, kNaN, kNaN};
    return p && p->value() ? p->value()->toColor(missing) : missing;
}

} // namespace

KClothProperties::KClothProperties(KClothNode *node) : KShaderProperties(node) {}

KClothProperties::~KClothProperties()
{
    // The window was created without a parent, so no other widget deletes it.
    if (m_window)
        m_window->deleteLater();
}

KShaderProperties *KClothProperties::create(KShaderNode *node)
{
    auto *cloth = dynamic_cast<KClothNode *>(node);
    return cloth ? new KClothProperties(cloth) : nullptr;
}

KClothNode *KClothProperties::cloth() const { return dynamic_cast<KClothNode *>(node()); }

void KClothProperties::buildPage()
{
    m_edit = new KToolButton(1, this);
    m_edit->setText(tr("Edit Weave"));
    m_guess = new KToolButton(1, this);
    m_guess->setText(tr("Guess from image"));
    // Added before the base class builds its part, which puts the buttons above the generic
    // layout.
    addWidget(m_edit);
    addWidget(m_guess);
    KShaderProperties::buildPage();
    if (KClothNode *c = cloth()) {
        m_window = new KWeaveProperties(&c->weave());
        m_window->setMinimumSize(400, 400);
        m_window->setWindowTitle(tr("Weave"));
        m_window->hide();
        connect(m_window, &KWeaveProperties::weaveChanged, this, &KClothProperties::pushNoMerge);
    }
    connect(this, &KClothProperties::pushSignal, this, &KClothProperties::updateWeave);
    connect(m_edit, &KToolButton::clicked, this, [this] {
        if (m_window)
            m_window->setVisible(!m_window->isVisible());
    });
    connect(m_guess, &KToolButton::clicked, this, &KClothProperties::selectImage);
}

void KClothProperties::updatePage() { updateWeave(); }

void KClothProperties::updateWeave()
{
    KClothNode *c = cloth();
    if (!c || !m_window)
        return;
    for (int index : {0, 1}) {
        const vyrColor color = colorOf(c->threadColorParameter(index == 1));
        // An unreadable colour leaves the grid with the one it already shows.
        if (std::isfinite(color.r) && std::isfinite(color.g) && std::isfinite(color.b))
            m_window->setThreadColor(index, KColor(color).getDisplayColor());
        const ShaderParameterPtr width = c->threadWidthParameter(index == 1);
        m_window->setThreadWidth(index, width && width->value() ? width->value()->toFloat() : kNaN);
    }
    m_window->updateCounts();
}

void KClothProperties::selectImage()
{
    const QString path = KFileDialog::getOpenFileName(this, tr("Select Image"), QString(), QString());
    if (path.isEmpty())
        return;
    // A cancelled dialog gives an empty path and an unreadable file a null image; both leave the
    // weave untouched.
    const QImage image(path);
    if (!image.isNull())
        guessFromImage(image);
}

void KClothProperties::guessFromImage(const QImage &picture)
{
    KClothNode *c = cloth();
    if (!c || picture.isNull())
        return;
    const int most = KWeavePattern::kMaxThreads;
    // Scaling keeps the proportions: with a limit of 100, a 400 by 200 picture becomes 100 by 50
    // threads.
    const QImage image = picture.width() > most || picture.height() > most
                             ? picture.scaled(most, most, Qt::KeepAspectRatio, Qt::SmoothTransformation)
                             : picture;
    auto reference = [](const vyrColor &rgb) {
        const vyrVector lab = KColor(rgb).getLAB();
        return KColor(KColor::Lab, lab.x, lab.y, lab.z);
    };
    const KColor warp = reference(colorOf(c->threadColorParameter(false)));
    const KColor weft = reference(colorOf(c->threadColorParameter(true)));
    KWeavePattern &pattern = c->weave();
    pattern.resize(std::max(1, image.width()), std::max(1, image.height()));
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            const KColor pixel(image.pixelColor(x, y), QString());
            // The strict comparison gives a pixel equally far from both colours to the weft, cell
            // value 1.
            pattern.setCell(x, y, KColor::euclideanDistance(pixel, weft) > KColor::euclideanDistance(pixel, warp) ? 0 : 1);
        }
    if (m_window)
        m_window->updateCounts();
    pushNoMerge();
}

} // namespace vyrMaterialGraph
