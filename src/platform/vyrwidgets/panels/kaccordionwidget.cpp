/*
 * Shows or hides a content area under a painted header, and keeps the open state in the settings.
 * A press and release on the header become clicked(), which the accordion answers with setOpen();
 * that stores the state, turns the arrow, shows or hides the content and emits toggled(). The
 * header's flag is the only copy of the state, so calling setOpen() on the header alone turns the
 * arrow but leaves the content as it was.
 */
#include "vyrwidgets/panels/kaccordionwidget.h"

#include <QtGui/QMouseEvent>
#include <QtGui/QPainter>
#include <QtWidgets/QCheckBox>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QVBoxLayout>

#include "vyrcore/ksettings.h"

namespace {
constexpr int kHeaderHeight = 24;
constexpr int kIndent = 12;
} // namespace

KAccordionButton::KAccordionButton(const QString &title, bool bold, QWidget *parent)
    : QWidget(parent), m_title(title), m_bold(bold)
{
    setCursor(Qt::PointingHandCursor);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setAccessibleName(title);
}

void KAccordionButton::setOpen(bool open)
{
    if (open == m_open)
        return;
    m_open = open;
    update();
}

QCheckBox *KAccordionButton::addCustomCheckBox(const QString &text)
{
    if (m_check)
        return m_check;
    // The title is painted, not laid out, so the button has no layout until a check box needs one;
    // the stretch pushes the box to the right.
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 4, 0);
    row->addStretch(1);
    m_check = new QCheckBox(text, this);
    row->addWidget(m_check, 0, Qt::AlignRight | Qt::AlignVCenter);
    connect(m_check, &QCheckBox::toggled, this, &KAccordionButton::customChecked);
    return m_check;
}

void KAccordionButton::setCustomChecked(bool checked)
{
    if (!m_check)
        return;
    // Keeps customChecked() from reporting a change made by code. The earlier blocking state is
    // put back, so a block set by the caller outlasts this call.
    const bool blocked = m_check->blockSignals(true);
    m_check->setChecked(checked);
    m_check->blockSignals(blocked);
}

bool KAccordionButton::isCustomChecked() const { return m_check && m_check->isChecked(); }

QSize KAccordionButton::sizeHint() const { return QSize(160, kHeaderHeight); }

void KAccordionButton::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setPen(palette().color(QPalette::Mid));
    p.drawLine(0, height() - 1, width(), height() - 1);
    QFont f = font();
    f.setBold(m_bold);
    p.setFont(f);
    p.setPen(palette().color(isEnabled() ? QPalette::WindowText : QPalette::Mid));
    const QString arrow(QChar(m_open ? 0x25BE : 0x25B8));
    p.drawText(rect().adjusted(2, 0, 0, 0), Qt::AlignLeft | Qt::AlignVCenter, arrow + QLatin1Char(' ') + m_title);
}

void KAccordionButton::mousePressEvent(QMouseEvent *event)
{
    m_pressed = event->button() == Qt::LeftButton;
    event->accept();
}

void KAccordionButton::mouseReleaseEvent(QMouseEvent *event)
{
    // A release outside the header cancels the click, as on an ordinary push button.
    const bool click = m_pressed && event->button() == Qt::LeftButton && rect().contains(event->pos());
    m_pressed = false;
    event->accept();
    if (click)
        emit clicked();
}

KAccordionWidget::KAccordionWidget(const QString &title, const QString &settingsKey, bool defaultOpen,
                                   bool boldTitle, bool indented, QWidget *parent)
    : QWidget(parent), m_key(settingsKey)
{
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(2);
    m_button = new KAccordionButton(title, boldTitle, this);
    column->addWidget(m_button);
    m_content = new QWidget(this);
    m_layout = new QVBoxLayout(m_content);
    m_layout->setContentsMargins(indented ? kIndent : 0, 2, 0, 4);
    column->addWidget(m_content);
    // Without a key the settings are not read at all. The state is applied directly rather than
    // through setOpen(), so construction neither writes the key nor emits toggled().
    const bool open = m_key.isEmpty() ? defaultOpen : KSettings(QString()).value(m_key, defaultOpen).toBool();
    m_button->setOpen(open);
    m_content->setVisible(open);
    connect(m_button, &KAccordionButton::clicked, this, [this] { setOpen(!isOpen()); });
}

void KAccordionWidget::addWidget(QWidget *widget)
{
    if (widget)
        m_layout->addWidget(widget);
}

void KAccordionWidget::addLayout(QLayout *layout)
{
    if (layout)
        m_layout->addLayout(layout);
}

void KAccordionWidget::setEnableWidget(bool enabled) { m_content->setEnabled(enabled); }

bool KAccordionWidget::isOpen() const { return m_button->isOpen(); }

void KAccordionWidget::setOpen(bool open)
{
    // Stored before the test for a change, so setOpen(true) on a section that is already open by
    // default still writes its key.
    if (!m_key.isEmpty())
        KSettings(QString()).setValue(m_key, open);
    if (open == isOpen())
        return;
    m_button->setOpen(open);
    m_content->setVisible(open);
    emit toggled(open);
}
