/*
 * Fits m parameters of a model to n measured values by damped least squares. Each pass of
 * fitLevenbergMarquardt adds mu to the diagonal of the Jacobian's normal matrix, solves for a step
 * by LU and tries it; a step that lowers the error is accepted and mu adapted, otherwise the
 * parameters stay and mu grows. The Jacobian comes from finite differences and is corrected by
 * rank-one updates between those evaluations. Matrices are stored row by row, the Jacobian with
 * one row per value and one column per parameter.
 */
#include "kscene/materialgraph/core/multilayer/fit/levenbergmarquardt.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace vyr {

namespace {

constexpr int kBlock = 32;
// Reported as the squared step when the fit ends before a step or a gradient test has replaced it.
constexpr double kStartStep = 3.4028234663852886e38;
constexpr double kZeroPivot = 2.220446049250313e-16;
// The fit stops at this nu, since the doubling that would follow does not fit a signed 32-bit
// integer.
constexpr int32_t kLargestGrowth = int32_t(1) << 30;

// Crout's LU of one matrix, kept for one or more solves.
class LuDecomposition {
public:
    // Factors a copy of the matrix in place: the lower factor, whose unit diagonal is not stored,
    // lies below the diagonal and the upper factor on and above it. Answers false when a row holds
    // nothing but zeros.
    bool decompose(const double *a, int m)
    {
        m_m = m;
        m_lu.assign(a, a + size_t(m) * size_t(m));
        m_index.assign(size_t(m), 0);
        std::vector<double> scale(static_cast<size_t>(m));
        for (int i = 0; i < m; ++i) {
            double largest = 0.0;
            for (int j = 0; j < m; ++j)
                largest = std::max(largest, std::fabs(at(i, j)));
            if (largest == 0.0)
                return false;
            // Pivots are weighed relative to the largest element of their row, so a row that is
            // merely multiplied by a big constant gains no preference.
            scale[size_t(i)] = 1.0 / largest;
        }
        for (int j = 0; j < m; ++j) {
            for (int i = 0; i < j; ++i) {
                double sum = at(i, j);
                for (int k = 0; k < i; ++k)
                    sum -= at(i, k) * at(k, j);
                at(i, j) = sum;
            }
            double largest = 0.0;
            int pivot = j;
            for (int i = j; i < m; ++i) {
                double sum = at(i, j);
                for (int k = 0; k < j; ++k)
                    sum -= at(i, k) * at(k, j);
                at(i, j) = sum;
                const double weight = scale[size_t(i)] * std::fabs(sum);
                if (weight >= largest) {
                    largest = weight;
                    pivot = i;
                }
            }
            if (pivot != j) {
                for (int k = 0; k < m; ++k)
                    std::swap(at(pivot, k), at(j, k));
                // The scale factors must follow their rows, or later columns would weigh pivots
                // with the wrong row's factor.
                std::swap(scale[size_t(pivot)], scale[size_t(j)]);
            }
            m_index[size_t(j)] = pivot;
            // An exactly zero pivot becomes a tiny one, so a singular matrix gives a possibly huge
            // solution instead of a division by zero.
            if (at(j, j) == 0.0)
                at(j, j) = kZeroPivot;
            const double inverse = 1.0 / at(j, j);
            for (int i = j + 1; i < m; ++i)
                at(i, j) *= inverse;
        }
        return true;
    }

    // b is overwritten by the solution.
    void solve(double *b) const
    {
        // Index of the first non-zero right-hand value. Sums before it would add nothing, which
        // saves work on the unit columns that invertLu passes.
        int first = -1;
        for (int i = 0; i < m_m; ++i) {
            // Repeats the row swaps of decompose on b, one at a time and in the same order, while
            // substituting forwards.
            const int row = m_index[size_t(i)];
            double sum = b[row];
            b[row] = b[i];
            if (first >= 0) {
                for (int j = first; j < i; ++j)
                    sum -= at(i, j) * b[j];
            } else if (sum != 0.0) {
                first = i;
            }
            b[i] = sum;
        }
        for (int i = m_m - 1; i >= 0; --i) {
            double sum = b[i];
            for (int j = i + 1; j < m_m; ++j)
                sum -= at(i, j) * b[j];
            b[i] = sum / at(i, i);
        }
    }

private:
    double &at(int i, int j) { return m_lu[size_t(i) * size_t(m_m) + size_t(j)]; }
    double at(int i, int j) const { return m_lu[size_t(i) * size_t(m_m) + size_t(j)]; }

