#pragma once

#include "utility/Utility.h"

namespace tarvik::matting {

using Vector3 = Vec<double, 3>;

/// A symmetric 3 x 3 matrix.
struct SymmetricMatrix {
    double m00 = 0, m11 = 0, m22 = 0, m01 = 0, m12 = 0, m02 = 0;

    friend bool operator==(const SymmetricMatrix&, const SymmetricMatrix&) = default;
};

inline double dot(const Vector3& a, const Vector3& b)
{
    return a[0] * b[0] + a[1] * b[1] + a[2] * b[2];
}

inline Vector3 difference(const Vector3& a, const Vector3& b)
{
    return {a[0] - b[0], a[1] - b[1], a[2] - b[2]};
}

inline Vector3 scaled(const Vector3& a, double factor)
{
    return {a[0] * factor, a[1] * factor, a[2] * factor};
}

inline double squaredLength(const Vector3& a)
{
    return dot(a, a);
}

/// The adjugate: the determinant times the inverse. Defined for singular matrices too.
SymmetricMatrix calculateDetInverse(const SymmetricMatrix& m);

double determinant(const SymmetricMatrix& m, const SymmetricMatrix& adjugate);

/// The largest real root of x^3 + a x^2 + b x + c.
double findMaxRealRoot(double a, double b, double c);

} // namespace tarvik::matting
