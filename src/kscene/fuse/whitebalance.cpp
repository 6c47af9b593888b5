/*
 * Turns a white-balance slider value into a colour matrix in two steps: the value picks a colour
 * temperature, and the white of that temperature, compared with D65 in cone space, gives three
 * scale factors. These are wrapped in the conversions from linear RGB to cone space and back. The
 * constant tables are in column-vector form, while the matrices built from them act on row
 * vectors.
 */
#include "kscene/fuse/whitebalance.h"

#include "kscene/fuse/fuseop.h"
#include "rtapi/geometry/vyrmatrixops.h"
#include "vyrrender/shaders/vyrcolortemp.h"

namespace vyr::fuse {

namespace {

// Each table lists the rows of the textbook matrix (column-vector form).
struct Table {
    double rows[3][3];
};

constexpr Table kBradford = {{{0.8951, 0.2664, -0.1614}, {-0.7502, 1.7135, 0.0367}, {0.0389, -0.0685, 1.0296}}};
constexpr Table kBradfordInverse = {
    {{0.9869929, -0.1470543, 0.1599627}, {0.4323053, 0.5183603, 0.0492912}, {-0.0085287, 0.0400428, 0.9684867}}};
constexpr Table kRgbToXyz = {
    {{0.412453, 0.35758, 0.180423}, {0.212671, 0.71516, 0.072169}, {0.019334, 0.119193, 0.950227}}};
constexpr Table kXyzToRgb = {
    {{3.240479, -1.53715, -0.498535}, {-0.969256, 1.875992, 0.041556}, {0.055648, -0.204043, 1.057311}}};

// Cone response of the D65 white (0.95047, 1, 1.08883).
constexpr double kD65Cone[3] = {0.94142854, 1.04041747, 1.08953265};

// The table's rows become the columns: the transpose, which is the same map
// for row vectors.
vyrMatrix rowVectorForm(const Table &t)
{
    // Entry 0.35758 of kRgbToXyz, at row 0 and column 1, ends up at row 1 and column 0.
    return vyr_matrix_from_columns({t.rows[0][0], t.rows[0][1], t.rows[0][2]},
                                   {t.rows[1][0], t.rows[1][1], t.rows[1][2]},
                                   {t.rows[2][0], t.rows[2][1], t.rows[2][2]});
}

struct Matrices {
    vyrMatrix bradford = rowVectorForm(kBradford);
    vyrMatrix bradfordInverse = rowVectorForm(kBradfordInverse);
    vyrMatrix rgbToXyz = rowVectorForm(kRgbToXyz);
    vyrMatrix xyzToRgb = rowVectorForm(kXyzToRgb);
};

const Matrices &matrices()
{
    // Built on the first call and shared afterwards; the language makes this initialisation
    // thread-safe.
    static const Matrices m;
    return m;
}

} // namespace

float whiteBalanceTemperature(float w)
{
    if (w < -1.0f)
        return 4000.0f;
    // Two straight lines meet at 6504 K: -0.5 gives 0.5 * 2504 + 4000 = 5252, and 0.5 gives 16748
    // + 6504 = 23252.
    if (w <= 0.0f)
        return (w + 1.0f) * 2504.0f + 4000.0f;
    if (w <= 1.0f)
        return w * 33496.0f + 6504.0f;
    return 40000.0f;
}

vyrMatrix whiteBalanceMatrix(float w)
{
    float xyz[3];
    vyr_temperature_to_xyz(whiteBalanceTemperature(w), xyz);
    // Divided by Y, so that only the tint of the white counts and not its brightness.
    const double white[3] = {double(xyz[0] / xyz[1]), 1.0, double(xyz[2] / xyz[1])};
    double ratio[3];
    for (int i = 0; i < 3; ++i) {
        double cone = 0.0;
        for (int k = 0; k < 3; ++k)
            cone += kBradford.rows[i][k] * white[k];
        // Above 1 where this white excites the cone more than D65 does. Neutral input therefore
        // comes out with the tint of the chosen temperature.
        ratio[i] = cone / kD65Cone[i];
    }
    vyrMatrix scale(1.0);
    scale.scale(ratio[0], ratio[1], ratio[2]);
    // Row vectors compose left to right: the first map stands first.
    const Matrices &m = matrices();
    const vyrMatrix adapt = (m.bradford * scale) * m.bradfordInverse;
    return (m.rgbToXyz * adapt) * m.xyzToRgb;
}

void ColorTransform::setWhiteBalance(float w)
{
    const vyrMatrix m = whiteBalanceMatrix(w);
    // Replaces the whole matrix; earlier transforms are not accumulated.
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
            matrix[r][c] = m.at(r, c);
}

} // namespace vyr::fuse