    int m_m = 0;
    std::vector<double> m_lu;
    std::vector<int> m_index;
};

double squaredNorm(const double *v, int n)
{
    double sum = 0.0;
    for (int i = 0; i < n; ++i)
        sum += v[i] * v[i];
    return sum;
}

void normalMatrixDirect(const double *jac, double *jtj, int n, int m)
{
    for (int i = 0; i < m; ++i)
        for (int j = i; j < m; ++j) {
            double sum = 0.0;
            for (int r = 0; r < n; ++r)
                sum += jac[r * m + i] * jac[r * m + j];
            jtj[i * m + j] = jtj[j * m + i] = sum;
        }
}

// A ten-thousandth of the parameter, but at least delta: p = 50 with delta = 1e-6 gives 0.005, and
// p = 0 gives 1e-6, so a parameter at 0 is still moved.
double step(double p, double delta)
{
    return std::max(std::fabs(p) * 1e-4, delta);
}

} // namespace

// Room for three vectors of n, the n by m Jacobian, the m by m normal matrix and four vectors of
// m. For m = 2 and n = 10 that is 30 + 2 * 16 = 62. It must match the pointers laid out in
// fitLevenbergMarquardt.
int lmWorkSize(int m, int n)
{
    return 3 * n + m * (n + m + 4);
}

bool solveLinearLu(const double *a, const double *b, double *x, int m)
{
    LuDecomposition lu;
    if (!lu.decompose(a, m))
        return false;
    // solve works in place, so b is copied; the fit reads its right-hand side again after the
    // solution.
    std::copy(b, b + m, x);
    lu.solve(x);
    return true;
}

// Solves for one unit vector at a time; each solution is a column of the inverse, and one
// factorisation serves them all.
bool invertLu(const double *a, double *inverse, int m)
{
    LuDecomposition lu;
    if (!lu.decompose(a, m))
        return false;
    std::vector<double> column(static_cast<size_t>(m));
    for (int j = 0; j < m; ++j) {
        std::fill(column.begin(), column.end(), 0.0);
        column[size_t(j)] = 1.0;
        lu.solve(column.data());
        for (int i = 0; i < m; ++i)
            inverse[i * m + j] = column[size_t(i)];
    }
    return true;
}

// Scales the inverse by the error per degree of freedom: error 2 with n = 12 and m = 2 gives a
// factor of 0.2. With n == m there are none left and the result is all zeros. Returns m, or 0 with
// covariance untouched when the inversion fails.
int covarianceFromNormal(const double *jtj, double *covariance, double error, int m, int n)
{
    std::vector<double> inverse(size_t(m) * size_t(m));
    if (!invertLu(jtj, inverse.data(), m))
        return 0;
    const double factor = n == m ? 0.0 : error / double(n - m);
    for (size_t i = 0; i < inverse.size(); ++i)
        covariance[i] = inverse[i] * factor;
    return m;
}

// Takes hx as the model's values at p, so hx must be current when this is called. It costs m model
// calls.
void jacobianForward(FitModel model, double *p, const double *hx, double *scratch, double delta, double *jac,
                     int m, int n, void *data)
{
    for (int j = 0; j < m; ++j) {
        const double d = step(p[j], delta);
        const double kept = p[j];
        p[j] += d;
        model(p, scratch, m, n, data);
        // Put back from the copy, as subtracting d again could leave a rounding error in the
        // parameter.
        p[j] = kept;
        for (int i = 0; i < n; ++i)
            jac[i * m + j] = (scratch[i] - hx[i]) / d;
    }
}

// Needs no values at p itself but two model calls per parameter, and therefore two scratch
// vectors.
void jacobianCentral(FitModel model, double *p, double *scratchA, double *scratchB, double delta, double *jac,
                     int m, int n, void *data)
{
    for (int j = 0; j < m; ++j) {
        const double d = step(p[j], delta);
        const double kept = p[j];
        p[j] = kept - d;
        model(p, scratchA, m, n, data);
        p[j] = kept + d;
        model(p, scratchB, m, n, data);
        p[j] = kept;
        for (int i = 0; i < n; ++i)
            jac[i * m + j] = (scratchB[i] - scratchA[i]) / (2.0 * d);
    }
}

// Gives the same matrix as normalMatrixDirect, up to rounding, but in tiles of 32, so that large
// Jacobians are read in pieces that stay in cache. The tiles add up partial sums, hence the
// clearing first; with n = 100 the rows go in runs of 32, 32, 32 and 4.
void normalMatrixBlocked(const double *jac, double *jtj, int n, int m)
{
    std::fill(jtj, jtj + size_t(m) * size_t(m), 0.0);
    for (int r0 = 0; r0 < n; r0 += kBlock) {
        const int r1 = std::min(r0 + kBlock, n);
        for (int i0 = 0; i0 < m; i0 += kBlock)
            for (int j0 = i0; j0 < m; j0 += kBlock)
                for (int i = i0; i < std::min(i0 + kBlock, m); ++i)
                    for (int j = std::max(i, j0); j < std::min(j0 + kBlock, m); ++j) {
                        double sum = 0.0;
                        for (int r = r0; r < r1; ++r)
                            sum += jac[r * m + i] * jac[r * m + j];
                        jtj[i * m + j] += sum;
                    }
    }
    // The tiles fill the upper triangle only, and the LU reads the full matrix.
    for (int i = 0; i < m; ++i)
        for (int j = i + 1; j < m; ++j)
            jtj[j * m + i] = jtj[i * m + j];
}

