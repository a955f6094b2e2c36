/*
 * Tests a slope s against one or two normals, or against a plane. The edge and axis tests share
 * one path: a sign function rates each given normal -1, 0 or 1, vorentscheiden settles what these
 * signs can settle, and only an open case with both normals goes on to the bereich function's own
 * final test. The normals are not interchangeable, since 1 rules out na and -1 rules out nb.
 */
#include "sweepdist/prof/Bereich.h"

#include "sweepdist/prof/Polynom.h"
#include "sweepdist/prof/Vektor.h"

#include <cmath>

namespace prof
{
namespace
{
// Compares s with m[1] / m[2], and the sign of m[2] picks the result. With s = 1, m = (0, 1, 2)
// gives 1 > 0.5 and so -1, while (0, 3, 2) gives 0.
int kante_unten_zeichen(double s, const double* m)
{
    const double x = s - 1e-9;
    if (m[2] > 1e-9)
        return x > m[1] / m[2] ? -1 : 0;
    if (m[2] < -1e-9)
        return x > m[1] / m[2] ? 1 : 0;
    return 0;
}

int kante_oben_zeichen(double s, const double* m)
{
    const double x = s - 1e-9;
    if (m[2] < -1e-9)
        return x > m[1] / m[2] ? -1 : 0;
    if (m[2] > 1e-9)
        return x > m[1] / m[2] ? 1 : 0;
    return 0;
}

int achse_unten_zeichen(double s, const double* m)
{
    const double h = laenge_xy(m);
    if (m[2] > 1e-9)
        return s - 1e-9 > h / m[2] ? -1 : 0;
    // The quotient is negative here, so s must exceed h / |m[2]|: s = 1 and m = (3, 4, -10) give
    // -0.5 > -1, hence 1.
    if (m[2] < -1e-9)
        return h / m[2] > 1e-9 - s ? 1 : 0;
    return 0;
}

int achse_oben_zeichen(double s, const double* m)
{
    const double h = laenge_xy(m);
    if (m[2] < -1e-9)
        return h / m[2] > s + 1e-9 ? -1 : 0;
    if (m[2] > 1e-9)
        return -s - 1e-9 > h / m[2] ? 1 : 0;
    return 0;
}

// Writes the signs of the given normals. Returns 1 or 0 when that decides
// the region, -1 when both normals are given and the final test must decide.
template <class Zeichen>
int vorentscheiden(Zeichen zeichen, double s, const double* na, int* sa, const double* nb, int* sb)
{
    // A null normal leaves its sign output unwritten.
    if (na)
        *sa = zeichen(s, na);
    if (nb)
        *sb = zeichen(s, nb);
    if (na && !nb)
        return *sa != 1;
    if (nb && !na)
        return *sb != -1;
    if (!na)
        return 1;
    if (*sa > 0 || *sb < 0)
        return 0;
    return -1;
}

// The edge fans: false when the fan's bisecting direction leaves the region.
bool kante_schluss(const double* na, const double* nb)
{
    // Scaling the sum by na[2] / k brings it to the height of na, so the difference from na is
    // level and its y decides. na = (0, 1, 1) and nb = (0, 1, 3) give 0.25 * 2 - 1 = -0.5, hence
    // false.
    const double k = na[2] + nb[2];
    if (k == 0)
        return true;
    return !(na[2] / k * (na[1] + nb[1]) - na[1] < 0);
}

// The axis fans: the cone of slope s against the pencil of normals na..nb.
bool achse_schluss(double s, const double* na, const double* nb, bool unten)
{
    const double S[2] = {na[0] + nb[0], na[1] + nb[1]};
    const double k = na[2] + nb[2];
    double rho[2];
    const int n = quadsolve(S[0] * S[0] + S[1] * S[1] - k * k * s * s,
                            2 * (nb[0] * S[0] + nb[1] * S[1] - nb[2] * k * s * s),
                            nb[0] * nb[0] + nb[1] * nb[1] - nb[2] * nb[2] * s * s, rho);
    if (n != 2)
        return true;
    for (const double r : rho)
        if (0 < r && r < 1 && (unten ? k * r - na[2] > 0 : k * r - na[2] < 0))
            return false;
    return true;
}

bool ebene_fall(double s, const double* A, const double* B, const double* C, bool unten)
{
    double U[3] = {B[0], B[1], B[2]};
    double V[3] = {C[0], C[1], C[2]};
    // Turns B and C about z by the angle that brings A into the yz plane. The condition also keeps
    // h away from zero.
    if (std::fabs(A[0]) >= 1e-9)
    {
        const double h = laenge_xy(A);
        const double M[9] = {A[1] / h, -A[0] / h, 0, A[0] / h, A[1] / h, 0, 0, 0, 1};
        matrix_mal_vektor(M, B, U);
        matrix_mal_vektor(M, C, V);
    }
    // w is perpendicular to V without a y part, and is flipped to the side of U before its slope
    // is read.
    double w[3] = {-V[2], 0, V[0]};
    if (skalarprodukt(w, U) < 0)
        for (double& c : w)
            c = -c;
    const double grenze = unten ? s : -s;
    return !(w[2] < 0 && grenze > std::fabs(w[0] / w[2]));
}
} // namespace

bool bereich_kante_unten(double s, const double* na, int* sa, const double* nb, int* sb)
{
    const int v = vorentscheiden(kante_unten_zeichen, s, na, sa, nb, sb);
    if (v >= 0)
        return v == 1;
    if ((na[2] < -1e-9 && nb[2] <= 0) || (nb[2] > 1e-9 && na[2] >= 0))
        return kante_schluss(na, nb);
    return true;
}

bool bereich_kante_oben(double s, const double* na, int* sa, const double* nb, int* sb)
{
    const int v = vorentscheiden(kante_oben_zeichen, s, na, sa, nb, sb);
    if (v >= 0)
        return v == 1;
    if ((na[2] > 1e-9 && nb[2] >= 0) || (nb[2] < 1e-9 && na[2] <= 0))
        return kante_schluss(na, nb);
    return true;
}

bool bereich_achse_unten(double s, const double* na, int* sa, const double* nb, int* sb)
{
    const int v = vorentscheiden(achse_unten_zeichen, s, na, sa, nb, sb);
    if (v >= 0)
        return v == 1;
    if (na[2] >= -1e-9 && nb[2] <= -1e-9)
        return true;
    return achse_schluss(s, na, nb, true);
}

bool bereich_achse_oben(double s, const double* na, int* sa, const double* nb, int* sb)
{
    const int v = vorentscheiden(achse_oben_zeichen, s, na, sa, nb, sb);
    if (v >= 0)
        return v == 1;
    if (na[2] <= 1e-9 && nb[2] >= -1e-9)
        return true;
    return achse_schluss(s, na, nb, false);
}

bool bereich_ebene(const double* R, const double* n)
{
    const double c[3] = {-n[1], n[0], 0};
    if (laenge(c) < 1e-9)
        return true;
    // y is the y part of c, negated when c points away from R: n = (1, 0, 0) and R = (0, -2, 0)
    // give y = -1, hence false.
    double y = n[0];
    if (skalarprodukt(c, R) < 0)
        y = -y;
    return y >= 0;
}

bool bereich_ebene_unten(double s, const double* A, const double* B, const double* C)
{
    return ebene_fall(s, A, B, C, true);
}

bool bereich_ebene_oben(double s, const double* A, const double* B, const double* C)
{
    return ebene_fall(s, A, B, C, false);
}
} // namespace prof
