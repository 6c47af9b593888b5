/*
 * Builds a grid of time fields with an optional easing combo and keeps the timing as start and
 * duration; the end is derived as their sum. setTimes() stores a pair and showTimes() rewrites the
 * three fields, while a finished edit goes through fieldFinished(), which parses the text and
 * changes one of the two numbers. Signals leave after the new state is stored, so a slot that asks
 * the widget gets the new values.
 */
#include "vyrwidgets/editors/kanimationtimeedit.h"

#include <cmath>

#include <QtCore/QCoreApplication>
#include <QtWidgets/QGridLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>

#include "vyrwidgets/basic/kwidgets.h"
#include "vyrwidgets/editors/knumbertext.h"

KAnimationTimeEdit::KAnimationTimeEdit(bool showEase, bool showEnd, QWidget *parent) : QWidget(parent)
{
    auto *grid = new QGridLayout(this);
    grid->setContentsMargins(0, 0, 0, 0);
    m_startField = addField(tr("Start Time"), 0);
    m_durationField = addField(tr("Duration"), 1);
    m_endField = addField(tr("End Time"), 2);
    // The end field is made even when it stays hidden, because showTimes() writes to it without a
    // check.
    if (!showEnd) {
        m_endField->hide();
        grid->itemAtPosition(2, 0)->widget()->hide();
    }
    if (showEase) {
        m_easeCombo = new KComboBox(this);
        for (int k = 0; k < KEase::KindCount; ++k)
            m_easeCombo->addItem(QCoreApplication::translate("KEase", KEase::label(KEase::Kind(k))), k);
        grid->addWidget(new QLabel(tr("Ease"), this), 3, 0);
        grid->addWidget(m_easeCombo, 3, 1);
        // activated() comes from the user's choice, not from setCurrentIndex(), so setEase() stays
        // silent. It also comes when the current entry is picked again, hence the comparison.
        connect(m_easeCombo, QOverload<int>::of(&QComboBox::activated), this, [this](int index) {
            const KEase::Kind kind = KEase::fromInt(m_easeCombo->itemData(index).toInt());
            if (kind == m_ease)
                return;
            m_ease = kind;
            emit easeChanged(kind);
        });
    }
    showTimes();
}

QLineEdit *KAnimationTimeEdit::addField(const QString &label, int row)
{
    // The cast relies on the constructor having installed the grid before it adds the first field.
    auto *grid = static_cast<QGridLayout *>(layout());
    grid->addWidget(new QLabel(label, this), row, 0);
    auto *field = new QLineEdit(this);
    field->setAlignment(Qt::AlignRight);
    grid->addWidget(field, row, 1);
    connect(field, &QLineEdit::editingFinished, this, [this, field] { fieldFinished(field); });
    return field;
}

void KAnimationTimeEdit::setTimes(double start, double duration)
{
    m_start = start;
    m_duration = duration;
    showTimes();
}

void KAnimationTimeEdit::setEase(KEase::Kind kind)
{
    m_ease = KEase::fromInt(kind);
    // Without a combo the kind is still stored, and ease() returns it.
    if (m_easeCombo)
        m_easeCombo->setCurrentIndex(m_easeCombo->findData(int(m_ease)));
}

void KAnimationTimeEdit::showTimes()
{
    auto text = [](double v) { return std::isnan(v) ? QString() : KTime(v).toText(); };
    m_startField->setText(text(m_start));
    m_durationField->setText(text(m_duration));
    // Not-a-number in either part carries into the sum and empties the end field too.
    m_endField->setText(text(m_start + m_duration));
}

void KAnimationTimeEdit::fieldFinished(QLineEdit *field)
{
    // editingFinished also comes when focus leaves an untouched field. setText() clears the
    // modified mark, so just typed text gets past here.
    if (!field->isModified())
        return;
    field->setModified(false);
    KTime typed;
    if (!KTime::fromText(field->text(), typed)) {
        showTimes();
        return;
    }
    const double v = typed.seconds();
    // With start 2 and duration 3, a typed end of 7 makes the duration 5, and a typed start of 4
    // keeps the duration and moves the end to 7. An end before the start or a negative duration
    // falls to the last branch, which puts the old text back.
    if (field == m_startField && v != m_start) {
        m_start = v;
        showTimes();
        emit startTimeChanged(startTime(), true);
    } else if (field == m_durationField && v >= 0.0 && v != m_duration) {
        m_duration = v;
        showTimes();
        emit durationChanged(duration(), true);
    } else if (field == m_endField && v >= m_start && v != m_start + m_duration) {
        m_duration = v - m_start;
        showTimes();
        emit endTimeChanged(endTime(), true);
    } else {
        showTimes();
    }
}
