// A colour gradient as the gradient editors hold it: colour stops and alpha
// stops, each at a location, colour stops with a slope in and out.
#pragma once

#include <vector>

#include <QtGui/QColor>

class KGradient {
public:
    struct Stop {
        double location = 0;
        QColor color;
        double slopeIn = 0;
        double slopeOut = 0;
        // An alpha stop carries opacity only.
        bool alpha = false;
    };

    void clearStops() { m_stops.clear(); }
    // The index of the new stop.
    int addColorStop(double location, const QColor &color)
    {
        m_stops.push_back(Stop{location, color, 0, 0, false});
        return int(m_stops.size()) - 1;
    }
    int addAlphaStop(double location, double alpha)
    {
        QColor c;
        c.setAlphaF(alpha);
        m_stops.push_back(Stop{location, c, 0, 0, true});
        return int(m_stops.size()) - 1;
    }
    void setSlopes(int index, double in, double out)
    {
        m_stops[size_t(index)].slopeIn = in;
        m_stops[size_t(index)].slopeOut = out;
    }
    const std::vector<Stop> &stops() const { return m_stops; }
    int colorStopCount() const
    {
        int n = 0;
        for (const Stop &s : m_stops)
            n += s.alpha ? 0 : 1;
        return n;
    }

private:
    std::vector<Stop> m_stops;
};
