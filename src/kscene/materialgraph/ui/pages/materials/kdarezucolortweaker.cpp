/*
 * Lets the user shift a paint's colour at three geometries and refits the three shader entries to
 * match. The constructor evaluates the entries' curve at each geometry and keeps the results as
 * Lab starting points. Each spin box change runs valueUpdated(), which adds the shifts to those
 * points, converts them to XYZ, fits new coefficients and writes them at once. Accepting therefore
 * only announces what is already written, while rejecting has to put the saved coefficients back.
 */
#include "kscene/materialgraph/ui/pages/materials/kdarezucolortweaker.h"

#include <cmath>

#include <QtWidgets/QBoxLayout>
#include <QtWidgets/QDialogButtonBox>
#include <QtWidgets/QDoubleSpinBox>
#include <QtWidgets/QLabel>

#include "kscene/materialgraph/core/graph/shadereditholder.h"
#include "kscene/materialgraph/core/multilayer/fit/paintanglefit.h"
#include "rtapi/materials/vyrrt_edit_records.h"

namespace vyrMaterialGraph {

namespace {

constexpr double kWhite[3] = {94.811, 100.0, 107.304};
constexpr double kEpsilon = 0.008856;
constexpr double kSlope = 7.787;
constexpr double kOffset = 16.0 / 116.0;

// The cube root is too steep near zero, so a straight line replaces it there. The pieces meet at
// kEpsilon, where both give about 0.2069.
double forward(double t) { return t > kEpsilon ? std::cbrt(t) : kSlope * t + kOffset; }

// The inverse of forward on both of its pieces.
double inverse(double f)
{
    const double cube = f * f * f;
    // The cube tells which piece f came from: f = 0.2 gives 0.008, below kEpsilon, so the line is
    // inverted and yields about 0.00797.
    return cube > kEpsilon ? cube : (f - kOffset) / kSlope;
}

} // namespace

vyrVector KDarezuColorTweaker::labOf(const vyrVector &xyz)
{
    const double fx = forward(xyz.x / kWhite[0]), fy = forward(xyz.y / kWhite[1]), fz = forward(xyz.z / kWhite[2]);
    // White gives fx = fy = fz = 1 and so (100, 0, 0); black gives 16 / 116 for each and so L* =
    // 0.
    return {116.0 * fy - 16.0, 500.0 * (fx - fy), 200.0 * (fy - fz)};
}

vyrVector KDarezuColorTweaker::xyzOf(const vyrVector &lab)
{
    const double fy = (lab.x + 16.0) / 116.0;
    return {kWhite[0] * inverse(fy + lab.y / 500.0), kWhite[1] * inverse(fy), kWhite[2] * inverse(fy - lab.z / 200.0)};
}

KDarezuColorTweaker::KDarezuColorTweaker(vyrShader_edit_parm *a, vyrShader_edit_parm *b, vyrShader_edit_parm *c,
                                         QWidget *parent)
    : QWidget(parent), m_entries{a, b, c}
{
    setWindowTitle(tr("Darezu Color Tweaker"));
    // Asks for a title bar without a close button, since closing that way would bypass accept()
    // and reject().
    setWindowFlags(Qt::Tool | Qt::WindowTitleHint | Qt::CustomizeWindowHint);
    for (int e = 0; e < 3; ++e) {
        // A missing entry counts as zero in the curve, and write() skips it later.
        const vyrColor v = m_entries[e] ? editvalue::getColor(*m_entries[e]) : vyrColor(0.f, 0.f, 0.f);
        for (int ch = 0; ch < 3; ++ch)
            m_initial[e][ch] = v[ch];
    }
    for (int j = 0; j < 3; ++j) {
        vyrVector xyz;
        // With A = 50, B = 2 and C = 10, Face gives 50 * exp(-2 * 0.24119) + 10, about 40.87.
        for (int ch = 0; ch < 3; ++ch)
            xyz[ch] = m_initial[0][ch] * std::exp(-m_initial[1][ch] * kGeometries[j]) + m_initial[2][ch];
        m_initialLab[j] = m_target[j] = labOf(xyz);
    }

    auto *box = new QVBoxLayout(this);
    const QString geometries[] = {tr("Near Spec"), tr("Face"), tr("Flop")};
    const char *const deltas[] = {"Delta L*", "Delta a*", "Delta b*"};
    // Names a script or an accessibility tool can find the boxes by.
    const char *const geometryKeys[] = {"nearSpec", "face", "flop"};
    const char *const deltaKeys[] = {"L", "A", "B"};
    for (int j = 0; j < 3; ++j) {
        box->addWidget(new QLabel(geometries[j]));
        for (int k = 0; k < 3; ++k) {
            auto *row = new QHBoxLayout;
            row->addWidget(new QLabel(QLatin1String(deltas[k])));
            auto *spin = new QDoubleSpinBox;
            spin->setObjectName(QLatin1String(geometryKeys[j]) + QStringLiteral("Delta") + QLatin1String(deltaKeys[k]));
            spin->setRange(-10.0, 10.0);
            spin->setSingleStep(0.1);
            spin->setValue(0.0);
            // Holds valueChanged back until typing is finished, so half-typed numbers don't start
            // a fit.
            spin->setKeyboardTracking(false);
            // Connected after setValue(), because valueUpdated() reads all nine boxes and they
            // don't exist yet.
            connect(spin, QOverload<double>::of(&QDoubleSpinBox::valueChanged), this, &KDarezuColorTweaker::valueUpdated);
            row->addWidget(spin);
            box->addLayout(row);
            m_boxes[j * 3 + k] = spin;
        }
    }
    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
    connect(buttons, &QDialogButtonBox::accepted, this, &KDarezuColorTweaker::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &KDarezuColorTweaker::reject);
    box->addWidget(buttons);
}

void KDarezuColorTweaker::valueUpdated(double)
{
    double values[9];
    for (int j = 0; j < 3; ++j) {
        for (int k = 0; k < 3; ++k)
            m_target[j][k] = m_initialLab[j][k] + m_boxes[j * 3 + k]->value();
        const vyrVector xyz = xyzOf(m_target[j]);
        for (int ch = 0; ch < 3; ++ch)
            values[j * 3 + ch] = xyz[ch];
    }
    const vyr::PaintAngleFit fit(values, true);
    // A_X, B_X, C_X, A_Y, ... as the entries take them: A, B, C by channel.
    const std::vector<double> p = fit.exportParameters(true);
    double out[9];
    // Swaps from channel-major to entry-major order: B of channel Z moves from p[7] to out[5].
    for (int ch = 0; ch < 3; ++ch)
        for (int e = 0; e < 3; ++e)
            out[e * 3 + ch] = p[size_t(ch * 3 + e)];
    // All nine are checked before any is written, so a failed fit leaves the entries as they were.
    // The float test catches values such as 1e39, finite as a double but too large for the
    // entries.
    for (double v : out)
        if (!std::isfinite(v) || !std::isfinite(float(v)))
            return;
    write(out);
    emit valuesUpdated();
}

void KDarezuColorTweaker::write(const double values[9])
{
    for (int e = 0; e < 3; ++e)
        if (m_entries[e])
            editvalue::setColor(*m_entries[e],
                                vyrColor(float(values[e * 3]), float(values[e * 3 + 1]), float(values[e * 3 + 2])));
}

void KDarezuColorTweaker::accept()
{
    emit valuesAccepted();
    close();
}

void KDarezuColorTweaker::reject()
{
    double initial[9];
    for (int e = 0; e < 3; ++e)
        for (int ch = 0; ch < 3; ++ch)
            initial[e * 3 + ch] = m_initial[e][ch];
    write(initial);
    // Listeners that followed the changes need this to pick up the restored values.
    emit valuesUpdated();
    close();
}

} // namespace vyrMaterialGraph
