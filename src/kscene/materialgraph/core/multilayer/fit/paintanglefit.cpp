/*
 * Fits A exp(-B x) + C to nine measured values, three channels at three geometries, and evaluates
 * or exports the result. Both modes begin with fitPerChannel; the shared mode then refines its
 * result in one joint fit. The parameters array links all steps: B holds the shared decay, BX, BY
 * and BZ the decays of the channels. Evaluation and export must be asked for the mode that was
 * fitted: after fitPerChannel alone on a new object B is still 0, so the shared form gives A + C
 * at every x.
 */
#include "kscene/materialgraph/core/multilayer/fit/paintanglefit.h"

#include <cmath>

namespace vyr {

namespace {

constexpr int kIterations = 1000;
constexpr int kGeometries = 3;

// p = (A, B, C); data: the coordinates.
void channelModel(const double *p, double *values, int, int n, void *data)
{
    const double *x = static_cast<const double *>(data);
    for (int i = 0; i < n; ++i)
        values[i] = p[0] * std::exp(-p[1] * x[i]) + p[2];
}

// p = (A_X, B, C_X, A_Y, C_Y, A_Z, C_Z); values in groups of three by channel.
void jointModel(const double *p, double *values, int, int n, void *data)
{
    const double *x = static_cast<const double *>(data);
    const double a[3] = {p[0], p[3], p[5]};
    const double c[3] = {p[2], p[4], p[6]};
    for (int i = 0; i < n; ++i) {
        // The values lie in threes by channel: i = 5 gives channel 5 / 3 = 1, so it uses A_Y =
        // p[3] and C_Y = p[4], with p[1] as the common decay.
        const int channel = i / kGeometries;
        values[i] = a[channel] * std::exp(-p[1] * x[i]) + c[channel];
    }
}

// Row c tells where channel c keeps A, B and C. The columns follow the order of channelModel's p,
// so a fitted p[i] goes to column i.
constexpr PaintAngleFit::Parameter kChannel[3][3] = {
    {PaintAngleFit::AX, PaintAngleFit::BX, PaintAngleFit::CX},
    {PaintAngleFit::AY, PaintAngleFit::BY, PaintAngleFit::CY},
    {PaintAngleFit::AZ, PaintAngleFit::BZ, PaintAngleFit::CZ},
};

} // namespace

PaintAngleFit::PaintAngleFit() = default;

PaintAngleFit::PaintAngleFit(const double values[9])
{
    // The fit runs during construction with the default settings; changed settings count only once
    // a fit method is called again.
    fitSharedDecay(values);
}

PaintAngleFit::PaintAngleFit(const double values[9], bool perChannelDecay)
{
    if (perChannelDecay)
        fitPerChannel(values);
    else
        fitSharedDecay(values);
}

void PaintAngleFit::fitPerChannel(const double values[9])
{
    const std::vector<double> options = {settings.tau, 1e-15, 1e-15, 1e-20, settings.delta};
    double coordinates[kGeometries] = {settings.coordinates[0], settings.coordinates[1], settings.coordinates[2]};
    for (int c = 0; c < 3; ++c) {
        // The input runs by geometry, so channel 1 (Y) takes values[1], values[4] and values[7].
        const double measured[kGeometries] = {values[c], values[3 + c], values[6 + c]};
        // With decay 10 the exponential at Flop is exp(-5.5956), about 0.004, which makes the Flop
        // value a close first guess for C.
        double p[3] = {measured[0], settings.initialDecay, measured[2]};
        std::vector<double> info(size_t(settings.infoCount));
        std::vector<double> work;
        std::vector<double> covariance(9);
        fitLevenbergMarquardt(settings, channelModel, p, measured, 3, kGeometries, kIterations, options, info, work,
                              covariance, coordinates);
        for (int i = 0; i < 3; ++i)
            parameters[kChannel[c][i]] = p[i];
    }
}

void PaintAngleFit::fitSharedDecay(const double values[9])
{
    // Supplies the starting point of the joint fit: A and C of each channel and, through BX, the
    // first guess for the common decay.
    fitPerChannel(values);
    const std::vector<double> options = {0.001, 1e-60, 1e-60, 1e-80, 1e-6};
    double coordinates[9];
    double measured[9];
    for (int c = 0; c < 3; ++c)
        for (int g = 0; g < kGeometries; ++g) {
            coordinates[c * kGeometries + g] = settings.coordinates[g];
            // Regroups from geometry to channel order, as jointModel expects: c = 1, g = 2 puts
            // values[7] into slot 5.
            measured[c * kGeometries + g] = values[g * 3 + c];
        }
    double p[7] = {parameters[AX], parameters[BX], parameters[CX], parameters[AY],
                   parameters[CY], parameters[AZ], parameters[CZ]};
    std::vector<double> info(size_t(settings.infoCount));
    std::vector<double> work;
    std::vector<double> covariance(49);
    fitLevenbergMarquardt(settings, jointModel, p, measured, 7, 9, kIterations, options, info, work, covariance,
                          coordinates);
    parameters[AX] = p[0];
    parameters[B] = p[1];
    parameters[BX] = p[1];
    parameters[CX] = p[2];
    parameters[AY] = p[3];
    parameters[CY] = p[4];
    parameters[AZ] = p[5];
    parameters[CZ] = p[6];
}

std::array<double, 3> PaintAngleFit::evaluateChannels(double x, bool perChannelDecay, double scale) const
{
    std::array<double, 3> out{};
    for (int c = 0; c < 3; ++c) {
        const double decay = perChannelDecay ? parameters[kChannel[c][1]] : parameters[B];
        out[size_t(c)] = scale * (parameters[kChannel[c][0]] * std::exp(-decay * x) + parameters[kChannel[c][2]]);
    }
    return out;
}

std::vector<double> PaintAngleFit::exportParameters(bool perChannelDecay) const
{
    if (perChannelDecay)
        return {parameters[AX], parameters[BX], parameters[CX], parameters[AY], parameters[BY],
                parameters[CY], parameters[AZ], parameters[BZ], parameters[CZ]};
    return {parameters[AX], parameters[B], parameters[CX], parameters[AY], parameters[CY], parameters[AZ],
            parameters[CZ]};
}

} // namespace vyr
