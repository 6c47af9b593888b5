// The damped least-squares fitter, its LU solver and the paint's angle fit.
#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <vector>

#include "kscene/materialgraph/core/multilayer/fit/levenbergmarquardt.h"
#include "kscene/materialgraph/core/multilayer/fit/paintanglefit.h"

namespace {

// One default-constructed set of settings serves the whole file: the fitter receives it, and its
// three coordinates are the abscissae that Channel and paintValues sample, so data and fit agree
// on where the values lie.
const vyr::FitSettings kSettings;

// Model callback in the form the fitter calls: data carries the abscissae and must hold at least n
// doubles. The parameter count is ignored because the curve needs exactly three, p[0] * exp(-p[1]
// * x) + p[2].
void exponential(const double *p, double *values, int, int n, void *data)
{
    const double *x = static_cast<const double *>(data);
    for (int i = 0; i < n; ++i)
        values[i] = p[0] * std::exp(-p[1] * x[i]) + p[2];
}

struct Channel {
    // Initialised before the constructor body runs, so the body can already evaluate the curve at
    // these points. The array is not const because the fitter takes it as a plain data pointer.
    double x[3] = {kSettings.coordinates[0], kSettings.coordinates[1], kSettings.coordinates[2]};
    double values[3];

    Channel(double a, double b, double c)
    {
        for (int i = 0; i < 3; ++i)
            values[i] = a * std::exp(-b * x[i]) + c;
    }
};

struct Fit {
    int result;
    double p[3];
    // The tests read entry 0 as the error at the start, 1 as the final error, 5 as the iterations,
    // 6 as the reason for stopping, 7 as the model evaluations and 8 as the Jacobians.
    std::vector<double> info = std::vector<double>(9);
    std::vector<double> covariance = std::vector<double>(9);
};

// Starts every channel the same way: amplitude from the first value, decay 10 and offset from the
// last value. The start is deliberately not the solution, so a decay of 5 has to be found by
// iterating.
Fit fit(Channel &channel, std::vector<double> options, int itmax = 1000)
{
    Fit f;
    f.p[0] = channel.values[0];
    f.p[1] = 10.0;
    f.p[2] = channel.values[2];
    // Passed in empty; the fitter sizes its own work space.
    std::vector<double> work;
    f.result = vyr::fitLevenbergMarquardt(kSettings, exponential, f.p, channel.values, 3, 3, itmax, options, f.info,
                                          work, f.covariance, channel.x);
    return f;
}

// The sign of the last entry selects the difference scheme for the Jacobian: positive gives
// forward differences, negative central ones. The fourth entry, 1e-20, is the error below which
// the fit may stop, which is the bound the tests compare against.
const std::vector<double> kChannelOptions = {0.001, 1e-15, 1e-15, 1e-20, 1e-6};

TEST(LevenbergMarquardt, ExactDataEndsOnASmallError)
{
    // Three exact values and three unknowns: the curve can pass through all of them, so the error
    // can fall to rounding level and the stop must come from the error, not from the step size or
    // the iteration limit.
    Channel channel(2.0, 5.0, 0.3);
    const Fit f = fit(channel, kChannelOptions);
    EXPECT_EQ(f.result, 1);
    EXPECT_EQ(f.info[6], vyr::SmallError);
    EXPECT_LT(f.info[1], 1e-20);
    EXPECT_GT(f.info[0], f.info[1]);
    EXPECT_LT(f.info[5], 1000);
    EXPECT_NEAR(f.p[0], 2.0, 1e-6);
    EXPECT_NEAR(f.p[1], 5.0, 1e-6);
    EXPECT_NEAR(f.p[2], 0.3, 1e-6);
    // n = m: nothing is left over for the covariance.
    for (double c : f.covariance)
        EXPECT_EQ(c, 0.0);
}

TEST(LevenbergMarquardt, StopsAndCounts)
{
    Channel channel(2.0, 5.0, 0.3);
    // With no iteration allowed only the start is evaluated, which gives one evaluation and leaves
    // the decay at its initial 10.
    const Fit none = fit(channel, kChannelOptions, 0);
    EXPECT_EQ(none.info[6], vyr::IterationLimit);
    EXPECT_EQ(none.info[3], 3.4028234663852886e38);
    EXPECT_EQ(none.p[1], 10.0);
    EXPECT_EQ(none.info[7], 1);

    // One iteration: the start, one Jacobian (m or 2m evaluations), one step.
    const Fit forward = fit(channel, kChannelOptions, 1);
    EXPECT_EQ(forward.info[7], 1 + 3 + 1);
    EXPECT_EQ(forward.info[8], 1);
    // Central differences evaluate the model on both sides of each parameter, so three parameters
    // cost 6 evaluations and the total is 8 instead of 5.
    const Fit central = fit(channel, {0.001, 1e-15, 1e-15, 1e-20, -1e-6}, 1);
    EXPECT_EQ(central.info[7], 1 + 6 + 1);

    // Empty options: thresholds of 1e-17.
    const Fit defaults = fit(channel, {});
    // Either reason is accepted, since rounding decides which of two equally tiny thresholds is
    // met first.
    EXPECT_TRUE(defaults.info[6] == vyr::SmallError || defaults.info[6] == vyr::SmallStep) << defaults.info[6];
    EXPECT_LT(defaults.info[1], 1e-17);

    // Equal values: met by A = 0 or a large decay.
    Channel flat(0.0, 0.0, 0.7);
    // The fit starts at amplitude 0.7, decay 10 and offset 0.7, so it is off by 0.7 * exp(-10 x)
    // at each point. Many parameter sets describe a constant, hence only the error or the stop
    // reason is checked and not the parameters.
    const Fit level = fit(flat, kChannelOptions);
    EXPECT_TRUE(level.info[1] < 1e-20 || level.info[6] == vyr::SmallStep) << level.info[6];
}

TEST(LevenbergMarquardt, FewerValuesThanParametersChangeNothing)
{
    Channel channel(2.0, 5.0, 0.3);
    double p[3] = {1, 2, 3};
    // The -7 is a marker: if the refusal wrote anything to info, the comparison at the end would
    // show it.
    std::vector<double> info(9, -7.0), work, covariance;
    // Three parameters against two values is underdetermined; the fitter returns -1 before it
    // touches the parameters.
    EXPECT_EQ(vyr::fitLevenbergMarquardt(kSettings, exponential, p, channel.values, 3, 2, 100, {}, info, work,
                                         covariance, channel.x),
              -1);
    EXPECT_EQ(p[0], 1);
    EXPECT_EQ(p[2], 3);
    EXPECT_EQ(info, std::vector<double>(9, -7.0));
}

TEST(LevenbergMarquardt, OverdeterminedFitHasACovariance)
{
    double x[12];
    double values[12];
    // The seed makes the run repeatable, but the standard leaves the algorithm of
    // normal_distribution to the library, so the noise can differ between platforms. The
    // tolerances below are wide enough to allow for that.
    std::mt19937 random(3);
    std::normal_distribution<double> noise(0.0, 1e-3);
    for (int i = 0; i < 12; ++i) {
        // Twelve points from 0 to 0.55 for three parameters leave nine degrees of freedom, which
        // is what makes a covariance possible.
        x[i] = 0.05 * i;
        values[i] = 1.5 * std::exp(-4.0 * x[i]) + 0.2 + noise(random);
    }
    double p[3] = {1, 10, 0};
    std::vector<double> info(9), work, covariance(9);
    vyr::fitLevenbergMarquardt(kSettings, exponential, p, values, 3, 12, 1000, kChannelOptions, info, work,
                               covariance, x);
    EXPECT_NEAR(p[0], 1.5, 0.02);
    EXPECT_NEAR(p[1], 4.0, 0.2);
    // The diagonal holds the variances of the parameters, which must be positive once there is
    // residual noise.
    for (int i = 0; i < 3; ++i)
        EXPECT_GT(covariance[size_t(i * 3 + i)], 0.0);
    EXPECT_EQ(work.size(), size_t(vyr::lmWorkSize(3, 12)));
}

TEST(LuSolver, SolvesInvertsAndRefusesZeroRows)
{
    // Row-major, and const, so the solver has to work on a copy; the checks below multiply by the
    // same matrix again. The solution is x = (6, 15, -23): the last row gives 6 directly, and the
    // other two then give 15 and -23.
    const double a[9] = {2, 1, 1, 1, 3, 2, 1, 0, 0};
    const double b[3] = {4, 5, 6};
    double x[3];
    ASSERT_TRUE(vyr::solveLinearLu(a, b, x, 3));
    for (int i = 0; i < 3; ++i)
        EXPECT_NEAR(a[i * 3] * x[0] + a[i * 3 + 1] * x[1] + a[i * 3 + 2] * x[2], b[i], 1e-12);
    double inverse[9];
    ASSERT_TRUE(vyr::invertLu(a, inverse, 3));
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) {
            // The product of the matrix and its inverse must be the identity, element by element.
            double sum = 0;
            for (int k = 0; k < 3; ++k)
                sum += a[i * 3 + k] * inverse[k * 3 + j];
            EXPECT_NEAR(sum, i == j ? 1.0 : 0.0, 1e-12);
        }

