// The timing of an animation: start time, duration and end time in
// seconds, and the easing curve. Editing the end changes the duration. The
// signals follow the user's edits only (the bool is true for a finished
// edit); setTimes() and setEase() show values without them.
#pragma once

#include <QtWidgets/QWidget>

#include "vyrcore/ktime.h"

class KComboBox;
class QLineEdit;

class KAnimationTimeEdit : public QWidget {
    Q_OBJECT
public:
    // `showEase`: the easing combo; `showEnd`: the end time field.
    KAnimationTimeEdit(bool showEase, bool showEnd, QWidget *parent = nullptr);

    // Not-a-number leaves the field empty.
    void setTimes(double start, double duration);
    void setEase(KEase::Kind kind);
    KTime startTime() const { return KTime(m_start); }
    KTime duration() const { return KTime(m_duration); }
    KTime endTime() const { return KTime(m_start + m_duration); }
    KEase::Kind ease() const { return m_ease; }

    QLineEdit *startField() const { return m_startField; }
    QLineEdit *durationField() const { return m_durationField; }
    QLineEdit *endField() const { return m_endField; }
    KComboBox *easeCombo() const { return m_easeCombo; }

signals:
    void startTimeChanged(KTime time, bool final);
    void durationChanged(KTime time, bool final);
    void endTimeChanged(KTime time, bool final);
    void easeChanged(KEase::Kind kind);

private:
    QLineEdit *addField(const QString &label, int row);
    void fieldFinished(QLineEdit *field);
    void showTimes();

    double m_start = 0.0;
    double m_duration = 1.0;
    KEase::Kind m_ease = KEase::Linear;
    QLineEdit *m_startField;
    QLineEdit *m_durationField;
    QLineEdit *m_endField;
    KComboBox *m_easeCombo = nullptr;
};
