/*
 * Paints a centred grid of small squares as a drag grip, with its size hint and painting worked
 * out from the same four constants.
 */
#include "vyrwidgets/panels/kdragindicator.h"

#include <QtGui/QPainter>

namespace {
constexpr int kDot = 2;
constexpr int kGap = 2;
constexpr int kColumns = 2;
constexpr int kRows = 4;
} // namespace

KDragIndicator::KDragIndicator(QWidget *parent) : QWidget(parent)
{
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setCursor(Qt::SizeAllCursor);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Preferred);
}

QSize KDragIndicator::sizeHint() const
{
    // One gap more than the columns and rows need, for an even margin: 2 * 4 + 2 = 10 wide, 4 * 4
    // + 2 = 18 high.
    return QSize(kColumns * (kDot + kGap) + kGap, kRows * (kDot + kGap) + kGap);
}

void KDragIndicator::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    const QColor colour = palette().color(QPalette::Mid);
    // The grid without its trailing gap: 6 by 14, so at the hinted size left and top are both 2.
    const int width = kColumns * (kDot + kGap) - kGap;
    const int height = kRows * (kDot + kGap) - kGap;
    const int left = (this->width() - width) / 2;
    const int top = (this->height() - height) / 2;
    for (int r = 0; r < kRows; ++r)
        for (int c = 0; c < kColumns; ++c)
            painter.fillRect(left + c * (kDot + kGap), top + r * (kDot + kGap), kDot, kDot, colour);
}
