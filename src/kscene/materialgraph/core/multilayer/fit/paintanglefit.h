// The paint's colour over the viewing geometry: per channel c of X, Y, Z,
// value(x) = A_c exp(-B x) + C_c, fitted to the values at the three
// geometries Near Spec, Face and Flop, each channel with its own decay or
// all three sharing one.
#pragma once

#include <array>
#include <vector>

#include "kscene/materialgraph/core/multilayer/fit/levenbergmarquardt.h"

namespace vyr {

class PaintAngleFit {
public:
    // Parameters in the order A_X, shared B, B_X, C_X, A_Y, B_Y, C_Y, A_Z, B_Z, C_Z.
    enum Parameter { AX, B, BX, CX, AY, BY, CY, AZ, BZ, CZ, ParameterCount };

    // All parameters 0.
    PaintAngleFit();
    // Values by geometry: X, Y, Z at Near Spec, then at Face, then at Flop.
    explicit PaintAngleFit(const double values[9]);
    PaintAngleFit(const double values[9], bool perChannelDecay);

    // Each channel on its own, from A = its Near Spec value, B = 10 and
    // C = its Flop value; the shared decay is not touched.
    void fitPerChannel(const double values[9]);
    // The channel fits, then one decay for all channels.
    void fitSharedDecay(const double values[9]);

    // scale * (A_c exp(-B x) + C_c) for each channel.
    std::array<double, 3> evaluateChannels(double x, bool perChannelDecay, double scale) const;
    // A_X, B_X, C_X, A_Y, B_Y, C_Y, A_Z, B_Z, C_Z, or with one decay
    // A_X, B, C_X, A_Y, C_Y, A_Z, C_Z.
    std::vector<double> exportParameters(bool perChannelDecay) const;

    FitSettings settings;
    double parameters[ParameterCount] = {};
};

} // namespace vyr