    // A row of zeros has no usable pivot, so the matrix is refused. With size 2 only the first two
    // entries of b and x take part.
    const double zeroRow[4] = {1, 2, 0, 0};
    EXPECT_FALSE(vyr::solveLinearLu(zeroRow, b, x, 2));
    double covariance[4] = {9, 9, 9, 9};
    // Inversion fails for the same matrix, so the result is 0 and the caller's covariance keeps
    // its old contents.
    EXPECT_EQ(vyr::covarianceFromNormal(zeroRow, covariance, 1.0, 2, 5), 0);
    EXPECT_EQ(covariance[0], 9);

    // The second pivot vanishes in the elimination and is replaced.
    const double singular[4] = {1, 1, 1, 1};
    const double rhs[2] = {2, 2};
    ASSERT_TRUE(vyr::solveLinearLu(singular, rhs, x, 2));
    // x + y = 2 has infinitely many solutions, so only finiteness can be asked for, not a
    // particular answer.
    EXPECT_TRUE(std::isfinite(x[0]) && std::isfinite(x[1]));
}

TEST(NormalMatrix, BlockedEqualsDirect)
{
    // The Jacobian has n rows of m columns, so the normal matrix is m by m and each entry is a dot
    // product of two columns.
    const int n = 70, m = 40;
    std::vector<double> jac(size_t(n * m));
    std::mt19937 random(5);
    std::uniform_real_distribution<double> value(-1, 1);
    for (double &v : jac)
        v = value(random);
    std::vector<double> blocked(size_t(m * m));
    vyr::normalMatrixBlocked(jac.data(), blocked.data(), n, m);
    // Both triangles are compared, so a product that filled only one half would fail. The
    // tolerance is there because a different order of summation rounds differently.
    for (int i = 0; i < m; ++i)
        for (int j = 0; j < m; ++j) {
            double sum = 0;
            for (int r = 0; r < n; ++r)
                sum += jac[size_t(r * m + i)] * jac[size_t(r * m + j)];
            EXPECT_NEAR(blocked[size_t(i * m + j)], sum, 1e-12);
        }
}

