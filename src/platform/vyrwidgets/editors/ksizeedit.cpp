/*
 * Edits a width and a height that may be tied by an aspect, where 0 stands for unlocked. The
 * slider edits are bound to the two members; after an edit, edited() derives the other side,
 * showSize() refreshes the edits and the text line, and sizeChanged() goes out last. The lock
 * button and m_aspect must agree, so code that sets the aspect itself goes through setAspect().
 */
#include "vyrwidgets/editors/ksizeedit.h"

#include <cmath>
#include <limits>

#include <QtWidgets/QGridLayout>
#include <QtWidgets/QLabel>

#include "vyrwidgets/basic/ktoolbutton.h"
#include "vyrwidgets/editors/kdoubleslideredit.h"
#include "vyrwidgets/editors/knumbertext.h"

namespace {
constexpr float kMax = std::numeric_limits<float>::max();
} // namespace

KSizeEdit::KSizeEdit(KUnitManager *units, QWidget *parent) : QWidget(parent)
{
    auto *grid = new QGridLayout(this);
    grid->setContentsMargins(0, 0, 0, 0);
    m_lock = new KToolButton(0, this);
    m_lock->setCheckable(true);
    m_lock->setText(tr("Lock"));
    m_lock->setToolTip(tr("Lock Aspect"));
    m_reset = new KToolButton(0, this);
    m_reset->setIcon(QStringLiteral(":ui/project/refresh_icon"));
    m_reset->setToolTip(tr("Reset aspect ratio"));
    m_reset->hide();
    m_widthEdit = new KDoubleSliderEdit(tr("Width"), 0.f, 10.f, &m_width, 0.f, kMax, this);
    m_heightEdit = new KDoubleSliderEdit(tr("Height"), 0.f, 10.f, &m_height, 0.f, kMax, this);
    for (KDoubleSliderEdit *e : {m_widthEdit, m_heightEdit}) {
        e->setAutoScaleRange(true, true);
        e->setUnit(units);
    }
    m_sizeOnlyLabel = new QLabel(this);
    m_sizeOnlyLabel->hide();
    grid->addWidget(m_lock, 0, 0, Qt::AlignLeft);
    grid->addWidget(m_reset, 1, 0, Qt::AlignLeft);
    grid->addWidget(m_widthEdit, 0, 1);
    grid->addWidget(m_heightEdit, 1, 1);
    grid->addWidget(m_sizeOnlyLabel, 2, 0, 1, 2);
    grid->setColumnStretch(1, 1);
    connect(m_widthEdit, &KDoubleSliderEdit::valueUpdated, this, [this] { edited(true); });
    connect(m_heightEdit, &KDoubleSliderEdit::valueUpdated, this, [this] { edited(false); });
    connect(m_lock, &QToolButton::toggled, this, [this](bool on) {
        // Locking takes the ratio of the present size, so 300 x 100 locks at 3. With no height to
        // divide by it locks at 1, and unlocking stores 0.
        m_aspect = on && m_height > 0.f ? double(m_width) / m_height : on ? 1.0 : 0.0;
    });
    connect(m_reset, &QToolButton::clicked, this, [this] {
        if (!(m_defaultAspect > 0.0))
            return;
        // Reset also locks. The width is kept and the height follows: 300 x 100 with a default of
        // 1.5 becomes 300 x 200.
        setAspect(m_defaultAspect);
        m_height = float(m_width / m_defaultAspect);
        showSize();
        emit sizeChanged(m_width, m_height);
    });
}

// Leaves a locked aspect as it is: the next edit applies the stored ratio, not that of the size
// set here.
void KSizeEdit::setSize(double width, double height)
{
    m_width = float(width);
    m_height = float(height);
    showSize();
}

void KSizeEdit::setAspect(double aspect)
{
    // Zero, negative, infinite and NaN all mean unlocked, so edited() divides by a positive,
    // finite number.
    m_aspect = aspect > 0.0 && std::isfinite(aspect) ? aspect : 0.0;
    // The toggled handler would replace the aspect just stored with the ratio of the current size,
    // so the button changes with its signals blocked. The earlier blocking state is put back
    // afterwards.
    const bool blocked = m_lock->blockSignals(true);
    m_lock->setChecked(m_aspect > 0.0);
    m_lock->blockSignals(blocked);
}

void KSizeEdit::setDefaultAspect(double aspect)
{
    m_defaultAspect = aspect > 0.0 && std::isfinite(aspect) ? aspect : 0.0;
    // Needs both a default aspect and visible editors; setShowSizeOnly() applies the same rule, so
    // the two calls may come in either order.
    m_reset->setVisible(m_defaultAspect > 0.0 && !m_sizeOnly);
}

void KSizeEdit::setShowSizeOnly(bool on)
{
    m_sizeOnly = on;
    m_widthEdit->setVisible(!on);
    m_heightEdit->setVisible(!on);
    m_lock->setVisible(!on);
    m_reset->setVisible(!on && m_defaultAspect > 0.0);
    m_sizeOnlyLabel->setVisible(on);
    showSize();
}

void KSizeEdit::setSizeOnlyText(const QString &text)
{
    m_sizeOnlyText = text;
    showSize();
}

void KSizeEdit::setSizeText(const QString &widthText, const QString &heightText)
{
    if (m_widthEdit->label())
        m_widthEdit->label()->setText(widthText);
    if (m_heightEdit->label())
        m_heightEdit->label()->setText(heightText);
}

void KSizeEdit::setQuantity(int quantity)
{
    m_widthEdit->setQuantity(quantity);
    m_heightEdit->setQuantity(quantity);
    // The text line is formatted by the edits, so it is rebuilt after their quantity changes.
    showSize();
}

void KSizeEdit::setUnit(KUnitManager *units)
{
    m_widthEdit->setUnit(units);
    m_heightEdit->setUnit(units);
}

void KSizeEdit::edited(bool widthSide)
{
    // The edited side is kept and the other computed. At aspect 2 a width of 300 gives a height of
    // 150, and a height of 50 gives a width of 100. Unlocked, the other side stays.
    if (m_aspect > 0.0) {
        if (widthSide)
            m_height = float(m_width / m_aspect);
        else
            m_width = float(m_height * m_aspect);
    }
    showSize();
    emit sizeChanged(m_width, m_height);
}

void KSizeEdit::showSize()
{
    m_widthEdit->updateValue();
    m_heightEdit->updateValue();
    // Built even while the label is hidden, so it is current when size only is switched on.
    const QString text = m_widthEdit->displayText(m_width) + QStringLiteral(" x ") + m_heightEdit->displayText(m_height);
    m_sizeOnlyLabel->setText(m_sizeOnlyText.isEmpty() ? text : m_sizeOnlyText + QLatin1Char(' ') + text);
}
