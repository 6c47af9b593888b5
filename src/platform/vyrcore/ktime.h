// A point or span of animation time in seconds, and the easing curves an
// animation runs its time through.
#pragma once

#include <QtCore/QMetaType>
#include <QtCore/QString>

class KTime {
public:
    KTime() = default;
    explicit KTime(double seconds) : m_seconds(seconds) {}

    double seconds() const { return m_seconds; }
    bool operator==(const KTime &o) const { return m_seconds == o.m_seconds; }
    bool operator!=(const KTime &o) const { return m_seconds != o.m_seconds; }
    KTime operator+(const KTime &o) const { return KTime(m_seconds + o.m_seconds); }
    KTime operator-(const KTime &o) const { return KTime(m_seconds - o.m_seconds); }
    // "1.25 s", read back by fromText; numbers without the locale.
    QString toText() const;
    // A number with or without " s"; false, leaving the time, otherwise.
    static bool fromText(const QString &text, KTime &out);

private:
    double m_seconds = 0.0;
};

class KEase {
public:
    // Stored as an int in the animation nodes' "ease_mode".
    enum Kind : int { Linear = 0, EaseIn = 1, EaseOut = 2, EaseInOut = 3, KindCount = 4 };

    // Untranslated, for the context "KEase".
    static const char *label(Kind kind);
    // Kinds outside the enumeration read as Linear.
    static Kind fromInt(int value);
    // The eased fraction of t in 0..1.
    static double apply(Kind kind, double t);
};

Q_DECLARE_METATYPE(KTime)
Q_DECLARE_METATYPE(KEase::Kind)
