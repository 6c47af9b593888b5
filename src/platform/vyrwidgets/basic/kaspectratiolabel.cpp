/*
 * Keeps the pixmap as given and displays a scaled copy, so repeated resizing does not add up
 * losses.
 */
#include "vyrwidgets/basic/kaspectratiolabel.h"

KAspectRatioLabel::KAspectRatioLabel(QWidget *parent) : QLabel(parent)
{
    setAlignment(Qt::AlignCenter);
    // Otherwise the displayed pixmap would set the minimum size and keep the label from shrinking.
    setMinimumSize(1, 1);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
}

void KAspectRatioLabel::setPixmap(const QPixmap &pixmap)
{
    m_original = pixmap;
    rescalePixmap();
}

void KAspectRatioLabel::rescalePixmap()
{
    if (m_original.isNull() || width() <= 0 || height() <= 0) {
        QLabel::setPixmap(m_original);
        return;
    }
    QLabel::setPixmap(m_original.scaled(size(), Qt::KeepAspectRatio, Qt::SmoothTransformation));
}

QSize KAspectRatioLabel::sizeHint() const { return m_original.isNull() ? QLabel::sizeHint() : m_original.size(); }
