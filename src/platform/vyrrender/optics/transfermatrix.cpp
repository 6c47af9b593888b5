/*
 * Sweeps through a layer stack in the light's order, gathering one matrix product per
 * polarisation. start must come first, since the matrices of a new object are all zero and not the
 * identity. Each applyLayer then refracts from the medium before it and extends both products. The
 * reflectance and transmittance queries leave the state alone, so they can be asked after any
 * layer.
 */
#include "vyrrender/optics/transfermatrix.h"

#include <cmath>

namespace vyr {

namespace {

constexpr double kTwoPi = 6.283185307179586;
constexpr Complex kI{0.0, 1.0};
constexpr Matrix2c kIdentity{Complex(1.0), Complex(0.0), Complex(0.0), Complex(1.0)};

Matrix2c multiply(const Matrix2c &a, const Matrix2c &b)
{
    return {a[0] * b[0] + a[1] * b[2], a[0] * b[1] + a[1] * b[3],
            a[2] * b[0] + a[3] * b[2], a[2] * b[1] + a[3] * b[3]};
}

// The minus signs belong to indices written n + i k; with the opposite sign an absorbing layer
// would amplify the wave. The determinant is 1.
Matrix2c layerMatrix(Complex cosDelta, Complex sinDelta, Complex eta)
{
    return {cosDelta, -kI * sinDelta / eta, -kI * eta * sinDelta, cosDelta};
}

void writeComplex(std::ostream &out, Complex c)
{
    out << '(' << c.real() << ',' << c.imag() << ')';
}

} // namespace

bool refractedCosine(Complex cosPrev, Complex ratio, Complex &cosNext)
{
    // From index 1.5 into 1 at 60 degrees, s is 0.866 * 1.5 = 1.299, which is total reflection.
    // The tolerance below absorbs rounding in the imaginary part.
    const Complex s = std::sqrt(1.0 - cosPrev * cosPrev) * ratio;
    cosNext = std::sqrt(1.0 - s * s);
    return !(s.real() > 1.0 && std::abs(s.imag()) < 1e-10);
}

void writeMatrix(std::ostream &out, const Matrix2c &m)
{
    writeComplex(out, m[0]);
    out << ' ';
    writeComplex(out, m[1]);
    out << '\n';
    writeComplex(out, m[2]);
    out << ' ';
    writeComplex(out, m[3]);
    out << '\n';
}

void TransferMatrixState::start(double wavelength, double nIn, double cosIn)
{
    m_k0 = kTwoPi / wavelength;
    m_nIn = nIn;
    m_cosIn = cosIn;
    m_n = Complex(nIn);
    m_cos = Complex(cosIn);
    m_s = kIdentity;
    m_p = kIdentity;
}

bool TransferMatrixState::applyLayer(Complex n, double thickness)
{
    Complex cos;
    const bool entered = refractedCosine(m_cos, m_n / n, cos);
    // The phase across the layer: 100 nm of index 1.5 at 600 nm and normal incidence give pi / 2,
    // a quarter wave.
    const Complex delta = m_k0 * thickness * n * cos;
    const Complex cosDelta = std::cos(delta);
    const Complex sinDelta = std::sin(delta);
    // The new layer multiplies from the right, as matrix products do not commute. The two
    // polarisations differ only in the admittance, n * cos for s and cos / n for p.
    m_s = multiply(m_s, layerMatrix(cosDelta, sinDelta, n * cos));
    m_p = multiply(m_p, layerMatrix(cosDelta, sinDelta, cos / n));
    m_n = n;
    m_cos = cos;
    return entered;
}

void TransferMatrixState::characteristic(const Matrix2c &m, Complex etaExit, Complex &b, Complex &c)
{
    // The ratio c / b is the admittance that the stack shows to the incident medium.
    b = m[0] + m[1] * etaExit;
    c = m[2] + m[3] * etaExit;
}

double TransferMatrixState::reflectance(Complex nExit) const
{
    Complex cosExit;
    refractedCosine(m_cos, m_n / nExit, cosExit);
    const double etaInS = m_nIn * m_cosIn;
    const double etaInP = m_cosIn / m_nIn;
    const auto r = [](const Matrix2c &m, double etaIn, Complex etaExit) {
        Complex b, c;
        characteristic(m, etaExit, b, c);
        // With no layers, going from index 1 into 1.5 head-on gives b = 1 and c = 1.5, so 0.04.
        return std::norm((etaIn * b - c) / (etaIn * b + c));
    };
    return (r(m_s, etaInS, nExit * cosExit) + r(m_p, etaInP, cosExit / nExit)) / 2.0;
}

double TransferMatrixState::transmittance(double nExit) const
{
    Complex cosExit;
    if (!refractedCosine(m_cos, m_n / nExit, cosExit))
        return 0.0;
    const double c = cosExit.real();
    const double etaInS = m_nIn * m_cosIn;
    const double etaInP = m_cosIn / m_nIn;
    const double etaExitS = nExit * c;
    const double etaExitP = c / nExit;
    const auto t = [](const Matrix2c &m, double etaIn, double etaExit) {
        Complex b, cc;
        characteristic(m, Complex(etaExit), b, cc);
        // The admittance ratio turns squared amplitude into power: 1.5 * (2 / 2.5)^2 = 0.96 for
        // that same bare surface, which with 0.04 reflected makes 1.
        return (etaExit / etaIn) * std::norm(2.0 * etaIn / (etaIn * b + cc));
    };
    return (t(m_s, etaInS, etaExitS) + t(m_p, etaInP, etaExitP)) / 2.0;
}

} // namespace vyr
