/*
 * Keeps a width and a height multiplied by a display factor, and has two slider edits work on
 * those products by pointer. set() multiplies on the way in, and width() and height() divide on
 * the way out, so scaleUpdated() reports values without the factor.
 */
#include "vyrwidgets/editors/kscalewidget.h"

#include <limits>

#include <QtWidgets/QLabel>
#include <QtWidgets/QVBoxLayout>

#include "vyrwidgets/editors/kdoubleslideredit.h"

KScaleWidget::KScaleWidget(const QString &label, QWidget *parent) : QWidget(parent)
{
    constexpr float big = std::numeric_limits<float>::max();
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    m_label = new QLabel(label, this);
    layout->addWidget(m_label);
    m_widthEdit = new KDoubleSliderEdit(tr("Width"), 0.f, 90.f, &m_width, -big, big, this);
    m_heightEdit = new KDoubleSliderEdit(tr("Height"), 0.f, 90.f, &m_height, -big, big, this);
    layout->addWidget(m_widthEdit);
    layout->addWidget(m_heightEdit);
    // Here width() and height() are this class's own and hide the pixel sizes of QWidget.
    auto report = [this](bool) { emit scaleUpdated(width(), height()); };
    connect(m_widthEdit, &KDoubleSliderEdit::valueUpdated, this, report);
    connect(m_heightEdit, &KDoubleSliderEdit::valueUpdated, this, report);
}

void KScaleWidget::set(float width, float height, float factor)
{
    // A factor of zero, below zero or NaN becomes 1, since width() and height() divide by it.
    // Width 2 with factor 100 is held as 200 and read back as 2.
    m_factor = factor > 0.f ? factor : 1.f;
    m_width = width * m_factor;
    m_height = height * m_factor;
    m_widthEdit->updateValue();
    m_heightEdit->updateValue();
}

void KScaleWidget::setLimits(bool on, float minWidth, float minHeight, float maxWidth, float maxHeight)
{
    constexpr float big = std::numeric_limits<float>::max();
    // Limits go to the edits without the factor, so they are in shown units.
    m_widthEdit->setLimits(on ? minWidth : -big, on ? maxWidth : big);
    m_heightEdit->setLimits(on ? minHeight : -big, on ? maxHeight : big);
}

void KScaleWidget::setAutoScaleRange(bool on, bool backToBase)
{
    m_widthEdit->setAutoScaleRange(on, backToBase);
    m_heightEdit->setAutoScaleRange(on, backToBase);
}
