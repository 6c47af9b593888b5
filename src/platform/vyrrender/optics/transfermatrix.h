// Coherent thin-film interference at one wavelength by characteristic
// matrices, one for s and one for p polarisation.
#pragma once

#include <array>
#include <complex>
#include <ostream>

namespace vyr {

using Complex = std::complex<double>;
// Row by row: m00, m01, m10, m11.
using Matrix2c = std::array<Complex, 4>;

// Snell's law through cosines: s = sqrt(1 - cosPrev^2) * ratio and
// cosNext = sqrt(1 - s^2) (principal roots), ratio = N_current / N_next.
// False on total internal reflection (Re s > 1, Im s ~ 0); cosNext is set
// either way, an evanescent wave past the critical angle.
bool refractedCosine(Complex cosPrev, Complex ratio, Complex &cosNext);

// Two lines, the entries of a row apart by one blank, each as "(re,im)".
void writeMatrix(std::ostream &out, const Matrix2c &m);

class TransferMatrixState {
public:
    // Light at the wavelength (nm) in a medium of real index nIn, at the
    // angle whose cosine is cosIn.
    void start(double wavelength, double nIn, double cosIn);
    // The next layer of index n and thickness (nm) in the light's path; false
    // when light cannot enter it by refraction (the sweep goes on all the same).
    bool applyLayer(Complex n, double thickness);
    // Mean of |r_s|^2 and |r_p|^2 into an exit medium of index nExit.
    double reflectance(Complex nExit) const;
    // Transmittance into a non-absorbing exit medium; 0 past the critical angle.
    double transmittance(double nExit) const;

    const Matrix2c &matrixS() const { return m_s; }
    const Matrix2c &matrixP() const { return m_p; }

private:
    // B and C of the stack in front of an exit admittance.
    static void characteristic(const Matrix2c &m, Complex etaExit, Complex &b, Complex &c);

    double m_k0 = 0.0;
    double m_nIn = 1.0;
    double m_cosIn = 1.0;
    Complex m_n{1.0, 0.0};
    Complex m_cos{1.0, 0.0};
    Matrix2c m_s{};
    Matrix2c m_p{};
};

} // namespace vyr
