/*
 * Cofactor arithmetic for symmetric 3 x 3 matrices, and a closed-form solver for monic cubics that
 * picks its formula by the sign of the discriminant.
 */
#include "matting/linearAlgebra.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace tarvik::matting {

namespace {

constexpr double third = 1.0 / 3;

double signedCubeRoot(double x)
{
    // std::pow gives NaN for a negative base with a fractional exponent, so the sign is taken out
    // first.
    return x >= 0 ? std::pow(x, third) : -std::pow(-x, third);
}

} // namespace

SymmetricMatrix calculateDetInverse(const SymmetricMatrix& m)
{
    return {.m00 = m.m11 * m.m22 - m.m12 * m.m12,
            .m11 = m.m00 * m.m22 - m.m02 * m.m02,
            .m22 = m.m00 * m.m11 - m.m01 * m.m01,
            .m01 = m.m12 * m.m02 - m.m22 * m.m01,
            .m12 = m.m01 * m.m02 - m.m00 * m.m12,
            .m02 = m.m01 * m.m12 - m.m11 * m.m02};
}

double determinant(const SymmetricMatrix& m, const SymmetricMatrix& adjugate)
{
    // Expands along the first row, so `adjugate` must be calculateDetInverse() of this same `m`.
    return m.m00 * adjugate.m00 + m.m01 * adjugate.m01 + m.m02 * adjugate.m02;
}

double findMaxRealRoot(double a, double b, double c)
{
    const double q = (a * a - 3 * b) * (1.0 / 9);
    const double r = (2 * (a * a * a) - 9 * a * b + 27 * c) * (1.0 / 54);
    const double qCubed = q * q * q;
    const double discriminant = r * r - qCubed;
    const double shift = a * -third;

    // Here q cubed exceeds r squared, so q is positive and the roots below are real.
    if (discriminant < 0) {
        // Three distinct roots. Rounding can carry the quotient just past 1.
        constexpr double turn = 2 * std::numbers::pi;
        const double angle = std::acos(std::clamp(r / std::sqrt(qCubed), -1.0, 1.0));
        // The factor -2 below turns the smallest cosine into the largest root.
        const double smallestCosine = std::min(
            {std::cos(angle * third), std::cos((angle - turn) * third), std::cos((angle + turn) * third)});
        return shift + std::sqrt(q) * smallestCosine * -2;
    }

    const double root = std::sqrt(discriminant);
    const double sum = signedCubeRoot(root - r) + signedCubeRoot(-r - root);
    // At zero, roots coincide: x^3 - 3x + 2 gives sum -2, hence roots -2 and 1, and returns 1.
    return discriminant > 0 ? sum + shift : std::max(sum + shift, sum * -0.5 + shift);
}

} // namespace tarvik::matting
