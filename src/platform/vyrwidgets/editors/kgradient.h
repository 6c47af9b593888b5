// A colour gradient as the gradient editors hold it: colour stops and alpha
// stops, each at a location, colour stops with a slope in and out and a
// gain. Stops keep the order in which they were added. As an editing model
// it reports every change made through it (gradientChanged) and which stop
// the editors have selected; a copy takes the stops only.
#pragma once

#include <functional>
#include <vector>

#include <QtCore/QObject>
#include <QtCore/QPointer>
#include <QtGui/QColor>

#include "vyrcore/kcolor.h"

class KGradient;

// A handle on one stop of a gradient; it stays bound to the stop while the
// stop and the gradient exist, and converts to false after.
class KGradientStop {
public:
    KGradientStop() = default;
    KGradientStop(KGradient *gradient, quint64 id) : m_gradient(gradient), m_id(id) {}

    explicit operator bool() const;
    bool operator==(const KGradientStop &o) const { return m_gradient == o.m_gradient && m_id == o.m_id; }
    bool operator!=(const KGradientStop &o) const { return !(*this == o); }

    KGradient *gradient() const { return m_gradient; }
    quint64 id() const { return m_id; }
    bool isAlpha() const;
    double location() const;
    double slopeIn() const;
    double slopeOut() const;
    KColor color() const;
    float gain() const;
    double alpha() const;

    // Each reports the change through the gradient; clamped into [0, 1].
    void setLocation(double location);
    void setSlopeIn(double slope);
    void setSlopeOut(double slope);
    void setColor(const KColor &color);
    void setGain(float gain);
    void setAlpha(double alpha);

    // The stop's place on a scale running from lo to hi (a fade's seconds, a
    // gradient's units). An empty scale has no place between its ends: only a
    // value past one of them moves the stop.
    double locationOn(double lo, double hi) const { return location() * (hi - lo) + lo; }
    void setLocationOn(double value, double lo, double hi);

private:
    QPointer<KGradient> m_gradient;
    quint64 m_id = 0;
};

class KGradient : public QObject {
    Q_OBJECT
public:
    // What the editors offer: alpha stops, and the colour stops' gain.
    enum Feature { AlphaStops = 1, StopGain = 2 };

    struct Stop {
        double location = 0;
        QColor color;
        double slopeIn = 0;
        double slopeOut = 0;
        // An alpha stop carries opacity only.
        bool alpha = false;
        // The colour in linear floats, which may exceed the display's range.
        vyrColor rgb;
        float gain = 1;
        quint64 id = 0;
    };
    using const_iterator = std::vector<Stop>::const_iterator;

    explicit KGradient(int features = StopGain, QObject *parent = nullptr);
    KGradient(const KGradient &other);
    KGradient &operator=(const KGradient &other);

    int features() const { return m_features; }

    void clearStops();
    // The index of the new stop.
    int addColorStop(double location, const QColor &color);
    int addAlphaStop(double location, double alpha);
    KGradientStop addColorStop(double location, const KColor &color, float gain);
    KGradientStop addAlphaStopHandle(double location, double alpha);
    void setSlopes(int index, double in, double out);
    // False for a stop of another gradient or one that is gone.
    bool removeStop(const KGradientStop &stop);

    const std::vector<Stop> &stops() const { return m_stops; }
    const_iterator begin() const { return m_stops.begin(); }
    const_iterator end() const { return m_stops.end(); }
    int colorStopCount() const;
    KGradientStop stopAt(int index) const;
    const Stop *find(quint64 id) const;

    // The colour at a location, linear between the colour stops around it.
    vyrColor colorAt(double location) const;

    KGradientStop selected() const { return m_selected; }
    void setSelected(const KGradientStop &stop);

    // Used by KGradientStop; reports the change.
    void editStop(quint64 id, const std::function<void(Stop &)> &edit);

signals:
    void gradientChanged();
    void selectionChanged(KGradientStop stop);

private:
    Stop &append(Stop stop);

    int m_features;
    std::vector<Stop> m_stops;
    quint64 m_nextId = 1;
    KGradientStop m_selected;
};

Q_DECLARE_METATYPE(KGradientStop)