// p is changed only by accepted steps, so it holds the best parameters found at whatever point the
// loop ends. Returns -1 when there are fewer values than parameters or no parameters, and 1
// otherwise; the reason for stopping goes to info[6].
int fitLevenbergMarquardt(const FitSettings &settings, FitModel model, double *p, const double *x, int m, int n,
                          int itmax, const std::vector<double> &options, std::vector<double> &info,
                          std::vector<double> &work, std::vector<double> &covariance, void *data)
{
    if (n < m || m < 1)
        return -1;
    double tau = settings.tau;
    double eps1 = settings.threshold;
    double eps2 = settings.threshold;
    double eps3 = settings.threshold;
    double delta = settings.delta;
    if (!options.empty()) {
        // Options missing at the end of a short vector keep their value from the settings.
        const auto option = [&](size_t i, double fallback) { return i < options.size() ? options[i] : fallback; };
        tau = option(0, tau);
        eps1 = option(1, eps1);
        eps2 = option(2, eps2);
        eps3 = option(3, eps3);
        delta = option(4, delta);
    }
    // The sign of delta chooses the differences, central when negative, and its size is the
    // smallest step.
    const bool central = delta < 0.0;
    delta = std::fabs(delta);
    const int broydenLimit = std::max(m, 10);

    if (work.size() < size_t(lmWorkSize(m, n)))
        work.assign(size_t(lmWorkSize(m, n)), 0.0);
    // The pointers carve up work one after another, so work must not be resized while the fit
    // runs.
    double *hx = work.data();
    double *e = hx + n;
    double *w = e + n;
    double *jac = w + n;
    double *jtj = jac + size_t(n) * size_t(m);
    double *jte = jtj + size_t(m) * size_t(m);
    double *diagonal = jte + m;
    double *dp = diagonal + m;
    double *pNew = dp + m;
    std::vector<double> scratch(static_cast<size_t>(n));

    model(p, hx, m, n, data);
    for (int i = 0; i < n; ++i)
        e[i] = x[i] - hx[i];
    double error = squaredNorm(e, n);
    const double initialError = error;
    int evaluations = 1;
    int jacobians = 0;
    double mu = 0.0;
    // Above the limit of 16 tested below, which together with updated makes the first pass compute
    // a Jacobian.
    int32_t nu = 20;
    bool updated = true;
    int broyden = 0;
    bool newJacobian = false;
    double stepSquared = kStartStep;
    double gradient = 0.0;
    double pSquared = 0.0;
    int k = 0;
    int stop = 0;
    bool haveNormal = false;

    const auto restoreDiagonal = [&] {
        // Before the first normal matrix is built, diagonal holds nothing to restore.
        for (int i = 0; haveNormal && i < m; ++i)
            jtj[i * m + i] = diagonal[i];
    };

    if (itmax < 1)
        stop = IterationLimit;
    while (stop == 0) {
        if (error <= eps3) {
            stop = SmallError;
            break;
        }
        // Differences are taken afresh after broydenLimit corrections, or when steps keep failing
        // on a corrected Jacobian: from nu = 2, four refusals give 4, 8, 16 and 32.
        if ((updated && nu > 16) || broyden == broydenLimit) {
            if (central) {
                jacobianCentral(model, p, w, scratch.data(), delta, jac, m, n, data);
                evaluations += 2 * m;
            } else {
                jacobianForward(model, p, hx, w, delta, jac, m, n, data);
                evaluations += m;
            }
            ++jacobians;
            nu = 2;
            broyden = 0;
            updated = false;
            newJacobian = true;
        }
        if (newJacobian) {
            if (n * m > 1024)
                normalMatrixBlocked(jac, jtj, n, m);
            else
                normalMatrixDirect(jac, jtj, n, m);
            gradient = 0.0;
            for (int j = 0; j < m; ++j) {
                double sum = 0.0;
                for (int i = 0; i < n; ++i)
                    sum += jac[i * m + j] * e[i];
                jte[j] = sum;
                gradient = std::max(gradient, std::fabs(sum));
                // The undamped diagonal is kept because mu is added in place below.
                diagonal[j] = jtj[j * m + j];
            }
            pSquared = squaredNorm(p, m);
            newJacobian = false;
            haveNormal = true;
        }
        if (gradient <= eps1) {
            stepSquared = 0.0;
            stop = SmallGradient;
            break;
        }
        // The first damping is scaled to the largest diagonal element, so tau does not depend on
        // the units of the problem.
        if (k == 0)
            mu = tau * std::max(settings.smallest, *std::max_element(diagonal, diagonal + m));
        for (int i = 0; i < m; ++i)
            jtj[i * m + i] += mu;
        bool accepted = false;
        if (solveLinearLu(jtj, jte, dp, m)) {
            for (int j = 0; j < m; ++j)
                pNew[j] = p[j] + dp[j];
            stepSquared = squaredNorm(dp, m);
            // The step is negligible beside the parameters; it is not taken, and p stays as it
            // was.
            if (stepSquared <= eps2 * eps2 * pSquared) {
                stop = SmallStep;
                break;
            }
            // A step this huge beside the parameters shows a nearly singular system.
            if (stepSquared >= (pSquared + eps2) / 1e-24) {
                stop = SingularSystem;
                break;
            }
            model(pNew, w, m, n, data);
            double newError = 0.0;
            for (int i = 0; i < n; ++i)
                newError += (x[i] - w[i]) * (x[i] - w[i]);
            if (updated || error - newError > 0.0) {
                // Corrects each row so that the Jacobian times dp gives exactly the change seen in
                // the model. For one parameter with slope 2, dp = 0.5 and a change of 1.5, t =
                // (1.5 - 1) / 0.25 = 2 and the slope becomes 3. This must come before hx takes the
                // new values.
                for (int i = 0; i < n; ++i) {
                    double predicted = 0.0;
                    for (int j = 0; j < m; ++j)
                        predicted += jac[i * m + j] * dp[j];
                    const double t = stepSquared == 0.0 ? 0.0 : (w[i] - hx[i] - predicted) / stepSquared;
                    for (int j = 0; j < m; ++j)
                        jac[i * m + j] += t * dp[j];
                }
                ++broyden;
                newJacobian = true;
            }
            // dL is the reduction of the squared error that the linear model predicts, dF the one
            // achieved; both must be positive to accept. A NaN error fails the comparison and
            // counts as a refusal.
            double dL = 0.0;
            for (int j = 0; j < m; ++j)
                dL += dp[j] * (mu * dp[j] + jte[j]);
            const double dF = error - newError;
            ++evaluations;
            if (dL > 0.0 && dF > 0.0) {
                // Good predictions lower mu, to a third at most: dF = dL gives t = 1 and a factor
                // of 1/3, dF = dL / 2 gives t = 0 and leaves mu alone, and poorer ratios raise it.
                const double t = 2.0 * dF / dL - 1.0;
                const double t2 = t * t;
                mu *= std::max(1.0 / 3.0, 1.0 - t2 * t2 * t2 * t);
                nu = 2;
                std::copy(pNew, pNew + m, p);
                for (int i = 0; i < n; ++i) {
                    e[i] = x[i] - w[i];
                    hx[i] = w[i];
                }
                error = newError;
                updated = true;
                accepted = true;
            }
        }
        if (!accepted) {
            // Each refusal in a row multiplies mu by a nu twice as large as the last, so the
            // damping grows ever faster and the steps shrink.
            mu *= nu;
            if (nu >= kLargestGrowth) {
                stop = NoReduction;
                break;
            }
            nu *= 2;
            // The next pass adds the new mu to this diagonal. An accepted step needs no such
            // reset, as its corrected Jacobian makes the normal matrix be rebuilt.
            restoreDiagonal();
        }
        if (++k >= itmax)
            stop = IterationLimit;
    }
    // Exits by break can leave mu on the diagonal, and the covariance needs the undamped matrix.
    restoreDiagonal();
    // An empty info or covariance means that the caller does not want it. Slots 0 to 8 are
    // written, so infoCount must be at least 9.
    if (!info.empty()) {
        info.resize(size_t(settings.infoCount));
        const double largest = haveNormal ? *std::max_element(diagonal, diagonal + m) : 0.0;
        info[0] = initialError;
        info[1] = error;
        info[2] = gradient;
        info[3] = stepSquared;
        info[4] = mu / std::max(settings.smallest, largest);
        info[5] = k;
        info[6] = stop;
        info[7] = evaluations;
        info[8] = jacobians;
    }
    if (!covariance.empty() && haveNormal) {
        covariance.resize(size_t(m) * size_t(m));
        covarianceFromNormal(jtj, covariance.data(), error, m, n);
    }
    return 1;
}

} // namespace vyr
