#pragma once
// Plain double arithmetic on 3-vectors, 2-vectors and row-major 3x3 matrices,
// passed by pointer. Outputs may alias inputs (every result is formed in
// locals first). `normieren` has no guard against a zero vector.
#include <cmath>

namespace prof
{
inline void kreuzprodukt(const double* a, const double* b, double* out)
{
    const double x = a[1] * b[2] - a[2] * b[1];
    const double y = a[2] * b[0] - a[0] * b[2];
    const double z = a[0] * b[1] - a[1] * b[0];
    out[0] = x;
    out[1] = y;
    out[2] = z;
}

inline void setzen(double* v, double x, double y, double z)
{
    v[0] = x;
    v[1] = y;
    v[2] = z;
}

inline double skalarprodukt(const double* a, const double* b)
{
    return a[0] * b[0] + a[1] * b[1] + a[2] * b[2];
}

inline double laenge(const double* v)
{
    return std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
}

// The length of a 2-vector, or the distance of a 3-vector from the z axis.
inline double laenge_xy(const double* v)
{
    return std::sqrt(v[0] * v[0] + v[1] * v[1]);
}

// Divides v by its length in place; returns the former length.
inline double normieren(double* v)
{
    const double l = laenge(v);
    v[0] /= l;
    v[1] /= l;
    v[2] /= l;
    return l;
}

// out = a*P + b*Q.
inline void linearkombination(double a, const double* P, double b, const double* Q, double* out)
{
    out[0] = a * P[0] + b * Q[0];
    out[1] = a * P[1] + b * Q[1];
    out[2] = a * P[2] + b * Q[2];
}

inline void matrix_mal_vektor(const double* M, const double* v, double* out)
{
    const double x = M[0] * v[0] + M[1] * v[1] + M[2] * v[2];
    const double y = M[3] * v[0] + M[4] * v[1] + M[5] * v[2];
    const double z = M[6] * v[0] + M[7] * v[1] + M[8] * v[2];
    out[0] = x;
    out[1] = y;
    out[2] = z;
}

// C = A*B.
inline void matrix_produkt(const double* A, const double* B, double* C)
{
    double r[9];
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            r[3 * i + j] = A[3 * i] * B[j] + A[3 * i + 1] * B[3 + j] + A[3 * i + 2] * B[6 + j];
    for (int k = 0; k < 9; ++k)
        C[k] = r[k];
}

inline void transponieren(const double* M, double* out)
{
    double r[9];
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            r[3 * i + j] = M[3 * j + i];
    for (int k = 0; k < 9; ++k)
        out[k] = r[k];
}

inline double skalarprodukt_2d(const double* a, const double* b)
{
    return a[0] * b[0] + a[1] * b[1];
}

inline double normieren_2d(double* v)
{
    const double l = laenge_xy(v);
    v[0] /= l;
    v[1] /= l;
    return l;
}
} // namespace prof
