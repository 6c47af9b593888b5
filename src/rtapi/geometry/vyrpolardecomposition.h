// Polar decomposition M = S Q of a matrix into a symmetric stretch S and an
// orthogonal rotation Q with det(Q) > 0, by the averaging iteration
// Q <- (Q + Q^-T) / 2.
#pragma once

#include <cstdint>

#include "vyrrender/math/vyrmath.h"

class vyr_polar_decomposition {
public:
    vyr_polar_decomposition() = default;
    explicit vyr_polar_decomposition(const vyrMatrix &m) { init(m); }

    void init(const vyrMatrix &m);
    // False when the iteration does not converge within max_iterations or
    // meets a singular matrix; both factors are the identity then.
    bool run();

    const vyrMatrix &stretch() const { return m_stretch; }
    const vyrMatrix &rotation() const { return m_rotation; }
    const vyrMatrix &input() const { return m_input; }

    uint64_t max_iterations = 100;
    double absolute_tolerance = 1e-6;
    double relative_tolerance = 1e-6;

private:
    bool fail();

    vyrMatrix m_stretch;
    vyrMatrix m_rotation;
    vyrMatrix m_input;
};