// Values by geometry: X, Y, Z at Near Spec, then Face, then Flop.
std::vector<double> paintValues(const double a[3], const double b[3], const double c[3])
{
    std::vector<double> values(9);
    // The geometry is the outer index: Y at Face is entry 1 * 3 + 1 = 4.
    for (int g = 0; g < 3; ++g)
        for (int ch = 0; ch < 3; ++ch)
            values[size_t(g * 3 + ch)] = a[ch] * std::exp(-b[ch] * kSettings.coordinates[g]) + c[ch];
    return values;
}

TEST(PaintAngleFit, PerChannelReproducesTheValues)
{
    const double a[3] = {40, 35, 30}, b[3] = {6, 8, 12}, c[3] = {5, 6, 7};
    const std::vector<double> values = paintValues(a, b, c);
    // The second argument asks for a separate decay per channel, which data with decays 6, 8 and
    // 12 need to be met exactly.
    const vyr::PaintAngleFit fit(values.data(), true);
    for (int g = 0; g < 3; ++g) {
        const std::array<double, 3> xyz = fit.evaluateChannels(kSettings.coordinates[g], true, 1.0);
        for (int ch = 0; ch < 3; ++ch)
            EXPECT_NEAR(xyz[size_t(ch)], values[size_t(g * 3 + ch)], 1e-8);
    }
    // Nine values, as amplitude, decay and offset for each channel in turn, so the decays sit at
    // 1, 4 and 7.
    const std::vector<double> exported = fit.exportParameters(true);
    ASSERT_EQ(exported.size(), 9u);
    EXPECT_NEAR(exported[1], 6, 1e-6);
    EXPECT_NEAR(exported[4], 8, 1e-6);
    EXPECT_NEAR(exported[7], 12, 1e-6);
    // The shared decay is not used in this mode and stays zero.
    EXPECT_EQ(fit.parameters[vyr::PaintAngleFit::B], 0.0);
    const std::array<double, 3> atZero = fit.evaluateChannels(0, true, 1);
    // At coordinate 0 the exponential is 1, leaving amplitude plus offset.
    EXPECT_DOUBLE_EQ(atZero[0], exported[0] + exported[2]);
}

TEST(PaintAngleFit, SharedDecay)
{
    const double a[3] = {40, 35, 30}, b[3] = {9, 9, 9}, c[3] = {5, 6, 7};
    const std::vector<double> values = paintValues(a, b, c);
    const vyr::PaintAngleFit fit(values.data());
    EXPECT_NEAR(fit.parameters[vyr::PaintAngleFit::B], 9.0, 1e-6);
    // The shared decay is also copied into the channel slot, so code that reads the per-channel
    // value finds the same number.
    EXPECT_EQ(fit.parameters[vyr::PaintAngleFit::B], fit.parameters[vyr::PaintAngleFit::BX]);
    const std::vector<double> exported = fit.exportParameters(false);
    // Three amplitudes, one decay and three offsets make seven. The checks pin the ends of the
    // list: X amplitude first, Z offset last.
    ASSERT_EQ(exported.size(), 7u);
    EXPECT_NEAR(exported[0], 40, 1e-5);
    EXPECT_NEAR(exported[6], 7, 1e-5);
    for (int g = 0; g < 3; ++g) {
        // The last argument scales the whole result, offset included, so a factor of 2 doubles
        // each value.
        const std::array<double, 3> xyz = fit.evaluateChannels(kSettings.coordinates[g], false, 2.0);
        for (int ch = 0; ch < 3; ++ch)
            EXPECT_NEAR(xyz[size_t(ch)], 2.0 * values[size_t(g * 3 + ch)], 1e-6);
    }
    // Without data nothing is fitted and all parameters stay zero.
    const vyr::PaintAngleFit empty;
    for (double p : empty.parameters)
        EXPECT_EQ(p, 0.0);
}

} // namespace
