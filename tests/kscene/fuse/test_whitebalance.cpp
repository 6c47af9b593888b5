// The black-body colour and the white-balance matrix, against values and
// maths written out here in double precision.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstring>

#include "kscene/fuse/fuseop.h"
#include "kscene/fuse/whitebalance.h"
#include "vyrrender/shaders/vyrcolortemp.h"

using namespace vyr::fuse;

namespace {

using M3 = std::array<std::array<double, 3>, 3>;

M3 mul(const M3 &a, const M3 &b)
{
    // The braces zero the sums, which the loop only adds to.
    M3 r{};
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            for (int k = 0; k < 3; ++k)
                r[i][j] += a[i][k] * b[k][j];
    return r;
}

// Column-vector form: XYZ->RGB * Bradford^-1 * diag(r) * Bradford * RGB->XYZ.
M3 expectedMap(double kelvin)
{
    const M3 bradford{{{0.8951, 0.2664, -0.1614}, {-0.7502, 1.7135, 0.0367}, {0.0389, -0.0685, 1.0296}}};
    // The inverse is written out to seven decimals, not computed from the matrix above.
    const M3 inverse{{{0.9869929, -0.1470543, 0.1599627}, {0.4323053, 0.5183603, 0.0492912},
                      {-0.0085287, 0.0400428, 0.9684867}}};
    const M3 toXyz{{{0.412453, 0.35758, 0.180423}, {0.212671, 0.71516, 0.072169}, {0.019334, 0.119193, 0.950227}}};
    const M3 toRgb{{{3.240479, -1.53715, -0.498535}, {-0.969256, 1.875992, 0.041556}, {0.055648, -0.204043, 1.057311}}};
    float xyz[3];
    // The black-body colour comes from the function under test elsewhere in this file, so only the
    // matrix maths is independent. EXPECT is used because ASSERT cannot return from a function
    // with a result.
    EXPECT_TRUE(vyr_temperature_to_xyz(float(kelvin), xyz));
    // Dividing by Y leaves only the colour of the white; its brightness must not scale the matrix.
    const double white[3] = {xyz[0] / xyz[1], 1.0, xyz[2] / xyz[1]};
    const double d65[3] = {0.95047, 1.0, 1.08883};
    M3 scale{};
    for (int i = 0; i < 3; ++i) {
        double c = 0, c65 = 0;
        for (int k = 0; k < 3; ++k) {
            c += bradford[i][k] * white[k];
            c65 += bradford[i][k] * d65[k];
        }
        // Each cone response is scaled by the white's share of D65's. A white equal to D65 would
        // give three ones, and so nearly the identity.
        scale[i][i] = c / c65;
    }
    return mul(toRgb, mul(inverse, mul(scale, mul(bradford, toXyz))));
}

} // namespace

TEST(ColourTemperature, ChromaticitiesLieOnThePlanckianLocus)
{
    const struct {
        float kelvin;
        double x, y, tolerance;
    } cases[] = {
        {2856.0f, 0.4476, 0.4074, 2e-3},  // illuminant A
        {4000.0f, 0.3805, 0.3768, 1.5e-3},
        {6504.0f, 0.3135, 0.3236, 1e-3},
        {10000.0f, 0.2807, 0.2884, 1.5e-3},
    };
    for (const auto &c : cases) {
        float xyz[3];
        ASSERT_TRUE(vyr_temperature_to_xyz(c.kelvin, xyz));
        EXPECT_FLOAT_EQ(xyz[1], 1.0f);
        // Dividing by X + Y + Z gives the chromaticity, which does not depend on brightness.
        const double sum = double(xyz[0]) + xyz[1] + xyz[2];
        EXPECT_NEAR(xyz[0] / sum, c.x, c.tolerance) << c.kelvin;
        EXPECT_NEAR(xyz[1] / sum, c.y, c.tolerance) << c.kelvin;
    }
    float xyz[3];
    EXPECT_FALSE(vyr_temperature_to_xyz(0.0f, xyz));
    // NaN needs its own case, since a plain test for kelvin <= 0 is false for it.
    EXPECT_FALSE(vyr_temperature_to_xyz(NAN, xyz));
}

TEST(WhiteBalance, SliderMapsToTemperatures)
{
    EXPECT_EQ(whiteBalanceTemperature(-1.0f), 4000.0f);
    EXPECT_EQ(whiteBalanceTemperature(0.0f), 6504.0f);
    EXPECT_EQ(whiteBalanceTemperature(1.0f), 40000.0f);
    // Beyond -1 and 1 the slider sticks to its end temperatures.
    EXPECT_EQ(whiteBalanceTemperature(-5.0f), 4000.0f);
    EXPECT_EQ(whiteBalanceTemperature(3.0f), 40000.0f);
    // The lower half is linear: 4000 + 0.5 * (6504 - 4000) = 5252.
    EXPECT_FLOAT_EQ(whiteBalanceTemperature(-0.5f), 5252.0f);
}

TEST(WhiteBalance, MatrixMapsColoursAsTheAdaptationDoes)
{
    for (float w : {-1.0f, -0.4f, 0.3f, 1.0f}) {
        ColorTransform op(nullptr);
        op.setWhiteBalance(w);
        const M3 expected = expectedMap(whiteBalanceTemperature(w));
        // The record maps a row vector: out.c = sum_i in.i * matrix[i][c].
        for (int c = 0; c < 3; ++c)
            for (int i = 0; i < 3; ++i)
                EXPECT_NEAR(op.matrix[i][c], expected[c][i], 1e-7) << "w " << w;
        // Row 3 is what alpha adds to the colours and column 3 what the colours add to alpha; both
        // stay zero, so alpha passes through unchanged.
        for (int k = 0; k < 3; ++k) {
            EXPECT_EQ(op.matrix[3][k], 0.0);
            EXPECT_EQ(op.matrix[k][3], 0.0);
        }
        EXPECT_EQ(op.matrix[3][3], 1.0);
    }
    ColorTransform outside(nullptr), edge(nullptr);
    outside.setWhiteBalance(7.0f);
    edge.setWhiteBalance(1.0f);
    // The bytes are compared, so a slider value of 7 must give exactly the matrix of 1, not just a
    // close one.
    EXPECT_EQ(std::memcmp(outside.matrix, edge.matrix, sizeof edge.matrix), 0);
}

TEST(WhiteBalance, D65TemperatureIsNearlyTheIdentity)
{
    ColorTransform op(nullptr);
    op.setWhiteBalance(0.0f);
    // D65 lies slightly off the black-body curve: that distance is all.
    for (int i = 0; i < 3; ++i)
        for (int c = 0; c < 3; ++c)
            EXPECT_NEAR(op.matrix[i][c], i == c ? 1.0 : 0.0, 0.05);
    // A warm white turns white towards red.
    ColorTransform warm(nullptr);
    warm.setWhiteBalance(-1.0f);
    // White is the row vector (1, 1, 1), so each output channel is the sum of one column: column 0
    // is red, column 2 blue.
    const double red = warm.matrix[0][0] + warm.matrix[1][0] + warm.matrix[2][0];
    const double blue = warm.matrix[0][2] + warm.matrix[1][2] + warm.matrix[2][2];
    EXPECT_GT(red, blue);
}
