// Damped least squares (Levenberg-Marquardt) with a Jacobian from finite
// differences that Broyden rank-one updates keep fresh in between, and the
// LU solver of its linear systems. Double precision throughout.
#pragma once

#include <cfloat>
#include <vector>

namespace vyr {

// Fills n model values from m parameters.
using FitModel = void (*)(const double *p, double *values, int m, int n, void *data);

// The solver's defaults and the paint model's constants.
struct FitSettings {
    double tau = 0.001;
    double delta = 1e-6;
    int optionCount = 5;
    int infoCount = 9;
    double threshold = 1e-17;
    double smallest = DBL_MIN;
    // x of the geometries Near Spec, Face and Flop.
    double coordinates[3] = {0.07409, 0.24119, 0.55956};
    double initialDecay = 10.0;
};

// What ended a fit (info[6]).
enum FitStop : int {
    SmallGradient = 1,
    SmallStep = 2,
    IterationLimit = 3,
    SingularSystem = 4,
    NoReduction = 5,
    SmallError = 6,
};

// 3n + m(n + m + 4).
int lmWorkSize(int m, int n);

// p holds m starting parameters and receives the result; x holds n values.
// options: tau, eps1 (gradient), eps2 (step), eps3 (error), delta (negative
// for central differences); empty for the settings' defaults. info, when not
// empty, receives the nine figures of the fit; work is sized when short;
// covariance, when not empty, receives the m x m covariance. -1 for n < m,
// (or m < 1), changing nothing; 1 otherwise, whatever the stop reason.
int fitLevenbergMarquardt(const FitSettings &settings, FitModel model, double *p, const double *x, int m, int n,
                          int itmax, const std::vector<double> &options, std::vector<double> &info,
                          std::vector<double> &work, std::vector<double> &covariance, void *data);

// Solves the m x m system A x = b (row by row) by Crout's decomposition with
// implicit scaling and partial pivoting; false for a row of zeros.
bool solveLinearLu(const double *a, const double *b, double *x, int m);
bool invertLu(const double *a, double *inverse, int m);
// The inverse of JtJ times error / (n - m) (0 when n = m); m, or 0 when JtJ
// is singular (covariance then unchanged).
int covarianceFromNormal(const double *jtj, double *covariance, double error, int m, int n);

// J (n rows of m) by differences around p, where the model gives hx.
void jacobianForward(FitModel model, double *p, const double *hx, double *scratch, double delta, double *jac,
                     int m, int n, void *data);
void jacobianCentral(FitModel model, double *p, double *scratchA, double *scratchB, double delta, double *jac,
                     int m, int n, void *data);
// JtJ (m x m) from J (n x m), in blocks of 32.
void normalMatrixBlocked(const double *jac, double *jtj, int n, int m);

} // namespace vyr
